/*
 * Feeds small hand-made buffers through CSndResampler and its kernels and checks the samples, the
 * result codes and the state carried from one buffer to the next. Most tests call Init, then
 * SetPitch, then Execute, and read position, step, ramp and offset fields directly afterwards.
 * Expected output comes from worked numbers, from Reference, which interpolates in double
 * precision, or from PlainResample, which repeats the integer and float arithmetic so that kernels
 * can be compared bit for bit. Tests clear the output's valid frame count before running, because
 * a resampler appends to what the buffer already holds.
 */
#include "sound/pipeline/CSndResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "sound/pipeline/SndResamplerKernels.h"
#include "support/sound/KernelTestSupport.h"

namespace {

// Interleaved 16-bit frames. The block align covers all channels of a frame, so mask 0x3F with six
// channels gives 12 bytes.
SndAudioFormat Int16Format(uint32_t rate, uint32_t mask) {
  SndAudioFormat f;
  f.SetAll(rate, mask, 16, 2 * SndChannelCount(mask), SndSampleType::Integer, false);
  return f;
}

// Planar float. The block align still counts one sample of each channel, 8 bytes for stereo,
// although the channels lie apart in memory.
SndAudioFormat FloatFormat(uint32_t rate, uint32_t mask) {
  SndAudioFormat f;
  f.SetAll(rate, mask, 32, 4 * SndChannelCount(mask), SndSampleType::Float, true);
  return f;
}

// Interleaved int16 input frames over test-owned memory.
struct I16Input {
  // buffer.data points into this vector, so the samples must outlive each use of buffer, and a
  // copied I16Input would still point at the first one's memory.
  std::vector<int16_t> samples;
  SndAudioBuffer buffer;
  I16Input(uint32_t mask, std::vector<int16_t> s) : samples(std::move(s)) {
    buffer.data = samples.data();
    buffer.channelMask = mask;
    // Counts frames, not samples: four samples under a stereo mask are 2 frames. An empty vector
    // gives 0, and the 16-bit field limits an input to 65535 frames.
    buffer.validFrames = static_cast<uint16_t>(samples.size() / SndChannelCount(mask));
    buffer.maxFrames = buffer.validFrames;
  }
};

using Resampler = KernelTest;

// The step is sourceRate / outputRate x 2^(cents / 1200) in 16.16 fixed point: 22050 / 48000 x
// 65536 is 30105.6, stored as 30106. Bypass depends on the resulting step, not on equal rates:
// 24000 Hz raised by 1200 cents into 48000 Hz comes to exactly 0x10000.
TEST_F(Resampler, StepFromPitchAndRates) {
  const struct {
    uint32_t sourceRate, outputRate;
    float cents;
    uint32_t step;
    uint32_t state;
  } cases[] = {
      {48000, 48000, 0.0f, 0x10000, CSndResampler::Bypass},
      {22050, 48000, 0.0f, 30106, CSndResampler::FixedStep},
      {48000, 48000, 2400.0f, 0x40000, CSndResampler::FixedStep},
      {48000, 48000, 9000.0f, 0x40000, CSndResampler::FixedStep}, // clamped to +2400
      {48000, 48000, -2400.0f, 0x4000, CSndResampler::FixedStep},
      {48000, 48000, -7000.0f, 0x4000, CSndResampler::FixedStep},
      {24000, 48000, 1200.0f, 0x10000, CSndResampler::Bypass},
      {44100, 24000, 2400.0f, 481690, CSndResampler::FixedStep},
      // A motion voice renders at 375 Hz: media at audio rates take hundreds to thousands
      // of frames a step.
      {48000, 375, 2400.0f, 0x2000000 + 1, CSndResampler::FixedStep},
      {384000, 375, 2400.0f, 0x10000000, CSndResampler::FixedStep},
  };
  for (const auto& c : cases) {
    // A fresh resampler for each case matters: the first SetPitch after Init takes the step at
    // once, while a later change would start a ramp and leave currentStep behind targetStep.
    CSndResampler r;
    ASSERT_EQ(r.Init(Int16Format(c.sourceRate, 0x4), c.outputRate), SND_Success);
    r.SetPitch(c.cents);
    EXPECT_EQ(r.currentStep, c.step) << c.sourceRate << " -> " << c.outputRate << " at " << c.cents;
    EXPECT_EQ(r.targetStep, c.step);
    EXPECT_EQ(r.state, c.state);
  }
}

TEST_F(Resampler, BypassGivesTheInputExactly) {
  // Mono, stereo and 5.1 int16 (scaled by 1/32768), and float planar input.
  for (const uint32_t mask : {0x4u, 0x3u, 0x3Fu}) {
    const uint32_t channels = SndChannelCount(mask);
    std::vector<int16_t> samples(300 * channels);
    for (size_t i = 0; i < samples.size(); ++i) {
      // The multiplier is odd, so no value repeats within 65536 samples and a swapped frame or
      // channel shows. The cast keeps the low 16 bits: i = 0 gives -32768 and i = 1 gives -24849.
      samples[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    }
    // I16Input gets its own copy, so samples stays as the untouched reference for the comparison
    // below.
    I16Input in(mask, samples);
    CSndResampler r;
    EXPECT_EQ(r.Init(Int16Format(48000, mask), 48000), SND_Success);
    r.SetPitch(0.0f);
    ASSERT_EQ(r.state, CSndResampler::Bypass);
    TestBuffer out(mask, 1024);
    out.buffer.validFrames = 0;
    // 300 input frames cannot fill 1024 output frames, so the input runs out first and the answer
    // is SND_NeedsData.
    EXPECT_EQ(r.Execute(&in.buffer, &out.buffer), SND_NeedsData);
    EXPECT_EQ(out.buffer.validFrames, 300);
    EXPECT_EQ(in.buffer.validFrames, 0);
    // Three or more channels come out interleaved, in the input's own order.
    const bool interleaved = channels >= 3;
    EXPECT_EQ(r.IsInterleavedOutput(), interleaved);
    for (uint32_t f = 0; f < 300; ++f) {
      for (uint32_t k = 0; k < channels; ++k) {
        const float expected = static_cast<float>(samples[f * channels + k]) / 32768.0f;
        const float got = interleaved ? out.samples[f * channels + k] : out.Channel(k)[f];
        // Exact equality is right here: any 16-bit integer divided by 32768 fits a float without
        // rounding.
        ASSERT_EQ(got, expected) << std::hex << mask << std::dec << " frame " << f << " channel " << k;
      }
    }
  }

  // Planar input with a stride of 200 frames goes to an output with a stride of 1024, so each
  // channel must be copied on its own; one block copy would misplace channel 1.
  TestBuffer in(0x3, 200);
  for (size_t i = 0; i < in.samples.size(); ++i) {
    in.samples[i] = std::sin(0.01f * static_cast<float>(i));
  }
  const std::vector<float> original = in.samples;
  CSndResampler r;
  EXPECT_EQ(r.Init(FloatFormat(48000, 0x3), 48000), SND_Success);
  r.SetPitch(0.0f);
  TestBuffer out(0x3, 1024);
  out.buffer.validFrames = 0;
  EXPECT_EQ(r.Execute(&in.buffer, &out.buffer), SND_NeedsData);
  ASSERT_EQ(out.buffer.validFrames, 200);
  for (uint32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(std::memcmp(out.Channel(k), original.data() + k * 200, 200 * sizeof(float)), 0) << k;
  }
}

// Linear interpolation in double precision at the positions the 16.16 step visits,
// from a stored last sample of 0: what the resampler must compute, to float rounding.
double Reference(const std::vector<double>& x, uint64_t position) {
  const uint64_t i = position >> 16;
  const double f = static_cast<double>(position & 0xFFFF) / 65536.0;
  const double prev = i == 0 ? 0.0 : x[i - 1];
  return prev + (x[i] - prev) * f;
}

// None of the cases comes to a step of 0x10000, so each runs an interpolating kernel and writes
// planar output. The chunks go down to a single frame, which makes the position and last samples
// carry over thousands of buffer ends.
TEST_F(Resampler, FollowsADoublePrecisionResamplingOfASine) {
  struct Case {
    uint32_t sourceRate;
    float cents;
    uint32_t mask;
    bool isFloat;
    uint32_t chunk; // input frames per source buffer
  };
  const Case cases[] = {
      {22050, 0.0f, 0x4, false, 256},   {44100, 0.0f, 0x3, false, 1000}, {48000, 700.0f, 0x4, true, 333},
      {32000, -1200.0f, 0x3, true, 64}, {48000, 2400.0f, 0x4, false, 3}, {11025, 350.0f, 0x3F, false, 77},
      {96000, 0.0f, 0x37, true, 500},   {48000, 2400.0f, 0x3, true, 1},
  };
  for (const Case& c : cases) {
    const uint32_t channels = SndChannelCount(c.mask);
    const uint32_t totalIn = 12000;
    // Channel k carries a sine of its own frequency, so a mixed-up channel shows.
    std::vector<std::vector<double>> x(channels, std::vector<double>(totalIn));
    for (uint32_t k = 0; k < channels; ++k) {
      const double w = 2.0 * std::numbers::pi * (300.0 + 450.0 * k) / c.sourceRate;
      for (uint32_t i = 0; i < totalIn; ++i) {
        const double v = 0.8 * std::sin(w * i);
        // The reference holds what the kernel will read, after rounding to float or to 16 bits.
        // Otherwise the rounding of the source, up to half of 1/32768, would swamp the tolerance
        // below.
        x[k][i] = c.isFloat ? static_cast<double>(static_cast<float>(v)) : std::round(v * 32767.0) / 32768.0;
      }
    }
    CSndResampler r;
    const SndAudioFormat format =
        c.isFloat ? FloatFormat(c.sourceRate, c.mask) : Int16Format(c.sourceRate, c.mask);
    ASSERT_EQ(CSndResampler::ValidateFormat(format), SND_Success);
    EXPECT_EQ(r.Init(format, 48000), SND_Success);
    r.SetPitch(c.cents);
    // Taken once: with no further SetPitch the step stays fixed, so output frame j must lie at
    // 0x10000 + j x step however the input is cut up.
    const uint64_t step = r.currentStep;

    std::vector<std::vector<float>> produced(channels);
    uint32_t fed = 0;
    std::vector<int16_t> i16(static_cast<size_t>(c.chunk) * channels);
    std::vector<float> f32(static_cast<size_t>(c.chunk) * channels);
    SndAudioBuffer in;
    in.channelMask = c.mask;
    TestBuffer out(c.mask, 1024);
    out.buffer.validFrames = 0;
    while (fed + c.chunk <= totalIn && produced[0].size() < 8000) {
      // Refilled only when used up. A source buffer may span two output buffers, and overwriting
      // it early would lose the frames still waiting behind inputOffset.
      if (in.validFrames == 0) {
        // Int16 data interleaved in the standard order (LFE fourth); float planar.
        for (uint32_t k = 0; k < channels; ++k) {
          // Interleaved slot k is not always planar channel k: in 5.1 slot 3 is the LFE and
          // belongs to planar channel 5. x is indexed by planar channel, so the checks below need
          // no mapping.
          const uint32_t planar = SndPlanarChannel(k, c.mask, channels);
          for (uint32_t i = 0; i < c.chunk; ++i) {
            i16[i * channels + k] = static_cast<int16_t>(std::lround(x[planar][fed + i] * 32768.0));
            f32[k * c.chunk + i] = static_cast<float>(x[k][fed + i]);
          }
        }
        in.data = c.isFloat ? static_cast<void*>(f32.data()) : static_cast<void*>(i16.data());
        // For planar float this is also the distance between channels, so it must equal the stride
        // of c.chunk used when filling f32.
        in.maxFrames = static_cast<uint16_t>(c.chunk);
        in.validFrames = static_cast<uint16_t>(c.chunk);
        fed += c.chunk;
      }
      const SNDRESULT result = r.Execute(&in, &out.buffer);
      if (result == SND_DataReady) {
        ASSERT_EQ(out.buffer.validFrames, 1024);
        for (uint32_t k = 0; k < channels; ++k) {
          produced[k].insert(produced[k].end(), out.Channel(k), out.Channel(k) + 1024);
        }
        // The pitch node starts the next output buffer; the input keeps its offset.
        out.buffer.validFrames = 0;
        r.outputOffset = 0;
      } else {
        ASSERT_EQ(result, SND_NeedsData);
        ASSERT_EQ(in.validFrames, 0);
      }
    }
    // The quadruple-rate cases set this bound: 12000 input frames at step 4 give 3000 output
    // frames, of which two full buffers, 2048 frames, are collected. A partly filled last buffer
    // is not compared.
    ASSERT_GE(produced[0].size(), 2048u) << c.sourceRate;
    for (uint32_t k = 0; k < channels; ++k) {
      for (size_t j = 0; j < produced[k].size(); ++j) {
        const uint64_t position = 0x10000 + j * step;
        if ((position >> 16) >= totalIn) {
          break;
        }
        // Near the peak of 0.8 neighbouring floats are about 6e-8 apart, so this allows a few
        // roundings. One 16-bit level, about 3e-5, would already fail.
        ASSERT_NEAR(produced[k][j], Reference(x[k], position), 2e-7)
            << c.sourceRate << " Hz, " << c.cents << " cents, chunk " << c.chunk << ", channel " << k
            << ", frame " << j;
      }
    }
  }
}

// Init leaves the position at 0x10000, one whole frame in, so the first output has weight 0 and
// equals frame 0, not a blend with the stored zero before it. With 44100 Hz into 48000 Hz none of
// the three pitches lands on bypass.
TEST_F(Resampler, FirstOutputFrameAfterInitIsTheFirstInputFrame) {
  for (const float cents : {0.0f, 300.0f, -900.0f}) {
    I16Input in(0x4, {1234, -20000, 5});
    CSndResampler r;
    EXPECT_EQ(r.Init(Int16Format(44100, 0x4), 48000), SND_Success);
    r.SetPitch(cents);
    TestBuffer out(0x4, 1024);
    out.buffer.validFrames = 0;
    EXPECT_EQ(r.Execute(&in.buffer, &out.buffer), SND_NeedsData);
    EXPECT_EQ(out.Channel(0)[0], 1234.0f / 32768.0f) << cents;
  }
}

TEST_F(Resampler, ShortInputIsConsumedWholeAndThePositionCarries) {
  // At four times the rate each output frame moves four input frames: two input
  // frames yield one output frame, then the position waits in the next buffer.
  I16Input first(0x4, {100, 200});
  CSndResampler r;
  EXPECT_EQ(r.Init(Int16Format(48000, 0x4), 48000), SND_Success);
  r.SetPitch(2400.0f);
  TestBuffer out(0x4, 1024);
  out.buffer.validFrames = 0;
  // The position starts at 0x10000, inside the 2-frame limit of 0x20000, and gives 100. Adding the
  // step of 0x40000 makes 0x50000, which ends the input.
  EXPECT_EQ(r.Execute(&first.buffer, &out.buffer), SND_NeedsData);
  EXPECT_EQ(first.buffer.validFrames, 0);
  EXPECT_EQ(out.buffer.validFrames, 1);
  EXPECT_EQ(r.position, 0x50000u - 0x20000u); // 2 frames consumed, 3 more to go
  // The last consumed frame is kept even though no output frame used it, because it stands before
  // the next buffer's first frame.
  EXPECT_EQ(r.lastSamples.i16[0], 200);
  I16Input second(0x4, {300, 400, 500, 600, 700});
  EXPECT_EQ(r.Execute(&second.buffer, &out.buffer), SND_NeedsData);
  EXPECT_EQ(out.buffer.validFrames, 2);
  // The carried 0x30000 means index 3 with weight 0, so the output is frame 2, the 500. The next
  // position, 0x70000, less the 5 consumed frames leaves 0x20000.
  EXPECT_EQ(out.Channel(0)[1], 500.0f / 32768.0f);
  EXPECT_EQ(second.buffer.validFrames, 0);
  EXPECT_EQ(r.position, 0x20000u);
}

// An empty buffer answers SND_NoMoreData, unlike SND_NeedsData for one that was just used up. The
// byte comparison spans the whole object, so position, offsets, last samples and ramp fields must
// all stay as they were.
TEST_F(Resampler, EmptyInputChangesNothing) {
  CSndResampler r;
  EXPECT_EQ(r.Init(Int16Format(22050, 0x3), 48000), SND_Success);
  r.SetPitch(0.0f);
  const CSndResampler before = r;
  I16Input in(0x3, {});
  TestBuffer out(0x3, 1024);
  out.buffer.validFrames = 0;
  EXPECT_EQ(r.Execute(&in.buffer, &out.buffer), SND_NoMoreData);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  EXPECT_EQ(out.buffer.validFrames, 0);
}

TEST_F(Resampler, StepRampEndsExactlyAtTheRampLength) {
  for (const uint32_t outputRate : {48000u, 24000u}) {
    CSndResampler r;
    EXPECT_EQ(r.Init(Int16Format(outputRate, 0x4), outputRate), SND_Success);
    // This first call only sets the starting step of 0x10000 without a ramp. The second call has a
    // step to move away from and so starts one.
    r.SetPitch(0.0f);
    r.SetPitch(1200.0f);
    ASSERT_EQ(r.state, CSndResampler::StepRamp);
    ASSERT_EQ(r.currentStep, 0x10000u);
    ASSERT_EQ(r.targetStep, 0x20000u);
    std::vector<int16_t> ramp(4096);
    for (size_t i = 0; i < ramp.size(); ++i) {
      // Samples that rise by one per frame turn the output into a reading of the position: a slip
      // of one frame moves it by 1/32768, about thirty times the tolerance used below.
      ramp[i] = static_cast<int16_t>(i);
    }
    I16Input in(0x4, ramp);
    TestBuffer out(0x4, 1024);
    out.buffer.validFrames = 0;
    // At 24000 Hz the ramp lasts only 512 output frames, so this one call must also go on at the
    // fixed step to fill the other 512. At 48000 Hz the ramp ends on the buffer's last frame and
    // the state must still change.
    EXPECT_EQ(r.Execute(&in.buffer, &out.buffer), SND_DataReady);
    EXPECT_EQ(r.state, CSndResampler::FixedStep);
    EXPECT_EQ(r.currentStep, 0x20000u);
    // The step at ramp position p is 1 + p/1024 frames, taken after each output frame.
    const uint32_t rampFrames = 1024 / (48000 / outputRate);
    uint64_t position = 0x10000;
    for (uint32_t j = 0; j < 1024; ++j) {
      const float expected =
          static_cast<float>(Reference(std::vector<double>(ramp.begin(), ramp.end()), position)) / 32768.0f;
      ASSERT_NEAR(out.Channel(0)[j], expected, 1e-6f) << outputRate << " frame " << j;
      if (j < rampFrames) {
        // The ramp position moves on before the step is computed, so the first frame already uses
        // p = 1 at 48000 Hz: 0x10000 + 64 = 0x10040. At p = 1024 the result is exactly 0x20000.
        const uint64_t p = (j + 1) * (48000 / outputRate);
        position += (0x10000 * p + 0x10000 * 1024) >> 10;
      } else {
        position += 0x20000;
      }
    }
  }
}

// Output rates whose ramp increment (48000 / rate) does not divide the ramp length
// still finish the ramp at exactly 1024 and go on producing full buffers.
TEST_F(Resampler, StepRampEndsAtAnyOutputRate) {
  // At 16000 Hz the increment is 3: after 341 frames the ramp stands at 1023, and frame 342 must
  // stop it at 1024 instead of 1026.
  for (const uint32_t outputRate : {16000u, 11025u, 32000u}) {
    CSndResampler r;
    ASSERT_EQ(r.Init(FloatFormat(outputRate, 0x4), outputRate), SND_Success);
    r.SetPitch(0.0f);
    r.SetPitch(-1200.0f);
    ASSERT_EQ(r.state, CSndResampler::StepRamp);
    // The step never exceeds one input frame here, so two output buffers use fewer than 2048 of
    // the 4096 frames and the input cannot be what ends a call. A constant signal is enough
    // because only counts and state are checked.
    TestBuffer in(0x4, 4096, 0.25f);
    for (int b = 0; b < 2; ++b) {
      TestBuffer out(0x4, 1024);
      out.buffer.validFrames = 0;
      // Each pass brings a new output buffer, so filling has to start at its frame 0 again.
      r.ResetOffsets();
      EXPECT_EQ(r.Execute(&in.buffer, &out.buffer), SND_DataReady) << outputRate << " buffer " << b;
      EXPECT_EQ(out.buffer.validFrames, 1024) << outputRate << " buffer " << b;
    }
    EXPECT_EQ(r.rampPosition, CSndResampler::kRampLength) << outputRate;
    EXPECT_EQ(r.state, CSndResampler::FixedStep) << outputRate;
    EXPECT_EQ(r.currentStep, 0x8000u) << outputRate;
  }
}

TEST_F(Resampler, APitchChangeDuringARampRestartsFromTheStepReached) {
  CSndResampler r;
  EXPECT_EQ(r.Init(FloatFormat(48000, 0x4), 48000), SND_Success);
  r.SetPitch(0.0f);
  r.SetPitch(1200.0f);
  // Limits Execute to 256 output frames although the buffer holds 1024, which stops the ramp a
  // quarter of the way through and still counts as a full output.
  r.maxFrames = 256;
  TestBuffer in(0x4, 2048, 0.25f);
  TestBuffer out(0x4, 1024);
  out.buffer.validFrames = 0;
  EXPECT_EQ(r.Execute(&in.buffer, &out.buffer), SND_DataReady);
  EXPECT_EQ(r.rampPosition, 256u);
  // The new ramp starts from the step in force, not from the old start or target: 0x10000 plus
  // 256/1024 of 0x10000 is 0x14000. Starting elsewhere would make the pitch jump.
  r.SetPitch(-1200.0f);
  EXPECT_EQ(r.currentStep, 0x10000u + 0x10000u / 4);
  EXPECT_EQ(r.targetStep, 0x8000u);
  EXPECT_EQ(r.rampPosition, 0u);
  EXPECT_EQ(r.state, CSndResampler::StepRamp);
}

TEST_F(Resampler, FiveOneInputComesOutPlanarWithTheLfeLast) {
  // Interleaved order FL FR C LFE RL RR; planar order FL FR C RL RR LFE.
  std::vector<int16_t> frames;
  for (int f = 0; f < 16; ++f) {
    for (int k = 0; k < 6; ++k) {
      frames.push_back(static_cast<int16_t>(1000 * (k + 1)));
    }
  }
  // Expected values by planar channel. The 4000 written to interleaved slot 3 moves to the end and
  // the two rear channels move up one place.
  const float planarValue[6] = {1000, 2000, 3000, 5000, 6000, 4000};
  // 0 cents takes the bypass, whose 5.1 output stays interleaved, and 500 cents takes the
  // interpolating kernel, which writes planar. Both must agree once the first is deinterleaved.
  for (const float cents : {0.0f, 500.0f}) {
    I16Input in(0x3F, frames);
    CSndResampler r;
    EXPECT_EQ(r.Init(Int16Format(48000, 0x3F), 48000), SND_Success);
    r.SetPitch(cents);
    TestBuffer out(0x3F, 1024);
    out.buffer.validFrames = 0;
    EXPECT_EQ(r.Execute(&in.buffer, &out.buffer), SND_NeedsData);
    std::vector<float> planar(out.samples.size());
    const float* src = out.samples.data();
    if (r.IsInterleavedOutput()) {
      DeinterleaveFloat(src, planar.data(), out.buffer.validFrames, 1024, 0x3F);
      src = planar.data();
    }
    for (uint32_t k = 0; k < 6; ++k) {
      // Frame 3 lies past the first frame, away from the stored zero before it.
      EXPECT_EQ(src[k * 1024 + 3], planarValue[k] / 32768.0f) << cents << " planar channel " << k;
    }
    float last[6];
    // The stored last samples are in planar order on both paths, also after a bypass that left its
    // output interleaved. That lets the pitch change between buffers without channels trading
    // places.
    r.GetLastValues(last);
    EXPECT_EQ(last[5], 4000.0f / 32768.0f) << "the last LFE sample sits with the planar LFE";
  }
}

TEST_F(Resampler, InterleavingRoundTripsEveryLayout) {
  for (const uint32_t mask : {0x4u, 0x3u, 0x7u, 0xBu, 0x33u, 0x37u, 0x3Bu, 0x3Fu}) {
    const uint32_t channels = SndChannelCount(mask);
    const uint32_t frames = 7;
    // The planar stride of 16 differs from the 7 frames moved, so code that confuses stride with
    // frame count reads the wrong values. The masks cover layouts with and without the LFE, the
    // channel that changes place.
    std::vector<float> planar(16 * channels), interleaved(frames * channels), back(16 * channels);
    for (size_t i = 0; i < planar.size(); ++i) {
      planar[i] = static_cast<float>(i);
    }
    InterleaveFloat(planar.data(), interleaved.data(), frames, 16, mask);
    DeinterleaveFloat(interleaved.data(), back.data(), frames, 16, mask);
    for (uint32_t k = 0; k < channels; ++k) {
      for (uint32_t f = 0; f < frames; ++f) {
        ASSERT_EQ(back[k * 16 + f], planar[k * 16 + f]) << std::hex << mask;
      }
    }
  }
}

// The vector bypass with its 256-bit deinterleave (where the processor has it) and with
// the 128-bit loop alone, which is what runs on processors without AVX2.
class ResamplerVectorBypass : public ::testing::TestWithParam<bool> {
protected:
  // UseAvx2 hands back the previous setting, which TearDown restores. The switch is shared by the
  // whole process and would otherwise leak into later tests.
  void SetUp() override { avx2Before_ = SndResamplerKernels::UseAvx2(GetParam()); }
  void TearDown() override { SndResamplerKernels::UseAvx2(avx2Before_); }

private:
  // A member, so it is in force before SetUp and until after TearDown, and both kernels compute in
  // the same floating-point mode.
  SndFlushToZeroScope flushToZero_;
  bool avx2Before_ = false;
};

// The lengths sit around four, the number of floats in a 128-bit register: 1 and 3 are all
// remainder, 5 and 37 leave one over, and 1024 fills the output and turns the answer into
// SND_DataReady.
TEST_P(ResamplerVectorBypass, PlainAndSse2BypassKernelsAgreeBitForBit) {
  for (const uint32_t mask : {0x4u, 0x3u, 0x7u, 0x33u, 0x37u, 0x3Fu}) {
    const uint32_t channels = SndChannelCount(mask);
    for (const uint16_t frames :
         {uint16_t{1}, uint16_t{3}, uint16_t{4}, uint16_t{5}, uint16_t{37}, uint16_t{1024}}) {
      std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
      for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(i * 40503u + 12345u));
      }
      samples[0] = -32768;
      // With one mono frame the first and last sample are the same, so 32767 replaces the -32768
      // there; longer inputs carry both extremes.
      samples.back() = 32767;
      // Calls the kernel directly, past Execute and the kernel table. Each run builds its own
      // input, resampler and output, because a kernel uses up the input and changes the stored
      // samples.
      auto run = [&](SndResamplerKernel kernel) {
        I16Input in(mask, samples);
        CSndResampler r;
        EXPECT_EQ(r.Init(Int16Format(48000, mask), 48000), SND_Success);
        r.SetPitch(0.0f);
        TestBuffer out(mask, 1024, -1.0f);
        out.buffer.validFrames = 0;
        const SNDRESULT result = kernel(&in.buffer, &out.buffer, 1024, &r);
        EXPECT_EQ(result, frames == 1024 ? SND_DataReady : SND_NeedsData);
        return std::make_pair(out.samples, std::vector<int16_t>(r.lastSamples.i16, r.lastSamples.i16 + 6));
      };
      const bool stereo = channels == 2;
      const auto plain = run(stereo ? SndResamplerKernels::BypassI16Stereo : SndResamplerKernels::BypassI16);
      const auto sse2 =
          run(stereo ? SndResamplerKernels::BypassI16StereoSSE2 : SndResamplerKernels::BypassI16SSE2);
      // Compares the whole buffer, not only the frames produced, so a vector loop that stores
      // beyond its last frame disturbs the -1.0 filler and fails.
      ASSERT_EQ(std::memcmp(plain.first.data(), sse2.first.data(), plain.first.size() * sizeof(float)), 0)
          << std::hex << mask << std::dec << " " << frames;
      ASSERT_EQ(plain.second, sse2.second);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Resampler, ResamplerVectorBypass, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // With true on a processor without AVX2 the 128-bit loop simply runs
                           // again, hence the name.
                           return info.param ? "Avx2WhereAvailable" : "Sse2Only";
                         });

// The table is shared by all resamplers. Installing the SSE2 set replaces the two 16-bit bypass
// entries checked here, while index 4 still gives the plain float bypass.
TEST_F(Resampler, KernelTableTakesTheSse2BypassKernelsAndGivesThemBack) {
  CSndResampler::InitSSE2Kernels();
  EXPECT_EQ(CSndResampler::Kernel(CSndResampler::Bypass, 1), SndResamplerKernels::BypassI16StereoSSE2);
  EXPECT_EQ(CSndResampler::Kernel(CSndResampler::Bypass, 3), SndResamplerKernels::BypassI16SSE2);
  EXPECT_EQ(CSndResampler::Kernel(CSndResampler::Bypass, 4), SndResamplerKernels::BypassFloat);
  // Ends on the plain set, so this test does not leave the SSE2 entries behind for whichever test
  // runs next.
  CSndResampler::InitPlainKernels();
  EXPECT_EQ(CSndResampler::Kernel(CSndResampler::Bypass, 1), SndResamplerKernels::BypassI16Stereo);
  EXPECT_EQ(CSndResampler::Kernel(CSndResampler::StepRamp, 7), SndResamplerKernels::RampFloatN);
}

TEST_F(Resampler, FormatsTheKernelsCannotConvertAreRefused) {
  // Takes the block align and layout as given, unlike Int16Format and FloatFormat, so that
  // contradictory formats can be built.
  auto make = [](uint32_t rate, uint32_t mask, uint32_t bits, uint32_t align, SndSampleType type,
                 bool planar) {
    SndAudioFormat f;
    f.SetAll(rate, mask, bits, align, type, planar);
    return f;
  };
  const auto I = SndSampleType::Integer;
  const auto F = SndSampleType::Float;
  // Two kinds pass: interleaved 16-bit integers and planar 32-bit floats. Swapping the layout of
  // either is refused, as is a block align too small for a frame: 16-bit stereo needs 4 bytes, so
  // 2 fails.
  const struct {
    const char* what;
    SndAudioFormat format;
    SNDRESULT expected;
  } cases[] = {
      {"16-bit mono", make(48000, 0x4, 16, 2, I, false), SND_Success},
      {"16-bit 5.1", make(22050, 0x3F, 16, 12, I, false), SND_Success},
      {"float stereo", make(48000, 0x3, 32, 8, F, true), SND_Success},
      {"float 5.1 feedback rate", make(375, 0x3F, 32, 24, F, true), SND_Success},
      {"8-bit", make(48000, 0x4, 8, 1, I, false), SND_Fail},
      {"24-bit", make(48000, 0x3, 24, 6, I, false), SND_Fail},
      {"32-bit integer", make(48000, 0x3, 32, 8, I, false), SND_Fail},
      {"16-bit float type", make(48000, 0x3, 16, 4, F, false), SND_Fail},
      {"seven channels", make(48000, 0x63F, 16, 14, I, false), SND_Fail},
      {"six panned channels", make(48000, 0x637, 16, 12, I, false), SND_Fail},
      {"no channels", make(48000, 0x0, 16, 0, I, false), SND_Fail},
      {"block align 0", make(48000, 0x4, 16, 0, I, false), SND_Fail},
      {"block align too small", make(48000, 0x3, 16, 2, I, false), SND_Fail},
      {"rate 0", make(0, 0x4, 16, 2, I, false), SND_Fail},
      {"interleaved float", make(48000, 0x3, 32, 8, F, false), SND_Fail},
      {"planar integers", make(48000, 0x3, 16, 4, I, true), SND_Fail},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CSndResampler::ValidateFormat(c.format), c.expected) << c.what;
  }
}

