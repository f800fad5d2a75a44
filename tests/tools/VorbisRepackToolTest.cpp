// quill_vorbis_repack as a user runs it: each way it can fail says why, in its own line,
// and a stream it cannot carry whole is refused rather than repacked short.
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "tools/vorbis/OggPackets.h"
#include "tools/vorbis/VorbisCodebookCollector.h"
#include "tools/vorbis/VorbisTestEncoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quill::test::ChildProcess;
using quill::test::TempDir;

const std::string kTool = std::string(QUILL_TOOLS_DIR) + "/quill_vorbis_repack";
const std::string kSupported = std::string("supported: ") + tools::kVorbisTableCoverage;

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> Encode(uint32_t rate, int32_t channels, uint32_t frames) {
  std::vector<uint8_t> ogg;
  std::string error;
  EXPECT_TRUE(tools::EncodeOggVorbis(tools::MakeVorbisTestSignal(frames, channels, rate, 4), channels, rate,
                                     0.3f, ogg, error))
      << error;
  return ogg;
}

const std::vector<uint8_t>& Stereo() {
  static const std::vector<uint8_t> ogg = Encode(44100, 2, 30000);
  return ogg;
}

// The stream without its last pages: every page whole, but none ends the stream.
std::vector<uint8_t> WithoutItsEnd() {
  std::vector<tools::OggPacket> packets;
  std::string error;
  EXPECT_TRUE(tools::ReadOggPackets(Stereo(), packets, error)) << error;
  packets.resize(packets.size() - 3);
  return tools::WriteOggPackets(packets);
}

// One run in a fresh folder (which holds an empty "folder"): the files written there
// first, the arguments, and what must come of it.
struct RepackCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files; // name, content
  std::vector<std::string> args;
  int exitCode;
  std::string error;  // the whole of standard error
  std::string output; // the start of standard output
};

void PrintTo(const RepackCase& c, std::ostream* os) {
  *os << c.name;
}

class VorbisRepackTool : public ::testing::TestWithParam<RepackCase> {};

TEST_P(VorbisRepackTool, SaysWhatWentWrong) {
  const RepackCase& c = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  for (const auto& [name, content] : c.files) {
    dir.Write(name, content);
  }
  ChildProcess tool(kTool, c.args, dir.Path());
  ASSERT_TRUE(tool.Started());
  const auto ending = tool.Wait();
  EXPECT_EQ(ending.exitCode, c.exitCode);
  EXPECT_EQ(tool.ErrorOutput(), c.error);
  EXPECT_EQ(tool.Output().substr(0, c.output.size()), c.output);
  if (c.exitCode != 0) {
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wem")) << "nothing is written on a failure";
  }
}

const std::string kUsage = "usage: quill_vorbis_repack <input.ogg> <output.wem>\n"
                           "Repacks an Ogg Vorbis file into the engine's Vorbis media.\n"
                           "Supported: " +
                           std::string(tools::kVorbisTableCoverage) + ".\n";

std::vector<RepackCase> Cases() {
  const std::string ogg = Text(Stereo());
  return {
      {"NoArguments", {}, {}, 2, kUsage, ""},
      {"MissingInput",
       {},
       {"missing.ogg", "out.wem"},
       1,
       "quill_vorbis_repack: cannot read missing.ogg: No such file or directory\n",
       ""},
      {"InputIsAFolder",
       {},
       {"folder", "out.wem"},
       1,
       "quill_vorbis_repack: cannot read folder: Is a directory\n",
       ""},
      {"EmptyInput",
       {{"in.ogg", ""}},
       {"in.ogg", "out.wem"},
       1,
       "quill_vorbis_repack: in.ogg: not an Ogg stream\n",
       ""},
      {"TextInput",
       {{"in.ogg", "just some words\n"}},
       {"in.ogg", "out.wem"},
       1,
       "quill_vorbis_repack: in.ogg: not an Ogg stream\n",
       ""},
      {"CutAfterAWholePage",
       {{"in.ogg", Text(WithoutItsEnd())}},
       {"in.ogg", "out.wem"},
       1,
       "quill_vorbis_repack: in.ogg: the stream is cut short: no page ends it\n",
       ""},
      {"RateWithoutItsCodebooks",
       {{"in.ogg", Text(Encode(22050, 1, 8000))}},
       {"in.ogg", "out.wem"},
       1,
       "quill_vorbis_repack: in.ogg: a codebook is missing from the engine's table; " + kSupported + "\n",
       ""},
      {"SixChannels",
       {{"in.ogg", Text(Encode(48000, 6, 4000))}},
       {"in.ogg", "out.wem"},
       1,
       "quill_vorbis_repack: in.ogg: 6 channels cannot be repacked; " + kSupported + "\n",
       ""},
      {"OutputFolderMissing",
       {{"in.ogg", ogg}},
       {"in.ogg", "no-such-folder/out.wem"},
       1,
       "quill_vorbis_repack: cannot write no-such-folder/out.wem: No such file or directory\n",
       ""},
      {"OutputIsAFolder",
       {{"in.ogg", ogg}},
       {"in.ogg", "folder"},
       1,
       "quill_vorbis_repack: cannot write folder: Is a directory\n",
       ""},
      {"Repacks", {{"in.ogg", ogg}}, {"in.ogg", "out.wem"}, 0, "", "30000 frames, "},
  };
}

INSTANTIATE_TEST_SUITE_P(Runs, VorbisRepackTool, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RepackCase>& info) {
                           return std::string(info.param.name);
                         });

// How many bytes are left over depends on where the cut falls; the line says so.
TEST(VorbisRepackToolCut, NamesTheBytesOfTheUnfinishedPage) {
  TempDir dir;
  const std::string ogg = Text(Stereo());
  dir.Write("in.ogg", ogg.substr(0, ogg.size() - 100));
  ChildProcess tool(kTool, {"in.ogg", "out.wem"}, dir.Path());
  ASSERT_TRUE(tool.Started());
  EXPECT_EQ(tool.Wait().exitCode, 1);
  const std::string prefix = "quill_vorbis_repack: in.ogg: the stream is cut short: its last ";
  const std::string suffix = " bytes are not a whole Ogg page\n";
  const std::string& text = tool.ErrorOutput();
  ASSERT_GT(text.size(), prefix.size() + suffix.size()) << text;
  EXPECT_EQ(text.substr(0, prefix.size()), prefix);
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace
