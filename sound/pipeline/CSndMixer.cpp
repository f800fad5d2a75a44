/*
 * Adds input channels to the channels of a bus with gains that ramp linearly across the buffer,
 * and writes the finished bus out as interleaved samples. The bus mixes turn a previous and a
 * current volume into a start gain and a step per frame, then go through MixChannel or MixFanOut,
 * which choose AVX at run time where it is available and SSE otherwise. Frames past the last
 * multiple of eight are mixed one by one outside the vector kernels. The final mixes differ in
 * that they overwrite their output instead of adding to it.
 */
#include "sound/pipeline/CSndMixer.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILL_MIXER_AVX 1
#endif

#include "sound/sources/vorbis/ProcessorFeatures.h"

namespace {

#if defined(QUILL_MIXER_AVX)
// Eight frames per step in one 256-bit vector. The gains of lanes 0-3 and 4-7 are the two
// 128-bit vectors of the SSE form, formed and advanced by the same operations, so every
// sample comes out bit for bit the same; only the instruction count halves.
__attribute__((target("avx"))) void MixChannelAvx(const float* in, float* out, uint32_t frames, float start,
                                                  float step) {
  // Only whole groups of eight are mixed here; the caller must handle the remaining frames itself.
  // It must also have checked for AVX, as only the marked functions are built with those
  // instructions.
  const uint32_t groups = frames / 8;
  __m256 gains = _mm256_add_ps(_mm256_set1_ps(start),
                               _mm256_mul_ps(_mm256_set1_ps(step), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7)));
  // The gains are advanced by repeated addition rather than recomputed from the frame number,
  // because the SSE loop does the same and the results have to match to the bit.
  const __m256 advance = _mm256_set1_ps(8.0f * step);
  for (uint32_t n = 0; n < groups; ++n) {
    const uint32_t i = n * 8;
    _mm256_storeu_ps(out + i,
                     _mm256_add_ps(_mm256_loadu_ps(out + i), _mm256_mul_ps(_mm256_loadu_ps(in + i), gains)));
    gains = _mm256_add_ps(gains, advance);
  }
}

// One input channel into up to six outputs: the input is loaded once per step for all of
// them. Each output gets exactly the operations MixChannel gives it.
struct FanOutPair {
  // Frame i of the input is added to out with the gain start + i * step.
  float* out;
  float start;
  float step;
};

// A fixed count gives the inner loops a constant length. As in MixChannelAvx, frames past the last
// whole group of eight are left to the caller.
template <uint32_t kCount>
__attribute__((target("avx"))) void FanOutAvx(const float* in, const FanOutPair* pairs, uint32_t frames) {
  __m256 gains[kCount];
  __m256 advance[kCount];
  float* out[kCount];
  for (uint32_t p = 0; p < kCount; ++p) {
    gains[p] =
        _mm256_add_ps(_mm256_set1_ps(pairs[p].start),
                      _mm256_mul_ps(_mm256_set1_ps(pairs[p].step), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7)));
    advance[p] = _mm256_set1_ps(8.0f * pairs[p].step);
    out[p] = pairs[p].out;
  }
  const uint32_t groups = frames / 8;
  for (uint32_t n = 0; n < groups; ++n) {
    const uint32_t i = n * 8;
    const __m256 x = _mm256_loadu_ps(in + i);
    for (uint32_t p = 0; p < kCount; ++p) {
      _mm256_storeu_ps(out[p] + i, _mm256_add_ps(_mm256_loadu_ps(out[p] + i), _mm256_mul_ps(x, gains[p])));
      gains[p] = _mm256_add_ps(gains[p], advance[p]);
    }
  }
}

