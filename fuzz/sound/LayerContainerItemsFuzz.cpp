// Random bodies through the reader of layer containers (item type 9). A container that
// reads plays for two game objects; the cross-fade of every layer moves globally and
// for one object while the children's parameters are gathered; one child leaves and
// comes back. Every ratio a layer enters is a gain (not negative, not NaN). Released,
// it must leave nothing: no node or layer in the index beyond the run's own, no parent
// or layer on the run's sounds, no block in the pool.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "ContainerFuzzRun.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/containers/CSndContainerLayer.h"
#include "sound/hierarchy/containers/CSndLayerContainer.h"
#include "sound/pipeline/CSndMuteMap.h"
#include "tools/sound/SndTestNodes.h"

namespace {

constexpr SndUniqueID kContainer = 900;
using quill::fuzz::kFirstSound;
using Run = quill::fuzz::ContainerFuzzRun;

void Gather(Run& run) {
  CSndMuteMap map;
  for (quill::tools::SndTestSound* sound : run.sounds) {
    for (CSndRegisteredObj* object : run.objects) {
      SndAudioParams params;
      static_cast<void>(sound->GetAudioParameters(params, kSndAudioParamAll, object, &map, nullptr, false));
      for (uint32_t i = 0; i < map.Count(); ++i) {
        if (!(map[i].ratio >= 0.0f)) {
          __builtin_trap(); // a layer's ratio is a gain
        }
      }
      map.RemoveRebuilt();
    }
  }
  map.Term();
}

void Exercise(CSndLayerContainer& container, Run& run) {
  for (int i = 0; i < 2; ++i) {
    SndPlaybackParams params;
    params.gameObj = run.objects[i];
    static_cast<void>(container.Play(params));
  }
  Gather(run);
  const float values[] = {0.0f, 50.0f, 100.0f};
  for (uint32_t i = 0; i < container.GetNumLayers(); ++i) {
    const uint32_t rtpc = container.GetLayer(i)->GetCrossFadeRTPC();
    if (rtpc == 0) {
      continue;
    }
    for (size_t v = 0; v < 3; ++v) {
      static_cast<void>(g_pRTPCMgr->SetRTPCInternal(rtpc, values[v], v == 1 ? nullptr : run.objects[0]));
    }
  }
  Gather(run);
  if (container.RemoveChild(kFirstSound) == SND_Success) {
    for (uint32_t i = 0; i < container.GetNumLayers(); ++i) {
      if (container.GetLayer(i)->HasAssociation(kFirstSound)) {
        __builtin_trap(); // a removed child keeps no association
      }
    }
    if (run.sounds[0]->GetNumLayers() != 0) {
      __builtin_trap();
    }
    static_cast<void>(container.AddChild(kFirstSound));
  }
  Gather(run);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Run run;
  CSndLayerContainer* const container = CSndLayerContainer::Create(kContainer);
  if (container == nullptr) {
    return 0;
  }
  if (container->ReadFromBank(data, static_cast<uint32_t>(size), false, false) == SND_Success) {
    Exercise(*container, run);
  }
  run.LetGo(*container);
  if (g_pIndex->GetTable(SndIndexTable::Layers).GetCount() != 0) {
    __builtin_trap(); // the item left a layer behind
  }
  for (quill::tools::SndTestSound* sound : run.sounds) {
    if (sound->GetNumLayers() != 0) {
      __builtin_trap();
    }
  }
  return 0;
}
