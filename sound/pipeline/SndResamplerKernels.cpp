#include "sound/pipeline/SndResamplerKernels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sound/pipeline/SndLPFilterPass.h"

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

// Output frames whose input positions are worked out ahead, then interpolated channel by
// channel: the positions never depend on the samples.
constexpr uint32_t kBlockFrames = 64;

#if defined(__SSE2__)

// The 16.16 interpolation of integer pairs, in wrapping 32-bit arithmetic as the 64-bit
// form truncated: each 32-bit lane holds prev in its low half and next in its high half,
// and `f` the lane's fraction. (next - prev) x f keeps the low 32 bits of two 32 x 32-bit
// products per vector; prev x 65536 is the pair shifted up. Then scaled by 2^-31 like
// Interpolate.
__m128 InterpolatePairs(__m128i pairs, __m128i f) {
  const __m128i prevHigh = _mm_slli_epi32(pairs, 16);
  const __m128i d = _mm_sub_epi32(_mm_srai_epi32(pairs, 16), _mm_srai_epi32(prevHigh, 16));
  const __m128i even = _mm_mul_epu32(d, f);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(d, 32), _mm_srli_epi64(f, 32));
  const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                             _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  const __m128i v = _mm_add_epi32(product, prevHigh);
  return _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(kI16FixedScale));
}

#endif

// Interpolates one channel at the positions `at` (each at least one whole frame in, so
// frame i - 1 is in the input), exactly as Interpolate does one frame at a time.
template <bool kI16, uint32_t kChannels>
void InterpolateBlock(const void* source, uint32_t channels, uint32_t stride, uint32_t k, const uint32_t* at,
                      uint32_t count, float* dst) {
  uint32_t j = 0;
#if defined(__SSE2__)
  const __m128i fractionMask = _mm_set1_epi32(0xFFFF);
  if constexpr (kI16) {
    const int16_t* src = static_cast<const int16_t*>(source) + k;
    // Lane j holds frame j's previous sample in its low half and its next in the high.
    const auto pairOf = [&](uint32_t position) -> uint32_t {
      const uint32_t i = position >> 16;
      if constexpr (kChannels == 1) {
        uint32_t pair;
        std::memcpy(&pair, src + i - 1, sizeof pair);
        return pair;
      } else {
        return static_cast<uint16_t>(src[(i - 1) * channels]) |
               (static_cast<uint32_t>(static_cast<uint16_t>(src[i * channels])) << 16);
      }
    };
    for (; j + 4 <= count; j += 4) {
      const __m128i pairs =
          _mm_setr_epi32(static_cast<int32_t>(pairOf(at[j])), static_cast<int32_t>(pairOf(at[j + 1])),
                         static_cast<int32_t>(pairOf(at[j + 2])), static_cast<int32_t>(pairOf(at[j + 3])));
      const __m128i f =
          _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + j)), fractionMask);
      _mm_storeu_ps(dst + j, InterpolatePairs(pairs, f));
    }
  }
#endif
  for (; j < count; ++j) {
    const uint32_t i = at[j] >> 16;
    const uint32_t f = at[j] & 0xFFFFu;
    if constexpr (kI16) {
      const int16_t* src = static_cast<const int16_t*>(source) + k;
      dst[j] = Interpolate(int32_t{src[(i - 1) * channels]}, int32_t{src[i * channels]}, f);
    } else {
      const float* src = static_cast<const float*>(source) + static_cast<size_t>(k) * stride;
      dst[j] = Interpolate(src[i - 1], src[i], f);
    }
  }
}

#if defined(__SSE2__)

