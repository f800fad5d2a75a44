/*
 * Writes the sample credits into a temporary tree and checks them from the files on disk. Both
 * texts must match what their generators return. The main text is then scanned for picture blocks,
 * and each texture named there is loaded and decoded, so a name without a usable picture behind it
 * fails.
 */
#include "tools/menus/SampleCredits.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stb_image.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace quill::test {
namespace {

// Binary mode keeps line breaks as they are, so the comparison is byte for byte. A file that
// cannot be opened reads as empty.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The texture names of the credits' picture blocks: the third of every four lines after
// "[IMG]", up to "[/IMG]".
std::vector<std::string> PictureFiles(const std::string& text) {
  std::vector<std::string> files;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line != "[IMG]") {
      continue;
    }
    // Each picture is width, height, file name and one more line. That fourth line either closes
    // the block or only separates it from the next picture, so two pictures take eight lines, the
    // last being "[/IMG]".
    std::string w, h, file, after;
    while (std::getline(in, w) && std::getline(in, h) && std::getline(in, file)) {
      files.push_back(file);
      // Text that ends inside a block ends the loop too, and the name already read is kept.
      if (!std::getline(in, after) || after == "[/IMG]") {
        break;
      }
    }
  }
  return files;
}

TEST(SampleCredits, WritesBothTextsAndTheirPictures) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WriteSampleCredits(dir.Path(), error)) << error;
  const std::string credits = Slurp(dir.Path() / "Resources/Scripts/Credits.txt");
  EXPECT_EQ(credits, tools::SampleCreditsText());
  EXPECT_EQ(Slurp(dir.Path() / "Resources/Scripts/TROLOLOLO.txt"), tools::SampleAlternativeCreditsText());
  std::istringstream lines(credits);
  // A line may hold 63 characters; one of 64 fails.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 63u) << line;
  }
  const std::vector<std::string> files = PictureFiles(credits);
  ASSERT_EQ(files.size(), 2u) << "one block of two pictures";
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string bytes = Slurp(dir.Path() / "Resources/Textures" / file);
    int w = 0, h = 0, channels = 0;
    // Decodes from memory and asks for four channels whatever the file holds. A null result means
    // the bytes are not a picture it can read.
    stbi_uc* const pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 128);
    // The decoder allocated the pixels, so its own function must free them.
    stbi_image_free(pixels);
  }
}

} // namespace
} // namespace quill::test
