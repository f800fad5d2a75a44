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

TEST(OutputFile, AFileThatCannotBeWrittenIsAnErrorNamingIt) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(tools::WriteOutputFile(dir.Path() / "missing/folder/file.bin", std::string_view("x"), error));
  EXPECT_NE(error.find("file.bin"), std::string::npos) << error;
}

} // namespace
} // namespace quill::test
