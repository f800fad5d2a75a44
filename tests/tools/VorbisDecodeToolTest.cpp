// quill_vorbis_decode as a user runs it: the WAV file holds what the engine's decoder
// gives for the media, and each failure says why.
#include "platform/system/ByteReader.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisDecodeHarness.h"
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

// Encodes a short stereo signal in memory, has the tool turn the repacked media into a WAV file,
// and compares that file's header and samples with a decode done inside the test process. The
// success test and the failure cases that need valid media share one repacked stream. Failures are
// a table of input, arguments, exit code and the exact text on standard error.
const std::string kTool = std::string(QUILL_TOOLS_DIR) + "/quill_vorbis_decode";

// The function-local static makes the encoding run once, on the first call, and later calls get
// the same object. ASSERT_TRUE cannot be used in a lambda that returns a value, so a failed step
// is reported and the steps after it still run.
const tools::VorbisRepacked& Repacked() {
  static const tools::VorbisRepacked repacked = [] {
    std::vector<uint8_t> ogg;
    std::string error;
    EXPECT_TRUE(
        tools::EncodeOggVorbis(tools::MakeVorbisTestSignal(20000, 2, 48000, 6), 2, 48000, 0.4f, ogg, error))
        << error;
    tools::VorbisRepacked r;
    EXPECT_TRUE(tools::RepackOggVorbis(ogg, r, error)) << error;
    return r;
  }();
  return repacked;
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The engine's decoder fed packet by packet, apart from the tool's buffer-by-buffer run.
std::vector<int16_t> DecodePacketByPacket(const tools::VorbisMedia& media) {
  tools::EngineVorbisDecoder engine;
  std::string error;
  EXPECT_TRUE(engine.Open(media, error)) << error;
  std::vector<int16_t> out;
  for (size_t i = 0; i < media.packets.size(); ++i) {
    // Zero is accepted because a packet may add no frames; only a negative result fails. The flag
    // is true for the final packet alone: with 10 packets, at i = 9.
    EXPECT_GE(engine.DecodePacket(media.packets[i], i + 1 == media.packets.size(), out), 0) << "packet " << i;
  }
  return out;
}

TEST(VorbisDecodeTool, WritesWhatTheEngineDecodes) {
  const tools::VorbisMedia& media = Repacked().media;
  TempDir dir;
  dir.Write("in.wem", Text(tools::WriteVorbisMedia(media)));
  ChildProcess tool(kTool, {"in.wem", "out.wav"}, dir.Path());
  ASSERT_TRUE(tool.Started());
  EXPECT_EQ(tool.Wait().exitCode, 0) << tool.ErrorOutput();
  EXPECT_EQ(tool.ErrorOutput(), "");
  EXPECT_EQ(tool.Output(), std::to_string(media.vorb.totalFrames) + " frames of 2 channel(s) at 48000 Hz\n");

  const std::vector<uint8_t> wav = ReadFile(dir / "out.wav");
  plat::ByteReader r(wav);
  std::string riff, wave, fmt, data;
  uint32_t riffSize = 0, fmtSize = 0, rate = 0, bytesPerSecond = 0, dataSize = 0;
  uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
  // The reads must stay in file order, and && stops at the first that fails. The six fields from
  // tag to bits take 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, so a format chunk of 16 skips nothing and a
  // longer one has its extension passed over.
  ASSERT_TRUE(r.FixedString(4, riff) && r.U32(riffSize) && r.FixedString(4, wave) && r.FixedString(4, fmt) &&
              r.U32(fmtSize) && r.U16(tag) && r.U16(channels) && r.U32(rate) && r.U32(bytesPerSecond) &&
              r.U16(blockAlign) && r.U16(bits) && r.Skip(fmtSize - 16) && r.FixedString(4, data) &&
              r.U32(dataSize));
  EXPECT_EQ(riff + wave + fmt + data, "RIFFWAVEfmt data");
  // A RIFF size leaves out the chunk's own name and size field, 8 bytes together.
  EXPECT_EQ(riffSize, wav.size() - 8);
  EXPECT_EQ(tag, 1u) << "plain PCM";
  EXPECT_EQ(channels, 2u);
  EXPECT_EQ(rate, 48000u);
  EXPECT_EQ(bits, 16u);
  // The samples must run to the end of the file, with no chunk after them.
  ASSERT_EQ(dataSize, r.Remaining());
  // A frame is two channels of two bytes, so 1000 frames would make 4000 bytes.
  EXPECT_EQ(dataSize, media.vorb.totalFrames * 4u) << "every frame, the end trim applied";

  const std::vector<int16_t> expected = DecodePacketByPacket(media);
  ASSERT_EQ(expected.size() * 2, dataSize);
  std::vector<int16_t> written(expected.size());
  // The results of I16 need no check: the two size assertions above already prove that the reader
  // holds exactly this many samples.
  for (int16_t& sample : written) {
    r.I16(sample);
  }
  EXPECT_EQ(written, expected);
}

// The input and the error text are functions rather than strings, so the table can be built at
// program start without encoding anything; the media is made when a case that needs it runs.
struct DecodeCase {
  const char* name;
  std::string (*input)(); // written as "in.wem" when the case runs; none without one
  std::vector<std::string> args;
  int exitCode;
  std::string (*error)(); // the whole of standard error
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class VorbisDecodeToolFailure : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(VorbisDecodeToolFailure, SaysWhy) {
  const DecodeCase& c = GetParam();
  TempDir dir;
  // With a null input no in.wem exists, which is what MissingInput relies on.
  if (c.input != nullptr) {
    dir.Write("in.wem", c.input());
  }
  ChildProcess tool(kTool, c.args, dir.Path());
  ASSERT_TRUE(tool.Started());
  EXPECT_EQ(tool.Wait().exitCode, c.exitCode);
  // The arguments are relative names, so the expected text does not depend on where the temporary
  // folder lies.
  EXPECT_EQ(tool.ErrorOutput(), c.error());
}

std::string Image() {
  return Text(tools::WriteVorbisMedia(Repacked().media));
}

// Exit code 2 stands for a wrong command line, 1 for a run that failed on its files.
const DecodeCase kFailures[] = {
    {"NoArguments",
     nullptr,
     {},
     2,
     [] {
       return std::string(
           "usage: quill_vorbis_decode <input.wem> <output.wav>\n"
           "Decodes the engine's Vorbis media (as quill_vorbis_repack writes it) with the engine's\n"
           "own decoder, once from start to end, into 16-bit PCM.\n");
     }},
    {"MissingInput",
     nullptr,
     {"in.wem", "out.wav"},
     1,
     [] { return std::string("quill_vorbis_decode: cannot read in.wem: No such file or directory\n"); }},
    {"NotMedia",
     [] { return std::string("OggS and more"); },
     {"in.wem", "out.wav"},
     1,
     [] { return std::string("quill_vorbis_decode: in.wem: not a RIFF/WAVE file\n"); }},
    {"CutShort",
     [] { return Image().substr(0, Image().size() - 7); },
     {"in.wem", "out.wav"},
     1,
     [] {
       // The header still states the full size after the cut: an image of 1000 bytes would be
       // promised as 1000 and held as 993.
       return "quill_vorbis_decode: in.wem: the file is cut short: its header promises " +
              std::to_string(Image().size()) + " bytes, it holds " + std::to_string(Image().size() - 7) +
              "\n";
     }},
    {"OutputFolderMissing",
     Image,
     {"in.wem", "none/out.wav"},
     1,
     [] {
       return std::string("quill_vorbis_decode: cannot write none/out.wav: No such file or directory\n");
     }},
};

INSTANTIATE_TEST_SUITE_P(Runs, VorbisDecodeToolFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
