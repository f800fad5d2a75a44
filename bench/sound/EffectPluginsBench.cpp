// Cost of one 1024-frame buffer through each built-in effect on stereo and 5.1 (the
// modal synth takes mono only), against a plain copy of the same buffer in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/plugins/builtin/SndBuiltinPlugins.h"

namespace {

class MallocAlloc : public SND::ISndPluginMemAlloc {
public:
  void* Malloc(uint32_t size) override { return size != 0 ? std::malloc(size) : nullptr; }
  void Free(void* block) override { std::free(block); }
};

std::vector<float> Noise(size_t n) {
  std::vector<float> v(n);
  uint32_t s = 7032007;
  for (float& x : v) {
    s = s * 196314165u + 907633515u;
    x = static_cast<float>(s) * (2.0f / 4294967296.0f) - 1.0f;
  }
  return v;
}

void BM_CopyBuffer(benchmark::State& state) {
  const uint32_t mask = static_cast<uint32_t>(state.range(0));
  const auto source = Noise(1024 * static_cast<size_t>(__builtin_popcount(mask)));
  std::vector<float> data(source.size());
  for (auto _ : state) {
    std::memcpy(data.data(), source.data(), source.size() * sizeof(float));
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
}

// Each iteration copies the input in and runs the effect, so the ratio to the copy is
// the effect's own cost plus one.
void BM_Effect(benchmark::State& state) {
  const SND::SndBuiltinPlugin& plugin = SND::kSndBuiltinEffects[state.range(0)];
  const uint32_t mask = static_cast<uint32_t>(state.range(1));
  MallocAlloc alloc;
  SND::ISndPluginParam* params = plugin.pCreateParams(&alloc);
  params->Init(&alloc, nullptr, 0);
  if (plugin.uPluginId == SND::kModalSynthPluginId) {
    std::vector<uint8_t> modes = {0, 0, 0, 0, 16, 0}; // 0 dB normalisation, 16 modes
    for (int m = 0; m < 16; ++m) {
      const float mode[3] = {200.0f + 450.0f * m, 0.0f, 8.0f};
      const auto* bytes = reinterpret_cast<const uint8_t*>(mode);
      modes.insert(modes.end(), bytes, bytes + sizeof mode);
    }
    params->SetParam(32767, modes.data(), static_cast<uint32_t>(modes.size()));
  }
  auto* fx = static_cast<SND::ISndInPlaceEffectPlugin*>(plugin.pCreate(&alloc));
  SndAudioFormat format{48000, mask};
  if (fx->Init(&alloc, nullptr, params, format) != SND_Success) {
    state.SkipWithError("Init failed");
    return;
  }
  fx->Reset();
  const auto source = Noise(1024 * static_cast<size_t>(__builtin_popcount(mask)));
  std::vector<float> data(source.size());
  SndAudioBuffer buffer;
  buffer.data = data.data();
  buffer.channelMask = mask;
  buffer.maxFrames = 1024;
  for (auto _ : state) {
    std::memcpy(data.data(), source.data(), source.size() * sizeof(float));
    buffer.validFrames = 1024;
    buffer.status = SND_DataReady;
    fx->Execute(&buffer);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  fx->Term(&alloc);
  params->Term(&alloc);
}

// Plug-in indices in registration order: 0 reverb, 1 modal synth, 2 EQ, 3 delay, 4 limiter.
BENCHMARK(BM_CopyBuffer)->ArgName("mask")->Arg(0x4)->Arg(0x3)->Arg(0x3F);
BENCHMARK(BM_Effect)
    ->ArgNames({"plugin", "mask"})
    ->Args({0, 0x3})
    ->Args({0, 0x3F})
    ->Args({1, 0x4})
    ->Args({2, 0x3})
    ->Args({2, 0x3F})
    ->Args({3, 0x3})
    ->Args({3, 0x3F})
    ->Args({4, 0x3})
    ->Args({4, 0x3F});

} // namespace
