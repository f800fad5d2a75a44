#include "flow/states/LevelUnlockFile.h"
#include "flow/states/SaveFailureNotice.h"
#include "platform/system/MessageBox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace quill::test {
namespace {

// The file before the read, the mask before and after, the file after (nothing when
// there is none) and what the player is told (nothing when nothing is said).
struct UnlockFileCase {
  const char* name;
  std::optional<std::string> before; // nothing: missing
  bool folder;
  std::uint32_t maskBefore;
  std::uint32_t maskAfter;
  std::optional<std::string> after;
  std::optional<std::string> told = std::nullopt;
};

class LevelUnlockFileTest : public ::testing::TestWithParam<UnlockFileCase> {};

TEST_P(LevelUnlockFileTest, ReadsOrCreatesOnlyWhatIsMissing) {
  const UnlockFileCase& k = GetParam();
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "Bin");
  std::filesystem::create_directories(dir.Path() / "Resources/Saves");
  const ScopedWorkingDir cwd(dir.Path() / "Bin");
  const std::filesystem::path file = dir.Path() / "Resources/Saves/GameUnlocked.bin";
  if (k.folder) {
    std::filesystem::create_directories(file);
  } else if (k.before) {
    dir.Write("Resources/Saves/GameUnlocked.bin", *k.before);
  }
  ForgetUnsavedReport();
  plat::ClearRecordedMessageBoxes();
  std::uint32_t mask = k.maskBefore;
  ReadLevelUnlockFile(mask);
  EXPECT_EQ(mask, k.maskAfter);
  if (k.told) {
    ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
    const std::string said = plat::RecordedMessageBoxes()[0].text;
    EXPECT_NE(said.find("\"../Resources/Saves/GameUnlocked.bin\" cannot be read"), std::string::npos) << said;
    EXPECT_NE(said.find(*k.told), std::string::npos) << said;
    ForgetUnsavedReport();
  } else {
    EXPECT_TRUE(plat::RecordedMessageBoxes().empty()) << "a folder that can be written says nothing";
  }
  if (k.folder) {
    EXPECT_TRUE(std::filesystem::is_directory(file));
    return;
  }
  if (!k.after) {
    EXPECT_FALSE(std::filesystem::exists(file));
    return;
  }
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), *k.after);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LevelUnlockFileTest,
    ::testing::Values(
        UnlockFileCase{"missing", std::nullopt, false, 0x12340000u, 0x1234FFFFu, std::string("\xFF\xFF")},
        UnlockFileCase{"two_bytes", std::string("\x05\x00", 2), false, 0xABCDEFu, 0xAB0005u,
                       std::string("\x05\x00", 2)},
        UnlockFileCase{"one_byte", std::string("\x07"), false, 0x1FFu, 0x107u, std::string("\x07")},
        // What a creation cut short leaves holds no choice: made again, every wave open.
        UnlockFileCase{"empty_is_made_again", std::string(), false, 0x120000u, 0x12FFFFu,
                       std::string("\xFF\xFF")},
        UnlockFileCase{"longer_file_kept_whole", std::string("\x01\x02\x03\x04"), false, 0u, 0x0201u,
                       std::string("\x01\x02\x03\x04")},
        // Nothing can be read and nothing is made over it; no wave stays locked for that.
        UnlockFileCase{"folder_in_its_place", std::nullopt, true, 0x420000u, 0x42FFFFu, std::nullopt,
                       "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a save folder no file can be made, yet no wave is locked for that: the mask
// opens every wave as a new file would, and the player is told why once.
TEST(LevelUnlockFile, WithoutTheSavesFolderEveryWaveIsOpenAndNothingIsMade) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "Bin");
  const ScopedWorkingDir cwd(dir.Path() / "Bin");
  ForgetUnsavedReport();
  plat::ClearRecordedMessageBoxes();
  std::uint32_t mask = 0x90000u;
  ReadLevelUnlockFile(mask);
  EXPECT_EQ(mask, 0x9FFFFu);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Resources"));
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  EXPECT_NE(plat::RecordedMessageBoxes()[0].text.find("No such file or directory"), std::string::npos)
      << plat::RecordedMessageBoxes()[0].text;
  ReadLevelUnlockFile(mask);
  EXPECT_EQ(plat::RecordedMessageBoxes().size(), 1u) << "said once";
  ForgetUnsavedReport();
}

} // namespace
} // namespace quill::test