// Init still reports success for such a format and only marks it with kNoKernel; the refusal comes
// from Execute. A caller that wants to know earlier has to ask ValidateFormat.
TEST_F(Resampler, AFormatWithoutAKernelNeverRuns) {
  for (const uint32_t bits : {8u, 24u}) {
    SndAudioFormat f;
    f.SetAll(48000, 0x3, bits, 2 * bits / 8, SndSampleType::Integer, false);
    CSndResampler r;
    EXPECT_EQ(r.Init(f, 48000), SND_Success);
    EXPECT_EQ(r.kernelIndex, CSndResampler::kNoKernel);
    r.SetPitch(0.0f);
    I16Input in(0x3, {1, 2, 3, 4});
    TestBuffer out(0x3, 1024, 7.0f);
    out.buffer.validFrames = 0;
    EXPECT_EQ(r.Execute(&in.buffer, &out.buffer), SND_Fail);
    // Four samples under a stereo mask are 2 frames, and both are still there. Together with the
    // 7.0 filler this shows that Execute fails before touching input or output.
    EXPECT_EQ(in.buffer.validFrames, 2);
    EXPECT_EQ(out.samples[0], 7.0f);
  }
}

TEST_F(Resampler, LastValuesConvertBetweenKinds) {
  CSndResampler r;
  EXPECT_EQ(r.Init(Int16Format(48000, 0x3), 48000), SND_Success);
  const float in[2] = {0.5f, -2.0f};
  r.SetLastValues(in);
  // 0.5 x 32767 is 16383.5 and the fraction is dropped. Reading back divides by 32768, so a 16-bit
  // voice returns slightly less than 0.5, and -2.0 is held at the lowest sample, -1.0.
  EXPECT_EQ(r.lastSamples.i16[0], 16383);
  EXPECT_EQ(r.lastSamples.i16[1], -32768);
  float out[2];
  r.GetLastValues(out);
  EXPECT_EQ(out[0], 16383.0f / 32768.0f);
  EXPECT_EQ(out[1], -1.0f);

  CSndResampler f;
  EXPECT_EQ(f.Init(FloatFormat(48000, 0x3), 48000), SND_Success);
  f.SetLastValues(in);
  f.GetLastValues(out);
  EXPECT_EQ(out[0], 0.5f);
  // A float voice keeps the value as given, without limiting it to the range of -1 to 1.
  EXPECT_EQ(out[1], -2.0f);
}

