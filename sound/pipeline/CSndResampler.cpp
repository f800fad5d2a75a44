/*
 * Steps through a voice's source frames with a 16.16 step, where 0x10000 is one source frame per
 * output frame. Init clears the history and leaves the step at 0, so a pitch call has to come
 * before Execute accepts a buffer. The pitch calls compute the step and choose bypass, fixed step
 * or ramp; that state and the format's kernel index then pick a conversion routine from a table
 * shared by all resamplers. Execute runs the routine until the input is used up or the output is
 * full, and moves from ramp to fixed step on the way.
 */
#include "sound/pipeline/CSndResampler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "sound/pipeline/SndResamplerKernels.h"

namespace {

using namespace SndResamplerKernels;

// Rows: bypass, fixed step, step ramp. Columns: int16 1, 2, 3-4, 5-6 channels, then
// float likewise.
using KernelTable = std::array<std::array<SndResamplerKernel, 8>, 3>;

constexpr KernelTable kPlainKernels = {{
    {BypassI16, BypassI16Stereo, BypassI16, BypassI16, BypassFloat, BypassFloat, BypassFloat, BypassFloat},
    {FixedI16Mono, FixedI16Stereo, FixedI16N, FixedI16N, FixedFloatMono, FixedFloatStereo, FixedFloatN,
     FixedFloatN},
    {RampI16Mono, RampI16Stereo, RampI16N, RampI16N, RampFloatMono, RampFloatStereo, RampFloatN, RampFloatN},
}};

KernelTable s_kernels = kPlainKernels;

// The largest step a validated format reaches: a motion voice renders at 375 Hz, so a
// 384 kHz source four times faster moves 4096 of its frames a motion frame. A smaller
// bound played such media slower than asked (a 48 kHz source past an octave up already
// went past 256 frames). The position then stays below the step plus a frame, far enough
// below 2^32 that the 16.16 position cannot wrap.
constexpr uint32_t kMaxStep = 0x10000000;
// Sources above this rate are refused: their steps would leave the 16.16 range.
constexpr uint32_t kMaxSourceRate = 384000;

} // namespace

// At most five speakers besides the LFE pass, so a six-channel mask needs the LFE in it. Integer
// frames must be interleaved and float frames planar, and the block size has to match exactly:
// 16-bit stereo must give 4.
SNDRESULT CSndResampler::ValidateFormat(const SndAudioFormat& format) {
  const uint32_t mask = format.ChannelMask();
  const uint32_t channels = format.NumChannels();
  const uint32_t pannedChannels = SndChannelCount(mask & ~kSndSpeakerLfe);
  if (channels == 0 || channels > kMaxChannels || pannedChannels > 5) {
    return SND_Fail;
  }
  if (format.sampleRate == 0 || format.sampleRate > kMaxSourceRate) {
    return SND_Fail;
  }
  const uint32_t bits = format.BitsPerSample();
  const bool intFrames =
      bits == 16 && format.SampleType() == SndSampleType::Integer && !format.IsNonInterleaved();
  const bool floatFrames =
      bits == 32 && format.SampleType() == SndSampleType::Float && format.IsNonInterleaved();
  if (!intFrames && !floatFrames) {
    return SND_Fail;
  }
  if (format.BlockAlign() != channels * (bits / 8)) {
    return SND_Fail;
  }
  return SND_Success;
}

// Gives the column in the kernel table: 16-bit stereo is 1, float stereo is 5. The offset of 4 has
// to agree with IsI16Kernel, which tells the sample types apart by index < 4.
uint8_t CSndResampler::GetKernelIndex(const SndAudioFormat& format) {
  const uint32_t channels = format.NumChannels();
  uint8_t column;
  switch (channels) {
  case 1:
    column = 0;
    break;
  case 2:
    column = 1;
    break;
  case 3:
  case 4:
    column = 2;
    break;
  case 5:
  case 6:
    column = 3;
    break;
  default:
    return kNoKernel;
  }
  switch (format.BitsPerSample()) {
  case 16:
    return column;
  case 32:
    return static_cast<uint8_t>(column + 4);
  default:
    return kNoKernel;
  }
}

// Replaces the 16-bit half of the bypass row and leaves the other entries as they are. The table
// is shared, so resamplers already set up use the new entries from their next Execute.
void CSndResampler::InitSSE2Kernels() {
  s_kernels[Bypass][0] = BypassI16SSE2;
  s_kernels[Bypass][1] = BypassI16StereoSSE2;
  s_kernels[Bypass][2] = BypassI16SSE2;
  s_kernels[Bypass][3] = BypassI16SSE2;
}

void CSndResampler::InitPlainKernels() {
  s_kernels = kPlainKernels;
}

