#include "sound/pipeline/SndResamplerKernels.h"

#include <algorithm>
#include <cstring>

namespace SndResamplerKernels {
namespace {

// 1/32768 for whole samples; 2^-31 for samples held 16 bits up (16.16 interpolation).
constexpr float kI16Scale = 3.0517578e-5f;
constexpr float kI16FixedScale = 4.656613e-10f;
constexpr float kFractionScale = 1.5258789e-5f;

uint32_t Remaining(uint32_t maxFrames, const CSndResampler* r) {
  return r->outputOffset < maxFrames ? maxFrames - r->outputOffset : 0;
}

// Reads frame j of a channel of the input, in the kernel's own sample kind.
struct I16Input {
  const int16_t* base;
  uint32_t channels;
  int32_t At(uint32_t frame, uint32_t channel) const { return base[frame * channels + channel]; }
};

struct FloatInput {
  const float* base;
  uint32_t stride;
  float At(uint32_t frame, uint32_t channel) const { return base[channel * stride + frame]; }
};

inline float Interpolate(int32_t prev, int32_t next, uint32_t f) {
  // The sum lies between prev and next times 65536, so it fits 32 bits; the product
  // alone may not, hence the wide intermediate.
  const int64_t v =
      static_cast<int64_t>(next - prev) * static_cast<int64_t>(f) + static_cast<int64_t>(prev) * 65536;
  return static_cast<float>(static_cast<int32_t>(v)) * kI16FixedScale;
}

inline float Interpolate(float prev, float next, uint32_t f) {
  return prev + (next - prev) * static_cast<float>(f) * kFractionScale;
}

template <bool kI16, bool kRamp, uint32_t kChannels>
SNDRESULT Resample(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  using Sample = std::conditional_t<kI16, int32_t, float>;
  const uint32_t channels = kChannels != 0 ? kChannels : r->channels;
  const uint32_t remaining = Remaining(maxFrames, r);
  const uint32_t frames = in->validFrames;
  uint32_t limit = remaining;
  if constexpr (kRamp) {
    // Rounded up, with the last advance held at the ramp's end: an increment that does
    // not divide the ramp length (48000 / 16000 = 3) would otherwise stop one short of
    // it, and the ramp, with the voice, would never move again.
    const uint32_t rampLeft =
        r->rampPosition < CSndResampler::kRampLength ? CSndResampler::kRampLength - r->rampPosition : 0;
    limit = std::min(limit, (rampLeft + r->rampIncrement - 1) / r->rampIncrement);
  }

  uint32_t planar[CSndResampler::kMaxChannels];
  float* dst[CSndResampler::kMaxChannels];
  for (uint32_t k = 0; k < channels; ++k) {
    planar[k] = kI16 ? SndPlanarChannel(k, in->channelMask, channels) : k;
    dst[k] = out->Channel(planar[k]) + r->outputOffset;
  }
  auto input = [&] {
    if constexpr (kI16) {
      return I16Input{static_cast<const int16_t*>(in->data) + static_cast<size_t>(r->inputOffset) * channels,
                      channels};
    } else {
      return FloatInput{static_cast<const float*>(in->data) + r->inputOffset, in->maxFrames};
    }
  }();
  Sample last[CSndResampler::kMaxChannels];
  for (uint32_t k = 0; k < channels; ++k) {
    if constexpr (kI16) {
      last[k] = r->lastSamples.i16[planar[k]];
    } else {
      last[k] = r->lastSamples.f32[k];
    }
  }

  uint64_t pos = r->position;
  const int64_t current = r->currentStep;
  const int64_t delta = static_cast<int64_t>(r->targetStep) - current;
  uint32_t rampPosition = r->rampPosition;
  auto advance = [&] {
    if constexpr (kRamp) {
      rampPosition = std::min(rampPosition + r->rampIncrement, CSndResampler::kRampLength);
      pos += static_cast<uint64_t>((delta * rampPosition + current * 1024) >> 10);
    } else {
      pos += r->currentStep;
    }
  };

  uint32_t produced = 0;
  // Frames between the stored last sample and the input's first frame.
  while (produced < limit && pos < CSndResampler::kUnitStep) {
    const uint32_t f = static_cast<uint32_t>(pos) & 0xFFFFu;
    for (uint32_t k = 0; k < channels; ++k) {
      dst[k][produced] = Interpolate(last[k], static_cast<Sample>(input.At(0, k)), f);
    }
    ++produced;
    advance();
  }
  const uint64_t end = static_cast<uint64_t>(frames) << 16;
  while (produced < limit && pos < end) {
    const uint32_t i = static_cast<uint32_t>(pos >> 16);
    const uint32_t f = static_cast<uint32_t>(pos) & 0xFFFFu;
    for (uint32_t k = 0; k < channels; ++k) {
      dst[k][produced] =
          Interpolate(static_cast<Sample>(input.At(i - 1, k)), static_cast<Sample>(input.At(i, k)), f);
    }
    ++produced;
    advance();
  }

  const uint32_t consumed = static_cast<uint32_t>(std::min<uint64_t>(pos >> 16, frames));
  if (consumed > 0) {
    for (uint32_t k = 0; k < channels; ++k) {
      if constexpr (kI16) {
        r->lastSamples.i16[planar[k]] = static_cast<int16_t>(input.At(consumed - 1, k));
      } else {
        r->lastSamples.f32[k] = input.At(consumed - 1, k);
      }
    }
  }
  r->position = static_cast<uint32_t>(pos - (static_cast<uint64_t>(consumed) << 16));
  if constexpr (kRamp) {
    r->rampPosition = rampPosition;
  }
  return Finish(in, out, maxFrames, r, consumed, produced);
}

// Bypass of interleaved integers: converts them in their own order.
SNDRESULT BypassI16Interleaved(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r,
                               bool sse2);

void StoreLastI16(const int16_t* src, uint32_t frames, uint32_t channels, uint32_t mask, CSndResampler* r) {
  if (frames == 0) {
    return;
  }
  const int16_t* lastFrame = src + static_cast<size_t>(frames - 1) * channels;
  for (uint32_t k = 0; k < channels; ++k) {
    r->lastSamples.i16[SndPlanarChannel(k, mask, channels)] = lastFrame[k];
  }
}

} // namespace

void ConvertI16Plain(const int16_t* src, float* dst, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    dst[i] = static_cast<float>(src[i]) * kI16Scale;
  }
}

