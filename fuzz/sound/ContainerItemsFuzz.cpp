// Random bodies through the readers of the containers' items: the first byte's bit 0
// picks random/sequence (type 5) or switch (type 6); the rest is the item's body. A
// random/sequence container that reads then plays: step plays for two game objects and
// one object's continuous run to its end or for 64 items. A switch container plays for
// both objects, follows switch changes of one and of all, and is stopped. Released, it
// must leave nothing: no node in the table beyond the run's own, no parent on the run's
// sounds, no block in the pool.
#include <cstddef>
#include <cstdint>

#include "ContainerFuzzRun.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndNodeActionParams.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/hierarchy/containers/CSndSwitchContainer.h"

namespace {

constexpr SndUniqueID kContainer = 900;

using Run = quill::fuzz::ContainerFuzzRun;

void PlayRandomSequence(CSndRandomSequenceContainer& container, Run& run) {
  for (int i = 0; i < 6; ++i) {
    SndPlaybackParams params;
    params.gameObj = run.objects[i & 1];
    static_cast<void>(container.Play(params));
  }
  SndPlaylistState* state = nullptr;
  SndLoopRecord loop = container.GetLoopRecord();
  for (int i = 0; i < 64; ++i) {
    uint16_t index = 0;
    SndUniqueID id = 0;
    CSndParameterNodeBase* const child =
        container.GetNextToPlayContinuous(run.objects[0], index, id, state, loop);
    if (child == nullptr) {
      break;
    }
    if (index >= container.GetPlaylist()->Length()) {
      __builtin_trap(); // a pick is always an index of the playlist
    }
    child->Release();
  }
  CSndRandomSequenceContainer::DestroyState(state);
  static_cast<void>(container.GetTransitionTime(run.objects[1]));
  // The object going forgets its state in the container.
  container.ClearGameObject(run.objects[0]);
}

void PlaySwitch(CSndSwitchContainer& container, Run& run) {
  for (int i = 0; i < 4; ++i) {
    SndPlaybackParams params;
    params.gameObj = run.objects[i & 1];
    params.playingID = static_cast<SndPlayingID>(i + 1);
    static_cast<void>(container.Play(params));
    container.SetSwitch(static_cast<uint32_t>(i), i == 2 ? nullptr : run.objects[0]);
  }
  SndNodeActionParams pause;
  pause.kind = SndNodeActionKind::Pause;
  container.ExecuteAction(pause);
  SndNodeActionParams stop;
  stop.gameObj = run.objects[1];
  container.ExecuteAction(stop);
  // The rest of the requests go with the container.
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Run run;
  if (size < 1) {
    return 0;
  }
  const uint8_t* const body = data + 1;
  const auto bodySize = static_cast<uint32_t>(size - 1);
  CSndParentNode* node = nullptr;
  if ((data[0] & 1) == 0) {
    CSndRandomSequenceContainer* const container = CSndRandomSequenceContainer::Create(kContainer, 0);
    if (container != nullptr && container->ReadFromBank(body, bodySize, false, false) == SND_Success) {
      PlayRandomSequence(*container, run);
    }
    node = container;
  } else {
    CSndSwitchContainer* const container = CSndSwitchContainer::Create(kContainer);
    if (container != nullptr && container->ReadFromBank(body, bodySize, false, false) == SND_Success) {
      PlaySwitch(*container, run);
    }
    node = container;
  }
  if (node != nullptr) {
    run.LetGo(*node);
  }
  return 0;
}
