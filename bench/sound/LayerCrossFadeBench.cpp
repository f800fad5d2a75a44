// One buffer of a cross-fade that moves every buffer: a layer container's 16 children
// play (16 voices of 16-bit stereo PCM through the real upper renderer and lower
// engine), the layer's cross-fade game parameter takes a new value, and the buffer is
// rendered. Against it, alternating in the same run (KernelBenchSupport.h), the same
// render with a second game parameter moved instead, which 16 other playing sounds
// follow through a plain volume curve. Both sets play throughout, so both rounds render
// the same 32 voices; the ratio is what the layer's cross-fade costs over a volume curve.
// Pin it to one core (taskset -c 2 ...) for steady figures.
#include <cstdint>
#include <optional>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"
#include "bench/sound/LowerEngineBenchSupport.h"
#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/containers/CSndLayerContainer.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndSinkFactory.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/pipeline/output/CSndSink.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndContainerItems.h"
#include "tools/sound/SndNodeBaseWriter.h"

namespace {

constexpr uint32_t kChildren = 16;
constexpr uint32_t kMediaFrames = 48000 * 20;
constexpr SndUniqueID kContainer = 500;
constexpr SndUniqueID kFirstLayered = 100;
constexpr SndUniqueID kFirstPlain = 200;
constexpr uint32_t kCrossFade = 50;
constexpr uint32_t kVolumeParameter = 51;

struct Engine {
  quill::tools::SndBankTestEngine engine;
  quill::bench::BenchOutput output;
  CSndLayerContainer* container = nullptr;
  std::vector<CSndSound*> layered;
  std::vector<CSndSound*> plain;
  std::optional<CSndUpperRenderer> upper;
  std::vector<uint8_t> media;
  SndInitSettings settings;
  SndPlatformInitSettings platform;
  SndPlayingID nextID = 1;
  bool ok = false;

  Engine() {
    const tools::SampleMedia pcm = quill::bench::BenchStereoPcm(kMediaFrames);
    media = tools::WritePcmMedia(pcm);

    quill::tools::SndNodeBaseDesc curved;
    curved.curves = {quill::tools::LinearCurve(kVolumeParameter, SndParam_Volume, 1, -24.0f)};
    quill::tools::SndLayerContainerDesc desc;
    quill::tools::SndLayerDesc layer;
    layer.layerID = 1;
    layer.crossFadeRTPC = kCrossFade;
    layer.crossFadeDefault = 50.0f;
    for (uint32_t i = 0; i < kChildren; ++i) {
      layered.push_back(Sound(kFirstLayered + i, {}));
      plain.push_back(Sound(kFirstPlain + i, curved));
      desc.children.push_back(kFirstLayered + i);
      // Each child fades in over its own stretch of the parameter.
      const float start = static_cast<float>(i) * 5.0f;
      layer.associations.push_back({kFirstLayered + i, {{start, -96.3f, 4}, {start + 20.0f, 0.0f, 4}}});
    }
    desc.layers = {layer};
    container = CSndLayerContainer::Create(kContainer);
    const quill::tools::SndBankItemDesc item = quill::tools::LayerContainerItem(kContainer, desc);
    ok = container != nullptr &&
         container->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size()), false, false) ==
             SND_Success;
    upper.emplace(CSndLEngine::Get());
    ok = ok && upper->Init(settings, platform) == SND_Success;
    g_pUpperRenderer = &*upper;
  }
  ~Engine() {
    upper->TermLowerEngine();
    upper->Term();
    upper.reset();
    g_pUpperRenderer = nullptr;
    if (container != nullptr) {
      container->RemoveAllChildren();
      container->Release();
    }
    for (CSndSound* sound : layered) {
      sound->Release();
    }
    for (CSndSound* sound : plain) {
      sound->Release();
    }
  }

  CSndSound* Sound(SndUniqueID id, const quill::tools::SndNodeBaseDesc& node) {
    CSndSound* const sound = CSndSound::Create(id);
    const std::vector<uint8_t> record = quill::tools::NodeBaseRecord(node, false);
    plat::ByteReader reader(record.data(), record.size());
    static_cast<void>(sound->SetNodeBaseParams(reader, false, false));
    sound->GetSource().SetSourceFromMemory(1, media.data(), 900, 900, 0, static_cast<uint32_t>(media.size()),
                                           kSndSourceLocationMedia << kSndSourceLocationShift);
    return sound;
  }

  // Plays again every sound whose voice has ended.
  void Fill() {
    for (const std::vector<CSndSound*>* set : {&layered, &plain}) {
      for (CSndSound* sound : *set) {
        if (!sound->IsActive()) {
          SndPlaybackParams params;
          params.playingID = nextID++;
          params.firstPlay = true;
          static_cast<void>(sound->Play(params));
        }
      }
    }
  }

  void Render() {
    CSndLEngine::Get().Perform();
    upper->ProcessCommands();
    Fill();
  }
};

void BM_LayerCrossFade(benchmark::State& state) {
  Engine engine;
  SndPlaybackParams params;
  params.playingID = engine.nextID++;
  params.firstPlay = true;
  if (!engine.ok || engine.container->Play(params) != SND_Success) {
    state.SkipWithError("layer container");
    return;
  }
  engine.Fill();
  engine.Render();
  uint32_t step = 0;
  const auto next = [&step] { return static_cast<float>((step++ * 7) % 101); };
  const kernelbench::Rounds rounds = kernelbench::MeasureRounds(
      state,
      [&] {
        static_cast<void>(g_pRTPCMgr->SetRTPCInternal(kCrossFade, next(), nullptr));
        engine.Render();
      },
      [&] {
        static_cast<void>(g_pRTPCMgr->SetRTPCInternal(kVolumeParameter, next(), nullptr));
        engine.Render();
      });
  state.counters["voices"] = CSndLEngine::Get().GetNumPlayingVoices();
  state.counters["cross_fade_us"] = rounds.kernelNs / 1e3;
  state.counters["volume_curve_us"] = rounds.referenceNs / 1e3;
  state.counters["volume_curve_over_cross_fade"] = rounds.ratio;
}

BENCHMARK(BM_LayerCrossFade)->Iterations(20);

} // namespace
