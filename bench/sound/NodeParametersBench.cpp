// What a playing instance pays each time it gathers its parameters: GetAudioParameters
// over four nodes read from writer-made records (a sound under two containers, routed to
// a bus, three of them with game-parameter curves that the real manager evaluates for a
// game object with a value of its own). Against it, in the same loop and alternating
// with it, a plain sum of the same terms already known. Nanoseconds per gathering of
// both, and gather_over_sum, the ratio of their times.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "bench/sound/WorkThenBaselineSupport.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndNodeBaseWriter.h"
#include "tools/sound/SndTestNodes.h"

namespace {

using namespace quill::tools;

constexpr int kBatch = 256;

struct FourNodes {
  FourNodes() {
    if (!engine.Ok()) {
      return;
    }
    top = SndTestContainer::Create(10);
    middle = SndTestContainer::Create(11);
    sound = SndTestSound::Create(12);
    bus = SndTestBus::Create(20);
    bus->SetBase(-40, -5, 7, 2);

    SndNodeBaseDesc topDesc;
    topDesc.volume.value = -3.0f;
    topDesc.lfe.value = -1.0f;
    SndNodeBaseDesc middleDesc;
    middleDesc.parentID = 10;
    middleDesc.volume.value = -2.0f;
    middleDesc.pitch.value = -50.0f;
    middleDesc.curves = {LinearCurve(101, 2, 1, 1200.0f)};
    SndNodeBaseDesc soundDesc;
    soundDesc.parentID = 11;
    soundDesc.outputBusID = 20;
    soundDesc.volume.value = -1.0f;
    soundDesc.pitch.value = 100.0f;
    soundDesc.lpf.value = 10.0f;
    soundDesc.curves = {LinearCurve(100, 0, 1, -10.0f), LinearCurve(102, 3, 2, 30.0f)};
    ok = ReadNodeCurves(*bus, {LinearCurve(100, 0, 1, -20.0f)}) == SND_Success &&
         ReadNodeRecord(*top, topDesc) == SND_Success && ReadNodeRecord(*middle, middleDesc) == SND_Success &&
         ReadNodeRecord(*sound, soundDesc) == SND_Success &&
         g_pRTPCMgr->SetRTPCInternal(100, 40.0f, nullptr) == SND_Success &&
         g_pRTPCMgr->SetRTPCInternal(100, 80.0f, &object) == SND_Success &&
         g_pRTPCMgr->SetRTPCInternal(101, 25.0f, nullptr) == SND_Success &&
         g_pRTPCMgr->SetRTPCInternal(102, 60.0f, nullptr) == SND_Success;
  }
  ~FourNodes() {
    for (CSndParameterNodeBase* node : std::array<CSndParameterNodeBase*, 4>{sound, middle, top, bus}) {
      if (node != nullptr) {
        node->Release();
      }
    }
  }

  SndBankTestEngine engine;
  CSndRegisteredObj object{1};
  SndTestContainer* top = nullptr;
  SndTestContainer* middle = nullptr;
  SndTestSound* sound = nullptr;
  SndTestBus* bus = nullptr;
  bool ok = false;
};

void BM_GatherAudioParameters(benchmark::State& state) {
  FourNodes nodes;
  if (!nodes.ok) {
    state.SkipWithError("nodes");
    return;
  }
  // The same terms, known beforehand: each node's base values and curve values, one
  // row per node, as the gathering adds them.
  SndAudioParams expected;
  nodes.sound->GetAudioParameters(expected, kSndAudioParamAll, &nodes.object, nullptr, nullptr, true);
  std::array<SndAudioParams, 4> terms{};
  for (size_t i = 0; i < terms.size(); ++i) {
    CSndParameterNodeBase* const node =
        std::array<CSndParameterNodeBase*, 4>{nodes.sound, nodes.middle, nodes.top, nodes.bus}[i];
    terms[i].volume = node->GetBaseVolume() * 0.1f + node->GetRTPCValue(0, &nodes.object);
    terms[i].lfe = node->GetBaseLFE() * 0.1f + node->GetRTPCValue(1, &nodes.object);
    terms[i].pitch = node->GetBasePitch() + node->GetRTPCValue(2, &nodes.object);
    terms[i].lpf = node->GetBaseLPF() + node->GetRTPCValue(3, &nodes.object);
  }

  const quill::bench::WorkAndBaselineSeconds seconds = quill::bench::TimeWorkThenBaseline(
      state,
      [&] {
        for (int i = 0; i < kBatch; ++i) {
          SndAudioParams params;
          nodes.sound->GetAudioParameters(params, kSndAudioParamAll, &nodes.object, nullptr, nullptr, true);
          benchmark::DoNotOptimize(params);
        }
      },
      [&] {
        for (int i = 0; i < kBatch; ++i) {
          benchmark::DoNotOptimize(terms.data());
          SndAudioParams params;
          for (const SndAudioParams& term : terms) {
            params.volume += term.volume;
            params.lfe += term.lfe;
            params.pitch += term.pitch;
            params.lpf += term.lpf;
          }
          benchmark::DoNotOptimize(params);
        }
      });
  const double gatherings = static_cast<double>(state.iterations()) * kBatch;
  state.counters["gather_ns"] = gatherings > 0 ? seconds.work * 1e9 / gatherings : 0.0;
  state.counters["sum_ns"] = gatherings > 0 ? seconds.baseline * 1e9 / gatherings : 0.0;
  state.counters["gather_over_sum"] = seconds.WorkOverBaseline();
  state.counters["volume_dB"] = expected.volume;
}

BENCHMARK(BM_GatherAudioParameters)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
