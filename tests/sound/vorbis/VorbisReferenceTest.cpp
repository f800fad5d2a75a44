// The engine's decoder against the reference decoder's low-level synthesis, packet by
// packet, on streams the reference encoder wrote and the repack tool converted.
//
// Tolerance. The engine keeps residue values in fixed point with 8 fraction bits and
// truncates toward zero where the reference works in floats, so a sample may differ by
// a couple of LSBs; it is held to at most kMaxError on any sample, to at most 2 LSBs on
// 99.9 % of the samples, and to an SNR above kMinSnrDb against the reference. These are
// tight enough to catch a real fault: a wrong floor step is at least 0.55 dB (6 %),
// a lost residue stage or partition and a wrong window each move whole blocks by far
// more than kMaxError, and each drops the SNR to a few tens of dB (the corrupted-packet
// case below checks that the same measure does fall on a damaged stream).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/sound/SampleBanks.h"
#include "tools/vorbis/VorbisDecodeHarness.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

namespace {

constexpr int32_t kMaxError = 2;
constexpr double kMinSnrDb = 90.0;

struct StreamCase {
  int32_t channels;
  uint32_t rate;
  float quality;
  uint32_t channelMask = 0; // 0: mono or stereo
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.channels << " ch, " << c.rate << " Hz, quality " << c.quality;
}

struct Comparison {
  size_t samples = 0;
  int32_t maxError = 0;
  size_t overTwo = 0;
  double snrDb = 0.0;
  bool framesMatch = true;
  std::string firstMismatch;
};

tools::VorbisRepacked Encode(const StreamCase& c, uint32_t frames, float gain = 1.0f) {
  std::vector<uint8_t> ogg;
  std::string error;
  std::vector<float> signal = tools::MakeVorbisTestSignal(frames, c.channels, c.rate, 7);
  for (float& v : signal) {
    v *= gain;
  }
  EXPECT_TRUE(tools::EncodeOggVorbis(signal, c.channels, c.rate, c.quality, ogg, error)) << error;
  tools::VorbisRepacked repacked;
  EXPECT_TRUE(tools::RepackOggVorbisInLayout(ogg, c.channelMask, repacked, error)) << error;
  return repacked;
}

// The engine decodes `packets`, the reference `audio` (the stream's own packets unless given).
Comparison Compare(const tools::VorbisRepacked& r, const std::vector<std::vector<uint8_t>>& packets,
                   const std::vector<tools::OggPacket>* audio = nullptr) {
  Comparison result;
  std::string error;
  tools::EngineVorbisDecoder ours;
  tools::ReferenceVorbisDecoder reference;
  EXPECT_TRUE(ours.Open(r.media, error)) << error;
  EXPECT_TRUE(reference.Open(r.headers, error)) << error;
  std::vector<int16_t> a;
  std::vector<int16_t> b;
  for (size_t i = 0; i < packets.size(); ++i) {
    const int32_t fa = ours.DecodePacket(packets[i], i + 1 == packets.size(), a);
    const int32_t fb = reference.DecodePacket(audio != nullptr ? (*audio)[i] : r.audio[i], b);
    if (fa != fb && result.framesMatch) {
      result.framesMatch = false;
      result.firstMismatch =
          "packet " + std::to_string(i) + ": " + std::to_string(fa) + " vs " + std::to_string(fb);
    }
  }
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  double signal = 0.0;
  double noise = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t d = std::abs(static_cast<int32_t>(a[i]) - b[i]);
    result.maxError = d > result.maxError ? d : result.maxError;
    result.overTwo += d > 2 ? 1 : 0;
    signal += static_cast<double>(b[i]) * b[i];
    noise += static_cast<double>(d) * d;
  }
  result.samples = n;
  result.snrDb = noise > 0 ? 10.0 * std::log10(signal / noise) : 200.0;
  return result;
}

class VorbisAgainstReference : public ::testing::TestWithParam<StreamCase> {};

