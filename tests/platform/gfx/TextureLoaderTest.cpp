/*
 * Writes small images with known pixels to a temporary directory, loads them through
 * CreateTextureFromFileEx and compares the headless texture's pixels with the source. TGA files
 * are put together by hand, while PNG and JPEG come from the stb writer, whose output
 * AppendBytes() collects in a string. The remaining tests damage such files, ask for sizes the
 * file does not have, or make the device fail, and expect a particular error and an empty texture
 * reference. The JPEG cases patch bytes at fixed distances from the first Huffman table's marker.
 */
#include "support/platform/GfxTestSupport.h"

#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/TextureLoader.h"
#include "platform/gfx/headless/HeadlessTexture.h"
#include "support/TempDir.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <vector>

namespace plat::gfx {
namespace {

// A 3 x 2 image with distinct colours and alphas, as RGBA bytes, rows from the top.
const std::vector<std::uint8_t> kRgba = {
    255, 0,  0,  255, 0,   255, 0,  128, 0, 0, 255, 0, //
    10,  20, 30, 40,  200, 100, 50, 255, 1, 2, 3,   4,
};

// The value expected for pixel i, packed as 0xAARRGGBB. Pixel 3 is 10, 20, 30, 40, which gives
// 0x280A141E with its alpha and 0xFF0A141E without.
std::uint32_t Argb(std::size_t i, bool keepAlpha) {
  const std::uint8_t* p = &kRgba[4 * i];
  const std::uint32_t a = keepAlpha ? p[3] : 0xFF;
  return (a << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// An uncompressed true-colour TGA stored from the top row down.
std::string Tga(int channels) {
  // The 18-byte header starts as zeros, so the fields not set below say: no id text, no colour
  // map, origin 0.
  std::string out(18, '\0');
  out[2] = 2;
  // Width and height are 16-bit, low byte first, at offsets 12 and 14. Their high bytes, 13 and
  // 15, stay zero for 3 x 2.
  out[12] = 3;
  out[14] = 2;
  out[16] = static_cast<char>(8 * channels);
  // Bit 0x20 says the first row is the top one. The low four bits count the alpha bits per pixel,
  // so four channels give 0x28.
  out[17] = static_cast<char>(0x20 | (channels == 4 ? 8 : 0));
  for (std::size_t i = 0; i < 6; ++i) {
    const std::uint8_t* p = &kRgba[4 * i];
    // TGA stores blue, green, red, then alpha, the reverse of the colour order in kRgba.
    out.push_back(static_cast<char>(p[2]));
    out.push_back(static_cast<char>(p[1]));
    out.push_back(static_cast<char>(p[0]));
    if (channels == 4) {
      out.push_back(static_cast<char>(p[3]));
    }
  }
  return out;
}

// The stb writer may hand over its output in several pieces, so each is added to the end of the
// string passed as context.
void AppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string Png(int channels) {
  std::vector<std::uint8_t> pixels;
  for (std::size_t i = 0; i < 6; ++i) {
    // Takes the first `channels` bytes of the pixel, so three channels drop the alpha.
    pixels.insert(pixels.end(), &kRgba[4 * i], &kRgba[4 * i] + channels);
  }
  std::string out;
  // The last argument is the length of a row in bytes: three pixels with no padding.
  stbi_write_png_to_func(AppendBytes, &out, 3, 2, channels, pixels.data(), 3 * channels);
  return out;
}

// Gives each test its own directory and device. Textures held by a test body are released before
// these members are destroyed.
class TextureLoaderTest : public ::testing::Test {
protected:
  quill::test::TempDir dir;
  GfxRef<HeadlessDevice> device = test::MakeDevice();

  // The defaults ask for what the file itself holds, with a single level; a test passes a size or
  // level count when that is its subject.
  GfxResult Load(const std::string& file, GfxRef<GfxTexture>& texture, std::uint32_t w = kSizeFromFile,
                 std::uint32_t h = kSizeFromFile, Format format = Format::Unknown, std::uint32_t levels = 1) {
    return CreateTextureFromFileEx(device.Get(), (dir.Path() / file).string(), w, h, levels, 0, format,
                                   Pool::Default, texture.Out());
  }
};

TEST_F(TextureLoaderTest, DecodesEachFileKindIntoItsFormat) {
  struct Case {
    std::string file;
    std::string content;
    Format format;
  };
  const std::vector<Case> cases = {
      {"a.tga", Tga(4), Format::A8R8G8B8},
      {"b.tga", Tga(3), Format::X8R8G8B8},
      {"c.png", Png(4), Format::A8R8G8B8},
      {"d.png", Png(3), Format::X8R8G8B8},
  };
  for (const Case& c : cases) {
    dir.Write(c.file, c.content);
    GfxRef<GfxTexture> texture;
    ASSERT_EQ(Load(c.file, texture), GfxResult::Ok) << c.file;
    SurfaceDesc desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), GfxResult::Ok);
    EXPECT_EQ(desc.width, 3u) << c.file;
    EXPECT_EQ(desc.height, 2u) << c.file;
    EXPECT_EQ(desc.format, c.format) << c.file;
    EXPECT_EQ(desc.pool, Pool::Default) << c.file;
    const auto* headless = dynamic_cast<const HeadlessTexture*>(texture.Get());
    // The texture is labelled with the full path that was given to the loader.
    EXPECT_EQ(headless->Label(), (dir.Path() / c.file).string());
    ASSERT_EQ(headless->Pixels().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
      // Files without alpha must come out with 0xFF in the top byte, which Argb() supplies when
      // keepAlpha is false.
      EXPECT_EQ(headless->Pixels()[i], Argb(i, c.format == Format::A8R8G8B8)) << c.file << " pixel " << i;
    }
  }
}

TEST_F(TextureLoaderTest, DecodesJpegClosely) {
  std::vector<std::uint8_t> grey(16 * 16 * 3, 128);
  std::string jpg;
  stbi_write_jpg_to_func(AppendBytes, &jpg, 16, 16, 3, grey.data(), 95);
  // Stored under one spelling and loaded under another, so this also checks that directory, name
  // and extension are found whatever their case.
  dir.Write("Textures/Grey.JPG", jpg);
  GfxRef<GfxTexture> texture;
  ASSERT_EQ(Load("textures/grey.jpg", texture), GfxResult::Ok);
  const auto* headless = dynamic_cast<const HeadlessTexture*>(texture.Get());
  EXPECT_EQ(headless->Desc().format, Format::X8R8G8B8);
  for (const std::uint32_t p : headless->Pixels()) {
    EXPECT_EQ(p >> 24, 0xFFu);
    // JPEG is lossy, so the grey may be off by two steps. The picture has equal channels, and red
    // stands for all three.
    EXPECT_LE(std::abs(static_cast<int>((p >> 16) & 0xFF) - 128), 2);
  }
}

TEST_F(TextureLoaderTest, AFailedLoadLeavesNoTexture) {
  const std::string png = Png(4);
  // Half the file still starts with a valid PNG signature, so the failure must come from decoding
  // and not from recognising the kind.
  dir.Write("truncated.png", png.substr(0, png.size() / 2));
  dir.Write("garbage.tga", "this is not an image at all");
  dir.Write("empty.png", "");
  dir.Write("good.tga", Tga(4));
  std::string huge = Tga(4);
  // The header now promises 65535 x 2 pixels while 24 bytes of pixel data follow it.
  huge[12] = huge[13] = '\xFF'; // 65535 wide
  dir.Write("huge.tga", huge);
  struct Case {
    std::string name, file;
    std::uint32_t w, h, levels;
    GfxResult expected;
  };
  // A size may be asked for if it equals the file's own 3 x 2; asking for 4 is refused, not
  // scaled. A level count of 0 is refused too.
  const std::vector<Case> cases = {
      {"missing", "nothing.png", kSizeFromFile, kSizeFromFile, 1, GfxResult::FileNotFound},
      {"truncated", "truncated.png", kSizeFromFile, kSizeFromFile, 1, GfxResult::InvalidData},
      {"garbage", "garbage.tga", kSizeFromFile, kSizeFromFile, 1, GfxResult::InvalidData},
      {"empty", "empty.png", kSizeFromFile, kSizeFromFile, 1, GfxResult::InvalidData},
      {"oversized", "huge.tga", kSizeFromFile, kSizeFromFile, 1, GfxResult::InvalidData},
      {"wrong size asked", "good.tga", 4, kSizeFromFile, 1, GfxResult::InvalidCall},
      {"its own size asked", "good.tga", 3, 2, 1, GfxResult::Ok},
      {"mip chain asked", "good.tga", kSizeFromFile, kSizeFromFile, 0, GfxResult::InvalidCall},
  };
  const std::size_t live = device->LiveObjectCount();
  for (const Case& c : cases) {
    // A new reference in each turn: it is released before the next, so even the case that succeeds
    // leaves the live count unchanged.
    GfxRef<GfxTexture> texture;
    EXPECT_EQ(Load(c.file, texture, c.w, c.h, Format::Unknown, c.levels), c.expected) << c.name;
    EXPECT_EQ(static_cast<bool>(texture), c.expected == GfxResult::Ok) << c.name;
  }
  EXPECT_EQ(device->LiveObjectCount(), live);

  // The file decodes well here, so the device's own error has to come back through the loader.
  device->FailNext(GfxCall::CreateTexture, GfxResult::OutOfVideoMemory);
  GfxRef<GfxTexture> texture;
  EXPECT_EQ(Load("good.tga", texture), GfxResult::OutOfVideoMemory);
  EXPECT_FALSE(texture);
}

// A JPEG whose Huffman table counts more symbols than a table holds, as no encoder
// writes one: refused as damaged, where the decoder wrote past its tables.
struct SpoiledTableCase {
  const char* name;
  // A table has room for 256 symbols. Sixteen counts of 16 would just fill it; 17 makes 272 and
  // 255 makes 4080.
  std::uint8_t count; // put in each of the first table's 16 counts
  std::size_t fill;   // 0xFF bytes before the file's start marker, which the decoder skips
};

// GoogleTest finds this by argument type and prints the name in messages in place of the struct's
// raw bytes.
void PrintTo(const SpoiledTableCase& c, std::ostream* out) {
  *out << c.name;
}

class SpoiledJpegTableTest : public TextureLoaderTest,
                             public ::testing::WithParamInterface<SpoiledTableCase> {};

TEST_P(SpoiledJpegTableTest, IsRefusedAsDamaged) {
  std::vector<std::uint8_t> grey(16 * 16 * 3, 128);
  std::string jpg;
  stbi_write_jpg_to_func(AppendBytes, &jpg, 16, 16, 3, grey.data(), 95);
  const std::size_t table = jpg.find("\xFF\xC4");
  ASSERT_NE(table, std::string::npos);
  // The segment's marker and length, then the first table's class byte and its counts.
  for (std::size_t i = 0; i < 16; ++i) {
    // Two marker bytes, two length bytes and the class byte come first, so the counts lie at table
    // + 5 to table + 20. The stated length stays as the encoder wrote it.
    jpg[table + 5 + i] = static_cast<char>(GetParam().count);
  }
  dir.Write("spoiled.jpg", std::string(GetParam().fill, '\xFF') + jpg);
  GfxRef<GfxTexture> texture;
  EXPECT_EQ(Load("spoiled.jpg", texture), GfxResult::InvalidData);
  EXPECT_FALSE(texture);
}

INSTANTIATE_TEST_SUITE_P(Counts, SpoiledJpegTableTest,
                         ::testing::Values(SpoiledTableCase{"JustPastTheTable", 17, 0},
                                           SpoiledTableCase{"EveryCountFull", 255, 0},
                                           SpoiledTableCase{"AfterFillBytes", 255, 3}),
                         [](const ::testing::TestParamInfo<SpoiledTableCase>& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // made of letters and digits.
                           return info.param.name;
                         });

// A scan that decodes with a Huffman table no segment defined, the first table of the
// file being given to another table number: refused as damaged, where the decoder read
// symbols through the undefined table's leftover numbers.
TEST_F(TextureLoaderTest, AScanWithAnUndefinedTableIsRefused) {
  std::vector<std::uint8_t> grey(16 * 16 * 3, 128);
  std::string jpg;
  stbi_write_jpg_to_func(AppendBytes, &jpg, 16, 16, 3, grey.data(), 95);
  const std::size_t table = jpg.find("\xFF\xC4");
  ASSERT_NE(table, std::string::npos);
  // The high half of this byte is the class, 0 for DC, and the low half the table number. The
  // check makes sure the patch below hits that byte if the encoder's layout ever changes.
  ASSERT_EQ(jpg[table + 4], '\x00'); // DC table 0, which every scan of the file uses
  // The table is now defined as DC table 2, while the scan header still names table 0.
  jpg[table + 4] = '\x02';
  dir.Write("undefined.jpg", jpg);
  GfxRef<GfxTexture> texture;
  EXPECT_EQ(Load("undefined.jpg", texture), GfxResult::InvalidData);
  EXPECT_FALSE(texture);
}

} // namespace
} // namespace plat::gfx
