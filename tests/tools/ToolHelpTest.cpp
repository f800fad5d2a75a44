// Every tool answers --help and -h with its usage on standard output, and makes
// nothing; an unknown option is not taken for a file name.
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace {

using quill::test::ChildProcess;
using quill::test::TempDir;

// Runs each listed tool as a child process in a fresh temporary folder and compares its exit code,
// its output streams and the folder's contents with what is expected. A case pairs an executable's
// name with the first line of its usage, and both tests run for every case, so a tool added to the
// list gets the two checks without more code.
struct ToolCase {
  const char* tool;
  const char* usage; // the first line
};

void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.tool;
}

class ToolHelp : public ::testing::TestWithParam<ToolCase> {
protected:
  std::string Path() const { return std::string(QUILL_TOOLS_DIR) + "/" + GetParam().tool; }
};

TEST_P(ToolHelp, PrintsTheUsageAndMakesNothing) {
  TempDir dir;
  for (const char* ask : {"--help", "-h"}) {
    ChildProcess tool(Path(), {ask}, dir.Path());
    ASSERT_TRUE(tool.Started());
    EXPECT_EQ(tool.Wait().exitCode, 0) << ask;
    // Without a newline find() gives npos and substr() takes the whole text, so a one-line usage
    // compares the same way.
    EXPECT_EQ(tool.Output().substr(0, tool.Output().find('\n')), GetParam().usage) << ask;
    EXPECT_EQ(tool.ErrorOutput(), "") << ask;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_P(ToolHelp, AnUnknownOptionIsNotAFileName) {
  TempDir dir;
  // One argument is just what quill_make_sample and quill_vorbis_codebooks take, so counting
  // arguments would not stop this from becoming a folder or file name.
  ChildProcess tool(Path(), {"--helpp"}, dir.Path());
  ASSERT_TRUE(tool.Started());
  EXPECT_EQ(tool.Wait().exitCode, 2);
  EXPECT_EQ(tool.Output(), "");
  EXPECT_EQ(tool.ErrorOutput().substr(0, tool.ErrorOutput().find('\n')), GetParam().usage);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolHelp,
    ::testing::Values(ToolCase{"quill_make_sample", "usage: quill_make_sample <folder>"},
                      ToolCase{"quill_vorbis_codebooks", "usage: quill_vorbis_codebooks <output.inc>"},
                      ToolCase{"quill_vorbis_repack", "usage: quill_vorbis_repack <input.ogg> <output.wem>"},
                      ToolCase{"quill_vorbis_decode", "usage: quill_vorbis_decode <input.wem> <output.wav>"}),
    [](const ::testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.tool); });

} // namespace
