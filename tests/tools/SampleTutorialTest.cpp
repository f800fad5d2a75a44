#include "tools/levels/SampleTutorial.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// A picture of the sample tree, decoded to RGBA.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

Decoded Decode(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> bytes = ReadAll(file);
  Decoded out;
  int channels = 0;
  stbi_uc* const pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &out.width,
                                                &out.height, &channels, 4);
  if (pixels != nullptr) {
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(out.width) * out.height * 4);
    stbi_image_free(pixels);
  }
  return out;
}

// The contrast of white text over a colour (1 to 21; body text wants 4.5).
float ContrastWithWhite(const std::uint8_t* rgb) {
  const auto linear = [](std::uint8_t v) {
    const float c = static_cast<float>(v) / 255.0f;
    return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  };
  const float luminance = 0.2126f * linear(rgb[0]) + 0.7152f * linear(rgb[1]) + 0.0722f * linear(rgb[2]);
  return 1.05f / (luminance + 0.05f);
}

struct TutorialScreen {
  const char* name;
  float width;
  float height;
};

class SampleTutorialOnScreen : public ::testing::TestWithParam<TutorialScreen> {};

// The tutorial draws its instructions in white over the bar, and stands the colonel's
// portrait 325 square (at 1024 x 768) centred 0.86 of the way across and 0.8 of the way
// down: the bar's inside is one dark colour that white reads on, and the portrait's
// shown part ends on the screen, to the right and below (its square reaches 9 pixels
// past the bottom at 768, and the frame drawn round its shown part would be cut).
TEST_P(SampleTutorialOnScreen, TheInstructionsReadAndTheColonelStaysOnTheScreen) {
  const TutorialScreen& screen = GetParam();
  TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WriteSampleTutorialTree(dir.Path(), error)) << error;
  const std::filesystem::path textures = dir.Path() / "Resources/Textures/Tutorial";

  const Decoded bar = Decode(textures / "tutorialBar.png");
  ASSERT_GT(bar.width, 8);
  const std::uint8_t* const ground = bar.At(bar.width / 2, bar.height / 2);
  EXPECT_GE(ContrastWithWhite(ground), 4.5f);
  int drawn = 0;
  for (int y = bar.height / 8; y < bar.height * 7 / 8; ++y) {
    for (int x = bar.width / 16; x < bar.width * 15 / 16; ++x) {
      drawn += !std::equal(ground, ground + 4, bar.At(x, y));
    }
  }
  EXPECT_EQ(drawn, 0) << "pixels of the bar's own inside the text's part";

  for (const char* portrait : {"colonel1.png", "colonel2.png"}) {
    const Decoded picture = Decode(textures / portrait);
    ASSERT_GT(picture.width, 0) << portrait;
    int lastShown = -1;
    int lastShownRow = -1;
    for (int x = 0; x < picture.width; ++x) {
      for (int y = 0; y < picture.height; ++y) {
        if (picture.At(x, y)[3] != 0) {
          lastShown = x;
          lastShownRow = std::max(lastShownRow, y);
        }
      }
    }
    const float size = 325.0f * screen.width / 1024.0f;
    const float left = 0.86f * screen.width - size / 2.0f;
    const float right = left + size * static_cast<float>(lastShown + 1) / static_cast<float>(picture.width);
    EXPECT_LE(right, screen.width) << portrait << " ends at " << right;
    const float tall = 325.0f * screen.height / 768.0f;
    const float top = 0.8f * screen.height - tall / 2.0f;
    const float bottom =
        top + tall * static_cast<float>(lastShownRow + 1) / static_cast<float>(picture.height);
    EXPECT_LE(bottom, screen.height) << portrait << " ends at " << bottom;
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, SampleTutorialOnScreen,
                         ::testing::Values(TutorialScreen{"At1024x768", 1024.0f, 768.0f},
                                           TutorialScreen{"At1280x1024", 1280.0f, 1024.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SampleTutorial, ReportsAFolderThatCannotBeMade) {
  TempDir dir;
  dir.Write("Resources/Textures/Tutorial", "a file where the folder goes");
  std::string error;
  EXPECT_FALSE(tools::WriteSampleTutorialTree(dir.Path(), error));
  EXPECT_NE(error.find("Tutorial"), std::string::npos) << error;
}

} // namespace
} // namespace quill::test
