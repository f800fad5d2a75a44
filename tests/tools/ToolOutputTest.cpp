// The tools that read one file and write another, run as a user runs them: an output
// that is the input under any of its names is refused, and the input stays as it was;
// an output goes into place whole, so that a link under its name is replaced rather
// than written through, and nothing hidden is left beside it.
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using quill::test::ChildProcess;
using quill::test::TempDir;

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<uint8_t>& Ogg() {
  static const std::vector<uint8_t> ogg = [] {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(
        tools::EncodeOggVorbis(tools::MakeVorbisTestSignal(6000, 1, 22050, 4), 1, 22050, 0.3f, bytes, error))
        << error;
    return bytes;
  }();
  return ogg;
}

std::string OggText() {
  return {Ogg().begin(), Ogg().end()};
}

std::string MediaText() {
  tools::VorbisRepacked repacked;
  std::string error;
  EXPECT_TRUE(tools::RepackOggVorbis(Ogg(), repacked, error)) << error;
  const std::vector<uint8_t> media = tools::WriteVorbisMedia(repacked.media);
  return {media.begin(), media.end()};
}

// A tool, the input it reads (written as "in" and the extension) and the extension of
// what it writes.
struct Tool {
  const char* name;
  std::string (*input)();
  const char* inputExtension;
  const char* outputExtension;
};

const Tool kTools[] = {
    {"quill_vorbis_repack", OggText, ".ogg", ".wem"},
    {"quill_vorbis_decode", MediaText, ".wem", ".wav"},
};

// Another name of the input file "in<ext>" in the run's folder, made before the run.
struct Spelling {
  const char* name;
  std::string (*make)(const TempDir& dir, const std::string& input);
};

const Spelling kSpellings[] = {
    {"SameName", [](const TempDir&, const std::string& input) { return input; }},
    {"DotSlash", [](const TempDir&, const std::string& input) { return "./" + input; }},
    {"ThroughAFolder",
     [](const TempDir& dir, const std::string& input) {
       std::filesystem::create_directory(dir / "folder");
       return "folder/../" + input;
     }},
    // The platform's paths find a file by another case of its letters.
    {"OtherCase",
     [](const TempDir&, const std::string& input) {
       std::string upper = input;
       for (char& c : upper) {
         c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
       }
       return upper;
     }},
    {"AbsolutePath", [](const TempDir& dir, const std::string& input) { return (dir / input).string(); }},
    {"HardLink",
     [](const TempDir& dir, const std::string& input) {
       std::filesystem::create_hard_link(dir / input, dir / "hard.link");
       return std::string("hard.link");
     }},
    {"SymbolicLink",
     [](const TempDir& dir, const std::string& input) {
       std::filesystem::create_symlink(input, dir / "soft.link");
       return std::string("soft.link");
     }},
};

void PrintTo(const Tool& t, std::ostream* os) {
  *os << t.name;
}

void PrintTo(const Spelling& s, std::ostream* os) {
  *os << s.name;
}

class ToolOutputIsInput : public ::testing::TestWithParam<std::tuple<Tool, Spelling>> {};

TEST_P(ToolOutputIsInput, IsRefusedAndTheInputStays) {
  const auto& [tool, spelling] = GetParam();
  TempDir dir;
  const std::string input = std::string("in") + tool.inputExtension;
  const std::string bytes = tool.input();
  dir.Write(input, bytes);
  const std::string output = spelling.make(dir, input);
  ChildProcess run(std::string(QUILL_TOOLS_DIR) + "/" + tool.name, {input, output}, dir.Path());
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.Wait().exitCode, 2);
  EXPECT_EQ(run.ErrorOutput(), std::string(tool.name) + ": the output " + output + " is the input " + input +
                                   "; write to another file\n");
  EXPECT_EQ(Contents(dir / input), bytes) << "the input is untouched";
}

INSTANTIATE_TEST_SUITE_P(Names, ToolOutputIsInput,
                         ::testing::Combine(::testing::ValuesIn(kTools), ::testing::ValuesIn(kSpellings)),
                         [](const ::testing::TestParamInfo<ToolOutputIsInput::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

class ToolOutputInPlace : public ::testing::TestWithParam<Tool> {};

// The output's name is a hard link to a file the user keeps: that file keeps its
// bytes, the name gets the tool's output, and no hidden file is left in the folder.
TEST_P(ToolOutputInPlace, ReplacesALinkAtItsNameAndLeavesNothingBehind) {
  const Tool& tool = GetParam();
  TempDir dir;
  const std::string input = std::string("in") + tool.inputExtension;
  const std::string output = std::string("out") + tool.outputExtension;
  dir.Write(input, tool.input());
  dir.Write("keep.bin", "the user's own file");
  std::filesystem::create_hard_link(dir / "keep.bin", dir / output);
  ChildProcess run(std::string(QUILL_TOOLS_DIR) + "/" + tool.name, {input, output}, dir.Path());
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.Wait().exitCode, 0) << run.ErrorOutput();
  EXPECT_EQ(Contents(dir / "keep.bin"), "the user's own file");
  EXPECT_EQ(Contents(dir / output).substr(0, 4), "RIFF");
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path().filename();
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolOutputInPlace, ::testing::ValuesIn(kTools),
                         [](const ::testing::TestParamInfo<Tool>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