// The same for eight 16-bit lanes: previous and next samples in `prev` and `next`, each
// lane's fraction in `f`; lanes 0-3 come out in `low`, 4-7 in `high`. next - prev takes
// 17 bits: its low 16 come from a 16-bit subtraction, and it is 65536 less than those
// where next < prev. So (next - prev) x f keeps the low 32 bits of (low 16) x f, from the
// low and unsigned high multiplies, less f in the high half where next < prev.
void InterpolateLanes(__m128i prev, __m128i next, __m128i f, __m128& low, __m128& high) {
  const __m128i difference = _mm_sub_epi16(next, prev);
  const __m128i borrow = _mm_and_si128(_mm_cmpgt_epi16(prev, next), f);
  const __m128i productLow = _mm_mullo_epi16(difference, f);
  const __m128i productHigh = _mm_sub_epi16(_mm_mulhi_epu16(difference, f), borrow);
  const __m128i zero = _mm_setzero_si128();
  const __m128i a =
      _mm_add_epi32(_mm_unpacklo_epi16(productLow, productHigh), _mm_unpacklo_epi16(zero, prev));
  const __m128i b =
      _mm_add_epi32(_mm_unpackhi_epi16(productLow, productHigh), _mm_unpackhi_epi16(zero, prev));
  const __m128 scale = _mm_set1_ps(kI16FixedScale);
  low = _mm_mul_ps(_mm_cvtepi32_ps(a), scale);
  high = _mm_mul_ps(_mm_cvtepi32_ps(b), scale);
}

// Four stereo integer frames at the positions p0 to p3 (`positions` holds them too, as
// the lanes of a vector), in the eight 16-bit lanes of a vector, left and right
// alternating: frames 0 and 1 come out in `a`, 2 and 3 in `b`, each as left, right.
inline void InterpolateStereoFour(const int16_t* src, uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3,
                                  __m128i positions, __m128& a, __m128& b) {
  const auto frameAt = [&](uint32_t position) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + ((position >> 16) - 1) * 2));
  };
  const __m128i first = _mm_unpacklo_epi32(frameAt(p0), frameAt(p1));
  const __m128i second = _mm_unpacklo_epi32(frameAt(p2), frameAt(p3));
  const __m128i f =
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(positions, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
  InterpolateLanes(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second), f, a, b);
}

inline void InterpolateStereoFour(const int16_t* src, const uint32_t* at, __m128& a, __m128& b) {
  InterpolateStereoFour(src, at[0], at[1], at[2], at[3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                        a, b);
}

// Every channel of interleaved integer frames at once: one load of a frame pair gives
// every channel's pair. `dst` is per interleaved channel.
template <uint32_t kChannels>
void InterpolateFramesI16(const int16_t* src, uint32_t frames, const uint32_t* at, uint32_t count,
                          float* const* dst, uint32_t offset) {
  const auto plain = [&](uint32_t j) {
    const uint32_t i = at[j] >> 16;
    for (uint32_t k = 0; k < kChannels; ++k) {
      dst[k][offset + j] = Interpolate(int32_t{src[(i - 1) * kChannels + k]}, int32_t{src[i * kChannels + k]},
                                       at[j] & 0xFFFFu);
    }
  };
  uint32_t j = 0;
  if constexpr (kChannels == 2) {
    for (; j + 4 <= count; j += 4) {
      __m128 a;
      __m128 b;
      InterpolateStereoFour(src, at + j, a, b);
      _mm_storeu_ps(dst[0] + offset + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      _mm_storeu_ps(dst[1] + offset + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
  } else {
    // One frame per vector pair, channels across the lanes (0-3, then 4-7), four frames
    // at a time, turned into four frames per channel. Both 16-byte loads must stay inside
    // the input: the previous frame's runs on from where it starts, the next frame's
    // starts early to end where that frame ends, so frames near either end of a short
    // frame size are left to the plain form.
    static_assert(kChannels >= 3 && kChannels <= 6);
    constexpr uint32_t kSpan = (8 + kChannels - 1) / kChannels; // frames one load spans
    for (; j < count && (at[j] >> 16) + 1 < kSpan; ++j) {
      plain(j);
    }
    for (; j + 4 <= count && (at[j + 3] >> 16) + kSpan <= frames + 1; j += 4) {
      // One frame's channels across the lanes, then four frames turned into four frames
      // per channel.
      __m128 low[4];
      __m128 high[4];
      for (uint32_t n = 0; n < 4; ++n) {
        const int16_t* prev = src + ((at[j + n] >> 16) - 1) * kChannels;
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev));
        const __m128i q = _mm_srli_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + 2 * kChannels - 8)), 2 * (8 - kChannels));
        InterpolateLanes(p, q, _mm_set1_epi16(static_cast<int16_t>(at[j + n] & 0xFFFFu)), low[n], high[n]);
      }
      _MM_TRANSPOSE4_PS(low[0], low[1], low[2], low[3]);
      for (uint32_t k = 0; k < 4 && k < kChannels; ++k) {
        _mm_storeu_ps(dst[k] + offset + j, low[k]);
      }
      if constexpr (kChannels > 4) {
        _MM_TRANSPOSE4_PS(high[0], high[1], high[2], high[3]);
        for (uint32_t k = 4; k < kChannels; ++k) {
          _mm_storeu_ps(dst[k] + offset + j, high[k - 4]);
        }
      }
    }
  }
  for (; j < count; ++j) {
    plain(j);
  }
}