TEST_P(VorbisAgainstReference, SamplesAndFrameCountsMatch) {
  const StreamCase c = GetParam();
  const tools::VorbisRepacked r = Encode(c, c.rate * 3 / 2);
  ASSERT_FALSE(r.media.packets.empty());
  const Comparison cmp = Compare(r, r.media.packets);
  EXPECT_TRUE(cmp.framesMatch) << cmp.firstMismatch;
  EXPECT_GT(cmp.samples, static_cast<size_t>(c.rate) * static_cast<size_t>(c.channels));
  EXPECT_LE(cmp.maxError, kMaxError);
  EXPECT_LE(cmp.overTwo, cmp.samples / 1000);
  EXPECT_GT(cmp.snrDb, kMinSnrDb);
  // Both block sizes must have been exercised where the set-up has two; below 16 kHz,
  // and at the lowest qualities up to 26 kHz, the encoder has only one.
  std::vector<uint32_t> sizes(r.packetFrames.begin() + 1, r.packetFrames.end());
  bool mixed = false;
  for (size_t i = 1; i < sizes.size(); ++i) {
    mixed = mixed || sizes[i] != sizes[0];
  }
  if (r.id.log2Short != r.id.log2Long) {
    EXPECT_TRUE(mixed) << "the stream never switched block size";
  } else {
    EXPECT_FALSE(mixed) << "a set-up of one block size yielded packets of two";
    EXPECT_EQ(sizes.front(), 1u << r.id.log2Short >> 1);
  }
  RecordProperty("max_error", cmp.maxError);
  RecordProperty("snr_db", std::to_string(cmp.snrDb));
}

// The wider quick tables the set-up cache adds resolve codewords in one look-up that
// the books' own tables leave to the tree: the samples must not move by a bit.
TEST_P(VorbisAgainstReference, WideAndOwnQuickTablesGiveTheSameSamples) {
  const StreamCase c = GetParam();
  const tools::VorbisRepacked r = Encode(c, c.rate / 2);
  std::string error;
  tools::EngineVorbisDecoder own;
  tools::EngineVorbisDecoder wide;
  ASSERT_TRUE(own.Open(r.media, error, false)) << error;
  ASSERT_TRUE(wide.Open(r.media, error, true)) << error;
  std::vector<int16_t> a;
  std::vector<int16_t> b;
  for (size_t i = 0; i < r.media.packets.size(); ++i) {
    const bool last = i + 1 == r.media.packets.size();
    ASSERT_EQ(own.DecodePacket(r.media.packets[i], last, a), wide.DecodePacket(r.media.packets[i], last, b))
        << "packet " << i;
  }
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == b) << "the wide tables changed the samples";
}

std::string StreamName(const ::testing::TestParamInfo<StreamCase>& info) {
  return std::to_string(info.param.channels) + "ch_" + std::to_string(info.param.rate) + "_q" +
         std::to_string(static_cast<int>(std::lround(info.param.quality * 10 + 1)));
}

INSTANTIATE_TEST_SUITE_P(Streams, VorbisAgainstReference,
                         ::testing::Values(StreamCase{1, 44100, -0.1f}, StreamCase{1, 48000, 0.4f},
                                           StreamCase{1, 44100, 1.0f}, StreamCase{2, 44100, -0.1f},
                                           StreamCase{2, 48000, 0.5f}, StreamCase{2, 44100, 1.0f}),
                         StreamName);

// Every band of rates the encoder has a set-up for, from 8 to 192 kHz, each channel
// count at a low and a high quality across the cases.
INSTANTIATE_TEST_SUITE_P(
    Rates, VorbisAgainstReference,
    ::testing::Values(StreamCase{1, 8000, -0.1f}, StreamCase{2, 8000, 1.0f}, StreamCase{1, 11025, 0.5f},
                      StreamCase{2, 11025, -0.1f}, StreamCase{1, 16000, -0.1f}, StreamCase{2, 16000, 0.3f},
                      StreamCase{1, 22050, 0.0f}, StreamCase{1, 22050, 0.8f}, StreamCase{2, 22050, 1.0f},
                      StreamCase{1, 32000, 0.2f}, StreamCase{2, 32000, 0.9f}, StreamCase{1, 96000, 0.6f},
                      StreamCase{2, 96000, -0.1f}, StreamCase{1, 192000, 1.0f}, StreamCase{2, 192000, 0.3f}),
    StreamName);

