// Cost of one 1024-frame buffer through each built-in effect on stereo and 5.1 (the
// modal synth takes mono only), against a plain copy of the same buffer in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound/plugins/builtin/SndBuiltinPlugins.h"

namespace {

class MallocAlloc : public SND::ISndPluginMemAlloc {
public:
  // malloc(0) may return either null or a unique pointer, so a zero size is pinned to null here.
  void* Malloc(uint32_t size) override { return size != 0 ? std::malloc(size) : nullptr; }
  void Free(void* block) override { std::free(block); }
};

// A linear congruential generator with a fixed seed, so every run and every effect sees the same
// input. Unsigned wrap-around is its modulus, and the scaling maps the 32-bit state onto -1 to 1:
// a state of 2^31 gives 0.
std::vector<float> Noise(size_t n) {
  std::vector<float> v(n);
  uint32_t s = 7032007;
  for (float& x : v) {
    s = s * 196314165u + 907633515u;
    x = static_cast<float>(s) * (2.0f / 4294967296.0f) - 1.0f;
  }
  return v;
}

// Channel masks of the layouts measured.
constexpr uint32_t kMono = 0x4;
constexpr uint32_t kStereo = 0x3;
constexpr uint32_t kFiveOne = 0x3F;

// The baseline for BM_Effect: the same noise and size for a given mask, one float per set bit and
// frame, so 0x3F gives 6 * 1024 = 6144 floats. The two benchmark calls keep the compiler from
// dropping a copy nobody reads.
void BM_CopyBuffer(benchmark::State& state, uint32_t mask) {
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
void BM_Effect(benchmark::State& state, uint32_t pluginId, uint32_t mask) {
  const SND::SndBuiltinPlugin* found = nullptr;
  for (const SND::SndBuiltinPlugin& p : SND::kSndBuiltinEffects) {
    // Leaves found null when no entry has the id, which the check below turns into a skipped
    // benchmark.
    found = p.uPluginId == pluginId ? &p : found;
  }
  if (found == nullptr) {
    state.SkipWithError("no such plug-in");
    return;
  }
  const SND::SndBuiltinPlugin& plugin = *found;
  MallocAlloc alloc;
  SND::ISndPluginParam* params = plugin.pCreateParams(&alloc);
  params->Init(&alloc, nullptr, 0);
  // The modes have to be set before the effect's Init, which receives params. The block is 6
  // header bytes and 16 modes of three floats, 6 + 16 * 12 = 198 bytes, with the first float
  // rising from 200 to 6950 in steps of 450.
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
    // The effect works in place, so without a fresh copy each pass would process its own previous
    // output.
    std::memcpy(data.data(), source.data(), source.size() * sizeof(float));
    // Execute gets the buffer by pointer and may change these fields, so both are set again for
    // each pass.
    buffer.validFrames = 1024;
    buffer.status = SND_DataReady;
    fx->Execute(&buffer);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  // The effect was initialised with params, so it is terminated first; alloc, which both were
  // created with, must outlive the two calls.
  fx->Term(&alloc);
  params->Term(&alloc);
}

struct EffectCase {
  const char* name; // effect/layout
  // Must match the uPluginId of an entry in kSndBuiltinEffects, or BM_Effect skips the case.
  uint32_t pluginId;
  uint32_t mask;
};

constexpr EffectCase kEffectCases[] = {
    {"RoomReverb/stereo", SND::kRoomReverbPluginId, kStereo},
    {"RoomReverb/five_one", SND::kRoomReverbPluginId, kFiveOne},
    {"ModalSynth/mono", SND::kModalSynthPluginId, kMono},
    {"ParametricEQ/stereo", SND::kParametricEQPluginId, kStereo},
    {"ParametricEQ/five_one", SND::kParametricEQPluginId, kFiveOne},
    {"Delay/stereo", SND::kDelayPluginId, kStereo},
    {"Delay/five_one", SND::kDelayPluginId, kFiveOne},
    {"PeakLimiter/stereo", SND::kPeakLimiterPluginId, kStereo},
    {"PeakLimiter/five_one", SND::kPeakLimiterPluginId, kFiveOne},
};

// The initialiser runs before main, so the cases are registered by the time the benchmarks start;
// the bool exists just to trigger it. The layout suffixes match those of BM_CopyBuffer, which
// pairs each effect with its baseline.
[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("BM_CopyBuffer/mono", BM_CopyBuffer, kMono);
  benchmark::RegisterBenchmark("BM_CopyBuffer/stereo", BM_CopyBuffer, kStereo);
  benchmark::RegisterBenchmark("BM_CopyBuffer/five_one", BM_CopyBuffer, kFiveOne);
  for (const EffectCase& c : kEffectCases) {
    benchmark::RegisterBenchmark((std::string("BM_Effect/") + c.name).c_str(), BM_Effect, c.pluginId, c.mask);
  }
  return true;
}();

} // namespace
