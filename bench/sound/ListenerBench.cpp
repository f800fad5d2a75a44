// The 3D speaker volumes of one voice through the listeners (distance curve, spread
// curve, obstruction and occlusion, combination, the last conversion) for 1, 4 and 8
// listeners and 1 or 4 emitter positions, against the bare panner calls for the same
// listeners and positions, the two alternating in one run; reported as the ratio of
// the bare calls' time over the whole computation's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/hierarchy/objects/CSndAttenuation.h"
#include "sound/pipeline/CSndSpeakerPan.h"
#include "sound/pipeline/listeners/CSndListener.h"
#include "tools/sound/SndObjectItems.h"

namespace {

// The engine's memory with a default pool, for the game object's positions and the
// attenuation's curves.
struct Memory {
  // ok needs both the manager and its pool. The benchmark checks it before building anything,
  // because the objects made later allocate from g_DefaultPoolId.
  Memory() {
    SndMemSettings settings;
    settings.maxNumPools = 4;
    ok = SND::MemoryMgr::Init(&settings) == SND_Success;
    g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 1 << 20, 64, kSndPoolMallocMemory, 16);
    ok = ok && g_DefaultPoolId != kSndInvalidPoolId;
  }
  // The pool goes before the manager that owns it, and the global id is cleared so that no later
  // code finds a stale one.
  ~Memory() {
    SND::MemoryMgr::DestroyPool(g_DefaultPoolId);
    g_DefaultPoolId = kSndInvalidPoolId;
    SND::MemoryMgr::Term();
  }
  bool ok = false;
};

