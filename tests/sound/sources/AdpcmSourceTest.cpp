// The ADPCM block decoder against blocks worked out by hand, and the ADPCM sources:
// whole blocks only, loops and seeks rounded to blocks, a block split between two
// stream buffers put together before it is decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sound/sources/adpcm/AdpcmDecoder.h"
#include "sound/sources/adpcm/AdpcmTables.h"
#include "sound/sources/adpcm/CSndSrcBankADPCM.h"
#include "sound/sources/adpcm/CSndSrcFileADPCM.h"
#include "support/sound/SourceMedia.h"
#include "support/sound/SourceTestSupport.h"

namespace {

using quill::test::Joined;
using quill::test::Pull;
using quill::test::Pulled;
using quill::test::Ready;

// A channel block: first sample, step index, then the 63 codes in order.
std::vector<uint8_t> Block(int16_t first, uint8_t index, const std::vector<uint8_t>& codes) {
  std::vector<uint8_t> block(SND::kAdpcmChannelBlockBytes, 0);
  block[0] = static_cast<uint8_t>(first & 0xFF);
  block[1] = static_cast<uint8_t>((first >> 8) & 0xFF);
  block[2] = index;
  block[3] = 0xAB; // reserved
  for (size_t i = 0; i < codes.size(); ++i) {
    const size_t at = SND::kAdpcmCodesOffset + i / 2;
    block[at] = static_cast<uint8_t>(block[at] | (i % 2 == 0 ? codes[i] : codes[i] << 4));
  }
  return block;
}

std::vector<int16_t> Decode(const std::vector<uint8_t>& bytes, uint32_t channels) {
  std::vector<int16_t> out(64 * channels);
  SND::DecodeAdpcmBlocks(bytes.data(), out.data(), 1, static_cast<uint32_t>(bytes.size()), channels);
  return out;
}

TEST(AdpcmDecoder, RoundsEachChangeAsTwiceTheCodePlusOneStepsOverEight) {
  // Index 0, step 7: code 7 adds (15 x 7) / 8 = 13 and moves the index to 8 (step 16);
  // code 15 takes (15 x 16) / 8 = 30 off and moves it to 16 (step 34); code 0 adds
  // 34 / 8 = 4, index 15 (step 31); code 8 takes 31 / 8 = 3 off, index 14 (step 28);
  // code 3 adds (7 x 28) / 8 = 24, index 13 (step 25).
  const std::vector<int16_t> out = Decode(Block(1000, 0, {7, 15, 0, 8, 3}), 1);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 6),
            (std::vector<int16_t>{1000, 1013, 983, 987, 984, 1008}));
}

TEST(AdpcmDecoder, ClampsTheSampleAndTheIndexAtBothEnds) {
  // Index 88, step 32767: code 7 adds (15 x 32767) / 8 = 61438 and stops at 32767;
  // code 15 takes it off (-28671), and again, stopping at -32768; the index stays 88,
  // and code 0 adds 32767 / 8 = 4095.
  const std::vector<int16_t> high = Decode(Block(32700, 88, {7, 15, 15, 0}), 1);
  EXPECT_EQ(std::vector<int16_t>(high.begin(), high.begin() + 5),
            (std::vector<int16_t>{32700, 32767, -28671, -32768, -28673}));
  // Index 0 stays 0 under code 0 (index change -1): every code 0 adds 7 / 8 = 0.
  const std::vector<int16_t> low = Decode(Block(-5, 0, std::vector<uint8_t>(63, 0)), 1);
  EXPECT_TRUE(std::all_of(low.begin(), low.end(), [](int16_t s) { return s == -5; }));
  // Code 1 at index 0 adds (3 x 7) / 8 = 2 each time, the index staying at 0.
  const std::vector<int16_t> up = Decode(Block(0, 0, std::vector<uint8_t>(63, 1)), 1);
  EXPECT_EQ(up[63], 126);
}