// Every channel of planar float input at once, so the positions are read and the fractions
// converted once for all of them. `dst` is per channel.
template <uint32_t kChannels>
void InterpolateFramesFloat(const float* src, uint32_t channels, uint32_t stride, const uint32_t* at,
                            uint32_t count, float* const* dst, uint32_t offset) {
  if constexpr (kChannels != 0) {
    channels = kChannels;
  }
  const __m128 scale = _mm_set1_ps(kFractionScale);
  uint32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m128i positions = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + j));
    const __m128 f = _mm_cvtepi32_ps(_mm_and_si128(positions, _mm_set1_epi32(0xFFFF)));
    const uint32_t i0 = (at[j] >> 16) - 1;
    const uint32_t i1 = (at[j + 1] >> 16) - 1;
    const uint32_t i2 = (at[j + 2] >> 16) - 1;
    const uint32_t i3 = (at[j + 3] >> 16) - 1;
    for (uint32_t k = 0; k < channels; ++k) {
      const float* channel = src + static_cast<size_t>(k) * stride;
      const auto pairAt = [&](uint32_t i) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(channel + i));
      };
      const __m128 a = _mm_castsi128_ps(_mm_unpacklo_epi64(pairAt(i0), pairAt(i1)));
      const __m128 b = _mm_castsi128_ps(_mm_unpacklo_epi64(pairAt(i2), pairAt(i3)));
      const __m128 prev = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 next = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
      _mm_storeu_ps(dst[k] + offset + j,
                    _mm_add_ps(prev, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(next, prev), f), scale)));
    }
  }
  for (; j < count; ++j) {
    const uint32_t i = at[j] >> 16;
    for (uint32_t k = 0; k < channels; ++k) {
      const float* channel = src + static_cast<size_t>(k) * stride;
      dst[k][offset + j] = Interpolate(channel[i - 1], channel[i], at[j] & 0xFFFFu);
    }
  }
}

// The voice's low-pass pass run over stereo frames as they are made: its chain through
// time waits on each frame, and the interpolation of the frames after them runs
// meanwhile. Everything the chain carries lives in members of an object that stays in
// registers: through memory, each frame would wait on a store and a load as well.
// Frames four at a time within a sub-block; those around a sub-block's start, and
// single ones, one at a time.
class StereoLowPass {
public:
  // The frames from the buffer's `frame` on; false when the pass has given up.
  [[gnu::always_inline]] bool Begin(SndLPFilterPass& pass, uint32_t frame) {
    SndLPFilterPass::Lanes lanes;
    if (!pass.Resume(frame, lanes)) {
      return false;
    }
    pass_ = &pass;
    first_ = frame;
    Take(lanes);
    untilNext_ = pass.SubBlockEnd() - frame;
    rests_ = pass.Rests();
    left_ = pass.FilteredLeft() + frame;
    right_ = pass.FilteredRight() + frame;
    return true;
  }

