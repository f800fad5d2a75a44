// The mixer kernels over one 1024-frame buffer on stereo and 5.1 buses, against plain
// scalar loops of the same ramps.
#include <cmath>
#include <string>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"
#include "sound/pipeline/CSndMixer.h"
#include "sound/pipeline/SndAudioFormat.h"

namespace {

// Each benchmark hands two closures to kernelbench::Measure: one calls a CSndMixer kernel, the
// other applies the same gain rows in scalar code. Buffers supplies the voice, the bus and the
// gains, and ReferenceRamp adds one channel into another while its gain moves from previous
// towards current. BM_Mix covers mixing a voice into a bus, BM_FinalMix the interleaved output. A
// static initializer registers both, taking the BM_Mix cases from kMixCases.
void ReferenceRamp(const float* in, float* out, float previous, float current) {
  const float step = (current - previous) * (1.0f / 1024.0f);
  for (uint32_t i = 0; i < 1024; ++i) {
    out[i] += in[i] * (previous + static_cast<float>(i) * step);
  }
}

// The voice and mix buffers hold raw pointers into the two vectors, so the vectors must not be
// resized, and a copy of this struct would still point at the original's samples.
struct Buffers {
  std::vector<float> voiceSamples, mixSamples;
  SndAudioBuffer voice, mix;
  SndSpeakerVolumes previous[6], current[6];

