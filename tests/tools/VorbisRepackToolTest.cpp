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

// A mono stream whose identification header says three channels: the reference
// encoder's own multichannel set-up leaks under the sanitizers, and the channel count
// is all the tool looks at before refusing.
std::vector<uint8_t> ThreeChannels() {
  std::vector<tools::OggPacket> packets;
  std::string error;
  EXPECT_TRUE(tools::ReadOggPackets(Encode(44100, 1, 4000), packets, error)) << error;
  constexpr size_t kChannelsAt = 11; // after the packet type, "vorbis" and the version
  packets[0].bytes[kChannelsAt] = 3;
  return tools::WriteOggPackets(packets);
}

// One run in a fresh folder (which holds an empty "folder"): the input written there
// first as "in.ogg" (none without one; made when the case runs, not when the cases are
// listed), the arguments, and what must come of it.
struct RepackCase {
  const char* name;
  std::string (*input)();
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
  if (c.input != nullptr) {
    dir.Write("in.ogg", c.input());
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

std::string EncodedStereo() {
  return Text(Stereo());
}

const RepackCase kCases[] = {
    {"NoArguments", nullptr, {}, 2, kUsage, ""},
    {"MissingInput",
     nullptr,
     {"missing.ogg", "out.wem"},
     1,
     "quill_vorbis_repack: cannot read missing.ogg: No such file or directory\n",
     ""},
    {"InputIsAFolder",
     nullptr,
     {"folder", "out.wem"},
     1,
     "quill_vorbis_repack: cannot read folder: Is a directory\n",
     ""},
    {"EmptyInput",
     [] { return std::string(); },
     {"in.ogg", "out.wem"},
     1,
     "quill_vorbis_repack: in.ogg: not an Ogg stream\n",
     ""},
    {"TextInput",
     [] { return std::string("just some words\n"); },
     {"in.ogg", "out.wem"},
     1,
     "quill_vorbis_repack: in.ogg: not an Ogg stream\n",
     ""},
    {"CutAfterAWholePage",
     [] { return Text(WithoutItsEnd()); },
     {"in.ogg", "out.wem"},
     1,
     "quill_vorbis_repack: in.ogg: the stream is cut short: no page ends it\n",
     ""},
    {"RateWithoutItsCodebooks",
     [] { return Text(Encode(22050, 1, 8000)); },
     {"in.ogg", "out.wem"},
     1,
     "quill_vorbis_repack: in.ogg: a codebook is missing from the engine's table; " + kSupported + "\n",
     ""},
    {"ThreeChannels",
     [] { return Text(ThreeChannels()); },
     {"in.ogg", "out.wem"},
     1,
     "quill_vorbis_repack: in.ogg: 3 channels cannot be repacked; " + kSupported + "\n",
     ""},
    {"OutputFolderMissing",
     EncodedStereo,
     {"in.ogg", "no-such-folder/out.wem"},
     1,
     "quill_vorbis_repack: cannot write no-such-folder/out.wem: No such file or directory\n",
     ""},
    {"OutputIsAFolder",
     EncodedStereo,
     {"in.ogg", "folder"},
     1,
     "quill_vorbis_repack: cannot write folder: Is a directory\n",
     ""},
    {"Repacks", EncodedStereo, {"in.ogg", "out.wem"}, 0, "", "30000 frames, "},
};

INSTANTIATE_TEST_SUITE_P(Runs, VorbisRepackTool, ::testing::ValuesIn(kCases),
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
