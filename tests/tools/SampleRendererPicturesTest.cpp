// The renderer's start pictures in the sample tree: found from the game's working folder
// under the names the renderer asks for, and readable pictures of the sizes it draws.
#include "tools/sample/SampleRendererPictures.h"

#include "platform/system/Path.h"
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

// An empty rgba means that the picture could not be read or decoded; otherwise it holds width *
// height * 4 bytes.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Asks stb_image for four channels whatever the file stores, so alpha is the fourth byte of each
// pixel. The pixels are copied out before the library's buffer is freed.
Decoded Decode(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Decoded out;
  int channels = 0;
  stbi_uc* const pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &out.width,
                                                &out.height, &channels, 4);
  if (pixels != nullptr) {
    out.rgba.assign(pixels, pixels + static_cast<size_t>(out.width) * out.height * 4);
    stbi_image_free(pixels);
  }
  return out;
}

TEST(SampleRendererPictures, AreFoundFromTheWorkingFolderUnderTheRenderersNames) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WriteSampleRendererPictures(dir.Path(), error)) << error;
  // The writer is asked for pictures alone, so the test makes the working folder that the "../"
  // paths climb out of.
  std::filesystem::create_directories(dir.Path() / "Bin");
  const std::string bin = (dir.Path() / "Bin").string();
  struct Expected {
    const char* asked;
    int size;
  };
  // The paths are spelled in lower case while the folders on disk are Resources/Textures, so
  // finding them depends on ResolvePath and not on the file system.
  for (const Expected& picture : {Expected{"../resources/textures/loadingscreen0.png", 512},
                                  Expected{"../resources/textures/Trololo.png", 256}}) {
    SCOPED_TRACE(picture.asked);
    const std::string found = plat::ResolvePath(bin + "/" + picture.asked);
    ASSERT_TRUE(std::filesystem::is_regular_file(found)) << found;
    const Decoded decoded = Decode(found);
    ASSERT_FALSE(decoded.rgba.empty());
    EXPECT_EQ(decoded.width, picture.size);
    EXPECT_EQ(decoded.height, picture.size);
  }
  EXPECT_EQ(tools::SampleRendererPictureNames().size(), 2u);
}

TEST(SampleRendererPictures, TheLoadingPictureIsOpaqueAndTheOverlayClearAtItsCorners) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WriteSampleRendererPictures(dir.Path(), error)) << error;
  const Decoded loading = Decode(dir.Path() / "Resources/Textures/loadingscreen0.png");
  const Decoded overlay = Decode(dir.Path() / "Resources/Textures/Trololo.png");
  ASSERT_FALSE(loading.rgba.empty());
  ASSERT_FALSE(overlay.rgba.empty());
  // Steps through the alpha bytes; i / 4 in the message is the pixel's number.
  for (size_t i = 3; i < loading.rgba.size(); i += 4) {
    ASSERT_EQ(loading.rgba[i], 255) << i / 4;
  }
  EXPECT_EQ(overlay.rgba[3], 0);                           // top left
  // The index assumes the 256-pixel width that the test above checks: row 128, column 128 is pixel
  // 32896, with its alpha at byte 131587.
  EXPECT_EQ(overlay.rgba[(128 * 256 + 128) * 4 + 3], 255); // centre
}

TEST(SampleRendererPictures, ReportsAFolderThatCannotBeMade) {
  TempDir dir;
  // A plain file in the folder's place makes creating the directory fail; the error must then name
  // it.
  dir.Write("Resources/Textures", "a file where the folder goes");
  std::string error;
  EXPECT_FALSE(tools::WriteSampleRendererPictures(dir.Path(), error));
  EXPECT_NE(error.find("Textures"), std::string::npos) << error;
}

} // namespace
} // namespace quill::test
