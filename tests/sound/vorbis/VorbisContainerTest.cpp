// The media the repack tool writes, read back field by field at the places the
// engine's container gives them, and its seek table used the way a voice uses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "platform/system/ByteReader.h"
#include "sound/sources/vorbis/VorbisDecoder.h"
#include "support/RiffChunks.h"
#include "tools/vorbis/OggPackets.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisDecodeHarness.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

namespace {

const tools::VorbisRepacked& Repacked() {
  static const tools::VorbisRepacked repacked = [] {
    std::vector<uint8_t> ogg;
    std::string error;
    const std::vector<float> signal = tools::MakeVorbisTestSignal(40000, 2, 48000, 5);
    EXPECT_TRUE(tools::EncodeOggVorbis(signal, 2, 48000, 0.2f, ogg, error)) << error;
    tools::VorbisRepacked r;
    EXPECT_TRUE(tools::RepackOggVorbis(ogg, r, error)) << error;
    return r;
  }();
  return repacked;
}

// The chunks of the written image, read independently of the writer's records.
struct ReadBack {
  std::vector<uint8_t> fmt;
  std::vector<uint8_t> vorb;
  std::vector<uint8_t> data;
};

ReadBack ReadImage(const tools::VorbisMedia& media) {
  ReadBack back;
  for (const quill::test::RiffChunk& chunk : quill::test::ReadRiffChunks(tools::WriteVorbisMedia(media))) {
    if (chunk.id == "fmt ") {
      back.fmt = chunk.payload;
    } else if (chunk.id == "vorb") {
      back.vorb = chunk.payload;
    } else if (chunk.id == "data") {
      back.data = chunk.payload;
    }
  }
  return back;
}

using quill::test::U16At;
using quill::test::U32At;

TEST(VorbisContainer, FieldsSitWhereTheMediaFormatPutsThem) {
  const tools::VorbisRepacked& r = Repacked();
  const tools::VorbisMedia& media = r.media;
  const ReadBack back = ReadImage(media);
  ASSERT_GE(back.fmt.size(), 24u);
  ASSERT_EQ(back.vorb.size(), 42u);
  ASSERT_FALSE(back.data.empty());

  EXPECT_EQ(U16At(back.fmt, 0), 0xFFFF);
  EXPECT_EQ(U16At(back.fmt, 2), 2);
  EXPECT_EQ(U32At(back.fmt, 4), 48000u);
  EXPECT_EQ(U32At(back.fmt, 8), media.averageBytesPerSecond);
  EXPECT_EQ(U32At(back.fmt, 20), 0x3u);

  const std::span<const uint8_t> v = back.vorb;
  const std::span<const uint8_t> data = back.data;
  const uint32_t seekTableSize = U32At(v, 16);
  const uint32_t firstAudio = U32At(v, 20);
  const uint16_t largest = U16At(v, 24);
  struct Field {
    const char* name;
    uint32_t read;
    uint32_t expected;
  };
  const Field fields[] = {
      {"total frames", U32At(v, 0), media.vorb.totalFrames},
      {"loop start packet offset", U32At(v, 4), media.vorb.loopStartPacketOffset},
      {"loop end packet offset", U32At(v, 8), media.vorb.loopEndPacketOffset},
      {"loop begin extra", U16At(v, 12), media.vorb.loopBeginExtra},
      {"loop end extra", U16At(v, 14), media.vorb.loopEndExtra},
      {"seek table size", seekTableSize, static_cast<uint32_t>(media.seekTable.size() * 4)},
      {"first audio packet offset", firstAudio,
       seekTableSize + 2 + static_cast<uint32_t>(media.setupPacket.size())},
      {"last granule extra", U16At(v, 26), media.vorb.lastGranuleExtra},
      {"arena size", U32At(v, 28), media.vorb.arenaSize},
      {"set-up key", U32At(v, 36), media.vorb.setupKey},
      {"log2 short block", v[40], 8},
      {"log2 long block", v[41], 11},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(f.read, f.expected) << f.name;
  }
  EXPECT_GT(media.vorb.arenaSize, 0u);
  // The stream's last granule is its length; the last packet is cut by the rest.
  EXPECT_EQ(U32At(v, 0) + U16At(v, 26), std::accumulate(r.packetFrames.begin(), r.packetFrames.end(), 0u));
  EXPECT_LE(U16At(v, 26), r.packetFrames.back());

  // The data: seek table, set-up packet, then every audio packet framed by its size.
  plat::ByteReader d(data.data(), data.size());
  ASSERT_TRUE(d.Seek(seekTableSize));
  uint16_t setupSize = 0;
  std::span<const uint8_t> setup;
  ASSERT_TRUE(d.U16(setupSize) && d.View(setupSize, setup));
  EXPECT_TRUE(std::equal(setup.begin(), setup.end(), media.setupPacket.begin(), media.setupPacket.end()));
  EXPECT_EQ(d.Position(), firstAudio);
  size_t packets = 0;
  uint16_t longest = 0;
  while (!d.AtEnd()) {
    uint16_t size = 0;
    std::span<const uint8_t> packet;
    ASSERT_TRUE(d.U16(size) && d.View(size, packet)) << "packet " << packets;
    ASSERT_LT(packets, media.packets.size());
    EXPECT_TRUE(std::equal(packet.begin(), packet.end(), media.packets[packets].begin(),
                           media.packets[packets].end()))
        << "packet " << packets;
    longest = std::max(longest, size);
    ++packets;
  }
  EXPECT_EQ(packets, media.packets.size());
  EXPECT_EQ(longest, largest) << "the largest packet size is that of the largest packet";
}

// The seek table lookup a voice makes: frame 0 and a table passed by nothing start at
// the first audio packet; otherwise the passed entries give the frame reached and the
// bytes to skip from the end of the table.
struct SeekPoint {
  uint32_t realFrame = 0;
  uint32_t offset = 0; // from the start of the data payload
};

SeekPoint Lookup(std::span<const uint8_t> data, uint32_t seekTableSize, uint32_t firstAudio, uint32_t frame) {
  if (frame == 0) {
    return {0, firstAudio};
  }
  uint32_t frames = 0;
  uint32_t bytes = 0;
  uint32_t passed = 0;
  for (uint32_t at = 0; at + 4 <= seekTableSize; at += 4) {
    const uint32_t entryFrames = U16At(data, at);
    if (frames + entryFrames > frame) {
      break;
    }
    frames += entryFrames;
    bytes += U16At(data, at + 2);
    ++passed;
  }
  if (passed == 0) {
    return {0, firstAudio};
  }
  return {frames, seekTableSize + bytes};
}

std::vector<int16_t> DecodeFrom(const tools::VorbisMedia& media, std::span<const uint8_t> data,
                                uint32_t offset, uint16_t skip) {
  tools::EngineVorbisDecoder engine;
  std::string error;
  EXPECT_TRUE(engine.Open(media, error)) << error;
  engine.Reset(skip, media.vorb.lastGranuleExtra);
  SND::VorbisDecoder& decoder = engine.Decoder();
  std::vector<int16_t> out;
  std::vector<int16_t> buffer(1024 * 2);
  for (int guard = 0; guard < 10000; ++guard) {
    decoder.framesWanted = 1024;
    decoder.bytesAvailable = static_cast<uint32_t>(data.size() - offset);
    decoder.allDataPresent = true;
    SND::VorbisDecode(decoder, media.vorb.largestPacket, data.data() + offset, buffer.data());
    offset += decoder.bytesConsumed;
    out.insert(out.end(), buffer.begin(), buffer.begin() + decoder.framesProduced * 2);
    if (decoder.status != SND_DataReady) {
      EXPECT_EQ(decoder.status, SND_NoMoreData);
      break;
    }
  }
  return out;
}

TEST(VorbisContainer, SeekTableLandsOnThePacketThatResumesTheFrame) {
  const tools::VorbisMedia& media = Repacked().media;
  const ReadBack back = ReadImage(media);
  const uint32_t seekTableSize = U32At(back.vorb, 16);
  const uint32_t firstAudio = U32At(back.vorb, 20);
  const uint32_t total = U32At(back.vorb, 0);
  const std::vector<int16_t> whole = DecodeFrom(media, back.data, firstAudio, 0);
  ASSERT_EQ(whole.size(), static_cast<size_t>(total) * 2);
  // The start, inside the first packets, across many packets and into the last one.
  for (const uint32_t frame : {0u, 1u, 1000u, 1500u, 12345u, total / 2, total - 700, total - 1}) {
    const SeekPoint point = Lookup(back.data, seekTableSize, firstAudio, frame);
    ASSERT_LE(point.realFrame, frame);
    ASSERT_LT(frame - point.realFrame, 65536u);
    const std::vector<int16_t> resumed =
        DecodeFrom(media, back.data, point.offset, static_cast<uint16_t>(frame - point.realFrame));
    ASSERT_EQ(resumed.size(), whole.size() - static_cast<size_t>(frame) * 2) << frame;
    EXPECT_TRUE(std::equal(resumed.begin(), resumed.end(), whole.begin() + static_cast<ptrdiff_t>(frame) * 2))
        << frame;
  }
}

// Streams the repack tool must refuse rather than write media that would play wrongly:
// a packet whose seek table entry cannot hold its bytes, and an end trim longer than
// the last packet, which the decoder only ever shortens.
TEST(VorbisContainer, RepackRefusesWhatTheContainerCannotCarry) {
  std::vector<uint8_t> ogg;
  std::string error;
  ASSERT_TRUE(
      tools::EncodeOggVorbis(tools::MakeVorbisTestSignal(20000, 1, 44100, 9), 1, 44100, 0.0f, ogg, error))
      << error;
  std::vector<tools::OggPacket> encoded;
  ASSERT_TRUE(tools::ReadOggPackets(ogg, encoded, error)) << error;
  ASSERT_GT(encoded.size(), 10u);
  tools::VorbisRepacked plain;
  ASSERT_TRUE(tools::RepackOggVorbis(ogg, plain, error)) << error;
  const int64_t frames = std::accumulate(plain.packetFrames.begin(), plain.packetFrames.end(), int64_t{0});
  const int64_t lastFrames = plain.packetFrames.back();
  using Packets = std::vector<tools::OggPacket>;
  struct Case {
    const char* name;
    void (*change)(Packets&, int64_t frames, int64_t lastFrames);
    bool accepted;
  };
  const Case cases[] = {
      {"as encoded", [](Packets&, int64_t, int64_t) {}, true},
      {"largest packet its seek entry holds",
       [](Packets& p, int64_t, int64_t) { p[8].bytes.resize(0xFFFF - 2, 0); }, true},
      {"packet one byte beyond its seek entry",
       [](Packets& p, int64_t, int64_t) { p[8].bytes.resize(0xFFFF, 0); }, false},
      {"packet beyond 16 bits", [](Packets& p, int64_t, int64_t) { p[8].bytes.resize(70000, 0); }, false},
      {"end trim of the whole last packet",
       [](Packets& p, int64_t frames, int64_t last) { p.back().granule = frames - last; }, true},
      {"end trim beyond the last packet",
       [](Packets& p, int64_t frames, int64_t last) { p.back().granule = frames - last - 1; }, false},
  };
  for (const Case& c : cases) {
    std::vector<tools::OggPacket> packets = encoded;
    for (tools::OggPacket& p : packets) {
      p.granule = &p == &packets.back() ? p.granule : -1;
    }
    c.change(packets, frames, lastFrames);
    const std::vector<uint8_t> changed = tools::WriteOggPackets(packets);
    tools::VorbisRepacked r;
    std::string why;
    EXPECT_EQ(tools::RepackOggVorbis(changed, r, why), c.accepted) << c.name << ": " << why;
    if (c.accepted) {
      const tools::VorbisMedia& m = r.media;
      EXPECT_LE(m.vorb.lastGranuleExtra, r.packetFrames.back()) << c.name;
      for (size_t j = 0; j < m.seekTable.size(); ++j) {
        const size_t bytes = m.packets[j].size() + 2 + (j == 0 ? m.setupPacket.size() + 2 : 0);
        EXPECT_EQ(m.seekTable[j].bytes, bytes) << c.name << " entry " << j;
      }
    }
  }
}

// A stream of more than two channels is taken only with a mask that names a speaker for
// each of its channels, among the speakers a channel mask has, and the media carry it.
TEST(VorbisContainer, RepackTakesMoreChannelsOnlyInALayoutOfTheirCount) {
  std::vector<uint8_t> ogg;
  std::string error;
  ASSERT_TRUE(
      tools::EncodeOggVorbis(tools::MakeVorbisTestSignal(4000, 4, 44100, 3), 4, 44100, 0.0f, ogg, error))
      << error;
  const struct {
    uint32_t mask;
    bool accepted;
  } cases[] = {{0, false}, {0x33, true}, {0x3F, false}, {0x7, false}, {0x40031, false}};
  for (const auto& c : cases) {
    tools::VorbisRepacked r;
    std::string why;
    EXPECT_EQ(tools::RepackOggVorbisInLayout(ogg, c.mask, r, why), c.accepted)
        << std::hex << c.mask << ": " << why;
    if (c.accepted) {
      EXPECT_EQ(r.media.channelMask, c.mask);
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
}

// Granule positions as pages carry them, each on its page's last packet, altered as
// streams from other tools have them. The reference decoder takes the first position it
// sees as given and counts on from it; a later position that differs only sets the
// count again, except on the last packet, where a count past it trims the end. A first
// position below the count drops frames at the start, which the engine's media cannot
// carry: such a stream is refused rather than played shifted.
struct GranuleCase {
  const char* name;
  int64_t shift;     // added to every page's position
  int64_t midShift;  // added to one page's position halfway
  int64_t lastShift; // added to the last page's position
  bool accepted;
};

void PrintTo(const GranuleCase& c, std::ostream* os) {
  *os << c.name;
}

class VorbisGranules : public ::testing::TestWithParam<GranuleCase> {};

TEST_P(VorbisGranules, RepackedMediaHoldTheFramesTheReferenceDecoderGives) {
  const GranuleCase& c = GetParam();
  std::vector<uint8_t> ogg;
  std::string error;
  ASSERT_TRUE(
      tools::EncodeOggVorbis(tools::MakeVorbisTestSignal(20000, 1, 44100, 9), 1, 44100, 0.0f, ogg, error))
      << error;
  std::vector<tools::OggPacket> packets;
  ASSERT_TRUE(tools::ReadOggPackets(ogg, packets, error)) << error;
  tools::VorbisRepacked plain;
  ASSERT_TRUE(tools::RepackOggVorbis(ogg, plain, error)) << error;
  ASSERT_GT(plain.packetFrames.size(), 20u);
  // A page per packet, each with the frames counted through it.
  int64_t counted = 0;
  for (size_t i = 3; i < packets.size(); ++i) {
    counted += plain.packetFrames[i - 3];
    const bool last = i + 1 == packets.size();
    int64_t granule = last ? packets[i].granule : counted;
    granule += c.shift + (last ? c.lastShift : 0) + (i == 3 + packets.size() / 2 ? c.midShift : 0);
    packets[i].granule = granule < 0 ? -1 : granule;
  }
  tools::VorbisRepacked r;
  std::string why;
  ASSERT_EQ(tools::RepackOggVorbis(tools::WriteOggPackets(packets), r, why), c.accepted) << why;
  if (!c.accepted) {
    EXPECT_FALSE(why.empty());
    return;
  }
  tools::EngineVorbisDecoder ours;
  tools::ReferenceVorbisDecoder reference;
  ASSERT_TRUE(ours.Open(r.media, error)) << error;
  ASSERT_TRUE(reference.Open(r.headers, error)) << error;
  std::vector<int16_t> a;
  std::vector<int16_t> b;
  for (size_t i = 0; i < r.media.packets.size(); ++i) {
    ours.DecodePacket(r.media.packets[i], i + 1 == r.media.packets.size(), a);
    reference.DecodePacket(r.audio[i], b);
  }
  EXPECT_EQ(a.size(), b.size());
  EXPECT_EQ(r.media.vorb.totalFrames, b.size());
  int32_t worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    worst = std::max(worst, std::abs(static_cast<int32_t>(a[i]) - b[i]));
  }
  EXPECT_LE(worst, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, VorbisGranules,
    ::testing::Values(GranuleCase{"AsEncoded", 0, 0, 0, true}, GranuleCase{"OnePageBehind", 0, -500, 0, true},
                      GranuleCase{"OnePageAhead", 0, 500, 0, true},
                      GranuleCase{"StartingAtALaterGranule", 100000, 0, 0, true},
                      GranuleCase{"LastPageBehindItsPacketsStart", 0, 0, -2000, false},
                      GranuleCase{"DroppingTwentyFramesAtTheStart", -20, 0, 0, false},
                      GranuleCase{"DroppingAPacketsFramesAtTheStart", -300, 0, 0, false}),
    [](const ::testing::TestParamInfo<GranuleCase>& info) { return std::string(info.param.name); });

} // namespace
