#include "sound/pipeline/CSndResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "sound/pipeline/SndResamplerKernels.h"
#include "support/sound/KernelTestSupport.h"

namespace {

SndAudioFormat Int16Format(uint32_t rate, uint32_t mask) {
  SndAudioFormat f;
  f.SetAll(rate, mask, 16, 2 * SndChannelCount(mask), SndSampleType::Integer, false);
  return f;
}

SndAudioFormat FloatFormat(uint32_t rate, uint32_t mask) {
  SndAudioFormat f;
  f.SetAll(rate, mask, 32, 4 * SndChannelCount(mask), SndSampleType::Float, true);
  return f;
}

// Interleaved int16 input frames over test-owned memory.
struct I16Input {
  std::vector<int16_t> samples;
  SndAudioBuffer buffer;
  I16Input(uint32_t mask, std::vector<int16_t> s) : samples(std::move(s)) {
    buffer.data = samples.data();
    buffer.channelMask = mask;
    buffer.validFrames = static_cast<uint16_t>(samples.size() / SndChannelCount(mask));
    buffer.maxFrames = buffer.validFrames;
  }
};

using Resampler = KernelTest;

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
  };
  for (const auto& c : cases) {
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
      samples[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    }
    I16Input in(mask, samples);
    CSndResampler r;
    EXPECT_EQ(r.Init(Int16Format(48000, mask), 48000), SND_Success);
    r.SetPitch(0.0f);
    ASSERT_EQ(r.state, CSndResampler::Bypass);
    TestBuffer out(mask, 1024);
    out.buffer.validFrames = 0;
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
        ASSERT_EQ(got, expected) << std::hex << mask << std::dec << " frame " << f << " channel " << k;
      }
    }
  }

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
        x[k][i] = c.isFloat ? static_cast<double>(static_cast<float>(v)) : std::round(v * 32767.0) / 32768.0;
      }
    }
    CSndResampler r;
    const SndAudioFormat format =
        c.isFloat ? FloatFormat(c.sourceRate, c.mask) : Int16Format(c.sourceRate, c.mask);
    ASSERT_EQ(CSndResampler::ValidateFormat(format), SND_Success);
    EXPECT_EQ(r.Init(format, 48000), SND_Success);
    r.SetPitch(c.cents);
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
      if (in.validFrames == 0) {
        // Int16 data interleaved in the standard order (LFE fourth); float planar.
        for (uint32_t k = 0; k < channels; ++k) {
          const uint32_t planar = SndPlanarChannel(k, c.mask, channels);
          for (uint32_t i = 0; i < c.chunk; ++i) {
            i16[i * channels + k] = static_cast<int16_t>(std::lround(x[planar][fed + i] * 32768.0));
            f32[k * c.chunk + i] = static_cast<float>(x[k][fed + i]);
          }
        }
        in.data = c.isFloat ? static_cast<void*>(f32.data()) : static_cast<void*>(i16.data());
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
    ASSERT_GE(produced[0].size(), 2048u) << c.sourceRate;
    for (uint32_t k = 0; k < channels; ++k) {
      for (size_t j = 0; j < produced[k].size(); ++j) {
        const uint64_t position = 0x10000 + j * step;
        if ((position >> 16) >= totalIn) {
          break;
        }
        ASSERT_NEAR(produced[k][j], Reference(x[k], position), 2e-7)
            << c.sourceRate << " Hz, " << c.cents << " cents, chunk " << c.chunk << ", channel " << k
            << ", frame " << j;
      }
    }
  }
}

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
  EXPECT_EQ(r.Execute(&first.buffer, &out.buffer), SND_NeedsData);
  EXPECT_EQ(first.buffer.validFrames, 0);
  EXPECT_EQ(out.buffer.validFrames, 1);
  EXPECT_EQ(r.position, 0x50000u - 0x20000u); // 2 frames consumed, 3 more to go
  EXPECT_EQ(r.lastSamples.i16[0], 200);
  I16Input second(0x4, {300, 400, 500, 600, 700});
  EXPECT_EQ(r.Execute(&second.buffer, &out.buffer), SND_NeedsData);
  EXPECT_EQ(out.buffer.validFrames, 2);
  EXPECT_EQ(out.Channel(0)[1], 500.0f / 32768.0f);
  EXPECT_EQ(second.buffer.validFrames, 0);
  EXPECT_EQ(r.position, 0x20000u);
}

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
    r.SetPitch(0.0f);
    r.SetPitch(1200.0f);
    ASSERT_EQ(r.state, CSndResampler::StepRamp);
    ASSERT_EQ(r.currentStep, 0x10000u);
    ASSERT_EQ(r.targetStep, 0x20000u);
    std::vector<int16_t> ramp(4096);
    for (size_t i = 0; i < ramp.size(); ++i) {
      ramp[i] = static_cast<int16_t>(i);
    }
    I16Input in(0x4, ramp);
    TestBuffer out(0x4, 1024);
    out.buffer.validFrames = 0;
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
  for (const uint32_t outputRate : {16000u, 11025u, 32000u}) {
    CSndResampler r;
    ASSERT_EQ(r.Init(FloatFormat(outputRate, 0x4), outputRate), SND_Success);
    r.SetPitch(0.0f);
    r.SetPitch(-1200.0f);
    ASSERT_EQ(r.state, CSndResampler::StepRamp);
    TestBuffer in(0x4, 4096, 0.25f);
    for (int b = 0; b < 2; ++b) {
      TestBuffer out(0x4, 1024);
      out.buffer.validFrames = 0;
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
  r.maxFrames = 256;
  TestBuffer in(0x4, 2048, 0.25f);
  TestBuffer out(0x4, 1024);
  out.buffer.validFrames = 0;
  EXPECT_EQ(r.Execute(&in.buffer, &out.buffer), SND_DataReady);
  EXPECT_EQ(r.rampPosition, 256u);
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
  const float planarValue[6] = {1000, 2000, 3000, 5000, 6000, 4000};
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
    r.GetLastValues(last);
    EXPECT_EQ(last[5], 4000.0f / 32768.0f) << "the last LFE sample sits with the planar LFE";
  }
}