  // Frames j to j + 3 after the first, `a` holding frames 0 and 1 as left, right, left,
  // right and `b` frames 2 and 3.
  [[gnu::always_inline]] void Four(__m128 a, __m128 b, uint32_t j) {
    const __m128 f0 = _mm_movelh_ps(a, a);
    const __m128 f1 = _mm_movehl_ps(a, a);
    const __m128 f2 = _mm_movelh_ps(b, b);
    const __m128 f3 = _mm_movehl_ps(b, b);
    if (untilNext_ >= 4 && !rests_) {
      untilNext_ -= 4;
      const __m128 y0 = Step(f0);
      const __m128 y1 = Step(f1);
      const __m128 y2 = Step(f2);
      const __m128 y3 = Step(f3);
      // The four results turned back into four frames of each channel.
      const __m128 low = _mm_unpacklo_ps(y0, y1);
      const __m128 high = _mm_unpacklo_ps(y2, y3);
      _mm_storeu_ps(left_ + j, _mm_movelh_ps(low, high));
      _mm_storeu_ps(right_ + j, _mm_movehl_ps(high, low));
      return;
    }
    One(f0, j);
    One(f1, j + 1);
    One(f2, j + 2);
    One(f3, j + 3);
  }

  // Frame j after the first, as left, right, left, right.
  [[gnu::always_inline]] void One(__m128 x, uint32_t j) {
    if (untilNext_ == 0) {
      SndLPFilterPass::Lanes lanes = Give();
      pass_->EnterSubBlock(lanes, first_ + j);
      Take(lanes);
      untilNext_ = pass_->SubBlockEnd() - (first_ + j);
      rests_ = pass_->Rests();
    }
    --untilNext_;
    const __m128 y = rests_ ? x : Step(x);
    _mm_store_ss(left_ + j, y);
    _mm_store_ss(right_ + j, _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
  }

  // The frames before the first's `count` after it are filtered.
  [[gnu::always_inline]] void End(uint32_t count) { pass_->Suspend(Give(), first_ + count); }

private:
  // FilterChannel's arithmetic, in its order, in every lane.
  [[gnu::always_inline]] __m128 Step(__m128 x) {
    const __m128 y = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0_, _mm_add_ps(x, x2_)), _mm_mul_ps(c1_, x1_)), _mm_mul_ps(c2_, y1_)),
        _mm_mul_ps(c3_, y2_));
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }
  [[gnu::always_inline]] void Take(const SndLPFilterPass::Lanes& lanes) {
    c0_ = lanes.c[0];
    c1_ = lanes.c[1];
    c2_ = lanes.c[2];
    c3_ = lanes.c[3];
    x1_ = lanes.x1;
    x2_ = lanes.x2;
    y1_ = lanes.y1;
    y2_ = lanes.y2;
  }
  [[gnu::always_inline]] SndLPFilterPass::Lanes Give() const { return SndLPFilterPass::Lanes{{c0_, c1_, c2_, c3_}, x1_, x2_, y1_, y2_}; }

  SndLPFilterPass* pass_ = nullptr;
  uint32_t first_ = 0;
  __m128 c0_, c1_, c2_, c3_;
  __m128 x1_, x2_, y1_, y2_;
  // Frames before the next sub-block starts, and whether the filter rests in this one.
  uint32_t untilNext_ = 0;
  bool rests_ = false;
  float* left_ = nullptr;
  float* right_ = nullptr;
};