// Last values handed over from a float voice may hold anything its source decoded; a
// value that is not a number must not reach the 16-bit conversion as one.
TEST_F(Resampler, LastValuesThatAreNotNumbersBecomeSilenceForInt16Voices) {
  CSndResampler r;
  EXPECT_EQ(r.Init(Int16Format(48000, 0x3), 48000), SND_Success);
  // Comparisons with NaN are false, so limiting by comparison alone may let it through, and C++
  // does not define its conversion to an integer. Both signs are tried.
  const float in[2] = {NAN, -NAN};
  r.SetLastValues(in);
  EXPECT_EQ(r.lastSamples.i16[0], 0);
  EXPECT_EQ(r.lastSamples.i16[1], 0);
}

TEST_F(Resampler, FrameConversionsAndRate) {
  CSndResampler r;
  EXPECT_EQ(r.Init(Int16Format(24000, 0x4), 48000), SND_Success);
  r.SetPitch(0.0f);
  // Half an input frame per output frame, so 1024 output frames need 512 input frames and the
  // reverse conversion doubles.
  EXPECT_EQ(r.currentStep, 0x8000u);
  EXPECT_EQ(r.OutputFramesToInput(1024), 512u);
  EXPECT_EQ(r.InputFramesToOutput(512), 1024u);
  // This rate reflects the pitch alone: it is 1.0 at 0 cents although the step is half because of
  // the sample rates.
  EXPECT_FLOAT_EQ(r.GetLastRate(), 1.0f);
}

