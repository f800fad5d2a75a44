// Output files are rewritten only when their bytes change, so that a rerun of a writer
// leaves the tree (and what is built from it) as it was.
#include "tools/formats/OutputFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quill::test {
namespace {

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OutputFile, TheSameBytesLeaveTheFileUntouchedAndOthersReplaceIt) {
  TempDir dir;
  const std::filesystem::path path = dir.Path() / "file.txt";
  std::string error;
  ASSERT_TRUE(tools::WriteOutputFile(path, std::string_view("same bytes"), error)) << error;
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(path, old);

  ASSERT_TRUE(tools::WriteOutputFile(path, std::string_view("same bytes"), error)) << error;
  EXPECT_EQ(std::filesystem::last_write_time(path), old);

  // Shorter, longer and same-length but different contents are each written.
  for (const char* text : {"same", "same bytes, longer", "sane bytes"}) {
    ASSERT_TRUE(tools::WriteOutputFile(path, std::string_view(text), error)) << error;
    EXPECT_EQ(Contents(path), text);
  }
  EXPECT_NE(std::filesystem::last_write_time(path), old);
}

// The new bytes go into place whole: a name that was a link to another file now
// names the new file, the other keeps its bytes, and nothing hidden is left beside it.
TEST(OutputFile, ALinkAtTheNameIsReplacedNotWrittenThrough) {
  TempDir dir;
  const std::filesystem::path kept = dir.Write("kept.txt", "kept bytes");
  const std::filesystem::path path = dir.Path() / "file.txt";
  std::filesystem::create_hard_link(kept, path);
  std::string error;
  ASSERT_TRUE(tools::WriteOutputFile(path, std::string_view("new bytes"), error)) << error;
  EXPECT_EQ(Contents(path), "new bytes");
  EXPECT_EQ(Contents(kept), "kept bytes");
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path().filename();
  }
}

TEST(OutputFile, AFileThatCannotBeWrittenIsAnErrorNamingIt) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(tools::WriteOutputFile(dir.Path() / "missing/folder/file.bin", std::string_view("x"), error));
  EXPECT_NE(error.find("file.bin"), std::string::npos) << error;
}

} // namespace
} // namespace quill::test
