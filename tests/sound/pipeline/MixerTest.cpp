/*
 * Tests mixing kernels that add voice channels into a bus under gains ramped across one buffer,
 * and final mixes that write a bus out as interleaved samples. The first tests use gains and
 * samples simple enough to work out by hand, covering ramps, speaker folding and channel order.
 * The later ones replay each kernel with plain scalar loops and demand identical bits, once with
 * the AVX forms requested and once without. The kernels take the current volumes before the
 * previous ones, while the ramp itself runs from previous to current. The AVX choice is a setting
 * shared by all mixes, so the fixture puts it back after each test.
 */
#include "sound/pipeline/CSndMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "sound/pipeline/SndAudioFormat.h"
#include "support/sound/KernelTestSupport.h"

namespace {

using namespace SndSpeaker;
using Mixer = KernelTest;

// Fills the entries in list order, so the position in the list is the speaker number. There is no
// length check: the list must not be longer than the record.
SndSpeakerVolumes Record(std::initializer_list<float> values) {
  SndSpeakerVolumes r;
  uint32_t i = 0;
  for (const float v : values) {
    r.v[i++] = v;
  }
  return r;
}

// The plain arithmetic of a ramped mix, one frame at a time.
void ReferenceMix(const float* in, float* out, uint32_t frames, float previous, float current) {
  // The last frame stops one step short of current: from 0 to 1 over 1024 frames it gets
  // 1023/1024. The next buffer can then begin at current without repeating a gain.
  const float step = (current - previous) * (1.0f / static_cast<float>(frames));
  for (uint32_t i = 0; i < frames; ++i) {
    out[i] += in[i] * (previous + static_cast<float>(i) * step);
  }
}

TEST_F(Mixer, RampEndpoints) {
  const SndMixerContext context;
  const struct {
    float previous, current;
    float first, last;
  } cases[] = {
      {0.0f, 1.0f, 0.0f, 1023.0f / 1024.0f}, // fade in
      {1.0f, 0.0f, 1.0f, 1.0f / 1024.0f},    // fade out
      {0.5f, 0.5f, 0.5f, 0.5f},              // constant
      {0.25f, 0.75f, 0.25f, 0.75f - 0.5f / 1024.0f},
  };
  for (const auto& c : cases) {
    // The output starts at 2, so the expected values are 2 plus the gain. A kernel that overwrote
    // the mix instead of adding to it would fail.
    std::vector<float> in(1024, 1.0f), out(1024, 2.0f);
    // MixChannel takes the starting gain and the step per frame, not the end gain, so the caller
    // does the division.
    CSndMixer::MixChannel(context, in.data(), out.data(), c.previous, (c.current - c.previous) / 1024.0f);
    EXPECT_EQ(out[0], 2.0f + c.first) << c.previous << " -> " << c.current;
    EXPECT_FLOAT_EQ(out[1023], 2.0f + c.last) << c.previous << " -> " << c.current;
    // With a zero step the gain never changes, so every frame can be compared exactly rather than
    // within a tolerance.
    if (c.previous == c.current) {
      for (const float v : out) {
        ASSERT_EQ(v, 2.0f + c.first);
      }
    }
    std::vector<float> reference(1024, 2.0f);
    ReferenceMix(in.data(), reference.data(), 1024, c.previous, c.current);
    for (uint32_t i = 0; i < 1024; ++i) {
      ASSERT_NEAR(out[i], reference[i], 1e-6f) << i;
    }
  }
}

// The input is NaN, and NaN times zero is still NaN. The output can stay at 3 only if the kernel
// skips the pair instead of multiplying by a zero gain.
TEST_F(Mixer, SilentPairsLeaveTheMixAlone) {
  const SndMixerContext context;
  std::vector<float> in(1024, NAN), out(1024, 3.0f);
  CSndMixer::MixChannel(context, in.data(), out.data(), 0.0f, 0.0f);
  EXPECT_EQ(out[17], 3.0f);
}

// Passing one record as both current and previous makes the steps zero, so the starts show the
// fold by itself. The centre goes to both sides at 0.7071, a rear speaker to its own side at
// 0.7071, and a front speaker at full gain.
TEST_F(Mixer, StereoFold) {
  const float h = std::sqrt(0.5f);
  const struct {
    SndSpeakerVolumes record;
    float left, right;
  } cases[] = {
      {Record({h, h, 0, 0, 0, 0}), h, h}, // centred mono
      {Record({0, 0, 1, 0, 0, 0}), h, h}, // centre speaker only
      {Record({1, 0, 0, 0, 0, 0}), 1, 0}, // front left only
      {Record({0, 0, 0, 1, 0, 0}), h, 0}, // rear left folds at half power
      {Record({0, 0, 0, 0, 0, 1}), 0, 0}, // the LFE is dropped
  };
  for (const auto& c : cases) {
    const CSndMixer::StereoRamp ramp =
        CSndMixer::ComputeStereoDownmixVolumes(c.record, c.record, 1.0f / 1024.0f);
    EXPECT_NEAR(ramp.leftStart, c.left, 1e-6f);
    EXPECT_NEAR(ramp.rightStart, c.right, 1e-6f);
    EXPECT_EQ(ramp.leftStep, 0.0f);
    EXPECT_EQ(ramp.rightStep, 0.0f);
  }
  // Going from silence to full front left with 0.5 per frame gives a start of 0 and a step of (1 -
  // 0) x 0.5. Swapping the two records would start at 1 and step down.
  const CSndMixer::StereoRamp fade =
      CSndMixer::ComputeStereoDownmixVolumes(Record({1, 1, 0, 0, 0, 0}), Record({0, 0, 0, 0, 0, 0}), 0.5f);
  EXPECT_EQ(fade.leftStart, 0.0f);
  EXPECT_EQ(fade.leftStep, 0.5f);
}

TEST_F(Mixer, MatrixMixesMatchThePlainLoop) {
  const SndMixerContext context;
  struct Bus {
    uint32_t mask;
    // The position in this list is the output channel and the number is the record entry. The
    // lists differ because a quad bus has no centre, so its third channel reads the rear left
    // entry instead of entry 2.
    std::vector<uint32_t> entries; // record entry feeding each output channel
    void (*kernel)(const SndMixerContext&, const SndAudioBuffer&, SndAudioBuffer&, const SndSpeakerVolumes*,
                   const SndSpeakerVolumes*);
  };
  const Bus buses[] = {
      {0x3F, {0, 1, 2, 3, 4, 5}, CSndMixer::MixNTo51},
      {0x33, {FrontLeft, FrontRight, RearLeft, RearRight}, CSndMixer::MixNToQuad},
  };
  for (const Bus& bus : buses) {
    for (const uint32_t voiceMask : {0x4u, 0x3u, 0x37u, 0x3Fu}) {
      const uint32_t channels = SndChannelCount(voiceMask);
      TestBuffer voice(voiceMask, 1024);
      for (size_t i = 0; i < voice.samples.size(); ++i) {
        voice.samples[i] = std::sin(0.001f * static_cast<float>(i * 13));
      }
      SndSpeakerVolumes previous[6], current[6];
      for (uint32_t k = 0; k < channels; ++k) {
        for (uint32_t s = 0; s < 6; ++s) {
          // Different gains for each voice channel and speaker expose swapped indices. Channel 1
          // to speaker 2 goes from 0.3 to 0.8, while some pairs start or end at zero.
          previous[k].v[s] = 0.1f * static_cast<float>((k + s) % 7);
          current[k].v[s] = 0.1f * static_cast<float>((2 * k + 3 * s) % 9);
        }
      }
      TestBuffer mix(bus.mask, 1024, 0.5f);
      // Copied before the kernel runs, so both sides add to the same starting level of 0.5.
      std::vector<float> reference = mix.samples;
      bus.kernel(context, voice.buffer, mix.buffer, current, previous);
      for (uint32_t k = 0; k < channels; ++k) {
        for (uint32_t o = 0; o < bus.entries.size(); ++o) {
          // The bus is planar with 1024 samples per channel, so output channel o starts at o x
          // 1024.
          ReferenceMix(voice.Channel(k), reference.data() + o * 1024, 1024, previous[k].v[bus.entries[o]],
                       current[k].v[bus.entries[o]]);
        }
      }
      // The kernel advances its gains by repeated addition; the plain loop multiplies.
      for (size_t i = 0; i < reference.size(); ++i) {
        ASSERT_NEAR(mix.samples[i], reference[i], 1e-5f) << std::hex << bus.mask << " voice " << voiceMask;
      }
    }
  }
}

// The record has gain only in entries 2 and 5, the centre and the LFE. The quad bus reads neither,
// so the mix must stay exactly zero rather than fold them into the other speakers.
TEST_F(Mixer, AFourChannelBusDoesNotHearTheCentre) {
  const SndMixerContext context;
  TestBuffer voice(0x4, 1024, 1.0f);
  TestBuffer mix(0x33, 1024);
  const SndSpeakerVolumes centre = Record({0, 0, 1, 0, 0, 1});
  CSndMixer::MixNToQuad(context, voice.buffer, mix.buffer, &centre, &centre);
  for (const float v : mix.samples) {
    ASSERT_EQ(v, 0.0f);
  }
}

// A direct mix takes a single record for the whole voice, and channel k goes only to output k. The
// matrix mixes take one record per voice channel instead.
TEST_F(Mixer, DirectMixesTakeEntryKForChannelK) {
  const SndMixerContext context;
  TestBuffer voice(0x3F, 1024, 1.0f);
  TestBuffer mix(0x3F, 1024);
  const SndSpeakerVolumes volumes = Record({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
  CSndMixer::Mix51Direct(context, voice.buffer, mix.buffer, volumes, volumes);
  for (uint32_t k = 0; k < 6; ++k) {
    EXPECT_EQ(mix.Channel(k)[100], volumes.v[k]) << k;
  }
  TestBuffer stereo(0x3, 1024, 2.0f);
  TestBuffer stereoMix(0x3, 1024);
  // Left fades in and right fades out, so frame 0 has 2 x 0 on the left and 2 x 1 on the right.
  // Current and previous passed the wrong way round would swap the two.
  CSndMixer::MixStereoDirect(context, stereo.buffer, stereoMix.buffer, Record({1, 0}), Record({0, 1}));
  EXPECT_EQ(stereoMix.Channel(0)[0], 0.0f);
  EXPECT_EQ(stereoMix.Channel(1)[0], 2.0f);
  EXPECT_FLOAT_EQ(stereoMix.Channel(0)[1023], 2.0f * 1023.0f / 1024.0f);
}

TEST_F(Mixer, NToStereoFoldsEveryChannel) {
  const SndMixerContext context;
  TestBuffer voice(0x4, 1024, 1.0f);
  TestBuffer mix(0x3, 1024);
  const SndSpeakerVolumes centre = Record({0, 0, 1, 0, 0, 0});
  CSndMixer::MixNToStereo(context, voice.buffer, mix.buffer, &centre, &centre);
  EXPECT_FLOAT_EQ(mix.Channel(0)[500], std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(mix.Channel(1)[500], std::sqrt(0.5f));
}

// Channel k of the bus holds k + 1, so each output sample names its source. The order 1, 2, 3, 6,
// 4, 5 puts the sixth channel in the fourth place and moves the two rears back.
TEST_F(Mixer, FinalMixesInterleaveWithTheLfeFourth) {
  const SndMixerContext context;
  TestBuffer master(0x3F, 1024);
  for (uint32_t k = 0; k < 6; ++k) {
    for (uint32_t i = 0; i < 1024; ++i) {
      master.Channel(k)[i] = static_cast<float>(k + 1);
    }
  }
  const SndSpeakerVolumes unity = Record({1, 1, 1, 1, 1, 1});
  // The -1 fill shows that a final mix replaces what is in the output, where the other mixes add
  // to it.
  std::vector<float> out(1024 * 6, -1.0f);
  CSndMixer::FinalMix51(context, master.buffer, out.data(), unity, unity);
  const float expected[6] = {1, 2, 3, 6, 4, 5};
  for (uint32_t f = 0; f < 1024; ++f) {
    for (uint32_t s = 0; s < 6; ++s) {
      ASSERT_EQ(out[f * 6 + s], expected[s]) << "frame " << f << " sample " << s;
    }
  }

  // Stereo ramps: left fades in, right fades out.
  TestBuffer stereo(0x3, 1024, 1.0f);
  // Two samples beyond the 1024 x 2 that belong to the mix keep their fill value, to reveal a
  // write past the end.
  std::vector<float> frames(2048 + 2, -7.0f);
  CSndMixer::FinalMixStereo(context, stereo.buffer, frames.data(), Record({1, 0}), Record({0, 1}));
  EXPECT_EQ(frames[0], 0.0f);
  EXPECT_EQ(frames[1], 1.0f);
  EXPECT_FLOAT_EQ(frames[2046], 1023.0f / 1024.0f);
  EXPECT_FLOAT_EQ(frames[2047], 1.0f / 1024.0f);
  EXPECT_EQ(frames[2048], -7.0f) << "wrote past frames x channels";
}

// A six-channel direct mix into a two-channel bus has to do nothing at all, not even fill the two
// channels that exist. Both the voice and the gains are non-zero, so a partial mix would be heard.
TEST_F(Mixer, ABusWithoutTheChannelsIsLeftAlone) {
  const SndMixerContext context;
  TestBuffer voice(0x3F, 1024, 1.0f);
  TestBuffer small(0x3, 1024);
  const SndSpeakerVolumes volumes = Record({1, 1, 1, 1, 1, 1});
  CSndMixer::Mix51Direct(context, voice.buffer, small.buffer, volumes, volumes);
  for (const float v : small.samples) {
    ASSERT_EQ(v, 0.0f);
  }
}

// The mixers' own arithmetic one sample at a time, which every faster form must give bit
// for bit: the gains of eight consecutive frames start at start + step x lane and move on
// by 8 x step per eight frames; a pair of zero start and zero step adds nothing at all.
void PlainMixChannel(const SndMixerContext& context, const float* in, float* out, float start, float step) {
  // The skip matters for the bits: adding a zero product to a mix sample of -0.0 can turn it into
  // +0.0.
  if (step == 0.0f && start == 0.0f) {
    return;
  }
  float gains[8];
  for (uint32_t lane = 0; lane < 8; ++lane) {
    gains[lane] = start + step * static_cast<float>(lane);
  }
  const float advance = 8.0f * step;
  const uint32_t whole = context.frames / 8 * 8;
  for (uint32_t i = 0; i < whole; i += 8) {
    for (uint32_t lane = 0; lane < 8; ++lane) {
      out[i + lane] = out[i + lane] + in[i + lane] * gains[lane];
      // Repeated addition rounds differently from start + i x step. The rounding is part of the
      // expected result, so this can't be simplified to a multiplication.
      gains[lane] = gains[lane] + advance;
    }
  }
  // Leftover frames compute their gain from the start again instead of carrying on from the lanes.
  // With 1024 or 504 frames, both multiples of 8, this loop has nothing to do.
  for (uint32_t i = whole; i < context.frames; ++i) {
    out[i] += in[i] * (start + static_cast<float>(i) * step);
  }
}

// Final mixes: four lanes, advancing by 4 x step per four frames.
void PlainFinalMix(const SndMixerContext& context, const SndAudioBuffer& mix, float* out,
                   const SndSpeakerVolumes& current, const SndSpeakerVolumes& previous, uint32_t channels) {
  // Maps each place in the output frame to a bus channel: place 3 takes channel 5, and places 4
  // and 5 take channels 3 and 4. The same number picks the gain, so volumes stay in bus order.
  static constexpr uint32_t kOrder51[6] = {0, 1, 2, 5, 3, 4};
  for (uint32_t s = 0; s < channels; ++s) {
    const uint32_t k = channels == 2 ? s : kOrder51[s];
    const float step = (current.v[k] - previous.v[k]) * context.oneOverFrames;
    float gains[4];
    for (uint32_t lane = 0; lane < 4; ++lane) {
      gains[lane] = previous.v[k] + step * static_cast<float>(lane);
    }
    const float advance = 4.0f * step;
    for (uint32_t i = 0; i < context.frames / 4 * 4; i += 4) {
      for (uint32_t lane = 0; lane < 4; ++lane) {
        // Assigns instead of adding, and has no shortcut for silence: a silent channel must still
        // write its zeros over the old output.
        out[(i + lane) * channels + s] = mix.Channel(k)[i + lane] * gains[lane];
        gains[lane] = gains[lane] + advance;
      }
    }
  }
}

// Picks the kernel and the plain loop that goes with it in the switch below. A new kind needs a
// branch there and at least one row in the case table.
enum class MixKind { StereoDirect, Direct51, NTo51, NToQuad, NToStereo, FinalStereo, Final51 };

struct BitExactCase {
  const char* name;
  MixKind kind;
  uint32_t voiceMask;
  // For the two final kinds this only sizes a mix buffer that isn't compared, because the voice
  // buffer itself serves as the bus.
  uint32_t busMask;
  uint32_t frames;
};

// Each case with the 256-bit forms (where the processor has them) and without.
class MixerBitExact : public ::testing::TestWithParam<std::tuple<BitExactCase, bool>> {
protected:
  // UseAvx hands back the earlier setting as it sets the new one, and TearDown needs that value to
  // restore it.
  void SetUp() override { avxBefore_ = CSndMixer::UseAvx(std::get<1>(GetParam())); }
  void TearDown() override { CSndMixer::UseAvx(avxBefore_); }

private:
  SndFlushToZeroScope flushToZero_;
  bool avxBefore_ = false;
};

// Values of every sign and size, negative zeros among them, and gain records where some
// pairs are silent (zero start and zero step), some fade in or out and some hold.
float Sample(uint32_t& seed) {
  // The seed is taken by reference, so each call continues the sequence. Its top three bits give
  // -0.0 or +0.0 for one value in four of their range; otherwise the number from -1 to 1 is scaled
  // by a power of two up to 128.
  seed = seed * 1664525u + 1013904223u;
  switch (seed >> 29) {
  case 0:
    return -0.0f;
  case 1:
    return 0.0f;
  default:
    return static_cast<float>(static_cast<int32_t>(seed)) * (1.0f / 2147483648.0f) *
           static_cast<float>(1u << (seed & 7));
  }
}

void FillVolumes(SndSpeakerVolumes* previous, SndSpeakerVolumes* current, uint32_t& seed) {
  for (uint32_t k = 0; k < 6; ++k) {
    for (uint32_t s = 0; s < 8; ++s) {
      seed = seed * 1664525u + 1013904223u;
      // The five picks are: 0 silent, 1 fade in from zero, 2 fade out to zero, 3 hold at a, 4 move
      // from a to 1 - a. With a = 0.25, pick 4 runs from 0.25 to 0.75.
      const uint32_t pick = (seed >> 24) % 5;
      const float a = static_cast<float>(seed >> 9) * (1.0f / 8388608.0f);
      previous[k].v[s] = pick == 0 || pick == 1 ? 0.0f : a;
      current[k].v[s] = pick == 0 || pick == 2 ? 0.0f : (pick == 3 ? a : 1.0f - a);
    }
  }
}

TEST_P(MixerBitExact, EveryMixGivesItsPlainArithmeticBitForBit) {
  const BitExactCase& c = std::get<0>(GetParam());
  SndMixerContext context;
  context.frames = c.frames;
  // Has to match frames, since the steps are scaled by it: at 504 frames a ramp prepared for 1024
  // would cover only about half its distance.
  context.oneOverFrames = 1.0f / static_cast<float>(c.frames);
  uint32_t seed = 99;
  // The seed runs on from round to round, so each of the four rounds gets new samples and new
  // gains.
  for (int round = 0; round < 4; ++round) {
    TestBuffer voice(c.voiceMask, 1024);
    for (float& v : voice.samples) {
      v = Sample(seed);
    }
    TestBuffer mix(c.busMask, 1024);
    for (float& v : mix.samples) {
      v = Sample(seed);
    }
    SndSpeakerVolumes previous[6], current[6];
    FillVolumes(previous, current, seed);
    std::vector<float> expected = mix.samples;
    const uint32_t inChannels = std::min<uint32_t>(SndChannelCount(c.voiceMask), 6);
    const auto plainPair = [&](uint32_t k, uint32_t o, float cur, float prev) {
      // The stride stays 1024 when a case mixes only 504 frames, because the buffers are always
      // allocated at full length.
      PlainMixChannel(context, voice.Channel(k), expected.data() + o * 1024, prev,
                      (cur - prev) * context.oneOverFrames);
    };
    // Both arrays start with the same fill, so output places that a case doesn't use compare
    // equal. The extra sample at the end catches a write past six full channels.
    std::vector<float> interleaved(1024 * 6 + 1, 7.0f);
    std::vector<float> expectedInterleaved = interleaved;
    switch (c.kind) {
    case MixKind::StereoDirect:
    case MixKind::Direct51: {
      const uint32_t channels = c.kind == MixKind::StereoDirect ? 2 : 6;
      (c.kind == MixKind::StereoDirect ? CSndMixer::MixStereoDirect : CSndMixer::Mix51Direct)(
          context, voice.buffer, mix.buffer, current[0], previous[0]);
      for (uint32_t k = 0; k < channels; ++k) {
        plainPair(k, k, current[0].v[k], previous[0].v[k]);
      }
      break;
    }
    case MixKind::NTo51:
    case MixKind::NToQuad: {
      static constexpr uint32_t kQuad[4] = {FrontLeft, FrontRight, RearLeft, RearRight};
      const bool quad = c.kind == MixKind::NToQuad;
      (quad ? CSndMixer::MixNToQuad : CSndMixer::MixNTo51)(context, voice.buffer, mix.buffer, current,
                                                           previous);
      // Voice channels are added in ascending order because float addition depends on order.
      // Another order could change the last bits although the sum is mathematically the same.
      for (uint32_t k = 0; k < inChannels; ++k) {
        for (uint32_t o = 0; o < (quad ? 4u : 6u); ++o) {
          const uint32_t entry = quad ? kQuad[o] : o;
          plainPair(k, o, current[k].v[entry], previous[k].v[entry]);
        }
      }
      break;
    }
    case MixKind::NToStereo:
      CSndMixer::MixNToStereo(context, voice.buffer, mix.buffer, current, previous);
      for (uint32_t k = 0; k < inChannels; ++k) {
        // The fold is taken from the mixer's own function, so this case checks how the ramps are
        // applied; StereoFold checks the fold values.
        const CSndMixer::StereoRamp ramp =
            CSndMixer::ComputeStereoDownmixVolumes(current[k], previous[k], context.oneOverFrames);
        PlainMixChannel(context, voice.Channel(k), expected.data(), ramp.leftStart, ramp.leftStep);
        PlainMixChannel(context, voice.Channel(k), expected.data() + 1024, ramp.rightStart, ramp.rightStep);
      }
      break;
    case MixKind::FinalStereo:
    case MixKind::Final51: {
      const uint32_t channels = c.kind == MixKind::FinalStereo ? 2 : 6;
      (channels == 2 ? CSndMixer::FinalMixStereo : CSndMixer::FinalMix51)(
          context, voice.buffer, interleaved.data(), current[0], previous[0]);
      PlainFinalMix(context, voice.buffer, expectedInterleaved.data(), current[0], previous[0], channels);
      ASSERT_EQ(
          std::memcmp(interleaved.data(), expectedInterleaved.data(), interleaved.size() * sizeof(float)), 0)
          << "round " << round;
      // Goes on to the next round, not just out of the switch: a final mix leaves the planar bus
      // alone, so the comparison below doesn't apply to it.
      continue;
    }
    }
    for (size_t i = 0; i < expected.size(); ++i) {
      // Compared as integers because -0.0 equals +0.0 as floats, and a lost sign would go
      // unnoticed.
      uint32_t got;
      uint32_t want;
      std::memcpy(&got, &mix.samples[i], 4);
      std::memcpy(&want, &expected[i], 4);
      ASSERT_EQ(got, want) << "round " << round << ", channel " << i / 1024 << ", frame " << i % 1024;
    }
  }
}

// The 504-frame rows use less than half of each 1024-frame channel, so they also check that the
// rest of the buffer is left as it was.
const BitExactCase kBitExactCases[] = {
    {"StereoDirect", MixKind::StereoDirect, 0x3, 0x3, 1024},
    {"Direct51", MixKind::Direct51, 0x3F, 0x3F, 1024},
    {"MonoTo51", MixKind::NTo51, 0x4, 0x3F, 1024},
    {"StereoTo51", MixKind::NTo51, 0x3, 0x3F, 1024},
    {"FiveOneTo51", MixKind::NTo51, 0x3F, 0x3F, 1024},
    {"StereoTo51ShortBuffer", MixKind::NTo51, 0x3, 0x3F, 504},
    {"StereoToQuad", MixKind::NToQuad, 0x3, 0x33, 1024},
    {"FiveOneToQuad", MixKind::NToQuad, 0x3F, 0x33, 1024},
    {"MonoToStereo", MixKind::NToStereo, 0x4, 0x3, 1024},
    {"StereoToStereo", MixKind::NToStereo, 0x3, 0x3, 1024},
    {"StereoToStereoShortBuffer", MixKind::NToStereo, 0x3, 0x3, 504},
    {"FiveOneToStereo", MixKind::NToStereo, 0x3F, 0x3, 1024},
    {"FinalStereo", MixKind::FinalStereo, 0x3, 0x3, 1024},
    {"Final51", MixKind::Final51, 0x3F, 0x3F, 1024},
    {"Final51ShortBuffer", MixKind::Final51, 0x3F, 0x3F, 504},
};

// Every row runs twice, which makes 30 tests from 15 rows. The Avx or Sse ending keeps the two
// names apart, as test names must be unique.
INSTANTIATE_TEST_SUITE_P(Mixer, MixerBitExact,
                         ::testing::Combine(::testing::ValuesIn(kBitExactCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<BitExactCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Avx" : "Sse");
                         });

} // namespace
