// The line the game says about a file it goes on without: the file as the game names
// it and why, once per file however it is spelt.
#include "engine/base/FileNotice.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FileNoticeTest : public ::testing::Test {
protected:
  void SetUp() override { ClearNotedUnusableFiles(); }
  void TearDown() override { ClearNotedUnusableFiles(); }
};

TEST_F(FileNoticeTest, OneLinePerFileHoweverItIsSpelt) {
  quill::test::TempDir dir;
  dir.Write("Resources/Textures/Logo.png", "not a picture");
  const std::string root = dir.Str();
  NoteUnusableFile(root + "/Resources/Textures/Logo.png", "not a picture");
  // The platform finds a file by another case of its letters, and through "..".
  NoteUnusableFile(root + "/resources/textures/logo.PNG", "not a picture");
  NoteUnusableFile(root + "/Resources/Fonts/../Textures/Logo.png", "not a picture");
  NoteUnusableFile(root + "/Resources/Fonts/Missing.bff", "no such file");
  NoteUnusableFile(root + "/Resources/Fonts/Missing.bff", "no such file");
  EXPECT_EQ(NotedUnusableFiles(),
            (std::vector<std::string>{"quillmere: " + root + "/Resources/Textures/Logo.png: not a picture",
                                      "quillmere: " + root + "/Resources/Fonts/Missing.bff: no such file"}));
}

TEST_F(FileNoticeTest, AClearLetsAFileBeSaidAgain) {
  NoteUnusableFile("Source/Audio/Banks/Windows/Init.bnk", "no such file");
  ClearNotedUnusableFiles();
  NoteUnusableFile("Source/Audio/Banks/Windows/Init.bnk", "no such file");
  EXPECT_EQ(NotedUnusableFiles(),
            (std::vector<std::string>{"quillmere: Source/Audio/Banks/Windows/Init.bnk: no such file"}));
}

} // namespace
