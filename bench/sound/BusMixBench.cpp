// One buffer's bus work in the lower engine: 64 mono voice buffers into two mixing
// buses (one the child of the other) with 8 of them also sent to an environmental bus,
// the mix-downs and the master's mix into the output; against the same CSndMixer calls
// made directly on plain buffers, the two alternating (KernelBenchSupport.h).
#include <cmath>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/pipeline/CSndMixer.h"
#include "sound/pipeline/lower/CSndLEngine.h"

namespace {

constexpr uint32_t kVoices = 64;
constexpr uint32_t kSends = 8;
constexpr uint32_t kFrames = 1024;

// A bus registered by hand in the audio-node table. Make needs g_DefaultPoolId and g_pIndex
// already set, so Engine prepares both before building its first bus. The buses stay alive until
// ~Engine releases them.
class BenchBus final : public CSndBus {
public:
  explicit BenchBus(SndUniqueID id) : CSndBus(id) {}
  static BenchBus* Make(SndUniqueID id, CSndBus* parent, bool submix) {
    auto* const bus = SndNew<BenchBus>(g_DefaultPoolId, id);
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*bus);
    bus->SetParent(parent);
    bus->m_bSubmix = submix;
    return bus;
  }
};

struct Engine {
  CSndIndex index;
  CSndEnvironmentsMgr environments;
  BenchBus* master = nullptr;
  BenchBus* parent = nullptr;
  BenchBus* child = nullptr;
  CSndFxShareSet* environment = nullptr;

  // The order matters: the pools come first because Make allocates from one, then the index it
  // registers in, then the bus tree from the master down. InitBuses runs last, when the whole tree
  // and the environment share set exist.
  Engine() {
    SndMemSettings settings;
    settings.maxNumPools = 20;
    static_cast<void>(SND::MemoryMgr::Init(&settings));
    g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 4 << 20, 64, kSndPoolMallocMemory, 16);
    g_LEngineDefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 4 << 20, 64, kSndPoolMallocMemory, 16);
    g_pIndex = &index;
    static_cast<void>(index.Init());
    environments.Init();
    g_pEnvironmentMgr = &environments;
    master = BenchBus::Make(1, nullptr, false);
    CSndBus::SetMasterBus(master);
    parent = BenchBus::Make(10, master, true); // hosts the environmental sends
    child = BenchBus::Make(11, parent, true);
    environment = CSndFxShareSet::Create(300);
    static_cast<void>(CSndLEngine::InitBuses(0x3F));
  }
  // Undoes the constructor roughly in reverse: the lower engine's buses go before the nodes they
  // were built for, children go before parents, and the index and pools outlast everything
  // released here.
  ~Engine() {
    CSndLEngine::TermBuses();
    environment->Release();
    child->Release();
    parent->Release();
    master->Release();
    environments.Term();
    g_pEnvironmentMgr = nullptr;
    index.Term();
    g_pIndex = nullptr;
    SND::MemoryMgr::DestroyPool(g_LEngineDefaultPoolId);
    SND::MemoryMgr::DestroyPool(g_DefaultPoolId);
    SND::MemoryMgr::Term();
  }
};

// The buffers hold raw pointers into samples, voice v starting at float v * 1024, so samples must
// not be resized and a copied Voices would still point into the original.
struct Voices {
  std::vector<float> samples = std::vector<float>(size_t{kVoices} * kFrames);
  SndAudioBuffer buffers[kVoices];
  SndVoiceGains gains[kVoices];
  Voices() {
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = 0.25f * std::sin(0.01f * static_cast<float>(i));
    }
    for (uint32_t v = 0; v < kVoices; ++v) {
      buffers[v].data = samples.data() + size_t{v} * kFrames;
      buffers[v].channelMask = 0x4;
      buffers[v].maxFrames = buffers[v].validFrames = kFrames;
      for (uint32_t s = 0; s < 6; ++s) {
        // Gains run from 0.1 to 0.5 and mostly differ between start and end, so the mixer has a
        // ramp to compute. For v = 3 and s = 4 the start is 0.1 * (1 + 7 % 5) = 0.3 and the end is
        // 0.1 * (1 + 11 % 5) = 0.2.
        gains[v].start[0].v[s] = 0.1f * static_cast<float>(1 + (v + s) % 5);
        gains[v].end[0].v[s] = 0.1f * static_cast<float>(1 + (v + 2 * s) % 5);
      }
    }
  }
};

