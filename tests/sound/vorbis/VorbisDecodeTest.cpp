// The decode call: lazy hand-out, skip and drop, end of data and bad packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "sound/sources/vorbis/VorbisDecoder.h"
#include "tools/vorbis/BitWriter.h"
#include "tools/vorbis/VorbisDecodeHarness.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

namespace {

const tools::VorbisRepacked& Fixture() {
  static const tools::VorbisRepacked repacked = [] {
    std::vector<uint8_t> ogg;
    std::string error;
    const std::vector<float> signal = tools::MakeVorbisTestSignal(30000, 2, 44100, 3);
    tools::EncodeOggVorbis(signal, 2, 44100, 0.3f, ogg, error);
    tools::VorbisRepacked r;
    tools::RepackOggVorbis(ogg, r, error);
    return r;
  }();
  return repacked;
}

// All audio packets framed as the container holds them.
std::vector<uint8_t> Framed(const tools::VorbisMedia& media) {
  std::vector<uint8_t> out;
  for (const auto& p : media.packets) {
    out.push_back(static_cast<uint8_t>(p.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(p.size() >> 8));
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// Decodes everything in requests of `chunk` frames, as a voice does buffer by buffer.
std::vector<int16_t> DecodeInChunks(tools::EngineVorbisDecoder& engine, const std::vector<uint8_t>& data,
                                    uint32_t chunk, SNDRESULT& lastStatus) {
  SND::VorbisDecoder& d = engine.Decoder();
  std::vector<int16_t> out;
  std::vector<int16_t> buffer(static_cast<size_t>(chunk) * 2);
  size_t at = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    d.framesWanted = chunk;
    d.bytesAvailable = static_cast<uint32_t>(data.size() - at);
    d.allDataPresent = true;
    SND::VorbisDecode(d, Fixture().media.vorb.largestPacket, data.data() + at, buffer.data());
    at += d.bytesConsumed;
    out.insert(out.end(), buffer.begin(), buffer.begin() + d.framesProduced * 2);
    lastStatus = d.status;
    if (d.status != SND_DataReady) {
      break;
    }
  }
  return out;
}

std::vector<int16_t> DecodeWhole(uint16_t skip, uint16_t drop, uint32_t chunk, SNDRESULT& status) {
  tools::EngineVorbisDecoder engine;
  std::string error;
  EXPECT_TRUE(engine.Open(Fixture().media, error));
  engine.Reset(skip, drop);
  return DecodeInChunks(engine, Framed(Fixture().media), chunk, status);
}

TEST(VorbisDecode, FirstPacketAfterResetOnlyPrimes) {
  tools::EngineVorbisDecoder engine;
  std::string error;
  ASSERT_TRUE(engine.Open(Fixture().media, error));
  std::vector<int16_t> out;
  EXPECT_EQ(engine.DecodePacket(Fixture().media.packets[0], false, out), 0);
  EXPECT_EQ(engine.Decoder().status, SND_NoDataReady);
  EXPECT_EQ(engine.DecodePacket(Fixture().media.packets[1], false, out),
            static_cast<int32_t>(Fixture().packetFrames[1]));
}

// The "vorb" arena size the repack tool writes covers every table the set-up carves,
// the codebooks' quick tables included, and not a step more.
TEST(VorbisDecode, WrittenArenaSizeIsExactlyWhatTheSetupTakes) {
  tools::VorbisMedia media = Fixture().media;
  std::string error;
  tools::EngineVorbisDecoder exact;
  EXPECT_TRUE(exact.Open(media, error)) << error;
  media.vorb.arenaSize -= 8;
  tools::EngineVorbisDecoder tooSmall;
  EXPECT_FALSE(tooSmall.Open(media, error));
}

// Media of another channel count may carry the same set-up key and so reach a set-up
// unpacked for a different count, whose coupling steps and channel multiplex name
// channels the voice does not have.
TEST(VorbisDecode, SynthesisRefusesASetupOfAnotherChannelCount) {
  const tools::VorbisMedia& media = Fixture().media;
  ASSERT_EQ(media.channels, 2);
  std::vector<uint64_t> arenaMemory(media.vorb.arenaSize / 8 + 1);
  SND::VorbisArena arena;
  arena.Init(arenaMemory.data(), media.vorb.arenaSize);
  SND::VorbisCodecSetup* setup = nullptr;
  ASSERT_EQ(SND::VorbisSetupInit(setup, arena, media.vorb.log2Short, media.vorb.log2Long), 0);
  ASSERT_EQ(SND::VorbisUnpackSetup(*setup, 2, media.setupPacket.data(),
                                   static_cast<uint32_t>(media.setupPacket.size()), arena),
            0);
  for (const auto& [channels, accepted] :
       std::vector<std::pair<int32_t, bool>>{{1, false}, {2, true}, {3, false}}) {
    const uint32_t size = SND::VorbisDspBufferSize(channels, setup->longBlock);
    std::vector<uint64_t> memory(size / 8 + 2);
    SND::VorbisDsp dsp;
    EXPECT_EQ(SND::VorbisDspInit(dsp, *setup, channels, memory.data(), size), accepted) << channels;
  }
}

TEST(VorbisDecode, FramesSpanRequestsOfAnySize) {
  SNDRESULT whole = SND_Fail;
  const std::vector<int16_t> reference = DecodeWhole(0, Fixture().media.vorb.lastGranuleExtra, 4096, whole);
  EXPECT_EQ(whole, SND_NoMoreData);
  EXPECT_EQ(reference.size(), static_cast<size_t>(Fixture().media.vorb.totalFrames) * 2);
  for (const uint32_t chunk : {1u, 100u, 1024u}) {
    SNDRESULT status = SND_Fail;
    EXPECT_EQ(DecodeWhole(0, Fixture().media.vorb.lastGranuleExtra, chunk, status), reference) << chunk;
    EXPECT_EQ(status, SND_NoMoreData) << chunk;
  }
}

TEST(VorbisDecode, SkipDropsLeadingFramesAcrossPackets) {
  SNDRESULT status = SND_Fail;
  const std::vector<int16_t> full = DecodeWhole(0, 0, 1024, status);
  // Below one packet, across packets, and far enough that whole packets go unsynthesised.
  for (const uint16_t skip : {100, 3000, 9000}) {
    const std::vector<int16_t> skipped = DecodeWhole(skip, 0, 1024, status);
    ASSERT_EQ(skipped.size() + static_cast<size_t>(skip) * 2, full.size()) << skip;
    EXPECT_TRUE(std::equal(skipped.begin(), skipped.end(), full.begin() + skip * 2)) << skip;
  }
}

TEST(VorbisDecode, DropShortensTheLastPacketNeverBelowZero) {
  SNDRESULT status = SND_Fail;
  const std::vector<int16_t> full = DecodeWhole(0, 0, 1024, status);
  const uint32_t lastFrames = Fixture().packetFrames.back();
  const std::vector<int16_t> all = DecodeWhole(0, 65535, 1024, status);
  EXPECT_EQ(all.size(), full.size() - static_cast<size_t>(lastFrames) * 2);
  EXPECT_EQ(status, SND_NoMoreData);
}

// A request counted above 2^31 frames still takes what the packet holds: read as a
// negative count it handed out nothing, and the decode call then spun forever on the
// same pending frames.
TEST(VorbisDecode, HandOutOfAHugeRequestTakesThePendingFrames) {
  tools::EngineVorbisDecoder engine;
  std::string error;
  ASSERT_TRUE(engine.Open(Fixture().media, error));
  SND::VorbisDsp& dsp = engine.Decoder().dsp;
  ASSERT_TRUE(SND::VorbisSynthesizePacket(dsp, Fixture().media.packets[0].data(),
                                          static_cast<uint32_t>(Fixture().media.packets[0].size()), false));
  ASSERT_TRUE(SND::VorbisSynthesizePacket(dsp, Fixture().media.packets[1].data(),
                                          static_cast<uint32_t>(Fixture().media.packets[1].size()), false));
  const int32_t pending = SND::VorbisPendingFrames(dsp);
  ASSERT_GT(pending, 0);
  std::vector<int16_t> out(static_cast<size_t>(pending) * 2);
  EXPECT_EQ(SND::VorbisHandOut(dsp, out.data(), 0x80000000u), static_cast<uint32_t>(pending));
  EXPECT_EQ(SND::VorbisPendingFrames(dsp), 0);
}

TEST(VorbisDecode, PacketAboveTheLargestSizeFails) {
  tools::EngineVorbisDecoder engine;
  std::string error;
  ASSERT_TRUE(engine.Open(Fixture().media, error));
  std::vector<uint8_t> data = Framed(Fixture().media);
  std::vector<int16_t> out(4096 * 2);
  SND::VorbisDecoder& d = engine.Decoder();
  d.framesWanted = 4096;
  d.bytesAvailable = static_cast<uint32_t>(data.size());
  SND::VorbisDecode(d, static_cast<uint32_t>(Fixture().media.packets[0].size() - 1), data.data(), out.data());
  EXPECT_EQ(d.status, SND_Fail);
  EXPECT_EQ(d.framesProduced, 0u);
}

TEST(VorbisDecode, TruncatedDataStopsAtTheLastWholePacket) {
  tools::EngineVorbisDecoder engine;
  std::string error;
  ASSERT_TRUE(engine.Open(Fixture().media, error));
  const std::vector<uint8_t> data = Framed(Fixture().media);
  const size_t firstTwo = Fixture().media.packets[0].size() + Fixture().media.packets[1].size() + 4;
  // Exactly as much as the heap block holds, so a read past it is caught by the sanitizer run.
  for (const size_t cut : {size_t{1}, firstTwo + 1, firstTwo + 3}) {
    std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
    std::vector<int16_t> out(4096 * 2);
    SND::VorbisDecoder& d = engine.Decoder();
    engine.Reset(0, 0);
    d.framesWanted = 4096;
    d.bytesAvailable = static_cast<uint32_t>(part.size());
    d.allDataPresent = false;
    SND::VorbisDecode(d, Fixture().media.vorb.largestPacket, part.data(), out.data());
    EXPECT_EQ(d.bytesConsumed, cut < firstTwo ? 0u : firstTwo) << cut;
    EXPECT_EQ(d.framesProduced, cut < firstTwo ? 0u : Fixture().packetFrames[1]) << cut;
  }
}

TEST(VorbisDecode, ModeNumberAboveTheModeCountFails) {
  // The smallest set-up: one book, a floor without partitions, an empty residue, one
  // mapping and a single mode, so mode number 1 does not exist.
  tools::BitWriter w;
  for (const auto& [value, bits] : std::vector<std::pair<uint32_t, uint32_t>>{
           {0, 8},  {0, 10}, {0, 6}, {0, 5}, {0, 2}, {8, 4}, {0, 6}, {1, 2}, {0, 24},
           {0, 24}, {0, 24}, {0, 6}, {0, 8}, {0, 3}, {0, 1}, {0, 6}, {0, 1}, {0, 1},
           {0, 2},  {0, 8},  {0, 8}, {0, 8}, {0, 6}, {0, 1}, {0, 8}}) {
    w.Write(value, bits);
  }
  tools::VorbisMedia media;
  media.channels = 1;
  media.setupPacket = w.Bytes();
  media.vorb.arenaSize = 1u << 16;
  media.vorb.largestPacket = 16;
  media.vorb.log2Short = 8;
  media.vorb.log2Long = 11;
  tools::EngineVorbisDecoder engine;
  std::string error;
  ASSERT_TRUE(engine.Open(media, error)) << error;
  std::vector<int16_t> out;
  EXPECT_EQ(engine.DecodePacket({0x00}, false, out), 0);   // mode 0, floor unused: primes
  EXPECT_EQ(engine.DecodePacket({0x00}, false, out), 128); // two short blocks: 64 + 64
  EXPECT_EQ(out, std::vector<int16_t>(128, 0));
  EXPECT_EQ(engine.DecodePacket({0x01}, false, out), -1); // mode 1 of 1
  // No bytes, so no mode bit at all: no audio, passed over as the reference decoder
  // passes over it.
  EXPECT_EQ(engine.DecodePacket({}, false, out), 0);
  EXPECT_EQ(engine.DecodePacket({0x00}, false, out), 128) << "the packets around it overlap";
}

} // namespace
