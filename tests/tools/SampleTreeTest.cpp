// The whole sample tree as quill_make_sample writes it: every file the game opens by
// name is found from its working folder through the platform's path rules, and a second
// run gives the same bytes without rewriting any file.
#include "platform/system/Path.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using quill::test::ChildProcess;
using quill::test::TempDir;

// Runs the tool to its end in the temporary folder. A failed assertion leaves this helper but not
// the test that called it, so the caller carries on and its own checks then fail too.
void MakeSample(const TempDir& dir, const std::string& folder) {
  ChildProcess tool(std::string(QUILL_TOOLS_DIR) + "/quill_make_sample", {folder}, dir.Path());
  ASSERT_TRUE(tool.Started());
  ASSERT_EQ(tool.Wait().exitCode, 0) << tool.ErrorOutput();
}

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened reads as
// empty.
std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each file under `root` by its path relative to it.
std::map<std::string, std::filesystem::path> Files(const std::filesystem::path& root) {
  std::map<std::string, std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Folders are walked but not listed, so an empty folder in one tree would not count as a
    // difference.
    if (entry.is_regular_file()) {
      // The relative path is the key so that two trees under different roots can be compared by
      // name.
      files[std::filesystem::relative(entry.path(), root).generic_string()] = entry.path();
    }
  }
  return files;
}

TEST(SampleTree, EveryFileTheGameOpensByNameIsFoundFromItsWorkingFolder) {
  TempDir dir;
  MakeSample(dir, "sample");
  // The slash at the end lets the spelled paths below be appended directly.
  const std::string bin = (dir.Path() / "sample/Bin").string() + "/";
  // As the code spells them, relative to the working folder.
  for (const char* asked : {
           "../Resources/Scripts/Camera.ini",
           "../resources/textures/loadingscreen0.png",
           "../resources/textures/Trololo.png",
           "Source/Audio/Banks/Windows/Init.bnk",
           "Source/Audio/Banks/Windows/SoundBank.bnk",
           "../Resources/Scripts/LevelObjects.xml",
           "../Resources/Scripts/Spawn.xml",
           "../Resources/Levels/Level1/Level.meb",
           "../Resources/Levels/Level1/Level.meb.AABBcollision",
           "../Resources/Levels/Level1/Level.meb.lighting",
           "../resources/Levels/T_Sign_D.png",
           "../resources/Levels/T_Sign2_D.png",
           "../resources/meshes/DoorOpenClose.meb",
           "../resources/meshes/ExitDoorOpenClose.meb",
           "../resources/textures/straw.png",
           "../Resources/fonts/Whiskey-Town-Sober.bff",
           "../Resources/fonts/Duality-Regular.bff",
       }) {
    // Several of these spellings differ in case from one another, such as resources and Resources,
    // so they go through the platform's resolver before the file system is asked.
    const std::string found = plat::ResolvePath(bin + asked);
    EXPECT_TRUE(std::filesystem::is_regular_file(found)) << asked << " -> " << found;
  }
  // No options file: the defaults stand.
  EXPECT_FALSE(std::filesystem::exists(plat::ResolvePath(bin + "../Resources/Saves/OptionsSave.bin")));
}

// Two fresh folders show that the output does not depend on the run; a further run over the first
// folder shows that files which are already right are left alone.
TEST(SampleTree, ASecondRunGivesTheSameBytesAndRewritesNothing) {
  TempDir dir;
  MakeSample(dir, "first");
  MakeSample(dir, "second");
  const auto first = Files(dir.Path() / "first");
  const auto second = Files(dir.Path() / "second");
  // Equal counts, together with each name of the first tree being found in the second, mean that
  // both hold the same set of files.
  ASSERT_EQ(first.size(), second.size());
  std::map<std::string, std::filesystem::file_time_type> times;
  // A stamp a whole day back cannot be confused with the time of a new write, however coarse the
  // file system's clock is.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  for (const auto& [name, path] : first) {
    ASSERT_TRUE(second.contains(name)) << name;
    EXPECT_EQ(Contents(path), Contents(second.at(name))) << name;
    // Set after the contents are compared and before the tool runs again, so a write by that run
    // would replace it.
    std::filesystem::last_write_time(path, old);
  }
  MakeSample(dir, "first");
  for (const auto& [name, path] : first) {
    EXPECT_EQ(std::filesystem::last_write_time(path), old) << name << " was rewritten";
  }
}

} // namespace