TEST_F(Resampler, InterleavingRoundTripsEveryLayout) {
  for (const uint32_t mask : {0x4u, 0x3u, 0x7u, 0xBu, 0x33u, 0x37u, 0x3Bu, 0x3Fu}) {
    const uint32_t channels = SndChannelCount(mask);
    const uint32_t frames = 7;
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

TEST_F(Resampler, PlainAndSse2BypassKernelsAgreeBitForBit) {
  for (const uint32_t mask : {0x4u, 0x3u, 0x7u, 0x33u, 0x37u, 0x3Fu}) {
    const uint32_t channels = SndChannelCount(mask);
    for (const uint16_t frames :
         {uint16_t{1}, uint16_t{3}, uint16_t{4}, uint16_t{5}, uint16_t{37}, uint16_t{1024}}) {
      std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
      for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(i * 40503u + 12345u));
      }
      samples[0] = -32768;
      samples.back() = 32767;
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
      ASSERT_EQ(std::memcmp(plain.first.data(), sse2.first.data(), plain.first.size() * sizeof(float)), 0)
          << std::hex << mask << std::dec << " " << frames;
      ASSERT_EQ(plain.second, sse2.second);
    }
  }
}

TEST_F(Resampler, KernelTableTakesTheSse2BypassKernelsAndGivesThemBack) {
  CSndResampler::InitSSE2Kernels();
  EXPECT_EQ(CSndResampler::Kernel(CSndResampler::Bypass, 1), SndResamplerKernels::BypassI16StereoSSE2);
  EXPECT_EQ(CSndResampler::Kernel(CSndResampler::Bypass, 3), SndResamplerKernels::BypassI16SSE2);
  EXPECT_EQ(CSndResampler::Kernel(CSndResampler::Bypass, 4), SndResamplerKernels::BypassFloat);
  CSndResampler::InitPlainKernels();
  EXPECT_EQ(CSndResampler::Kernel(CSndResampler::Bypass, 1), SndResamplerKernels::BypassI16Stereo);
  EXPECT_EQ(CSndResampler::Kernel(CSndResampler::StepRamp, 7), SndResamplerKernels::RampFloatN);
}

TEST_F(Resampler, FormatsTheKernelsCannotConvertAreRefused) {
  auto make = [](uint32_t rate, uint32_t mask, uint32_t bits, uint32_t align, SndSampleType type,
                 bool planar) {
    SndAudioFormat f;
    f.SetAll(rate, mask, bits, align, type, planar);
    return f;
  };
  const auto I = SndSampleType::Integer;
  const auto F = SndSampleType::Float;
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
    EXPECT_EQ(in.buffer.validFrames, 2);
    EXPECT_EQ(out.samples[0], 7.0f);
  }
}

TEST_F(Resampler, LastValuesConvertBetweenKinds) {
  CSndResampler r;
  EXPECT_EQ(r.Init(Int16Format(48000, 0x3), 48000), SND_Success);
  const float in[2] = {0.5f, -2.0f};
  r.SetLastValues(in);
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
  EXPECT_EQ(out[1], -2.0f);
}

// Last values handed over from a float voice may hold anything its source decoded; a
// value that is not a number must not reach the 16-bit conversion as one.
TEST_F(Resampler, LastValuesThatAreNotNumbersBecomeSilenceForInt16Voices) {
  CSndResampler r;
  EXPECT_EQ(r.Init(Int16Format(48000, 0x3), 48000), SND_Success);
  const float in[2] = {NAN, -NAN};
  r.SetLastValues(in);
  EXPECT_EQ(r.lastSamples.i16[0], 0);
  EXPECT_EQ(r.lastSamples.i16[1], 0);
}

TEST_F(Resampler, FrameConversionsAndRate) {
  CSndResampler r;
  EXPECT_EQ(r.Init(Int16Format(24000, 0x4), 48000), SND_Success);
  r.SetPitch(0.0f);
  EXPECT_EQ(r.currentStep, 0x8000u);
  EXPECT_EQ(r.OutputFramesToInput(1024), 512u);
  EXPECT_EQ(r.InputFramesToOutput(512), 1024u);
  EXPECT_FLOAT_EQ(r.GetLastRate(), 1.0f);
}

} // namespace