SndResamplerKernel CSndResampler::Kernel(uint32_t state, uint8_t kernelIndex) {
  if (state > StepRamp || kernelIndex >= 8) {
    return nullptr;
  }
  return s_kernels[state][kernelIndex];
}

SNDRESULT CSndResampler::Init(const SndAudioFormat& format, uint32_t outputRate) {
  if (outputRate == 0) {
    return SND_InvalidParameter;
  }
  lastSamples = {};
  inputOffset = 0;
  outputOffset = 0;
  position = kUnitStep;
  currentStep = 0;
  targetStep = 0;
  rampPosition = 0;
  lastPitch = 0.0f;
  // The first pitch set after this takes its step at once, as there is no earlier pitch to ramp
  // from.
  stepPending = true;
  // Above 48 kHz the integer quotient would be 0 and the ramp would never advance.
  rampIncrement = std::max<uint32_t>(1, 48000 / outputRate);
  rateRatio = static_cast<float>(format.sampleRate) / static_cast<float>(outputRate);
  channels = static_cast<uint8_t>(format.NumChannels());
  formatBits = static_cast<uint8_t>(format.BlockAlign());
  // An unsupported channel count or sample size gives kNoKernel without an error here; Execute is
  // what then refuses to run.
  kernelIndex = GetKernelIndex(format);
  state = Bypass;
  return SND_Success;
}

// The exponent is cents / 1200, so 1200 cents at equal rates gives 2 * 65536 = 131072. The added
// 0.5 makes the final truncation round to the nearest step.
uint32_t CSndResampler::ComputeStep(float cents) const {
  const double step = std::exp2(static_cast<double>(cents) * static_cast<double>(0.00083333335f)) *
                          static_cast<double>(rateRatio) * 65536.0 +
                      0.5;
  // The negated comparison also catches a NaN. The floor of 1 keeps a computed step apart from 0,
  // which means that no pitch has been set.
  if (!(step >= 1.0)) {
    return 1;
  }
  return step >= static_cast<double>(kMaxStep) ? kMaxStep : static_cast<uint32_t>(step);
}

// Bypass needs a step of exactly 0x10000 at both ends, as with 48 kHz in and out at 0 cents. Equal
// steps count as no ramp, whatever rampPosition holds.
void CSndResampler::UpdateState() {
  if (currentStep != targetStep) {
    state = StepRamp;
  } else {
    state = currentStep != kUnitStep ? FixedStep : Bypass;
  }
}

void CSndResampler::SetPitch(float cents) {
  cents = std::clamp(cents, -kMaxCents, kMaxCents);
  const uint32_t step = ComputeStep(cents);
  // An unchanged pitch takes neither branch, so repeated calls leave a running ramp undisturbed.
  if (stepPending) {
    currentStep = targetStep = step;
    rampPosition = kRampLength;
    lastPitch = cents;
    stepPending = false;
  } else if (cents != lastPitch) {
    if (state == StepRamp) {
      // Restart from the step reached so far.
      const int64_t reached = (static_cast<int64_t>(targetStep) - static_cast<int64_t>(currentStep)) *
                                  static_cast<int64_t>(rampPosition) / static_cast<int64_t>(kRampLength) +
                              static_cast<int64_t>(currentStep);
      currentStep = static_cast<uint32_t>(reached);
    }
    rampPosition = 0;
    targetStep = step;
    lastPitch = cents;
  }
  UpdateState();
}

void CSndResampler::SetPitchNoRamp(float cents) {
  cents = std::clamp(cents, -kMaxCents, kMaxCents);
  if (stepPending || cents != lastPitch) {
    currentStep = targetStep = ComputeStep(cents);
    rampPosition = kRampLength;
    lastPitch = cents;
    stepPending = false;
  }
  UpdateState();
}

SNDRESULT CSndResampler::Execute(SndAudioBuffer* in, SndAudioBuffer* out) {
  // kNoKernel is 0xFF and would index far past the eight columns of the table.
  if (kernelIndex == kNoKernel || currentStep == 0) {
    return SND_Fail;
  }
  if (in->validFrames == 0) {
    return SND_NoMoreData;
  }
  // The kernels are told to fill up to the resampler's own maxFrames, so the output must hold at
  // least that many.
  if (in->data == nullptr || out->data == nullptr || out->maxFrames < maxFrames) {
    return SND_Fail;
  }
  SNDRESULT result = SND_NeedsData;
  while (in->validFrames > 0 && out->validFrames < maxFrames) {
    const uint16_t inBefore = in->validFrames;
    const uint16_t outBefore = out->validFrames;
    const uint32_t rampBefore = rampPosition;
    result = s_kernels[state][kernelIndex](in, out, maxFrames, this);
    // A ramp can end partway through a buffer; the next pass then fills the rest at the fixed
    // step. A ramp that ends on 0x10000 stays in FixedStep too, until the next pitch call runs
    // UpdateState.
    if (state == StepRamp && rampPosition >= kRampLength) {
      currentStep = targetStep;
      // A pass that moved neither input, output nor ramp would repeat forever, so it ends the
      // loop.
      state = FixedStep;
    } else if (in->validFrames == inBefore && out->validFrames == outBefore && rampPosition == rampBefore) {
      break;
    }
  }
  return result;
}

