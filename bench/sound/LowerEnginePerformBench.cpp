// One buffer of the lower engine (Perform) with N voices of 16-bit stereo PCM playing 2D,
// in 3D at four positions of one game object (second argument 1), or 2D through a bus
// with a parametric EQ (second argument 2), through the real upper renderer and playback instances, against a
// plain loop that sums the same voices' 16-bit frames into a float stereo buffer at fixed gains; the two take
// turns, round by round, and the medians of the rounds are reported (KernelBenchSupport.h). Reports the
// voices, Perform's time as a share of one buffer's real time (1024 frames at 48 kHz, 21.3 ms) and the
// baseline's time over it. Pin it to one core (taskset -c 2 ...) for steady figures.
#include <cstdint>
#include <optional>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"
#include "bench/sound/LowerEngineBenchSupport.h"
#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/CSndRegistryMgr.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/sources/CSndSource.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndSinkFactory.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/pipeline/output/CSndSink.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndEffectParamBlocks.h"
#include "tools/sound/SndFxItems.h"
#include "tools/sound/SndNodeBaseWriter.h"
#include "tools/sound/SndNodePositioningWriter.h"
#include "tools/sound/SndTestNodes.h"

namespace {

constexpr uint32_t kFrames = 1024;
constexpr uint32_t kMediaFrames = 48000 * 20;
constexpr double kBufferNs = 1024.0 / 48000.0 * 1e9;

using quill::bench::BenchMaster;

enum class Layout { TwoD = 0, ThreeD = 1, BusEffect = 2 };
constexpr SndUniqueID kEffectBus = 20;
constexpr SndUniqueID kEffect = 300;

struct Engine {
  quill::tools::SndBankTestEngine engine;
  quill::bench::BenchOutput output;
  quill::tools::SndTestSound* sound = nullptr;
  std::optional<CSndUpperRenderer> upper;
  std::vector<int16_t> samples;
  std::vector<uint8_t> media;
  CSndSource source;
  SndInitSettings settings;
  SndPlatformInitSettings platform;
  SndPlayingID nextID = 1;
  CSndRegistryMgr registry;
  CSndRegisteredObj* gameObj = nullptr; // the 3D voices' object, at four positions
  BenchMaster* effectBus = nullptr;
  CSndFxShareSet* effect = nullptr;

  explicit Engine(Layout layout) {
    const bool threeD = layout == Layout::ThreeD;
    sound = quill::tools::SndTestSound::Create(70);
    quill::tools::SndNodeBaseDesc desc;
    if (threeD) {
      desc.positioning = quill::tools::PositioningPart(quill::tools::GameDefinedPositioning(0));
      static_cast<void>(registry.Init());
      g_pRegistryMgr = &registry;
      static_cast<void>(registry.RegisterObject(9));
      gameObj = registry.GetObjAndAddref(9);
      const SndSoundPosition positions[4] = {{{3.0f, 0.0f, 4.0f}, {0.0f, 0.0f, -1.0f}},
                                             {{-3.0f, 0.0f, 4.0f}, {0.0f, 0.0f, -1.0f}},
                                             {{2.0f, 1.0f, -5.0f}, {0.0f, 0.0f, 1.0f}},
                                             {{-6.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}}};
      if (gameObj != nullptr) {
        static_cast<void>(gameObj->SetPosition(positions, 4, MultiPositionType_MultiSources, -1));
      }
    }
    if (layout == Layout::BusEffect) {
      effectBus = SndNew<BenchMaster>(g_DefaultPoolId, kEffectBus);
      g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*effectBus);
      effectBus->SetParent(output.Master());
      effectBus->OwnEffects();
      static_cast<void>(effectBus->SetFX(0, kEffect, true));
      desc.outputBusID = kEffectBus;
    }
    const std::vector<uint8_t> record = quill::tools::NodeBaseRecord(desc, false);
    plat::ByteReader reader(record.data(), record.size());
    static_cast<void>(sound->SetNodeBaseParams(reader, false, false));
    const tools::SampleMedia pcm = quill::bench::BenchStereoPcm(kMediaFrames);
    samples = pcm.samples;
    media = tools::WritePcmMedia(pcm);
    source.SetSourceFromMemory(1, media.data(), 900, 900, 0, static_cast<uint32_t>(media.size()),
                               kSndSourceLocationMedia << kSndSourceLocationShift);
    upper.emplace(CSndLEngine::Get());
    static_cast<void>(upper->Init(settings, platform));
    g_pUpperRenderer = &*upper;
    // The lower engine's start sets up the effects manager's tables.
    // and the share set's parameters are made by the registered plug-in.
    static_cast<void>(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, SND::kParametricEQPluginId,
                                                     &SND::CreateParametricEQFX,
                                                     &SND::CreateParametricEQFXParams));
    if (layout == Layout::BusEffect) {
      effect = CSndFxShareSet::Create(kEffect);
      quill::tools::SndFxDesc fx;
      fx.pluginID = (SND::kParametricEQPluginId << 16) | SndPluginTypeEffect;
      quill::tools::EQBlock eq;
      eq.bands[0].on = 1;
      eq.bands[0].gainDb = 3.0f;
      fx.params = eq.Write();
      const std::vector<uint8_t> body = quill::tools::FxShareSetItem(kEffect, fx).body;
      static_cast<void>(effect->ReadFromBank(body.data(), static_cast<uint32_t>(body.size())));
    }
  }
  ~Engine() {
    upper->TermLowerEngine();
    upper->Term();
    upper.reset();
    g_pUpperRenderer = nullptr;
    sound->Release();
    if (effectBus != nullptr) {
      effectBus->Release();
      effect->Release();
    }
    if (gameObj != nullptr) {
      gameObj->Release();
      registry.Term();
      g_pRegistryMgr = nullptr;
    }
  }

  // Plays until `voices` voices play.
  void Fill(uint32_t voices) {
    while (CSndLEngine::Get().GetNumPlayingVoices() + CSndLEngine::Get().GetNumCommands() < voices) {
      SndPlaybackParams params;
      params.playingID = nextID++;
      params.firstPlay = true;
      params.gameObj = gameObj;
      if (upper->Play(*sound, &source, params) != SND_Success) {
        return;
      }
    }
  }
};