// Two input channels into the two outputs of a stereo bus with all four pairs heard (a
// stereo voice panned in 3D): each output is loaded and stored once per step for both
// inputs. Every output sample gets the first channel's product, then the second's, as
// two passes of FanOutAvx would give it.
__attribute__((target("avx"))) void MixTwoToStereoAvx(const float* first, const float* second,
                                                      const FanOutPair* pairs, uint32_t frames) {
  __m256 gains[4];
  __m256 advance[4];
  for (uint32_t p = 0; p < 4; ++p) {
    gains[p] =
        _mm256_add_ps(_mm256_set1_ps(pairs[p].start),
                      _mm256_mul_ps(_mm256_set1_ps(pairs[p].step), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7)));
    advance[p] = _mm256_set1_ps(8.0f * pairs[p].step);
  }
  // The pairs must come in the order first to left, first to right, second to left, second to
  // right. The outputs are taken from the first two pairs only, so the last two must name the same
  // channels.
  float* const left = pairs[0].out;
  float* const right = pairs[1].out;
  const uint32_t groups = frames / 8;
  for (uint32_t n = 0; n < groups; ++n) {
    const uint32_t i = n * 8;
    const __m256 x = _mm256_loadu_ps(first + i);
    const __m256 y = _mm256_loadu_ps(second + i);
    __m256 l = _mm256_add_ps(_mm256_loadu_ps(left + i), _mm256_mul_ps(x, gains[0]));
    __m256 r = _mm256_add_ps(_mm256_loadu_ps(right + i), _mm256_mul_ps(x, gains[1]));
    // The second input is added after the first and not summed with it beforehand: float addition
    // depends on its order, and another one could change the last bit.
    l = _mm256_add_ps(l, _mm256_mul_ps(y, gains[2]));
    r = _mm256_add_ps(r, _mm256_mul_ps(y, gains[3]));
    _mm256_storeu_ps(left + i, l);
    _mm256_storeu_ps(right + i, r);
    for (uint32_t p = 0; p < 4; ++p) {
      gains[p] = _mm256_add_ps(gains[p], advance[p]);
    }
  }
}

std::atomic<bool>& AvxInUse() {
  // Set from the processor on first use and switched later through UseAvx.
  static std::atomic<bool> inUse{SND::ProcessorHasAvx()};
  return inUse;
}
#endif

#if !defined(QUILL_MIXER_AVX)
struct FanOutPair {
  float* out;
  float start;
  float step;
};
#endif

// What the mixes of one input channel through a volume matrix have in common.
void MixFanOut(const SndMixerContext& context, const float* in, FanOutPair* pairs, uint32_t count) {
#if defined(QUILL_MIXER_AVX)
  // Relaxed order is enough, since the flag guards no other data and both paths produce the same
  // samples.
  if (AvxInUse().load(std::memory_order_relaxed)) {
    uint32_t live = 0;
    for (uint32_t p = 0; p < count; ++p) {
      if (pairs[p].step == 0.0f && pairs[p].start == 0.0f) {
        continue; // a silent pair adds nothing, not even a zero
      }
      // Heard pairs are moved to the front of the caller's array, so a kernel sees no gaps: if
      // only pairs 1 and 4 of six are heard, they end up at 0 and 1. As live never passes p, pairs
      // not yet looked at are not overwritten.
      pairs[live++] = pairs[p];
      // The frames the kernel leaves out: of 1028 frames it takes 1024, and frames 1024 to 1027
      // are mixed here with their gain computed directly.
      const uint32_t tail = context.frames / 8 * 8;
      for (uint32_t i = tail; i < context.frames; ++i) {
        pairs[p].out[i] += in[i] * (pairs[p].start + static_cast<float>(i) * pairs[p].step);
      }
    }
    switch (live) {
    case 0:
      return;
    case 1:
      return FanOutAvx<1>(in, pairs, context.frames);
    case 2:
      return FanOutAvx<2>(in, pairs, context.frames);
    case 3:
      return FanOutAvx<3>(in, pairs, context.frames);
    case 4:
      return FanOutAvx<4>(in, pairs, context.frames);
    case 5:
      return FanOutAvx<5>(in, pairs, context.frames);
    // There is no kernel for more than six outputs, so a larger count must not be passed in.
    default:
      return FanOutAvx<6>(in, pairs, context.frames);
    }
  }
#endif
  for (uint32_t p = 0; p < count; ++p) {
    CSndMixer::MixChannel(context, in, pairs[p].out, pairs[p].start, pairs[p].step);
  }
}

FanOutPair PairOf(const SndMixerContext& context, float* out, float current, float previous) {
  // The ramp begins exactly at the previous volume and stops one step short of the current one.
  // From 0 to 1 over 512 frames, with oneOverFrames at 1/512, the last frame gets 511/512, and a
  // next buffer that starts at 1 continues the line.
  return FanOutPair{out, previous, (current - previous) * context.oneOverFrames};
}

bool Holds(const SndAudioBuffer& buffer, const SndMixerContext& context, uint32_t channels) {
  // With channels at 0 only the data and the room for the frames are checked, which is how mixes
  // that accept any number of inputs use it.
  return buffer.data != nullptr && buffer.maxFrames >= context.frames && buffer.NumChannels() >= channels;
}