// The interpolating kernels' own arithmetic, one output frame at a time, that every
// faster form must give bit for bit: integer samples interpolated in 16.16 fixed point
// and scaled by 2^-31, float samples as prev + (next - prev) x f x 2^-16; before the
// input's first frame, the previous buffer's last sample stands in for frame -1.
SNDRESULT PlainResample(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r,
                        bool i16, bool ramp) {
  const uint32_t channels = r->channels;
  // Tests before subtracting because both values are unsigned: an offset beyond maxFrames would
  // wrap to a huge count.
  const uint32_t remaining = r->outputOffset < maxFrames ? maxFrames - r->outputOffset : 0;
  uint32_t limit = remaining;
  if (ramp) {
    const uint32_t rampLeft =
        r->rampPosition < CSndResampler::kRampLength ? CSndResampler::kRampLength - r->rampPosition : 0;
    // Rounds up, so the frame that passes the end of the ramp still belongs to it: 1024 left at
    // increment 3 gives 1026 / 3 = 342 frames. A finished ramp gives 0. The increment must not be
    // zero.
    limit = std::min(limit, (rampLeft + r->rampIncrement - 1) / r->rampIncrement);
  }
  const uint32_t frames = in->validFrames;
  // Double holds 16-bit integers and floats exactly, so one accessor serves both and the casts
  // back lose nothing. Integer data is indexed by frame, float data by channel with maxFrames as
  // the stride.
  const auto sample = [&](uint32_t frame, uint32_t k) -> double {
    if (i16) {
      return static_cast<const int16_t*>(in->data)[(r->inputOffset + frame) * channels + k];
    }
    return static_cast<const float*>(in->data)[k * in->maxFrames + r->inputOffset + frame];
  };
  const auto planar = [&](uint32_t k) { return i16 ? SndPlanarChannel(k, in->channelMask, channels) : k; };
  const auto last = [&](uint32_t k) -> double {
    return i16 ? static_cast<double>(r->lastSamples.i16[planar(k)])
               : static_cast<double>(r->lastSamples.f32[k]);
  };
  // Kept in 64 bits because a large step can carry the position past 32 bits after the last frame;
  // wrapped, it would seem to lie inside the input again.
  uint64_t pos = r->position;
  uint32_t rampPosition = r->rampPosition;
  uint32_t produced = 0;
  while (produced < limit && pos < (static_cast<uint64_t>(frames) << 16)) {
    const uint32_t i = static_cast<uint32_t>(pos >> 16);
    const uint32_t f = static_cast<uint32_t>(pos) & 0xFFFFu;
    for (uint32_t k = 0; k < channels; ++k) {
      const double prev = i == 0 ? last(k) : sample(i - 1, k);
      const double next = sample(i, k);
      float v;
      if (i16) {
        const auto p = static_cast<int64_t>(prev);
        // Halfway from 100 to 200, f is 32768 and the sum is 150 x 65536, which scales to 150 /
        // 32768. The product alone can exceed 32 bits for samples at opposite extremes, but the
        // sum lies between both samples x 65536 and fits again.
        const int64_t wide = (static_cast<int64_t>(next) - p) * f + p * 65536;
        v = static_cast<float>(static_cast<int32_t>(wide)) * 4.656613e-10f;
      } else {
        const auto p = static_cast<float>(prev);
        // Worked in float, not double, because the rounding of each operation is part of the bits
        // being compared.
        v = p + (static_cast<float>(next) - p) * static_cast<float>(f) * 1.5258789e-5f;
      }
      out->Channel(planar(k))[r->outputOffset + produced] = v;
    }
    ++produced;
    if (ramp) {
      rampPosition = std::min(rampPosition + r->rampIncrement, CSndResampler::kRampLength);
      // Signed, since a falling pitch has a target below the current step. currentStep itself
      // stays the ramp's start, and each step is derived from it, so no rounding builds up.
      const int64_t delta = static_cast<int64_t>(r->targetStep) - r->currentStep;
      pos += static_cast<uint64_t>((delta * rampPosition + int64_t{r->currentStep} * 1024) >> 10);
    } else {
      pos += r->currentStep;
    }
  }
  // The position may have stepped beyond the input, but no more frames can be consumed than exist.
  // The excess stays in position: 0x50000 after 2 frames leaves 0x30000 for the next buffer.
  const uint32_t consumed = static_cast<uint32_t>(std::min<uint64_t>(pos >> 16, frames));
  // When upsampling, a call may end without passing a whole frame; then the old last samples still
  // stand before frame 0 and must be kept. This has to come before Finish, since sample() reads
  // through inputOffset.
  for (uint32_t k = 0; consumed > 0 && k < channels; ++k) {
    if (i16) {
      r->lastSamples.i16[planar(k)] = static_cast<int16_t>(sample(consumed - 1, k));
    } else {
      r->lastSamples.f32[k] = static_cast<float>(sample(consumed - 1, k));
    }
  }
  r->position = static_cast<uint32_t>(pos - (static_cast<uint64_t>(consumed) << 16));
  if (ramp) {
    r->rampPosition = rampPosition;
  }
  return SndResamplerKernels::Finish(in, out, maxFrames, r, consumed, produced);
}

