#include "tools/levels/SampleTutorial.h"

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

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every picture the tutorial names is written under that name and reads back as a
// picture; the level, its companions and the four props are there.
TEST(SampleTutorial, WritesTheLevelPropsAndEveryPicture) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WriteSampleTutorialTree(dir.Path(), error)) << error;
  const auto& names = tools::SampleTutorialPictureNames();
  ASSERT_EQ(names.size(), 23u);
  EXPECT_EQ(names.front(), "Tutorial/tutorialBar.png");
  EXPECT_EQ(names.back(), "Tutorial/10thLine.png");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = ReadAll(dir.Path() / "Resources/Textures" / name);
    int w = 0, h = 0, channels = 0;
    stbi_uc* const pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    stbi_image_free(pixels);
  }
  const std::filesystem::path level = dir.Path() / "Resources/Levels/Tutorial/A/Level.meb";
  for (const std::string suffix : {"", ".AABBcollision", ".lighting"}) {
    EXPECT_FALSE(ReadAll(level.string() + suffix).empty()) << suffix;
  }
  for (const std::string& prop : tools::SampleTutorialPropNames()) {
    EXPECT_FALSE(ReadAll(dir.Path() / "Resources" / prop.substr(std::string("../resources/").size())).empty())
        << prop;
  }
}

TEST(SampleTutorial, ReportsAFolderThatCannotBeMade) {
  TempDir dir;
  dir.Write("Resources/Textures/Tutorial", "a file where the folder goes");
  std::string error;
  EXPECT_FALSE(tools::WriteSampleTutorialTree(dir.Path(), error));
  EXPECT_NE(error.find("Tutorial"), std::string::npos) << error;
}

} // namespace
} // namespace quill::test
