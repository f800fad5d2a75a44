/*
 * Runs the HUD picture writer on a temporary folder: one test decodes each listed picture with
 * stb_image, the other blocks the target folder and expects a false return and an error that names
 * it.
 */
#include "tools/menus/SampleHudArt.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stb_image.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quill::test {
namespace {

// Every HUD picture of the sample tree is written under the name the HUD asks for and
// reads back as a picture.
TEST(SampleHudArt, WritesEveryHudPicture) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WriteSampleHudArt(dir.Path(), error)) << error;
  const std::vector<std::string> names = tools::SampleHudPictureNames();
  EXPECT_EQ(names.size(), 47u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A missing file gives no bytes, so it shows up below as a null decode and not as a failure to
    // open.
    std::ifstream in(dir.Path() / "Resources/Textures" / name, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    int w = 0, h = 0, channels = 0;
    stbi_uc* const pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    stbi_image_free(pixels);
  }
}

TEST(SampleHudArt, ReportsAFolderThatCannotBeMade) {
  TempDir dir;
  // A plain file takes the folder's name, so no directory can be created there.
  dir.Write("Resources/Textures/HudImages", "a file where the folder goes");
  std::string error;
  EXPECT_FALSE(tools::WriteSampleHudArt(dir.Path(), error));
  EXPECT_NE(error.find("HudImages"), std::string::npos) << error;
}

} // namespace
} // namespace quill::test