void MixPair(const SndMixerContext& context, const SndAudioBuffer& in, uint32_t inChannel,
             SndAudioBuffer& out, uint32_t outChannel, float current, float previous) {
  CSndMixer::MixChannel(context, in.Channel(inChannel), out.Channel(outChannel), previous,
                        (current - previous) * context.oneOverFrames);
}

// Gains for four consecutive frames from start and step, the first frame being first.
__m128 RampGains(float start, float step, uint32_t first) {
  // With start 1, step 0.25 and first 4 the lanes hold 2, 2.25, 2.5 and 2.75.
  const __m128 offsets = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
  return _mm_add_ps(
      _mm_set1_ps(start),
      _mm_mul_ps(_mm_set1_ps(step), _mm_add_ps(offsets, _mm_set1_ps(static_cast<float>(first)))));
}

} // namespace

void CSndMixer::MixChannel(const SndMixerContext& context, const float* in, float* out, float start,
                           float step) {
  // Both must be zero: a fade-in has a start of 0 but a step, and a steady gain has a step of 0.
  // Skipping also keeps an infinite or NaN input from reaching the bus as NaN through a product
  // with zero.
  if (step == 0.0f && start == 0.0f) {
    return;
  }
  const uint32_t groups = context.frames / 8;
  const uint32_t tail = groups * 8;
  for (uint32_t i = tail; i < context.frames; ++i) {
    out[i] += in[i] * (start + static_cast<float>(i) * step);
  }
#if defined(QUILL_MIXER_AVX)
  if (AvxInUse().load(std::memory_order_relaxed)) {
    MixChannelAvx(in, out, context.frames, start, step);
    return;
  }
#endif
  // The two vectors are the lower and upper half of the AVX gains, so each advances by eight steps
  // per round, not four.
  __m128 g0 = RampGains(start, step, 0);
  __m128 g1 = RampGains(start, step, 4);
  const __m128 advance = _mm_set1_ps(8.0f * step);
  for (uint32_t n = 0; n < groups; ++n) {
    const uint32_t i = n * 8;
    _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), _mm_mul_ps(_mm_loadu_ps(in + i), g0)));
    _mm_storeu_ps(out + i + 4,
                  _mm_add_ps(_mm_loadu_ps(out + i + 4), _mm_mul_ps(_mm_loadu_ps(in + i + 4), g1)));
    g0 = _mm_add_ps(g0, advance);
    g1 = _mm_add_ps(g1, advance);
  }
}

bool CSndMixer::UseAvx(bool enabled) {
#if defined(QUILL_MIXER_AVX)
  // Asking for AVX on a processor without it leaves it off. The return value is the setting before
  // the call, which lets a caller restore it.
  return AvxInUse().exchange(enabled && SND::ProcessorHasAvx());
#else
  (void)enabled;
  return false;
#endif
}

void CSndMixer::MixStereoDirect(const SndMixerContext& context, const SndAudioBuffer& in, SndAudioBuffer& out,
                                const SndSpeakerVolumes& current, const SndSpeakerVolumes& previous) {
  if (!Holds(in, context, 2) || !Holds(out, context, 2)) {
    return;
  }
  // Channel k goes only to output k, with entry k of the volumes; nothing crosses between the
  // sides.
  for (uint32_t k = 0; k < 2; ++k) {
    MixPair(context, in, k, out, k, current.v[k], previous.v[k]);
  }
}

void CSndMixer::Mix51Direct(const SndMixerContext& context, const SndAudioBuffer& in, SndAudioBuffer& out,
                            const SndSpeakerVolumes& current, const SndSpeakerVolumes& previous) {
  if (!Holds(in, context, 6) || !Holds(out, context, 6)) {
    return;
  }
  for (uint32_t k = 0; k < 6; ++k) {
    MixPair(context, in, k, out, k, current.v[k], previous.v[k]);
  }
}

void CSndMixer::MixNTo51(const SndMixerContext& context, const SndAudioBuffer& in, SndAudioBuffer& out,
                         const SndSpeakerVolumes* current, const SndSpeakerVolumes* previous) {
  if (!Holds(in, context, 0) || !Holds(out, context, 6)) {
    return;
  }
  // Both volume arrays need one entry per input channel mixed. Inputs past the sixth are not
  // mixed.
  const uint32_t channels = std::min<uint32_t>(in.NumChannels(), 6);
  for (uint32_t k = 0; k < channels; ++k) {
    FanOutPair pairs[SndSpeaker::Count];
    for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
      pairs[s] = PairOf(context, out.Channel(s), current[k].v[s], previous[k].v[s]);
    }
    MixFanOut(context, in.Channel(k), pairs, SndSpeaker::Count);
  }
}