// Divides the rate ratio back out and leaves the pitch factor: 96 kHz to 48 kHz at 0 cents has a
// step of 131072, and 2 / 2 = 1.
float CSndResampler::GetLastRate() const {
  return static_cast<float>(currentStep) * (1.0f / 65536.0f) / rateRatio;
}

// At a step of 131072, 1024 input frames give 512. One step is applied to the whole span, so the
// count is an estimate while a ramp runs.
uint32_t CSndResampler::InputFramesToOutput(uint32_t frames) const {
  if (currentStep == 0) {
    return 0;
  }
  return static_cast<uint32_t>(static_cast<float>(frames) / (static_cast<float>(currentStep) / 65536.0f) +
                               0.5f);
}

uint32_t CSndResampler::OutputFramesToInput(uint32_t frames) const {
  return static_cast<uint32_t>(static_cast<float>(currentStep) / 65536.0f * static_cast<float>(frames) +
                               0.5f);
}

// kernelIndex decides which union member is read, so the values must be fetched before a format
// change alters it.
void CSndResampler::GetLastValues(float* out) const {
  const uint32_t count = std::min<uint32_t>(channels, kMaxChannels);
  for (uint32_t k = 0; k < count; ++k) {
    out[k] = IsI16Kernel(kernelIndex) ? static_cast<float>(lastSamples.i16[k]) * 3.0517578e-5f
                                      : lastSamples.f32[k];
  }
}

void CSndResampler::SetLastValues(const float* in) {
  const uint32_t count = std::min<uint32_t>(channels, kMaxChannels);
  if (IsI16Kernel(kernelIndex)) {
    for (uint32_t k = 0; k < count; ++k) {
      // A value that is not a number would pass the clamp and make the conversion undefined.
      const float value = std::isnan(in[k]) ? 0.0f : in[k];
      // Clamping before the cast keeps values past full scale in range. The scale differs from the
      // 1/32768 used for reading: 16384 reads as 0.5 and is stored back as 16383.
      const float scaled = std::clamp(std::trunc(value * 32767.0f), -32768.0f, 32767.0f);
      lastSamples.i16[k] = static_cast<int16_t>(scaled);
    }
  } else {
    for (uint32_t k = 0; k < count; ++k) {
      lastSamples.f32[k] = in[k];
    }
  }
}

// The answer depends on state as well as format, so a pitch call alone can change it.
bool CSndResampler::IsInterleavedOutput() const {
  return state == Bypass && channels >= 3 && IsI16Kernel(kernelIndex);
}

// With mask 0x3F three front channels come first, so interleaved channel 3 goes to planar 5, while
// 4 and 5 move down to 3 and 4.
uint32_t SndPlanarChannel(uint32_t interleavedChannel, uint32_t channelMask, uint32_t channels) {
  if ((channelMask & kSndSpeakerLfe) == 0) {
    return interleavedChannel;
  }
  const uint32_t front = SndChannelCount(channelMask & 0x7u);
  if (interleavedChannel == front) {
    return channels - 1;
  }
  return interleavedChannel > front ? interleavedChannel - 1 : interleavedChannel;
}

// stride is the distance in floats between planar channels and may exceed frames. The two buffers
// must not overlap, or writes would destroy samples not yet read.
void DeinterleaveFloat(const float* in, float* out, uint32_t frames, uint32_t stride, uint32_t channelMask) {
  const uint32_t channels = SndChannelCount(channelMask);
  for (uint32_t k = 0; k < channels; ++k) {
    float* dst = out + static_cast<size_t>(SndPlanarChannel(k, channelMask, channels)) * stride;
    for (uint32_t i = 0; i < frames; ++i) {
      dst[i] = in[static_cast<size_t>(i) * channels + k];
    }
  }
}

// Uses the same channel mapping in the other direction, so it undoes DeinterleaveFloat for an
// equal stride and mask.
void InterleaveFloat(const float* in, float* out, uint32_t frames, uint32_t stride, uint32_t channelMask) {
  const uint32_t channels = SndChannelCount(channelMask);
  for (uint32_t k = 0; k < channels; ++k) {
    const float* src = in + static_cast<size_t>(SndPlanarChannel(k, channelMask, channels)) * stride;
    for (uint32_t i = 0; i < frames; ++i) {
      out[static_cast<size_t>(i) * channels + k] = src[i];
    }
  }
}