TEST(AdpcmDecoder, TakesAStepIndexAboveTheTableAsTheLast) {
  const std::vector<uint8_t> codes = {7, 15, 15, 0, 4, 12};
  EXPECT_EQ(Decode(Block(100, 200, codes), 1), Decode(Block(100, 88, codes), 1));
}

TEST(AdpcmDecoder, TheLastCodeIsTheLowNibbleOfTheBlocksLastByte) {
  std::vector<uint8_t> codes(63, 0);
  codes[62] = 7;
  std::vector<uint8_t> block = Block(0, 40, codes);
  block[35] = static_cast<uint8_t>(block[35] | 0xF0); // unused
  const std::vector<int16_t> out = Decode(block, 1);
  // 62 codes of 0 bring index 40 down to 0 (step 7); the last code 7 adds 13.
  EXPECT_EQ(out[62] + 13, out[63]);
}

TEST(AdpcmDecoder, InterleavesTheChannelBlocksOfABlock) {
  std::vector<uint8_t> bytes = Block(100, 0, {7});
  const std::vector<uint8_t> right = Block(-100, 0, {15});
  bytes.insert(bytes.end(), right.begin(), right.end());
  const std::vector<int16_t> out = Decode(bytes, 2);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 4), (std::vector<int16_t>{100, -100, 113, -113}));
}

// The frames of ADPCM media decoded straight through, block after block.
std::vector<int16_t> Straight(const std::vector<uint8_t>& image, uint32_t frames, uint32_t channels) {
  const uint32_t blocks = frames / 64;
  const uint32_t blockAlign = 36 * channels;
  std::vector<int16_t> out(size_t{frames} * channels);
  SND::DecodeAdpcmBlocks(image.data() + image.size() - size_t{blocks} * blockAlign, out.data(), blocks,
                         blockAlign, channels);
  return out;
}

std::vector<int16_t> Frames(const std::vector<int16_t>& all, uint32_t first, uint32_t last) {
  return quill::test::FrameSpan(all, 2, first, last);
}

std::vector<uint8_t> AdpcmImage(uint32_t frames, std::optional<tools::MediaLoop> loop = {},
                                std::vector<tools::MediaMarker> markers = {}) {
  tools::SampleMedia media;
  media.channels = 2;
  media.rate = 44100;
  for (uint32_t f = 0; f < frames; ++f) {
    media.samples.push_back(static_cast<int16_t>(8000 * std::sin(f * 0.01)));
    media.samples.push_back(static_cast<int16_t>(-6000 * std::sin(f * 0.013)));
  }
  media.cues.loop = loop;
  media.cues.markers = std::move(markers);
  return tools::WriteAdpcmMedia(media);
}

class BankAdpcm : public quill::test::SourceTest {
protected:
  void Use(uint32_t frames, std::optional<tools::MediaLoop> loop = {}, uint16_t loops = 1) {
    image = AdpcmImage(frames, loop);
    straight = Straight(image, frames, 2);
    instance.UseMedia(image);
    instance.loopCount = loops;
  }
  std::vector<uint8_t> image;
  std::vector<int16_t> straight;
};

TEST_F(BankAdpcm, AThousandFramesAskedGiveNineHundredSixty) {
  Use(2048);
  CSndSrcBankADPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  EXPECT_EQ(instance.format.BitsPerSample(), 16u);
  EXPECT_EQ(instance.format.BlockAlign(), 4u);
  SndVPLState state;
  state.buffer.maxFrames = 1000;
  source.GetBuffer(state);
  EXPECT_EQ(state.result, SND_DataReady);
  EXPECT_EQ(state.buffer.validFrames, 960) << "15 whole blocks";
  const auto* samples = static_cast<const int16_t*>(state.buffer.data);
  EXPECT_EQ(std::vector<int16_t>(samples, samples + 960 * 2), Frames(straight, 0, 959));
  source.ReleaseBuffer();
}

// The bits per sample of ADPCM media are not read: outside writers put 4 there, some
// anything; each plays the same frames at the 16 bits the source decodes to.
struct AdpcmBitsCase {
  const char* name;
  uint16_t bits;
};