void CSndMixer::MixNToQuad(const SndMixerContext& context, const SndAudioBuffer& in, SndAudioBuffer& out,
                           const SndSpeakerVolumes* current, const SndSpeakerVolumes* previous) {
  if (!Holds(in, context, 0) || !Holds(out, context, 4)) {
    return;
  }
  // The four-channel bus has no centre and no LFE speaker.
  static constexpr uint32_t kEntries[4] = {SndSpeaker::FrontLeft, SndSpeaker::FrontRight,
                                           SndSpeaker::RearLeft, SndSpeaker::RearRight};
  const uint32_t channels = std::min<uint32_t>(in.NumChannels(), 6);
  for (uint32_t k = 0; k < channels; ++k) {
    FanOutPair pairs[4];
    for (uint32_t o = 0; o < 4; ++o) {
      // Output channels are numbered without gaps while the volumes keep their speaker index,
      // hence the table: output 2 takes the RearLeft entry.
      pairs[o] = PairOf(context, out.Channel(o), current[k].v[kEntries[o]], previous[k].v[kEntries[o]]);
    }
    MixFanOut(context, in.Channel(k), pairs, 4);
  }
}

CSndMixer::StereoRamp CSndMixer::ComputeStereoDownmixVolumes(const SndSpeakerVolumes& current,
                                                             const SndSpeakerVolumes& previous,
                                                             float oneOverFrames) {
  using namespace SndSpeaker;
  // Folds the speaker volumes into one side by power: the front counts fully, the rear and the
  // centre by half. A centre of 1 alone gives 0.707 on both sides, and front and rear at 1 give
  // 1.225. The LFE entry is not used.
  auto left = [](const SndSpeakerVolumes& r) {
    const float* v = r.v;
    return std::sqrt(v[FrontLeft] * v[FrontLeft] +
                     (v[RearLeft] * v[RearLeft] + v[Centre] * v[Centre]) * 0.5f);
  };
  auto right = [](const SndSpeakerVolumes& r) {
    const float* v = r.v;
    return std::sqrt(v[FrontRight] * v[FrontRight] +
                     (v[Centre] * v[Centre] + v[RearRight] * v[RearRight]) * 0.5f);
  };
  const float prevLeft = left(previous);
  const float prevRight = right(previous);
  // The folding is done only for the two ends of the buffer; the frames between follow a straight
  // line, which spares a square root per sample.
  return StereoRamp{prevLeft, (left(current) - prevLeft) * oneOverFrames, prevRight,
                    (right(current) - prevRight) * oneOverFrames};
}

void CSndMixer::MixNToStereo(const SndMixerContext& context, const SndAudioBuffer& in, SndAudioBuffer& out,
                             const SndSpeakerVolumes* current, const SndSpeakerVolumes* previous) {
  if (!Holds(in, context, 0) || !Holds(out, context, 2)) {
    return;
  }
  const uint32_t channels = std::min<uint32_t>(in.NumChannels(), 6);
  StereoRamp ramps[6];
  for (uint32_t k = 0; k < channels; ++k) {
    ramps[k] = ComputeStereoDownmixVolumes(current[k], previous[k], context.oneOverFrames);
  }
#if defined(QUILL_MIXER_AVX)
  if (channels == 2 && AvxInUse().load(std::memory_order_relaxed)) {
    const FanOutPair pairs[4] = {{out.Channel(0), ramps[0].leftStart, ramps[0].leftStep},
                                 {out.Channel(1), ramps[0].rightStart, ramps[0].rightStep},
                                 {out.Channel(0), ramps[1].leftStart, ramps[1].leftStep},
                                 {out.Channel(1), ramps[1].rightStart, ramps[1].rightStep}};
    // The joint kernel has no way to skip a pair, so a single silent one sends the whole mix to
    // MixFanOut below, which drops it.
    bool allHeard = true;
    for (const FanOutPair& pair : pairs) {
      allHeard = allHeard && !(pair.step == 0.0f && pair.start == 0.0f);
    }
    if (allHeard) {
      const float* const inputs[4] = {in.Channel(0), in.Channel(0), in.Channel(1), in.Channel(1)};
      // Pairs 0 and 2 share the left output and 1 and 3 the right, so here too the first input is
      // added before the second.
      for (uint32_t p = 0; p < 4; ++p) {
        for (uint32_t i = context.frames / 8 * 8; i < context.frames; ++i) {
          pairs[p].out[i] += inputs[p][i] * (pairs[p].start + static_cast<float>(i) * pairs[p].step);
        }
      }
      MixTwoToStereoAvx(in.Channel(0), in.Channel(1), pairs, context.frames);
      // Both inputs are fully mixed at this point; going on would add them twice.
      return;
    }
  }
#endif
  for (uint32_t k = 0; k < channels; ++k) {
    FanOutPair pairs[2] = {{out.Channel(0), ramps[k].leftStart, ramps[k].leftStep},
                           {out.Channel(1), ramps[k].rightStart, ramps[k].rightStep}};
    MixFanOut(context, in.Channel(k), pairs, 2);
  }
}

