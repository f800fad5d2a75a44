// quill_make_sample as a user runs it: the tree is written into the folder named.
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using quill::test::ChildProcess;
using quill::test::TempDir;

TEST(MakeSampleTool, WritesTheTreeIntoTheFolder) {
  TempDir dir;
  // "sample" is a relative name, so the tree must appear under the folder the tool is started in,
  // which is the temporary one.
  ChildProcess tool(std::string(QUILL_TOOLS_DIR) + "/quill_make_sample", {"sample"}, dir.Path());
  ASSERT_TRUE(tool.Started());
  // Waiting comes before any look at the disk, since the tree is complete only once the tool has
  // ended. Its error output explains a bad exit code.
  EXPECT_EQ(tool.Wait().exitCode, 0) << tool.ErrorOutput();
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sample/Bin"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sample/Resources/Saves"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sample/Resources/Scripts"));
}

// The level is useful only with the files beside it, so the collision and lighting companions, the
// object table, the camera settings and the meshes are checked together.
TEST(MakeSampleTool, WritesTheFirstLevelWithItsCompanionsAndTable) {
  TempDir dir;
  ChildProcess tool(std::string(QUILL_TOOLS_DIR) + "/quill_make_sample", {"sample"}, dir.Path());
  ASSERT_TRUE(tool.Started());
  // A failed run stops the test here, as it would otherwise report every file below as absent.
  ASSERT_EQ(tool.Wait().exitCode, 0) << tool.ErrorOutput();
  for (const char* file :
       {"Resources/Levels/Level1/Level.meb", "Resources/Levels/Level1/Level.meb.AABBcollision",
        "Resources/Levels/Level1/Level.meb.lighting", "Resources/Scripts/LevelObjects.xml",
        "Resources/Scripts/Camera.ini", "Resources/Meshes/DoorOpenClose.meb",
        "Resources/Meshes/ExitDoorOpenClose.meb", "Resources/Levels/Props/Prop38.meb"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / ("sample/" + std::string(file)))) << file;
  }
}

} // namespace