// One kernel with a layout and steps to run it at. The kernel is called directly, so mask, i16 and
// ramp must match what it expects; fixed-step cases repeat step as targetStep.
struct ResampleCase {
  const char* name;
  SndResamplerKernel kernel;
  uint32_t mask;
  bool i16;
  bool ramp;
  uint32_t step;
  uint32_t targetStep;
};

class ResamplerBitExact : public ::testing::TestWithParam<ResampleCase> {
private:
  SndFlushToZeroScope flushToZero_;
};

TEST_P(ResamplerBitExact, EveryKernelGivesItsPlainArithmeticBitForBit) {
  const ResampleCase& c = GetParam();
  const uint32_t channels = SndChannelCount(c.mask);
  CSndResampler r;
  ASSERT_EQ(r.Init(c.i16 ? Int16Format(22050, c.mask) : FloatFormat(22050, c.mask), 48000), SND_Success);
  // Sets the fields by hand instead of calling SetPitch, to reach chosen steps and an increment of
  // 3, which does not divide 1024 and so exercises the shortened last move of the ramp.
  r.state = c.ramp ? CSndResampler::StepRamp : CSndResampler::FixedStep;
  r.currentStep = c.step;
  r.targetStep = c.targetStep;
  r.rampIncrement = 3;
  // Starts below 0x10000, at 55501 for kUp, so the first output frame blends the stored last
  // samples with frame 0. Their nonzero values, different for each channel, reveal a kernel that
  // ignores or swaps them.
  r.position = 0x10000 - c.step / 3;
  for (uint32_t k = 0; k < channels; ++k) {
    r.lastSamples.i16[k] = static_cast<int16_t>(-3000 * static_cast<int>(k) - 17);
  }
  if (!c.i16) {
    for (uint32_t k = 0; k < channels; ++k) {
      r.lastSamples.f32[k] = -0.1f * static_cast<float>(k) - 0.0005f;
    }
  }
  // Copied once the setup is complete. From here the kernel advances r and PlainResample advances
  // plain, and each call must leave them equal.
  CSndResampler plain = r;
  uint32_t seed = 5;
  // Input buffers of uneven lengths, each run until it is used up, into outputs that fill
  // up across calls; the full scale of the samples, both extremes among them.
  for (const uint16_t inFrames : {1, 2, 7, 300, 511, 3, 1024, 90}) {
    std::vector<int16_t> i16(static_cast<size_t>(inFrames) * channels);
    std::vector<float> f32(i16.size());
    for (size_t n = 0; n < i16.size(); ++n) {
      // A fixed generator on wrapping 32-bit arithmetic gives the same samples on each run. Its
      // top four bits pick an extreme value for about one sample in eight.
      seed = seed * 1664525u + 1013904223u;
      const uint32_t pick = seed >> 28;
      i16[n] = pick == 0 ? int16_t{-32768} : pick == 1 ? int16_t{32767} : static_cast<int16_t>(seed >> 16);
      f32[n] = static_cast<float>(static_cast<int32_t>(seed)) * (1.0f / 2147483648.0f);
    }
    SndAudioBuffer in;
    in.data = c.i16 ? static_cast<void*>(i16.data()) : static_cast<void*>(f32.data());
    in.channelMask = c.mask;
    in.maxFrames = inFrames;
    in.validFrames = inFrames;
    // The samples are shared but the headers are separate, because each side counts down its own
    // validFrames.
    SndAudioBuffer plainIn = in;
    // The limit of 64 calls ends the loop if a kernel stops making progress.
    for (int call = 0; in.validFrames > 0 && call < 64; ++call) {
      TestBuffer out(c.mask, 1024, -9.0f);
      TestBuffer plainOut(c.mask, 1024, -9.0f);
      // Limits such as 1000, 987 and 974 and start offsets such as 0, 37 and 74 make kernels begin
      // and end away from vector boundaries.
      const uint32_t maxFrames = 1000 - 13 * static_cast<uint32_t>(call % 5);
      r.outputOffset = plain.outputOffset = static_cast<uint32_t>(call * 37) % 200;
      const SNDRESULT got = c.kernel(&in, &out.buffer, maxFrames, &r);
      const SNDRESULT want = PlainResample(&plainIn, &plainOut.buffer, maxFrames, &plain, c.i16, c.ramp);
      ASSERT_EQ(got, want) << "frames " << inFrames << ", call " << call;
      ASSERT_EQ(in.validFrames, plainIn.validFrames);
      ASSERT_EQ(out.buffer.validFrames, plainOut.buffer.validFrames);
      // Covers the entire buffer: the -9.0 filler lies outside the sample range, so a write before
      // outputOffset or after the last produced frame shows.
      ASSERT_EQ(std::memcmp(out.samples.data(), plainOut.samples.data(), out.samples.size() * sizeof(float)),
                0)
          << "frames " << inFrames << ", call " << call;
      ASSERT_EQ(r.position, plain.position);
      ASSERT_EQ(r.inputOffset, plain.inputOffset);
      ASSERT_EQ(r.outputOffset, plain.outputOffset);
      ASSERT_EQ(r.rampPosition, plain.rampPosition);
      ASSERT_EQ(std::memcmp(&r.lastSamples, &plain.lastSamples, sizeof r.lastSamples), 0);
      if (c.ramp && r.rampPosition == CSndResampler::kRampLength) {
        // A finished ramp allows no more output frames, so without a restart the rest of the input
        // would never be used up. Both sides restart together.
        r.rampPosition = plain.rampPosition = 0;
      }
    }
  }
}