class BankAdpcmBits : public BankAdpcm, public ::testing::WithParamInterface<AdpcmBitsCase> {};

TEST_P(BankAdpcmBits, PlaysWhateverBitsPerSampleTheMediaCarry) {
  Use(2048);
  // The "fmt " chunk's bits per sample: 14 bytes into its body.
  const auto fmt = std::search(image.begin(), image.end(), std::begin("fmt "), std::end("fmt ") - 1);
  ASSERT_NE(fmt, image.end());
  const size_t at = static_cast<size_t>(fmt - image.begin()) + 8 + 14;
  EXPECT_EQ(image[at] | image[at + 1] << 8, 4) << "the writer's ADPCM media carry 4, as others do";
  image[at] = static_cast<uint8_t>(GetParam().bits & 0xFF);
  image[at + 1] = static_cast<uint8_t>(GetParam().bits >> 8);
  instance.UseMedia(image);
  CSndSrcBankADPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  EXPECT_EQ(instance.format.BitsPerSample(), 16u);
  SndVPLState state;
  state.buffer.maxFrames = 1024;
  source.GetBuffer(state);
  ASSERT_EQ(state.result, SND_DataReady);
  ASSERT_EQ(state.buffer.validFrames, 1024);
  const auto* samples = static_cast<const int16_t*>(state.buffer.data);
  EXPECT_EQ(std::vector<int16_t>(samples, samples + 1024 * 2), Frames(straight, 0, 1023));
  source.ReleaseBuffer();
}