// More than two channels, as the encoder codes them without coupling (one floor and one
// residue vector each): three, quad, five and 5.1. At 44.1 and 48 kHz the encoder codes
// 5.1 with books of its own that the engine's table does not hold.
INSTANTIATE_TEST_SUITE_P(Layouts, VorbisAgainstReference,
                         ::testing::Values(StreamCase{3, 44100, 0.4f, 0x7}, StreamCase{4, 44100, -0.1f, 0x33},
                                           StreamCase{5, 48000, 1.0f, 0x37}, StreamCase{6, 22050, 0.4f, 0x3F},
                                           StreamCase{6, 32000, 0.9f, 0x3F}),
                         StreamName);

// Full-scale input: both decoders must saturate at the 16-bit limits, not wrap.
TEST(VorbisAgainstReferenceEdges, FullScaleInputSaturates) {
  const tools::VorbisRepacked r = Encode({2, 48000, 0.6f}, 48000, 3.0f);
  const Comparison cmp = Compare(r, r.media.packets);
  EXPECT_TRUE(cmp.framesMatch) << cmp.firstMismatch;
  EXPECT_LE(cmp.maxError, kMaxError);
  tools::EngineVorbisDecoder ours;
  std::string error;
  ASSERT_TRUE(ours.Open(r.media, error));
  std::vector<int16_t> out;
  for (size_t i = 0; i < r.media.packets.size(); ++i) {
    ours.DecodePacket(r.media.packets[i], i + 1 == r.media.packets.size(), out);
  }
  EXPECT_NE(std::find(out.begin(), out.end(), int16_t{32767}), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), int16_t{-32768}), out.end());
}

// Stereo with one side silent for a while: the silent side's floor is unused while the
// coupling still has its residue decoded, and it must come out silent, as the
// reference has it, not shaped by a floor it never had.
TEST(VorbisAgainstReferenceEdges, OneSidedSilenceStaysSilent) {
  const uint32_t frames = 44100;
  std::vector<float> signal = tools::MakeVorbisTestSignal(frames, 2, 44100, 13);
  for (uint32_t i = 0; i < frames; ++i) {
    if (i < frames / 3) {
      signal[2 * i] = 0.0f; // left silent first
    } else if (i >= 2 * frames / 3) {
      signal[2 * i + 1] = 0.0f; // right silent last
    }
  }
  std::vector<uint8_t> ogg;
  std::string error;
  ASSERT_TRUE(tools::EncodeOggVorbis(signal, 2, 44100, 0.3f, ogg, error)) << error;
  tools::VorbisRepacked r;
  ASSERT_TRUE(tools::RepackOggVorbis(ogg, r, error)) << error;
  const Comparison cmp = Compare(r, r.media.packets);
  EXPECT_TRUE(cmp.framesMatch) << cmp.firstMismatch;
  EXPECT_LE(cmp.maxError, kMaxError);
  EXPECT_GT(cmp.snrDb, kMinSnrDb);
}

// The sample tree's melodies, as its banks hold them: simple tones at a low quality,
// whose residue leaves most of each spectrum empty, past a low band and now and then a
// band above it. The floor is drawn only as far as the residue wrote.
TEST(VorbisAgainstReferenceEdges, TheSampleMelodiesMatch) {
  for (const uint32_t variant : {0u, 1u}) {
    tools::VorbisRepacked r;
    std::string error;
    ASSERT_TRUE(quill::tools::SampleMusicVorbis(variant, r, error)) << error;
    const Comparison cmp = Compare(r, r.media.packets);
    EXPECT_TRUE(cmp.framesMatch) << "melody " << variant << ": " << cmp.firstMismatch;
    EXPECT_LE(cmp.maxError, kMaxError) << "melody " << variant;
    EXPECT_GT(cmp.snrDb, kMinSnrDb) << "melody " << variant;
  }
}