using namespace SndResamplerKernels;
constexpr uint32_t kUp = 30106;     // 22050 Hz to 48000 Hz
constexpr uint32_t kDown = 0x1B333; // 1.7 input frames per output frame

// The ramps run in both directions, kUp to kDown and back, so the signed step difference is tested
// with either sign. The N kernels get layouts of three or more channels, with and without the LFE.
const ResampleCase kResampleCases[] = {
    {"FixedI16Mono", FixedI16Mono, 0x4, true, false, kUp, kUp},
    {"FixedI16Stereo", FixedI16Stereo, 0x3, true, false, kUp, kUp},
    {"FixedI16StereoDown", FixedI16Stereo, 0x3, true, false, kDown, kDown},
    {"FixedI16FiveOne", FixedI16N, 0x3F, true, false, kUp, kUp},
    {"FixedI16Quad", FixedI16N, 0x33, true, false, kDown, kDown},
    {"FixedI16ThreeChannels", FixedI16N, 0x7, true, false, kUp, kUp},
    {"FixedI16FiveChannelsDown", FixedI16N, 0x37, true, false, kDown, kDown},
    {"FixedFloatMono", FixedFloatMono, 0x4, false, false, kUp, kUp},
    {"FixedFloatMonoDown", FixedFloatMono, 0x4, false, false, kDown, kDown},
    {"FixedFloatStereo", FixedFloatStereo, 0x3, false, false, kUp, kUp},
    {"FixedFloatFiveOne", FixedFloatN, 0x3F, false, false, kUp, kUp},
    {"FixedFloatThreeChannels", FixedFloatN, 0x7, false, false, kDown, kDown},
    {"RampI16Mono", RampI16Mono, 0x4, true, true, kUp, kDown},
    {"RampI16Stereo", RampI16Stereo, 0x3, true, true, kDown, kUp},
    {"RampI16FiveOne", RampI16N, 0x3F, true, true, kUp, kDown},
    {"RampFloatMono", RampFloatMono, 0x4, false, true, kDown, kUp},
    {"RampFloatStereo", RampFloatStereo, 0x3, false, true, kUp, kDown},
    {"RampFloatFiveOne", RampFloatN, 0x3F, false, true, kDown, kUp},
};