INSTANTIATE_TEST_SUITE_P(Fmt, BankAdpcmBits,
                         ::testing::Values(AdpcmBitsCase{"Four", 4}, AdpcmBitsCase{"Sixteen", 16},
                                           AdpcmBitsCase{"Zero", 0}, AdpcmBitsCase{"Three", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BankAdpcm, AStartOffsetOfAHundredStartsAtBlockOneAndLeavesThirtySixToDrop) {
  Use(2048);
  instance.SeekTo(100 * 48000 / 44100 + 1);
  CSndSrcBankADPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  EXPECT_EQ(instance.seekFlags, 0);
  EXPECT_EQ(instance.seekPosition, 36u);
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.samples, Frames(straight, 64, 2047));
}

TEST_F(BankAdpcm, LoopsRoundToWholeBlocks) {
  Use(1024, tools::MediaLoop{100, 300}, 3);
  CSndSrcBankADPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  EXPECT_EQ(source.LoopStart(), 64u);
  EXPECT_EQ(source.LoopEnd(), 255u);
  const Pulled pulled = Pull(source, 2, 128);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_EQ(pulled.samples,
            Joined({Frames(straight, 0, 255), Frames(straight, 64, 255), Frames(straight, 64, 1023)}));
  EXPECT_DOUBLE_EQ(source.GetDuration(), (192.0 * 2 + 1024) * 1000.0 / 44100);
}

TEST_F(BankAdpcm, OneBufferMayRunThroughTheLoopEndIntoTheNextPass) {
  Use(1024, tools::MediaLoop{64, 191}, 3);
  CSndSrcBankADPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  const Pulled pulled = Pull(source, 2, 1024);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_EQ(pulled.bufferFrames.front(), 1024u);
  EXPECT_EQ(pulled.samples,
            Joined({Frames(straight, 0, 191), Frames(straight, 64, 191), Frames(straight, 64, 1023)}));
}

TEST_F(BankAdpcm, ATimeSkipMovesInWholeBlocks) {
  Use(1024, tools::MediaLoop{64, 191}, 2);
  CSndSrcBankADPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  uint32_t frames = 300;
  EXPECT_EQ(source.TimeSkip(frames), SND_DataReady);
  EXPECT_EQ(frames, 300u) << "three blocks to the loop end, one after the wrap, and 44 frames into the next";
  EXPECT_EQ(Pull(source, 2).samples, Frames(straight, 128, 1023)) << "decoding goes on at a whole block";
}

// A virtual voice skips the frames of one buffer at the output rate each time, which at
// the media's rate need not be whole blocks (940.8 frames at 44.1 kHz, 42.7 at 2 kHz).
// The frames into a block wait for the next skip, and are the pipeline's to drop when
// the voice comes back.
TEST_F(BankAdpcm, AVirtualVoiceKeepsTheFramesOfSkipsShorterThanABlock) {
  Use(64 * 100);
  CSndSrcBankADPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  source.VirtualOn(kSndResumeFromElapsed);
  uint32_t skipped = 0;
  for (int buffer = 0; buffer < 10; ++buffer) {
    uint32_t frames = 40;
    EXPECT_EQ(source.TimeSkip(frames), SND_DataReady);
    skipped += frames;
  }
  EXPECT_EQ(skipped, 400u);
  EXPECT_EQ(source.VirtualOff(kSndResumeFromElapsed, false), SND_Success);
  EXPECT_EQ(instance.seekPosition, 400u - 384) << "the frames into block 6, to drop";
  EXPECT_EQ(Pull(source, 2).samples, Frames(straight, 384, 64 * 100 - 1));
}

TEST_F(BankAdpcm, AVirtualVoiceWhoseSkipsAreShorterThanABlockEnds) {
  Use(64 * 20);
  CSndSrcBankADPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  source.VirtualOn(kSndResumeFromElapsed);
  uint64_t skipped = 0;
  SNDRESULT result = SND_DataReady;
  for (int buffer = 0; buffer < 1000 && result == SND_DataReady; ++buffer) {
    uint32_t frames = 40;
    result = source.TimeSkip(frames);
    skipped += frames;
  }
  EXPECT_EQ(result, SND_NoMoreData);
  EXPECT_EQ(skipped, 64u * 20);
}

// A buffer of 1024 frames runs through a loop of two blocks (64 to 191) several times:
// each pass brings the loop's markers at its own frames, and a marker after the loop
// comes only once the play has left the loop.
struct AdpcmMarkerCase {
  const char* name;
  uint16_t loops;
  size_t frames;                                    // pulled
  std::vector<std::pair<uint64_t, uint32_t>> heard; // frame of the play, marker
};

void PrintTo(const AdpcmMarkerCase& c, std::ostream* os) {
  *os << c.name;
}

class BankAdpcmMarkers : public BankAdpcm, public ::testing::WithParamInterface<AdpcmMarkerCase> {};

TEST_P(BankAdpcmMarkers, ComeAtTheFramesEveryPassPlaysThem) {
  const AdpcmMarkerCase& c = GetParam();
  image = AdpcmImage(1024, tools::MediaLoop{64, 191}, {{1, 100, ""}, {2, 500, ""}});
  instance.UseMedia(image);
  instance.loopCount = c.loops;
  instance.callbackFlags = SndCallback_Marker;
  CSndSrcBankADPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  const Pulled pulled = Pull(source, 2, 1024, c.frames);
  std::vector<std::pair<uint64_t, uint32_t>> heard;
  for (const quill::test::PulledMarker& m : pulled.markers) {
    heard.emplace_back(m.frame, m.identifier);
  }
  EXPECT_EQ(heard, c.heard);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, BankAdpcmMarkers,
    ::testing::Values(AdpcmMarkerCase{"ThreePasses", 3, 1u << 20, {{100, 1}, {228, 1}, {356, 1}, {756, 2}}},
                      AdpcmMarkerCase{
                          "Forever",
                          0,
                          1024,
                          {{100, 1}, {228, 1}, {356, 1}, {484, 1}, {612, 1}, {740, 1}, {868, 1}, {996, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

class FileAdpcm : public quill::test::StreamedSourceTest {
protected:
  static constexpr uint32_t kFileId = 52;
  void Use(uint32_t frames, std::optional<tools::MediaLoop> loop = {}, uint16_t loops = 1) {
    image = AdpcmImage(frames, loop);
    straight = Straight(image, frames, 2);
    fake.AddFile(kFileId, image);
    instance.UseFile(kFileId);
    instance.SetCodec(2);
    instance.loopCount = loops;
  }
  std::vector<uint8_t> image;
  std::vector<int16_t> straight;
};

TEST_F(FileAdpcm, ABlockSplitBetweenStreamBuffersIsDecodedOnceWhole) {
  // Stream buffers of 2053 bytes never hold whole blocks of 72.
  UseDevice(2053);
  Use(64 * 400);
  CSndSrcFileADPCM source(&instance);
  ASSERT_EQ(Ready(source), SND_Success);
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_EQ(pulled.samples, straight);
  for (const uint32_t frames : pulled.bufferFrames) {
    EXPECT_EQ(frames % 64, 0u);
  }
}

TEST_F(FileAdpcm, LoopCountThreeRoundsItsLoopToBlocks) {
  UseDevice(4099);
  Use(64 * 300, tools::MediaLoop{1000, 12345}, 3);
  CSndSrcFileADPCM source(&instance);
  ASSERT_EQ(Ready(source), SND_Success);
  EXPECT_EQ(source.LoopStart(), 960u);
  EXPECT_EQ(source.LoopEnd(), 12287u);
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_EQ(pulled.samples, Joined({Frames(straight, 0, 12287), Frames(straight, 960, 12287),
                                    Frames(straight, 960, 64 * 300 - 1)}));
}

// A motion voice asks its source for 384000 / output rate frames a buffer, 8 at 48 kHz:
// fewer than a block. Each buffer still brings a whole block, which the pitch stage
// takes over as many buffers as it lasts; a buffer of no frames that says more are
// ready is asked for again at once, for ever, inside the render.
enum class AdpcmWhere { Bank, File };

void PrintTo(AdpcmWhere where, std::ostream* os) {
  *os << (where == AdpcmWhere::Bank ? "Bank" : "File");
}

class AdpcmAskedForFewerFramesThanABlock : public FileAdpcm,
                                           public ::testing::WithParamInterface<AdpcmWhere> {};

TEST_P(AdpcmAskedForFewerFramesThanABlock, GivesItsBlocksAndEnds) {
  UseDevice(4099);
  Use(64 * 20);
  std::unique_ptr<CSndVPLSrcNode> source;
  if (GetParam() == AdpcmWhere::Bank) {
    instance.UseMedia(image);
    source = std::make_unique<CSndSrcBankADPCM>(&instance);
  } else {
    source = std::make_unique<CSndSrcFileADPCM>(&instance);
  }
  ASSERT_EQ(Ready(*source), SND_Success);
  std::vector<int16_t> samples;
  SNDRESULT result = SND_DataReady;
  for (int asked = 0; asked < 1000 && (result == SND_DataReady || result == SND_NoDataReady); ++asked) {
    SndVPLState state;
    state.buffer.maxFrames = 8;
    source->GetBuffer(state);
    result = state.result;
    const auto* data = static_cast<const int16_t*>(state.buffer.data);
    if (data != nullptr) {
      samples.insert(samples.end(), data, data + size_t{state.buffer.validFrames} * 2);
    }
    source->ReleaseBuffer();
  }
  EXPECT_EQ(result, SND_NoMoreData);
  EXPECT_EQ(samples, straight);
}

INSTANTIATE_TEST_SUITE_P(Sources, AdpcmAskedForFewerFramesThanABlock,
                         ::testing::Values(AdpcmWhere::Bank, AdpcmWhere::File), [](const auto& info) {
                           return std::string(info.param == AdpcmWhere::Bank ? "Bank" : "File");
                         });

TEST_F(FileAdpcm, ASeekStartsAtItsBlockAndLeavesTheRestToDrop) {
  UseDevice(4099);
  Use(64 * 100);
  instance.SeekTo(1000 * 48000 / 44100 + 1);
  CSndSrcFileADPCM source(&instance);
  ASSERT_EQ(Ready(source), SND_Success);
  EXPECT_EQ(instance.seekPosition, 1000u - 960);
  EXPECT_EQ(Pull(source, 2).samples, Frames(straight, 960, 64 * 100 - 1));
}

} // namespace
