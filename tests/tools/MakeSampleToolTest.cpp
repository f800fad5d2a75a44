// quill_make_sample as a user runs it: asking for help prints the usage and makes
// nothing; a folder is written as asked.
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using quill::test::ChildProcess;
using quill::test::TempDir;

const std::string kTool = std::string(QUILL_TOOLS_DIR) + "/quill_make_sample";
const std::string kUsage =
    "usage: quill_make_sample <folder>\n"
    "Writes the sample resource tree into <folder>; the game runs from <folder>/Bin.\n";

TEST(MakeSampleTool, HelpPrintsTheUsageAndMakesNothing) {
  TempDir dir;
  for (const char* ask : {"--help", "-h"}) {
    ChildProcess tool(kTool, {ask}, dir.Path());
    ASSERT_TRUE(tool.Started());
    EXPECT_EQ(tool.Wait().exitCode, 0) << ask;
    EXPECT_EQ(tool.Output(), kUsage) << ask;
    EXPECT_EQ(tool.ErrorOutput(), "") << ask;
  }
  ChildProcess odd(kTool, {"--helpp"}, dir.Path());
  ASSERT_TRUE(odd.Started());
  EXPECT_EQ(odd.Wait().exitCode, 2);
  EXPECT_EQ(odd.ErrorOutput(), kUsage) << "an unknown option is not a folder";
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(MakeSampleTool, WritesTheTreeIntoTheFolder) {
  TempDir dir;
  ChildProcess tool(kTool, {"sample"}, dir.Path());
  ASSERT_TRUE(tool.Started());
  EXPECT_EQ(tool.Wait().exitCode, 0) << tool.ErrorOutput();
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sample/Bin"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sample/Resources/Saves"));
}

} // namespace