void BM_LowerEnginePerform(benchmark::State& state) {
  const auto voices = static_cast<uint32_t>(state.range(0));
  Engine engine(static_cast<Layout>(state.range(1)));
  engine.Fill(voices);
  CSndLEngine& lower = CSndLEngine::Get();
  lower.Perform();
  engine.upper->ProcessCommands();
  uint32_t position = 0;
  std::vector<float> out(size_t{kFrames} * 2);
  const float gainL = 0.7f;
  const float gainR = 0.3f;
  const kernelbench::Rounds rounds = kernelbench::MeasureRounds(
      state,
      [&] {
        lower.Perform();
        engine.upper->ProcessCommands();
        if (lower.GetNumPlayingVoices() < voices) {
          engine.Fill(voices);
        }
      },
      [&] {
        std::fill(out.begin(), out.end(), 0.0f);
        for (uint32_t v = 0; v < voices; ++v) {
          const int16_t* in =
              engine.samples.data() + (size_t{position} + v * 64u) % (kMediaFrames - kFrames) * 2;
          for (uint32_t i = 0; i < kFrames; ++i) {
            out[2 * i] += static_cast<float>(in[2 * i]) * (gainL / 32768.0f);
            out[2 * i + 1] += static_cast<float>(in[2 * i + 1]) * (gainR / 32768.0f);
          }
        }
        position = (position + kFrames) % (kMediaFrames - kFrames);
        benchmark::DoNotOptimize(out.data());
      });
  state.counters["voices_per_buffer"] = lower.GetNumPlayingVoices();
  uint32_t busEffects = 0;
  for (uint32_t i = 0; i < CSndLEngine::GetNumMixingBuses(); ++i) {
    busEffects += CSndLEngine::GetMixingBusAt(i)->mix.GetSlot(0).plugin != nullptr ? 1 : 0;
  }
  state.counters["bus_effects"] = busEffects;
  state.counters["perform_over_buffer_time"] = rounds.kernelNs / kBufferNs;
  state.counters["baseline_over_buffer_time"] = rounds.referenceNs / kBufferNs;
  state.counters["baseline_over_perform"] = rounds.ratio;
}

BENCHMARK(BM_LowerEnginePerform)
    ->ArgsProduct({{1, 16, 64, 256, 512}, {0, 1, 2}})
    ->ArgNames({"voices", "layout"})
    // Each iteration is one round of Perform against the plain loop, in turns; the
    // median of this many rounds holds within a few hundredths from run to run on a busy
    // machine, where twenty moved by a third.
    ->Iterations(160);

} // namespace
