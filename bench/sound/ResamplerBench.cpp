// The resampler's kernels over one 1024-frame output buffer, against plain scalar
// loops of the same arithmetic.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"
#include "sound/pipeline/CSndResampler.h"
#include "sound/pipeline/SndResamplerKernels.h"

namespace {

using namespace SndResamplerKernels;

struct Setup {
  uint32_t mask;
  bool isFloat;
  uint32_t state;
  uint32_t step;
};

// The straightforward form: one output frame at a time, every channel, with a branch
// for the stored last sample.
template <typename Sample>
void ReferenceResample(const Sample* in, uint32_t inFrames, uint32_t channels, bool planarIn, float* out,
                       uint32_t outFrames, uint32_t step) {
  // The whole part of pos names the later of the two samples, so starting at 1.0 makes the first
  // output exactly sample 0. With a step of 30106 the second frame has i = 1 and f = 30106, about
  // 0.46 of the way from sample 0 to sample 1.
  uint32_t pos = 0x10000;
  for (uint32_t j = 0; j < outFrames && (pos >> 16) < inFrames; ++j, pos += step) {
    const uint32_t i = pos >> 16;
    const uint32_t f = pos & 0xFFFF;
    for (uint32_t k = 0; k < channels; ++k) {
      auto at = [&](uint32_t n) { return planarIn ? in[k * inFrames + n] : in[n * channels + k]; };
      const Sample prev = i == 0 ? Sample{} : at(i - 1);
      const Sample next = at(i);
      if constexpr (sizeof(Sample) == 2) {
        // The product needs 64 bits, as a difference of 65535 times f can pass the 32-bit range;
        // the sum lies between prev and next times 65536 and fits again. The factor is 2 to the
        // power -31, so a steady 16384 becomes 0.5.
        const int64_t v = static_cast<int64_t>(next - prev) * f + static_cast<int64_t>(prev) * 65536;
        out[k * outFrames + j] = static_cast<float>(static_cast<int32_t>(v)) * 4.656613e-10f;
      } else {
        out[k * outFrames + j] = prev + (next - prev) * static_cast<float>(f) * 1.5258789e-5f;
      }
    }
  }
}

void ReferenceBypass(const int16_t* in, uint32_t frames, uint32_t channels, float* out) {
  for (uint32_t j = 0; j < frames; ++j) {
    for (uint32_t k = 0; k < channels; ++k) {
      out[k * frames + j] = static_cast<float>(in[j * channels + k]) * 3.0517578e-5f;
    }
  }
}

void BM_Resampler(benchmark::State& state, SndResamplerKernel kernel, Setup setup) {
  const uint32_t channels = SndChannelCount(setup.mask);
  const uint32_t outFrames = 1024;
  // The two extra frames cover the start at position 1.0 and the fraction cut off by the shift. A
  // step of 30106 gives 470 + 2 = 472 frames, and the last steady position falls in frame 470.
  const uint32_t inFrames = static_cast<uint32_t>((static_cast<uint64_t>(outFrames) * setup.step >> 16) + 2);
  std::vector<int16_t> i16(static_cast<size_t>(inFrames) * channels);
  std::vector<float> f32(i16.size());
  for (size_t n = 0; n < i16.size(); ++n) {
    i16[n] = static_cast<int16_t>(std::lround(20000.0 * std::sin(0.01 * static_cast<double>(n))));
    f32[n] = static_cast<float>(i16[n]) / 32768.0f;
  }
  std::vector<float> outSamples(static_cast<size_t>(outFrames) * channels);
  SndAudioBuffer in;
  in.channelMask = setup.mask;
  in.data = setup.isFloat ? static_cast<void*>(f32.data()) : static_cast<void*>(i16.data());
  in.maxFrames = static_cast<uint16_t>(inFrames);
  SndAudioBuffer out;
  out.data = outSamples.data();
  out.channelMask = setup.mask;
  out.maxFrames = static_cast<uint16_t>(outFrames);
  CSndResampler r;
  SndAudioFormat format;
  format.SetAll(48000, setup.mask, setup.isFloat ? 32 : 16, channels * (setup.isFloat ? 4 : 2),
                setup.isFloat ? SndSampleType::Float : SndSampleType::Integer, setup.isFloat);
  if (r.Init(format, 48000) != SND_Success) {
    state.SkipWithError("resampler format");
    return;
  }
  // Frame counts, position and steps are put back before each call, so every round begins from the
  // same state and does the same work.
  auto run = [&] {
    in.validFrames = static_cast<uint16_t>(inFrames);
    out.validFrames = 0;
    r.ResetOffsets();
    r.position = 0x10000;
    r.currentStep = setup.step;
    // A ramp case aims a quarter of an input frame per output frame higher, from 30106 to 46490;
    // elsewhere both steps are equal and the pitch holds still.
    r.targetStep = setup.state == CSndResampler::StepRamp ? setup.step + 0x4000 : setup.step;
    r.rampPosition = 0;
    r.state = setup.state;
    kernel(&in, &out, outFrames, &r);
  };
  std::vector<float> refOut(outSamples.size());
  auto reference = [&] {
    if (setup.state == CSndResampler::Bypass && !setup.isFloat) {
      ReferenceBypass(i16.data(), outFrames, channels, refOut.data());
    } else if (setup.isFloat) {
      ReferenceResample(f32.data(), inFrames, channels, true, refOut.data(), outFrames, setup.step);
    } else {
      // Ramp cases are also measured against this steady-step loop, so their ratio includes the
      // cost of gliding.
      ReferenceResample(i16.data(), inFrames, channels, false, refOut.data(), outFrames, setup.step);
    }
  };
  kernelbench::Measure(state, static_cast<double>(outFrames) * channels, run, reference);
}

constexpr uint32_t kUnit = 0x10000;
// 22050 / 48000 * 65536 is 30105.6, rounded up.
constexpr uint32_t kStep = 30106; // 22050 Hz to 48000 Hz

// The kernel must suit its setup, as nothing here checks it: the mask's bit count gives the
// channels, and isFloat decides which samples it is handed.
struct ResamplerCase {
  const char* name; // kernel/layout
  SndResamplerKernel kernel;
  Setup setup;
};

// Bypass copies at the same rate, Fixed resamples at a steady pitch, Ramp glides to a
// new one.
const ResamplerCase kResamplerCases[] = {
    {"BypassI16/mono", BypassI16, Setup{0x4, false, 0, kUnit}},
    {"BypassI16SSE2/mono", BypassI16SSE2, Setup{0x4, false, 0, kUnit}},
    {"BypassI16Stereo/stereo", BypassI16Stereo, Setup{0x3, false, 0, kUnit}},
    {"BypassI16StereoSSE2/stereo", BypassI16StereoSSE2, Setup{0x3, false, 0, kUnit}},
    {"BypassI16/five_one", BypassI16, Setup{0x3F, false, 0, kUnit}},
    {"BypassI16SSE2/five_one", BypassI16SSE2, Setup{0x3F, false, 0, kUnit}},
    {"BypassFloat/stereo", BypassFloat, Setup{0x3, true, 0, kUnit}},
    {"FixedI16Mono/mono", FixedI16Mono, Setup{0x4, false, 1, kStep}},
    {"FixedI16Stereo/stereo", FixedI16Stereo, Setup{0x3, false, 1, kStep}},
    {"FixedI16N/five_one", FixedI16N, Setup{0x3F, false, 1, kStep}},
    {"FixedFloatMono/mono", FixedFloatMono, Setup{0x4, true, 1, kStep}},
    {"FixedFloatStereo/stereo", FixedFloatStereo, Setup{0x3, true, 1, kStep}},
    {"FixedFloatN/five_one", FixedFloatN, Setup{0x3F, true, 1, kStep}},
    {"RampI16Mono/mono", RampI16Mono, Setup{0x4, false, 2, kStep}},
    {"RampI16Stereo/stereo", RampI16Stereo, Setup{0x3, false, 2, kStep}},
    {"RampI16N/five_one", RampI16N, Setup{0x3F, false, 2, kStep}},
    {"RampFloatMono/mono", RampFloatMono, Setup{0x4, true, 2, kStep}},
    {"RampFloatStereo/stereo", RampFloatStereo, Setup{0x3, true, 2, kStep}},
    {"RampFloatN/five_one", RampFloatN, Setup{0x3F, true, 2, kStep}},
};

// The case table is defined above this in the same file, so it is already initialized when the
// loop reads it.
[[maybe_unused]] const bool kRegistered = [] {
  for (const ResamplerCase& c : kResamplerCases) {
    benchmark::RegisterBenchmark((std::string("BM_Resampler/") + c.name).c_str(), BM_Resampler, c.kernel,
                                 c.setup);
  }
  return true;
}();

} // namespace
