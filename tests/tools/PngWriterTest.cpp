// The PNG writer: a picture read back by the platform's texture loader is the picture
// written, alpha included.
#include "tools/formats/PngWriter.h"

#include "platform/gfx/TextureLoader.h"
#include "platform/gfx/headless/HeadlessTexture.h"
#include "support/TempDir.h"
#include "support/platform/GfxTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PngWriter, ThePlatformReadsBackWhatWasWritten) {
  tools::RgbaImage image(3, 2);
  image.Set(0, 0, 255, 0, 0, 255);
  // Each pixel has its own mix of channels, so swapped channels, rows or columns show up. Pixel
  // (1, 1) is left unset on purpose.
  image.Set(1, 0, 0, 255, 0, 128);
  image.Set(2, 0, 0, 0, 255, 0);
  image.Set(0, 1, 10, 20, 30, 40);
  image.Set(2, 1, 250, 240, 230, 220);
  image.Set(3, 1, 1, 1, 1, 1); // outside: ignored
  quill::test::TempDir dir;
  std::string error;
  const std::filesystem::path path = dir / "picture.png";
  ASSERT_TRUE(tools::WritePngFile(path, image, error)) << error;

  auto device = plat::gfx::test::MakeDevice();
  plat::gfx::GfxTexture* texture = nullptr;
  ASSERT_EQ(plat::gfx::CreateTextureFromFileEx(device.Get(), path.string(), plat::gfx::kSizeFromFile,
                                               plat::gfx::kSizeFromFile, 1, 0, plat::gfx::Format::Unknown,
                                               plat::gfx::Pool::Managed, &texture),
            plat::gfx::GfxResult::Ok);
  // Takes over the reference the loader handed out, so the texture is released on every way out of
  // the test, failed assertions included.
  const auto owned = plat::gfx::GfxRef<plat::gfx::GfxTexture>::Adopt(texture);
  // Only the headless texture exposes its pixels, hence the cast down from the general type.
  const auto* const headless = dynamic_cast<const plat::gfx::HeadlessTexture*>(texture);
  ASSERT_NE(headless, nullptr);
  // Pixels are packed as alpha, red, green, blue, row by row. Pixel (0, 1) was set to 10, 20, 30,
  // 40 and is expected at index 3 as 0x280A141E. Index 2 keeps its blue although its alpha is 0,
  // and the unset pixel at index 4 is all zero.
  const std::uint32_t expected[6] = {0xFFFF0000, 0x8000FF00, 0x000000FF, 0x280A141E, 0x00000000, 0xDCFAF0E6};
  ASSERT_EQ(headless->Pixels().size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(headless->Pixels()[i], expected[i]) << "pixel " << i;
  }
}

// A width of 0 gives no bytes from the encoder, and the file writer must report that as an error
// instead of leaving an empty file.
TEST(PngWriter, APictureWithoutPixelsIsNotWritten) {
  quill::test::TempDir dir;
  std::string error;
  EXPECT_TRUE(tools::WritePng(tools::RgbaImage(0, 4)).empty());
  EXPECT_FALSE(tools::WritePngFile(dir / "empty.png", tools::RgbaImage(0, 4), error));
  EXPECT_FALSE(error.empty());
}

} // namespace