// Packets cut short, most of them inside their residue: what was read before the cut
// stands under the floor, in both decoders, and the rest of the spectrum is silent.
// The repacked packet has fewer header bits than the reference's, so where the cut falls
// the engine sees up to 7 bits of the last byte's padding that the reference does not,
// and may read a codeword or two more: the two agree to tens of dB, not to 2 LSBs. A cut
// packet that lost its floor, or its values, falls to a few dB.
class VorbisCutPackets : public ::testing::TestWithParam<StreamCase> {};

TEST_P(VorbisCutPackets, AreHeardAsTheReferenceHearsThem) {
  const StreamCase c = GetParam();
  const tools::VorbisRepacked r = Encode(c, c.rate);
  tools::VorbisSetupHeader setup;
  std::string error;
  ASSERT_TRUE(tools::ParseVorbisSetupHeader(r.headers[2], c.channels, setup, error)) << error;
  std::vector<tools::OggPacket> audio = r.audio;
  std::vector<std::vector<uint8_t>> packets = r.media.packets;
  size_t cut = 0;
  for (size_t i = 1; i + 1 < audio.size(); i += 3) {
    std::vector<uint8_t>& bytes = audio[i].bytes;
    bytes.resize(bytes.size() * 2 / 3);
    uint8_t blockFlag = 0;
    ASSERT_TRUE(tools::RepackAudioPacket(bytes, setup, packets[i], blockFlag)) << "packet " << i;
    ++cut;
  }
  ASSERT_GT(cut, 10u);
  const Comparison cmp = Compare(r, packets, &audio);
  EXPECT_TRUE(cmp.framesMatch) << cmp.firstMismatch;
  EXPECT_GT(cmp.snrDb, 20.0);
  RecordProperty("snr_db", std::to_string(cmp.snrDb));
}

INSTANTIATE_TEST_SUITE_P(Streams, VorbisCutPackets,
                         ::testing::Values(StreamCase{1, 44100, 0.2f}, StreamCase{2, 44100, 0.4f},
                                           StreamCase{1, 24000, 0.2f}),
                         StreamName);

// The same measure on deliberately damaged packets: it must fail, or it would not
// catch a wrong floor or residue either.
struct Damage {
  const char* name;
  uint32_t bit;    // bit of the packet to clear (after the 1-bit mode number)
  bool fromMiddle; // count from the middle of the packet instead of its start
};

void PrintTo(const Damage& d, std::ostream* os) {
  *os << d.name;
}

class VorbisToleranceCatchesDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(VorbisToleranceCatchesDamage, DamagedStreamFailsTheCheck) {
  const Damage d = GetParam();
  const tools::VorbisRepacked r = Encode({2, 44100, 0.4f}, 44100);
  std::vector<std::vector<uint8_t>> packets = r.media.packets;
  // Damage every tenth packet.
  for (size_t i = 5; i < packets.size(); i += 10) {
    std::vector<uint8_t>& p = packets[i];
    const uint32_t bit = d.fromMiddle ? static_cast<uint32_t>(p.size() * 4) + d.bit : d.bit;
    ASSERT_LT(bit / 8, p.size());
    p[bit / 8] = static_cast<uint8_t>(p[bit / 8] ^ (1u << (bit % 8)));
  }
  const Comparison cmp = Compare(r, packets);
  EXPECT_TRUE(cmp.maxError > kMaxError || cmp.snrDb < kMinSnrDb)
      << d.name << ": max error " << cmp.maxError << ", SNR " << cmp.snrDb;
}

INSTANTIATE_TEST_SUITE_P(Damages, VorbisToleranceCatchesDamage,
                         ::testing::Values(Damage{"floor_unused_flag", 1, false},
                                           Damage{"floor_first_post", 3, false},
                                           Damage{"residue_bits", 0, true}),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