void DeinterleaveI16StereoPlain(const int16_t* src, float* left, float* right, uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) {
    left[i] = static_cast<float>(src[2 * i]) * kI16Scale;
    right[i] = static_cast<float>(src[2 * i + 1]) * kI16Scale;
  }
}

SNDRESULT Finish(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r,
                 uint32_t consumed, uint32_t produced) {
  const uint32_t remaining = Remaining(maxFrames, r);
  in->validFrames = static_cast<uint16_t>(in->validFrames - consumed);
  r->inputOffset = in->validFrames == 0 ? 0 : r->inputOffset + consumed;
  out->validFrames = static_cast<uint16_t>(r->outputOffset + produced);
  if (produced == remaining) {
    return SND_DataReady;
  }
  r->outputOffset += produced;
  return SND_NeedsData;
}

namespace {

SNDRESULT BypassI16Interleaved(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r,
                               bool sse2) {
  const uint32_t channels = r->channels;
  const uint32_t frames = std::min<uint32_t>(Remaining(maxFrames, r), in->validFrames);
  const int16_t* src = static_cast<const int16_t*>(in->data) + static_cast<size_t>(r->inputOffset) * channels;
  float* dst = static_cast<float*>(out->data) + static_cast<size_t>(r->outputOffset) * channels;
  if (sse2) {
    ConvertI16SSE2(src, dst, frames * channels);
  } else {
    ConvertI16Plain(src, dst, frames * channels);
  }
  StoreLastI16(src, frames, channels, in->channelMask, r);
  r->position = CSndResampler::kUnitStep;
  return Finish(in, out, maxFrames, r, frames, frames);
}

SNDRESULT BypassStereoI16(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r,
                          bool sse2) {
  const uint32_t frames = std::min<uint32_t>(Remaining(maxFrames, r), in->validFrames);
  const int16_t* src = static_cast<const int16_t*>(in->data) + static_cast<size_t>(r->inputOffset) * 2;
  float* left = out->Channel(0) + r->outputOffset;
  float* right = out->Channel(1) + r->outputOffset;
  if (sse2) {
    DeinterleaveI16StereoSSE2(src, left, right, frames);
  } else {
    DeinterleaveI16StereoPlain(src, left, right, frames);
  }
  StoreLastI16(src, frames, 2, in->channelMask, r);
  r->position = CSndResampler::kUnitStep;
  return Finish(in, out, maxFrames, r, frames, frames);
}

} // namespace

SNDRESULT BypassI16(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return BypassI16Interleaved(in, out, maxFrames, r, false);
}

SNDRESULT BypassI16SSE2(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return BypassI16Interleaved(in, out, maxFrames, r, true);
}

SNDRESULT BypassI16Stereo(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return BypassStereoI16(in, out, maxFrames, r, false);
}

SNDRESULT BypassI16StereoSSE2(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return BypassStereoI16(in, out, maxFrames, r, true);
}

SNDRESULT BypassFloat(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  const uint32_t frames = std::min<uint32_t>(Remaining(maxFrames, r), in->validFrames);
  if (frames > 0) {
    for (uint32_t k = 0; k < r->channels; ++k) {
      const float* src =
          static_cast<const float*>(in->data) + static_cast<size_t>(k) * in->maxFrames + r->inputOffset;
      std::memcpy(out->Channel(k) + r->outputOffset, src, frames * sizeof(float));
      r->lastSamples.f32[k] = src[frames - 1];
    }
  }
  r->position = CSndResampler::kUnitStep;
  return Finish(in, out, maxFrames, r, frames, frames);
}

SNDRESULT FixedI16Mono(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return Resample<true, false, 1>(in, out, maxFrames, r);
}
SNDRESULT FixedI16Stereo(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return Resample<true, false, 2>(in, out, maxFrames, r);
}
SNDRESULT FixedI16N(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return Resample<true, false, 0>(in, out, maxFrames, r);
}
SNDRESULT FixedFloatMono(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return Resample<false, false, 1>(in, out, maxFrames, r);
}
SNDRESULT FixedFloatStereo(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return Resample<false, false, 2>(in, out, maxFrames, r);
}
SNDRESULT FixedFloatN(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return Resample<false, false, 0>(in, out, maxFrames, r);
}
SNDRESULT RampI16Mono(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return Resample<true, true, 1>(in, out, maxFrames, r);
}
SNDRESULT RampI16Stereo(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return Resample<true, true, 2>(in, out, maxFrames, r);
}
SNDRESULT RampI16N(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return Resample<true, true, 0>(in, out, maxFrames, r);
}
SNDRESULT RampFloatMono(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return Resample<false, true, 1>(in, out, maxFrames, r);
}
SNDRESULT RampFloatStereo(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return Resample<false, true, 2>(in, out, maxFrames, r);
}
SNDRESULT RampFloatN(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r) {
  return Resample<false, true, 0>(in, out, maxFrames, r);
}

} // namespace SndResamplerKernels