// memory is declared first and so destroyed last: on the early returns too, the attenuation and
// the game object are gone before their pool is.
void BM_SpeakerVolumes3D(benchmark::State& state, uint32_t listeners, uint16_t positions) {
  const Memory memory;
  if (!memory.ok) {
    state.SkipWithError("no memory manager");
    return;
  }
  CSndSpeakerPan::Init();
  CSndListener::Init();
  for (uint32_t i = 0; i < listeners; ++i) {
    SndListenerPosition pose;
    // Each listener turns a further 0.7 radians about the vertical axis. Front stays unit length
    // and square to top; listener 1 stands at (3, 0, -2) facing about (0.64, 0, 0.76).
    const float a = 0.7f * static_cast<float>(i);
    pose.front[0] = std::sin(a);
    pose.front[2] = std::cos(a);
    pose.top[1] = 1.0f;
    pose.position[0] = 3.0f * static_cast<float>(i);
    pose.position[2] = -2.0f * static_cast<float>(i);
    CSndListener::SetPosition(i, pose);
  }
  quill::tools::SndAttenuationDesc desc;
  // The entries of uses are indexes into curves: entry 0 takes the falling curve, and entry 4 the
  // one going from 60 at distance 0 down to 0 at 100.
  desc.uses[0] = 0;
  desc.uses[4] = 1;
  desc.curves = {quill::tools::FallingCurve(100.0f, -40.0f), {0, {{0.0f, 60.0f, 4}, {100.0f, 0.0f, 4}}, 0}};
  const quill::tools::SndBankItemDesc item = quill::tools::AttenuationItem(1, desc);
  auto attenuation = std::make_unique<CSndAttenuation>(1);
  if (attenuation->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())) != SND_Success) {
    state.SkipWithError("attenuation");
    return;
  }
  auto obj = std::make_unique<CSndRegisteredObj>(9);
  std::vector<SndSoundPosition> places;
  // The places run from (5, 0, 20) for p = 0 to (26, 0, -7) for p = 3, so with four of them the
  // last lies behind listener 0, which faces +z from the origin.
  for (uint16_t p = 0; p < positions; ++p) {
    places.push_back({{5.0f + 7.0f * p, 0.0f, 20.0f - 9.0f * p}, {0.0f, 0.0f, -1.0f}});
  }
  if (obj->SetPosition(places.data(), positions,
                       positions > 1 ? MultiPositionType_MultiDirections : MultiPositionType_SingleSource,
                       -1) != SND_Success) {
    state.SkipWithError("positions");
    return;
  }
  // The voice holds raw pointers to the attenuation, the object and the object's positions, so
  // both owners must outlive every call of whole.
  SndSpatialVoice voice;
  voice.positioningType = kSndPositioningGameDefined;
  voice.positioningFlags = kSndSpatialPan;
  voice.attenuation = attenuation.get();
  voice.gameObj = obj.get();
  voice.positions = obj->GetPositions();
  voice.numPositions = obj->GetNumPositions();
  // One bit is set per listener: 4 gives 0x0F and 8 gives 0xFF, the most that eight bits hold. The
  // shift is done in unsigned, so 1 << 8 does not overflow before the subtraction.
  voice.listenerMask = static_cast<uint8_t>((1u << listeners) - 1);
  constexpr uint32_t kMask = 0x3; // a stereo voice
  SndSpeakerVolumes dry[6];
  SndSpeakerVolumes wet[6];
  float dryPathLpf = 0.0f;

  const auto whole = [&] {
    SndAudioParams params;
    CSndListener::ComputeSpeakerVolumes3D(voice, params, kMask, wet, dry, dryPathLpf, true);
    benchmark::DoNotOptimize(dry[0].v[0]);
  };
  // The panner is called once per listener and position, 32 times for 8 and 4. Each call is handed
  // the same dry array and nothing is combined between calls, which leaves that work to whole
  // alone.
  const auto bare = [&] {
    for (uint32_t i = 0; i < listeners; ++i) {
      const SndListenerData& l = CSndListener::GetListener(i);
      for (uint16_t p = 0; p < positions; ++p) {
        const SndVector& s = places[p].position;
        const float vx = s.x - l.position.x;
        const float vy = s.y - l.position.y;
        const float vz = s.z - l.position.z;
        // Rows 0 and 2 of the listener's matrix turn the offset into its own axes. The row 1
        // result is not computed, since the panner is given only x and z. For listener 1 and place
        // 0 the offset is (2, 0, 22).
        const float x = vx * l.matrix[0][0] + vy * l.matrix[0][1] + vz * l.matrix[0][2];
        const float z = vx * l.matrix[2][0] + vy * l.matrix[2][1] + vz * l.matrix[2][2];
        CSndSpeakerPan::GetSpeakerVolumes3D(x, z, 0.0f, 30.0f, dry, 2);
      }
    }
    benchmark::DoNotOptimize(dry[0].v[0]);
  };
  const kernelbench::Rounds rounds = kernelbench::MeasureRounds(state, whole, bare);
  state.counters["ns_per_voice"] = rounds.kernelNs;
  state.counters["bare_pan_ns"] = rounds.referenceNs;
  state.counters["bare_over_whole"] = rounds.ratio;
  // The object and the attenuation are released while the pool still exists. The listeners are
  // static state that outlives this function, so they are initialised again for whatever runs
  // next.
  obj.reset();
  attenuation.reset();
  CSndListener::Init();
}

BENCHMARK_CAPTURE(BM_SpeakerVolumes3D, listeners1_positions1, 1u, uint16_t{1});
BENCHMARK_CAPTURE(BM_SpeakerVolumes3D, listeners1_positions4, 1u, uint16_t{4});
BENCHMARK_CAPTURE(BM_SpeakerVolumes3D, listeners4_positions1, 4u, uint16_t{1});
BENCHMARK_CAPTURE(BM_SpeakerVolumes3D, listeners4_positions4, 4u, uint16_t{4});
BENCHMARK_CAPTURE(BM_SpeakerVolumes3D, listeners8_positions1, 8u, uint16_t{1});
BENCHMARK_CAPTURE(BM_SpeakerVolumes3D, listeners8_positions4, 8u, uint16_t{4});

} // namespace