  Buffers(uint32_t voiceMask, uint32_t busMask)
      : voiceSamples(1024 * SndChannelCount(voiceMask)), mixSamples(1024 * SndChannelCount(busMask)) {
    for (size_t i = 0; i < voiceSamples.size(); ++i) {
      voiceSamples[i] = std::sin(0.02f * static_cast<float>(i));
    }
    voice.data = voiceSamples.data();
    voice.channelMask = voiceMask;
    voice.maxFrames = voice.validFrames = 1024;
    mix.data = mixSamples.data();
    mix.channelMask = busMask;
    mix.maxFrames = mix.validFrames = 1024;
    // Gains lie between 0.1 and 0.5 before the ramp and between 0.1 and 0.7 after it. For k = 1, s
    // = 2 the ramp runs from 0.1 * 4 = 0.4 to 0.1 * 5 = 0.5.
    for (uint32_t k = 0; k < 6; ++k) {
      for (uint32_t s = 0; s < 6; ++s) {
        previous[k].v[s] = 0.1f * static_cast<float>(1 + (k + s) % 5);
        current[k].v[s] = 0.1f * static_cast<float>(1 + (k * 2 + s) % 7);
      }
    }
  }
};

enum class Kind { StereoDirect, Direct51, NTo51, NToQuad, NToStereo };

void BM_Mix(benchmark::State& state, Kind kind, uint32_t voiceMask, uint32_t busMask) {
  Buffers b(voiceMask, busMask);
  const SndMixerContext context;
  const uint32_t inChannels = SndChannelCount(voiceMask);
  const uint32_t outChannels = SndChannelCount(busMask);
  auto run = [&] {
    switch (kind) {
    case Kind::StereoDirect:
      CSndMixer::MixStereoDirect(context, b.voice, b.mix, b.current[0], b.previous[0]);
      break;
    case Kind::Direct51:
      CSndMixer::Mix51Direct(context, b.voice, b.mix, b.current[0], b.previous[0]);
      break;
    case Kind::NTo51:
      CSndMixer::MixNTo51(context, b.voice, b.mix, b.current, b.previous);
      break;
    case Kind::NToQuad:
      CSndMixer::MixNToQuad(context, b.voice, b.mix, b.current, b.previous);
      break;
    case Kind::NToStereo:
      CSndMixer::MixNToStereo(context, b.voice, b.mix, b.current, b.previous);
      break;
    }
  };
  const bool direct = kind == Kind::StereoDirect || kind == Kind::Direct51;
  // Gain rows keep six entries even for a quad bus, so outputs 2 and 3 read entries 3 and 4, and
  // entry 2 is passed over.
  static constexpr uint32_t kQuadEntries[4] = {0, 1, 3, 4};
  auto reference = [&] {
    for (uint32_t k = 0; k < inChannels; ++k) {
      if (kind == Kind::NToStereo) {
        // Folds a row into one stereo gain by power: the front entry counts in full, the rear
        // entry and entry 2 at half, entry 5 not at all. With front 0.2, rear 0.5 and entry 2 at
        // 0.4 the result is sqrt(0.04 + 0.41 * 0.5), about 0.495.
        const auto fold = [](const SndSpeakerVolumes& r, uint32_t front, uint32_t rear) {
          return std::sqrt(r.v[front] * r.v[front] + (r.v[rear] * r.v[rear] + r.v[2] * r.v[2]) * 0.5f);
        };
        ReferenceRamp(b.voice.Channel(k), b.mix.Channel(0), fold(b.previous[k], 0, 3),
                      fold(b.current[k], 0, 3));
        ReferenceRamp(b.voice.Channel(k), b.mix.Channel(1), fold(b.previous[k], 1, 4),
                      fold(b.current[k], 1, 4));
        continue;
      }
      for (uint32_t o = 0; o < outChannels; ++o) {
        if (direct && o != k) {
          continue;
        }
        // Direct kernels take all their gains from row 0, entry k for channel k; the others have
        // one row per voice channel.
        const uint32_t entry = direct ? k : (kind == Kind::NToQuad ? kQuadEntries[o] : o);
        ReferenceRamp(b.voice.Channel(k), b.mix.Channel(o), b.previous[direct ? 0 : k].v[entry],
                      b.current[direct ? 0 : k].v[entry]);
      }
    }
  };
  kernelbench::Measure(state, 1024.0 * inChannels, run, reference);
}

void BM_FinalMix(benchmark::State& state, uint32_t mask) {
  Buffers b(mask, mask);
  const SndMixerContext context;
  const uint32_t channels = SndChannelCount(mask);
  std::vector<float> out(1024 * channels);
  auto run = [&] {
    if (channels == 2) {
      CSndMixer::FinalMixStereo(context, b.voice, out.data(), b.current[0], b.previous[0]);
    } else {
      CSndMixer::FinalMix51(context, b.voice, out.data(), b.current[0], b.previous[0]);
    }
  };
  // Interleaved slot s takes planar channel kOrder51[s], so channel 5 moves to slot 3 while
  // channels 3 and 4 go to slots 4 and 5. Gains are looked up by channel, not by slot.
  static constexpr uint32_t kOrder51[6] = {0, 1, 2, 5, 3, 4};
  auto reference = [&] {
    for (uint32_t i = 0; i < 1024; ++i) {
      for (uint32_t s = 0; s < channels; ++s) {
        const uint32_t k = channels == 2 ? s : kOrder51[s];
        const float step = (b.current[0].v[k] - b.previous[0].v[k]) * (1.0f / 1024.0f);
        out[i * channels + s] = b.voice.Channel(k)[i] * (b.previous[0].v[k] + static_cast<float>(i) * step);
      }
    }
  };
  kernelbench::Measure(state, 1024.0 * channels, run, reference);
}

struct MixCase {
  const char* name; // kernel/voice layout_to_bus layout
  Kind kind;
  uint32_t voiceMask;
  uint32_t busMask;
};

constexpr MixCase kMixCases[] = {
    {"StereoDirect/stereo_to_stereo", Kind::StereoDirect, 0x3u, 0x3u},
    {"Direct51/five_one_to_five_one", Kind::Direct51, 0x3Fu, 0x3Fu},
    {"NTo51/stereo_to_five_one", Kind::NTo51, 0x3u, 0x3Fu},
    {"NTo51/five_one_to_five_one", Kind::NTo51, 0x3Fu, 0x3Fu},
    {"NToQuad/stereo_to_quad", Kind::NToQuad, 0x3u, 0x33u},
    {"NToStereo/stereo_to_stereo", Kind::NToStereo, 0x3u, 0x3u},
    {"NToStereo/five_one_to_stereo", Kind::NToStereo, 0x3Fu, 0x3u},
};

// Registration happens during static initialization, before the benchmarks are run; the bool
// exists only to make the lambda run.
[[maybe_unused]] const bool kRegistered = [] {
  for (const MixCase& c : kMixCases) {
    benchmark::RegisterBenchmark((std::string("BM_Mix/") + c.name).c_str(), BM_Mix, c.kind, c.voiceMask,
                                 c.busMask);
  }
  benchmark::RegisterBenchmark("BM_FinalMix/stereo", BM_FinalMix, 0x3u);
  benchmark::RegisterBenchmark("BM_FinalMix/five_one", BM_FinalMix, 0x3Fu);
  return true;
}();

} // namespace
