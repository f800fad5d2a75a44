/*
 * Checks the generated menu art in memory and on disk. The font tests look at the alpha of a glyph
 * page laid out in 48-pixel cells, ten to a row, and compare the ink with the font's widths. The
 * writing test fills a temporary folder and decodes the pictures and font pages with stb_image.
 * The TGA test writes a small image, decodes it the same way and compares the pixels byte for
 * byte.
 */
#include "tools/menus/SampleMenuArt.h"
#include "tools/formats/TgaWriter.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace quill::test {
namespace {

// A file that cannot be opened gives an empty vector, which the callers notice as a null decode or
// a failed size check.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether any pixel of the page's cell n has some alpha.
bool CellInked(const tools::RgbaImage& page, int n) {
  // Cells count from the space, so 'A' (65) is cell 33: column 3, row 3, with its corner at pixel
  // 144, 144.
  const int cellX = (n % 10) * 48;
  const int cellY = (n / 10) * 48;
  for (int y = cellY; y < cellY + 48; ++y) {
    for (int x = cellX; x < cellX + 48; ++x) {
      if (page.pixels[(static_cast<std::size_t>(y) * page.width + x) * 4 + 3] != 0) {
        return true;
      }
    }
  }
  return false;
}

TEST(SampleMenuArt, FontsHaveAGlyphAndAnAdvancePerCharacter) {
  const tools::SampleFont font = tools::MakeSampleFont(3, 0);
  EXPECT_EQ(font.file.baseCharacter, 32);
  EXPECT_FALSE(CellInked(font.page, 0)); // the space
  for (const char c : std::string("AZaz09!?-")) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(CellInked(font.page, c - 32));
    // The widths are indexed by the character code itself, while the page's cells are counted from
    // 32.
    EXPECT_GT(font.file.widths[static_cast<unsigned char>(c)], 0);
  }
  // The space has no ink but must still move the pen.
  EXPECT_GT(font.file.widths[' '], 0);
}

// The columns of the page's cell n that hold ink: [first, last + 1), or {0, 0}.
std::pair<int, int> InkedColumns(const tools::RgbaImage& page, int n) {
  const int cellX = (n % 10) * 48;
  const int cellY = (n / 10) * 48;
  // The bounds start crossed over, so a cell without ink leaves first at 48 and end at 0 and comes
  // out as {0, 0}.
  int first = 48;
  int end = 0;
  for (int y = cellY; y < cellY + 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      if (page.pixels[(static_cast<std::size_t>(y) * page.width + cellX + x) * 4 + 3] != 0) {
        first = std::min(first, x);
        end = std::max(end, x + 1);
      }
    }
  }
  return first < end ? std::pair{first, end} : std::pair{0, 0};
}

// A face without a gap of its own still keeps each glyph's ink before the next's, even
// with no spacing added: a glyph's square shows 47 of its cell's 48 pixels over twice
// the glyph size, and the width counts 40ths of that size.
TEST(SampleMenuArt, AFaceWithoutGapKeepsItsGlyphsApart) {
  const tools::SampleFont font = tools::MakeSampleFont(3, 0, 0);
  const tools::SampleFont gapped = tools::MakeSampleFont(3, 0, 1);
  // The printable ASCII characters after the space.
  for (int code = 33; code < 127; ++code) {
    SCOPED_TRACE(static_cast<char>(code));
    const auto [first, end] = InkedColumns(font.page, code - 32);
    // A glyph without ink would pass the comparison below without proving anything.
    ASSERT_LT(first, end);
    // The glyph is checked against a copy of itself as its neighbour. With ink in columns 4 to 20
    // and a width of 30, the ink ends at 42 / 47 = 0.89 sizes and the copy's begins at 30 / 40 + 8
    // / 47 = 0.92, so they stay apart.
    const float width = static_cast<float>(font.file.widths[static_cast<std::size_t>(code)]) / 40.0f;
    // In glyph sizes: where this glyph's ink ends, and where the next one's begins.
    EXPECT_LE(static_cast<float>(end) * 2.0f / 47.0f, width + static_cast<float>(first) * 2.0f / 47.0f);
    EXPECT_LT(font.file.widths[static_cast<std::size_t>(code)],
              gapped.file.widths[static_cast<std::size_t>(code)]);
  }
}

TEST(SampleMenuArt, WritesTheFrontEndsPicturesAndFonts) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WriteSampleMenuArt(dir.Path(), error)) << error;
  for (const char* name :
       {"QMR_logo.png", "genericBoardPaper.png", "ScreenEffect_0.png", "ScreenEffect_3.png",
        "MouseCursor.png", "QMR_Controls_BG.png", "PauseMenu.png", "QMR_Options_BG.tga",
        "#zv_2D_SliderBar_PH.tga", "#zv_2D_Slider_PH.tga", "VRHlogo.jpg", "#ZV_2D_WavePassScreen_PH.png",
        "#ZV_2D_WaveFail.png", "waveFail.png", "#ZV_2D_WinScreen_PH.png",
        "ItemShopTextures/ItemShop_board.png", "ItemShopTextures/duct tape.png",
        "ItemShopTextures/CheckOut_Select.png", "DovrendaleMobile.jpg"}) {
    SCOPED_TRACE(name);
    const auto bytes = ReadAll(dir.Path() / "Resources/Textures" / name);
    int w = 0, h = 0, channels = 0;
    stbi_uc* const pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_GT(w, 0);
    stbi_image_free(pixels);
  }
  for (const char* name : {"Whiskey-Town-Sober", "Duality-Regular"}) {
    SCOPED_TRACE(name);
    const auto bff = ReadAll(dir.Path() / "Resources/Fonts" / (std::string(name) + ".bff"));
    // Guards the two reads of the leading bytes below.
    ASSERT_GT(bff.size(), 20u);
    EXPECT_EQ(bff[0], 0xBF);
    EXPECT_EQ(bff[1], 0xF2);
    const auto page = ReadAll(dir.Path() / "Resources/Fonts" / (std::string(name) + ".tga"));
    int w = 0, h = 0, channels = 0;
    stbi_uc* const pixels =
        stbi_load_from_memory(page.data(), static_cast<int>(page.size()), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    // Ten cells of 48 pixels need 480, so a row fits in the page's width.
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    stbi_image_free(pixels);
  }
}

TEST(TgaWriter, RoundTripsThroughTheImageLoader) {
  tools::RgbaImage image(3, 2);
  // The two marked pixels sit in opposite corners and have different channel values, so a flipped
  // image or swapped red and blue would show. The alpha of 40 checks that transparency survives.
  image.Set(0, 0, 10, 20, 30, 40);
  image.Set(2, 1, 200, 150, 100, 255);
  const auto bytes = tools::WriteTga(image);
  // The 18 bytes of a TGA header, then four bytes for each of the six pixels: at least 42.
  ASSERT_GE(bytes.size(), 18u + 3 * 2 * 4);
  int w = 0, h = 0, channels = 0;
  stbi_uc* const pixels =
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + 24), image.pixels);
  stbi_image_free(pixels);
  // An image without pixels gives no bytes at all, not a bare header.
  EXPECT_TRUE(tools::WriteTga(tools::RgbaImage(0, 0)).empty());
}

} // namespace
} // namespace quill::test