INSTANTIATE_TEST_SUITE_P(Resampler, ResamplerBitExact, ::testing::ValuesIn(kResampleCases),
                         [](const ::testing::TestParamInfo<ResampleCase>& info) {
                           // GoogleTest needs these names to be unique and made of letters and
                           // digits.
                           return std::string(info.param.name);
                         });

} // namespace

namespace {

// The largest steps on the longest input: the position after the last frame's goes past
// 32 bits, inside a block of output frames, and the ramp kernels must end the input there
// as the plain arithmetic does.
TEST(ResamplerLongInput, RampKernelsEndALongInputWhosePositionPassesThirtyTwoBits) {
  SndFlushToZeroScope flushToZero;
  constexpr uint32_t kStep = 0x1000000;
  constexpr uint32_t kFramesWanted = 100; // ends inside the second block of 64
  // Index 65534, the last frame of the 65535. One more step of 256 frames makes 0x100FE0000, which
  // cut to 32 bits would read as frame 254 and seem to be inside the input.
  constexpr uint64_t kLastPosition = 0xFFFE0000;
  for (const uint32_t mask : {0x3u, 0x4u, 0x3Fu}) {
    const uint32_t channels = SndChannelCount(mask);
    CSndResampler r;
    ASSERT_EQ(r.Init(Int16Format(22050, mask), 48000), SND_Success);
    r.state = CSndResampler::StepRamp;
    // With start and target equal, the ramp arithmetic yields the same step at each ramp position,
    // so the position of each output frame is known in advance.
    r.currentStep = r.targetStep = kStep;
    r.rampPosition = 0;
    // Allows 1024 ramp frames, so that the input ends the run after 100 frames and not the ramp.
    r.rampIncrement = 1;
    // Counts back 99 steps from the last position, which gives 0x9CFE0000. The subtraction is done
    // in 64 bits and its result fits the 32-bit field.
    r.position = static_cast<uint32_t>(kLastPosition - (kFramesWanted - 1) * uint64_t{kStep});
    CSndResampler plain = r;
    std::vector<int16_t> samples(size_t{0xFFFF} * channels);
    for (size_t n = 0; n < samples.size(); ++n) {
      samples[n] = static_cast<int16_t>(n * 7919);
    }
    SndAudioBuffer in;
    in.data = samples.data();
    in.channelMask = mask;
    in.maxFrames = 0xFFFF;
    in.validFrames = 0xFFFF;
    SndAudioBuffer plainIn = in;
    TestBuffer out(mask, 1024, -9.0f);
    TestBuffer plainOut(mask, 1024, -9.0f);
    // Takes the kernel from the table by the index Init chose for the layout, so the three masks
    // reach the stereo, mono and many-channel ramp entries.
    const SndResamplerKernel kernel = CSndResampler::Kernel(CSndResampler::StepRamp, r.kernelIndex);
    const SNDRESULT got = kernel(&in, &out.buffer, 1024, &r);
    const SNDRESULT want = PlainResample(&plainIn, &plainOut.buffer, 1024, &plain, true, true);
    ASSERT_EQ(got, want) << "mask " << mask;
    // Checks the setup itself: the plain arithmetic has to stop at exactly 100 frames, or the
    // kernels would not be tested at the 32-bit crossing.
    EXPECT_EQ(plainOut.buffer.validFrames, kFramesWanted) << "mask " << mask;
    EXPECT_EQ(out.buffer.validFrames, plainOut.buffer.validFrames) << "mask " << mask;
    EXPECT_EQ(in.validFrames, plainIn.validFrames) << "mask " << mask;
    EXPECT_EQ(std::memcmp(out.samples.data(), plainOut.samples.data(), out.samples.size() * sizeof(float)), 0)
        << "mask " << mask;
    // All 65535 frames are consumed, and 0x100FE0000 less 0xFFFF0000 leaves 0xFF0000, 255 frames
    // to skip in the next buffer.
    EXPECT_EQ(r.position, plain.position) << "mask " << mask;
    EXPECT_EQ(r.rampPosition, plain.rampPosition) << "mask " << mask;
  }
}

} // namespace