// Stereo integer frames as InterpolateFramesI16<2> makes them, also filtered by the
// voice's low-pass pass. `frame` is the buffer's frame of dst[k][offset].
void InterpolateFilterFramesI16Stereo(const int16_t* src, const uint32_t* at, uint32_t count, float* const* dst,
                                      uint32_t offset, SndLPFilterPass& pass, uint32_t frame) {
  StereoLowPass lowPass;
  if (!lowPass.Begin(pass, frame)) {
    InterpolateFramesI16<2>(src, 0, at, count, dst, offset);
    return;
  }
  float* const left = dst[0] + offset;
  float* const right = dst[1] + offset;
  uint32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    __m128 a;
    __m128 b;
    InterpolateStereoFour(src, at + j, a, b);
    _mm_storeu_ps(left + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(right + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    lowPass.Four(a, b, j);
  }
  if (j < count) {
    InterpolateFramesI16<2>(src, 0, at + j, count - j, dst, offset + j);
    for (; j < count; ++j) {
      lowPass.One(_mm_setr_ps(left[j], right[j], left[j], right[j]), j);
    }
  }
  lowPass.End(count);
}

// Whether the all-channel form took the block.
bool InterpolateFramesI16(uint32_t channels, const int16_t* src, uint32_t frames, const uint32_t* at,
                          uint32_t count, float* const* dst, uint32_t offset) {
  switch (channels) {
  case 2:
    InterpolateFramesI16<2>(src, frames, at, count, dst, offset);
    return true;
  case 3:
    InterpolateFramesI16<3>(src, frames, at, count, dst, offset);
    return true;
  case 4:
    InterpolateFramesI16<4>(src, frames, at, count, dst, offset);
    return true;
  case 5:
    InterpolateFramesI16<5>(src, frames, at, count, dst, offset);
    return true;
  case 6:
    InterpolateFramesI16<6>(src, frames, at, count, dst, offset);
    return true;
  default:
    return false;
  }
}

#endif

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
#if defined(__SSE2__)
  // The voice's low-pass pass follows this output when it is the stereo buffer it was
  // begun for, in its own channel order.
  SndLPFilterPass* pass = nullptr;
  if constexpr (kI16 && kChannels == 2) {
    if (r->postFilter != nullptr && planar[0] == 0 && planar[1] == 1 && r->postFilter->Bind(*out)) {
      pass = r->postFilter;
    }
  }
#endif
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
  const void* source = kI16 ? static_cast<const void*>(static_cast<const int16_t*>(in->data) +
                                                       static_cast<size_t>(r->inputOffset) * channels)
                            : static_cast<const void*>(static_cast<const float*>(in->data) + r->inputOffset);
#if defined(__SSE2__)
  if constexpr (kI16 && kChannels == 2) {
    // Under the low-pass pass the positions too are worked out four frames at a time in
    // the loop that filters, so that they are worked out in the filter's wait as well;
    // the blocks below take the frames near the input's end.
    StereoLowPass lowPass;
    if (pass != nullptr && produced + 4 <= limit && pos < end && lowPass.Begin(*pass, r->outputOffset + produced)) {
      const auto* src = static_cast<const int16_t*>(source);
      const uint32_t first = produced;
      while (produced + 4 <= limit) {
        // Kept in registers: four stores read back as one vector would wait for the
        // stores to retire, and with them for the filter's chain.
        uint64_t p = pos;
        uint64_t last = pos;
        uint32_t unclamped = rampPosition;
        uint32_t positions[4];
        for (uint32_t k = 0; k < 4; ++k) {
          positions[k] = static_cast<uint32_t>(p);
          last = p;
          if constexpr (kRamp) {
            unclamped += r->rampIncrement;
            const uint32_t ramp = std::min(unclamped, CSndResampler::kRampLength);
            p += static_cast<uint64_t>((delta * ramp + current * 1024) >> 10);
          } else {
            p += r->currentStep;
          }
        }
        if (last >= end) {
          break;
        }
        pos = p;
        if constexpr (kRamp) {
          rampPosition = std::min(unclamped, CSndResampler::kRampLength);
        }
        __m128 a;
        __m128 b;
        InterpolateStereoFour(src, positions[0], positions[1], positions[2], positions[3],
                              _mm_setr_epi32(static_cast<int32_t>(positions[0]), static_cast<int32_t>(positions[1]),
                                             static_cast<int32_t>(positions[2]), static_cast<int32_t>(positions[3])),
                              a, b);
        _mm_storeu_ps(dst[0] + produced, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(dst[1] + produced, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        lowPass.Four(a, b, produced - first);
        produced += 4;
      }
      lowPass.End(produced - first);
    }
  }
#endif
  // Below `end`, every position fits 32 bits.
  uint32_t at[kBlockFrames];
  uint32_t fixedFrames = 0; // a fixed step's frames before the input runs out
  if constexpr (!kRamp) {
    if (produced < limit && pos < end) {
      const uint64_t step = r->currentStep;
      fixedFrames = limit - produced;
      if (step != 0) {
        fixedFrames = static_cast<uint32_t>(std::min<uint64_t>(fixedFrames, (end - pos + step - 1) / step));
      }
    }
  }
  while (produced < limit && pos < end) {
    uint32_t count = 0;
    if constexpr (kRamp) {
      // The advances never depend on the samples: worked out for the whole block with no
      // test per frame and no step of the ramp waiting on the one before, as long as the
      // input goes on past the block; where it ends inside, frame by frame up to its end.
      uint32_t room = std::min(kBlockFrames, limit - produced);
      // No advance is smaller than the smaller step, so where the input ends inside the
      // block, no more positions than these can lie before its end: the ones after them
      // would only be worked out to be dropped (a voice ends its input in every buffer).
      const auto smallerStep = static_cast<uint64_t>(std::min(current, current + delta));
      if (end - pos < room * smallerStep) {
        room = static_cast<uint32_t>((end - pos + smallerStep - 1) / smallerStep);
      }
      uint64_t p = pos;
      uint64_t last = pos;
      uint32_t unclamped = rampPosition;
      for (uint32_t j = 0; j < room; ++j) {
        at[j] = static_cast<uint32_t>(p);
        last = p;
        unclamped += r->rampIncrement;
        const uint32_t ramp = std::min(unclamped, CSndResampler::kRampLength);
        p += static_cast<uint64_t>((delta * ramp + current * 1024) >> 10);
      }
      if (last < end) {
        count = room;
        pos = p;
        rampPosition = std::min(unclamped, CSndResampler::kRampLength);
      } else {
        // The input ends inside the block: its frames are the positions below `end`, already
        // worked out. A position past 32 bits shows as one below the one before it (every
        // advance is at least 1 and under 2^32), so it ends the run as well.
        count = 1;
        while (at[count] < end && at[count] > at[count - 1]) {
          ++count;
        }
        // The position after `count` advances is the next one worked out (count < room,
        // since the last is past the end), whole again from the advance it took.
        pos = static_cast<uint64_t>(at[count - 1]) + (at[count] - at[count - 1]);
        rampPosition = std::min(rampPosition + count * r->rampIncrement, CSndResampler::kRampLength);
      }
    } else {
      count = std::min(kBlockFrames, fixedFrames);
      const auto first = static_cast<uint32_t>(pos);
      for (uint32_t j = 0; j < count; ++j) {
        at[j] = first + j * r->currentStep;
      }
      pos += static_cast<uint64_t>(count) * r->currentStep;
      fixedFrames -= count;
    }
#if defined(__SSE2__)
    if constexpr (!kI16) {
      InterpolateFramesFloat<kChannels>(static_cast<const float*>(source), channels, in->maxFrames, at, count,
                                        dst, produced);
      produced += count;
      continue;
    }
    if constexpr (kI16 && kChannels == 2) {
      if (pass != nullptr) {
        InterpolateFilterFramesI16Stereo(static_cast<const int16_t*>(source), at, count, dst, produced, *pass,
                                         r->outputOffset + produced);
        produced += count;
        continue;
      }
    }
    if (kI16 && channels >= 2 &&
        InterpolateFramesI16(channels, static_cast<const int16_t*>(source), frames, at, count, dst,
                             produced)) {
      produced += count;
      continue;
    }
#endif
    for (uint32_t k = 0; k < channels; ++k) {
      InterpolateBlock<kI16, kChannels>(source, channels, in->maxFrames, k, at, count, dst[k] + produced);
    }
    produced += count;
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