// A planar 5.1 buffer of its own for the direct calls.
struct Plain {
  std::vector<float> samples = std::vector<float>(size_t{6} * kFrames);
  SndAudioBuffer buffer;
  Plain() {
    buffer.data = samples.data();
    buffer.channelMask = 0x3F;
    buffer.maxFrames = buffer.validFrames = kFrames;
  }
  void Clear() { std::fill(samples.begin(), samples.end(), 0.0f); }
};

void BM_BusWork(benchmark::State& state) {
  Engine engine;
  Voices voices;
  // Both buses are looked up once, outside the timed work, and stay valid until Engine is
  // destroyed at the end of the function.
  CSndMixingBus* const childBus = CSndLEngine::GetVoiceMixingBus(engine.child, false);
  CSndMixingBus* const parentBus = CSndLEngine::GetVoiceMixingBus(engine.parent, false);
  if (childBus == nullptr || parentBus == nullptr) {
    state.SkipWithError("no mixing bus");
    return;
  }
  auto run = [&] {
    for (uint32_t v = 0; v < kVoices; ++v) {
      // Even voices go to the child and odd ones to the parent, 32 each; reference must split them
      // the same way for the ratio to mean anything.
      CSndMixingBus* const bus = v % 2 == 0 ? childBus : parentBus;
      bus->MixVoice(voices.buffers[v], voices.gains[v]);
      if (v < kSends) {
        // The environmental bus is fetched for every send, so its lookup is part of the measured
        // cost. Voices 0 to 7 send, half of them through each bus.
        ISndVoiceBus* const env = bus->GetEnvironmentalBus(300);
        if (env != nullptr) {
          env->MixVoice(voices.buffers[v], voices.gains[v]);
        }
      }
    }
    CSndLEngine::MixDownAll();
    CSndLEngine::ClearMaster();
  };

  Plain child, parent, env, master;
  std::vector<float> output(size_t{6} * kFrames);
  SndSpeakerVolumes unit;
  for (uint32_t s = 0; s < 6; ++s) {
    unit.v[s] = 1.0f;
  }
  const SndMixerContext context;
  auto reference = [&] {
    for (uint32_t v = 0; v < kVoices; ++v) {
      SndAudioBuffer& target = v % 2 == 0 ? child.buffer : parent.buffer;
      // One element is enough because each voice has a single channel. The mixer takes the end
      // gains first, as current, and the start gains second, as previous.
      SndSpeakerVolumes current[1];
      SndSpeakerVolumes previous[1];
      std::memcpy(current[0].v, voices.gains[v].end[0].v, sizeof current[0].v);
      std::memcpy(previous[0].v, voices.gains[v].start[0].v, sizeof previous[0].v);
      CSndMixer::MixNTo51(context, voices.buffers[v], target, current, previous);
      if (v < kSends) {
        CSndMixer::MixNTo51(context, voices.buffers[v], env.buffer, current, previous);
      }
    }
    // The child must be folded into the parent before the parent goes to the master, or its voices
    // would miss this buffer. Each source is cleared once mixed down, so the next call does not
    // add to old samples. Unit gains for both current and previous mean no ramp.
    CSndMixer::Mix51Direct(context, child.buffer, parent.buffer, unit, unit);
    child.Clear();
    CSndMixer::Mix51Direct(context, parent.buffer, master.buffer, unit, unit);
    parent.Clear();
    CSndMixer::Mix51Direct(context, env.buffer, master.buffer, unit, unit);
    env.Clear();
    CSndMixer::FinalMix51(context, master.buffer, output.data(), unit, unit);
    master.Clear();
  };
  // Times are divided by 1024 * 64 = 65536 voice frames; the sends and mix-downs add to the time
  // but not to the divisor. A reference_over_kernel below 1 is the engine's overhead over the
  // direct calls.
  kernelbench::Measure(state, double{kFrames} * kVoices, run, reference);
}

BENCHMARK(BM_BusWork);

} // namespace