void CSndMixer::FinalMixStereo(const SndMixerContext& context, const SndAudioBuffer& mix, float* out,
                               const SndSpeakerVolumes& current, const SndSpeakerVolumes& previous) {
  if (!Holds(mix, context, 2) || out == nullptr) {
    return;
  }
  using namespace SndSpeaker;
  const float* left = mix.Channel(0);
  const float* right = mix.Channel(1);
  // Only the two front entries of the volumes act as the gains of the final stereo mix.
  const float leftStep = (current.v[FrontLeft] - previous.v[FrontLeft]) * context.oneOverFrames;
  const float rightStep = (current.v[FrontRight] - previous.v[FrontRight]) * context.oneOverFrames;
  __m128 gl = RampGains(previous.v[FrontLeft], leftStep, 0);
  __m128 gr = RampGains(previous.v[FrontRight], rightStep, 0);
  const __m128 advanceLeft = _mm_set1_ps(4.0f * leftStep);
  const __m128 advanceRight = _mm_set1_ps(4.0f * rightStep);
  const uint32_t steps = context.frames / 4;
  for (uint32_t n = 0; n < steps; ++n) {
    const uint32_t i = n * 4;
    const __m128 l = _mm_mul_ps(_mm_loadu_ps(left + i), gl);
    const __m128 r = _mm_mul_ps(_mm_loadu_ps(right + i), gr);
    // Interleaves the sides: the low halves give L0 R0 L1 R1 and the high halves L2 R2 L3 R3. A
    // frame takes two samples, so frame i starts at 2 * i.
    _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(l, r));
    _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(l, r));
    gl = _mm_add_ps(gl, advanceLeft);
    gr = _mm_add_ps(gr, advanceRight);
  }
}

void CSndMixer::FinalMix51(const SndMixerContext& context, const SndAudioBuffer& mix, float* out,
                           const SndSpeakerVolumes& current, const SndSpeakerVolumes& previous) {
  if (!Holds(mix, context, 6) || out == nullptr) {
    return;
  }
  // Planar channel feeding each sample of an output frame: the LFE moves from last to
  // fourth.
  static constexpr uint32_t kOrder[6] = {0, 1, 2, 5, 3, 4};
  __m128 gains[6];
  __m128 advance[6];
  for (uint32_t k = 0; k < 6; ++k) {
    const float step = (current.v[k] - previous.v[k]) * context.oneOverFrames;
    gains[k] = RampGains(previous.v[k], step, 0);
    advance[k] = _mm_set1_ps(4.0f * step);
  }
  const uint32_t steps = context.frames / 4;
  // Holds four scaled frames, still planar, between the vector multiplication and the scalar
  // reordering. The alignment is required by _mm_store_ps.
  alignas(16) float scaled[6][4];
  for (uint32_t n = 0; n < steps; ++n) {
    const uint32_t i = n * 4;
    for (uint32_t k = 0; k < 6; ++k) {
      _mm_store_ps(scaled[k], _mm_mul_ps(_mm_loadu_ps(mix.Channel(k) + i), gains[k]));
      gains[k] = _mm_add_ps(gains[k], advance[k]);
    }
    // Widened before the multiplication, so the sample offset is not computed in 32 bits.
    float* frame = out + static_cast<size_t>(i) * 6;
    for (uint32_t j = 0; j < 4; ++j, frame += 6) {
      for (uint32_t s = 0; s < 6; ++s) {
        // Gains were applied by planar index, so the reordering touches only the samples: output
        // sample 3 comes from channel 5, and samples 4 and 5 from channels 3 and 4.
        frame[s] = scaled[kOrder[s]][j];
      }
    }
  }
}
