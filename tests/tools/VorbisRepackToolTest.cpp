// quill_vorbis_repack as a user runs it: each way it can fail says why, in its own line,
// and a stream it cannot carry whole is refused rather than repacked short.
#include "support/ChildProcess.h"
#include "support/RiffChunks.h"
#include "support/TempDir.h"
#include "tools/vorbis/OggPackets.h"
#include "tools/vorbis/VorbisCodebookCollector.h"
#include "tools/vorbis/VorbisMediaReader.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

// A stream another encoder might write: its first book, a floor book (whose dimensions
// a decoder ignores), says 2 dimensions where the reference encoder's says 1, so the
// table does not hold it.
std::vector<uint8_t> ForeignCodebook() {
  std::vector<tools::OggPacket> packets;
  std::string error;
  EXPECT_TRUE(tools::ReadOggPackets(Encode(22050, 1, 8000), packets, error)) << error;
  // After the packet type, "vorbis", the book count and the book's 24-bit sync pattern.
  constexpr size_t kFirstBookDimensionsAt = 11;
  std::vector<uint8_t>& setup = packets[2].bytes;
  EXPECT_EQ(setup[kFirstBookDimensionsAt], 1);
  setup[kFirstBookDimensionsAt] = 2;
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

const std::string kUsage =
    "usage: quill_vorbis_repack <input.ogg> <output.wem> [<loop start> <loop end>]\n"
    "Repacks an Ogg Vorbis file into the engine's Vorbis media. The loop region is in\n"
    "frames, both ends inclusive; without one the media loops whole.\n"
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
    {"ForeignCodebook",
     [] { return Text(ForeignCodebook()); },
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
    {"RepacksWithALoop", EncodedStereo, {"in.ogg", "out.wem", "1000", "29999"}, 0, "", "30000 frames, "},
    {"LoopPastTheEnd",
     EncodedStereo,
     {"in.ogg", "out.wem", "0", "30000"},
     1,
     "quill_vorbis_repack: in.ogg: the loop region 0 to 30000 does not lie within the media's 30000 frames\n",
     ""},
    {"LoopBackwards",
     EncodedStereo,
     {"in.ogg", "out.wem", "500", "499"},
     1,
     "quill_vorbis_repack: in.ogg: the loop region 500 to 499 ends before it starts\n",
     ""},
    {"LoopStartNotANumber",
     EncodedStereo,
     {"in.ogg", "out.wem", "12x", "100"},
     2,
     "quill_vorbis_repack: the loop start \"12x\" is not a frame number\n",
     ""},
    {"LoopEndTooLarge",
     EncodedStereo,
     {"in.ogg", "out.wem", "0", "4294967296"},
     2,
     "quill_vorbis_repack: the loop end \"4294967296\" is not a frame number\n",
     ""},
    {"LoopWithoutItsEnd", EncodedStereo, {"in.ogg", "out.wem", "0"}, 2, kUsage, ""},
    {"Repacks8000Mono",
     [] { return Text(Encode(8000, 1, 9000)); },
     {"in.ogg", "out.wem"},
     0,
     "",
     "9000 frames, "},
    {"Repacks22050Mono",
     [] { return Text(Encode(22050, 1, 11025)); },
     {"in.ogg", "out.wem"},
     0,
     "",
     "11025 frames, "},
    {"Repacks96000Stereo",
     [] { return Text(Encode(96000, 2, 50000)); },
     {"in.ogg", "out.wem"},
     0,
     "",
     "50000 frames, "},
    {"Repacks192000Stereo",
     [] { return Text(Encode(192000, 2, 70000)); },
     {"in.ogg", "out.wem"},
     0,
     "",
     "70000 frames, "},
};

INSTANTIATE_TEST_SUITE_P(Runs, VorbisRepackTool, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RepackCase>& info) {
                           return std::string(info.param.name);
                         });

// The loop the tool writes is the one the repacker computes for the same stream: the
// "vorb" loop fields and the "smpl" loop.
TEST(VorbisRepackToolLoop, WritesTheLoopRegion) {
  TempDir dir;
  dir.Write("in.ogg", Text(Stereo()));
  ChildProcess tool(kTool, {"in.ogg", "out.wem", "4321", "20000"}, dir.Path());
  ASSERT_TRUE(tool.Started());
  ASSERT_EQ(tool.Wait().exitCode, 0) << tool.ErrorOutput();
  std::ifstream in(dir / "out.wem", std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  tools::VorbisMedia written;
  std::string error;
  ASSERT_TRUE(tools::ReadVorbisMedia(image, written, error)) << error;
  tools::VorbisRepacked expected;
  ASSERT_TRUE(tools::RepackOggVorbis(Stereo(), expected, error)) << error;
  ASSERT_TRUE(tools::SetVorbisLoop(expected, tools::MediaLoop{4321, 20000}, error)) << error;
  EXPECT_EQ(written.vorb.loopStartPacketOffset, expected.media.vorb.loopStartPacketOffset);
  EXPECT_EQ(written.vorb.loopEndPacketOffset, expected.media.vorb.loopEndPacketOffset);
  EXPECT_EQ(written.vorb.loopBeginExtra, expected.media.vorb.loopBeginExtra);
  EXPECT_EQ(written.vorb.loopEndExtra, expected.media.vorb.loopEndExtra);
  EXPECT_NE(written.vorb.loopBeginExtra + written.vorb.loopStartPacketOffset, 0u);
  const std::vector<quill::test::RiffChunk> chunks = quill::test::ReadRiffChunks(image);
  ASSERT_EQ(quill::test::ChunkOrder(chunks), "fmt  smpl vorb data");
  EXPECT_EQ(quill::test::U32At(chunks[1].payload, 44), 4321u);
  EXPECT_EQ(quill::test::U32At(chunks[1].payload, 48), 20000u);
}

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
