// Random bank bodies through the readers of the hierarchy's objects: states, actions,
// events, actor-mixers, attenuations and motion nodes (HierarchyItemsFuzzInput.h). An
// object that reads is then used as the engine uses it (its delays and fades drawn, a
// play executed, an event's list walked and played, curves evaluated, a motion node
// played on active devices, prepared, acted on). Released, it must leave nothing: no
// object in its table, no child or owner linked, no reference held on the run's objects.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/sound/HierarchyItemsFuzzInput.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndEvent.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/ISndFeedbackDeviceMgr.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/CSndState.h"
#include "sound/hierarchy/actions/CSndActionExcept.h"
#include "sound/hierarchy/nodes/CSndActorMixer.h"
#include "sound/hierarchy/nodes/CSndFeedbackNode.h"
#include "sound/hierarchy/objects/CSndAttenuation.h"
#include "sound/hierarchy/sources/SndSourceMedia.h"

namespace {

using namespace quill::fuzz;

// Every device is active.
class AllDevices final : public ISndFeedbackDeviceMgr {
public:
  bool IsDeviceActive(uint16_t, uint16_t) override { return true; }
};

// Counts the plays it is asked for; everything else is not this target's.
class CountingRenderer final : public ISndUpperRenderer {
public:
  SNDRESULT Init(const SndInitSettings&, const SndPlatformInitSettings&) override { return SND_Success; }
  void TermFeedbackDevices() override {}
  void TermLowerEngine() override {}
  void Term() override {}
  ISndPipeline* GetPipeline() override { return nullptr; }
  uint32_t GetSpeakerConfiguration() override { return 0x3; }
  bool KillLowestPriorityPlaybackInstance(float, CSndRegisteredObj*, SndUniqueID, bool,
                                          CSndParameterNodeBase*&) override {
    return false;
  }
  CSndPlaybackInstance* NewPlaybackInstance(CSndPlaybackInstanceAware&, CSndSource*, SndPlaybackParams&,
                                            const SndPriorityRecord&) override {
    return nullptr;
  }
  SNDRESULT Play(CSndParameterNodeBase&, CSndSource* source, SndPlaybackParams& params) override {
    if (source == nullptr || !params.motionInstance) {
      __builtin_trap(); // a motion node plays its own sources as motion instances
    }
    ++plays;
    return SND_Success;
  }
  void StopPlaybackInstances(CSndParameterNodeBase&, CSndRegisteredObj*, uint32_t, uint32_t,
                             SndPlayingID) override {
    ++commands;
  }
  void PausePlaybackInstances(CSndParameterNodeBase&, CSndRegisteredObj*, uint32_t, uint32_t,
                              SndPlayingID) override {
    ++commands;
  }
  void ResumePlaybackInstances(CSndParameterNodeBase&, CSndRegisteredObj*, uint32_t, uint32_t, SndPlayingID,
                               bool) override {
    ++commands;
  }
  uint32_t plays = 0;
  uint32_t commands = 0;
};

// Media that prepare, alternately well and not, and are never found.
const uint8_t* NoMedia(SndUniqueID, uint32_t&, CSndUsageSlot*&) {
  return nullptr;
}
void ReleaseNothing(SndUniqueID) {}
SNDRESULT PrepareOddIDs(const SndSourceMediaInfo& media) {
  return (media.mediaID & 1) != 0 ? SND_Success : SND_InsufficientMemory;
}
void UnprepareNothing(SndUniqueID) {}
const SndSourceMediaCalls kMedia{&NoMedia, &ReleaseNothing, &PrepareOddIDs, &UnprepareNothing};

struct Target {
  Target() {
    g_pUpperRenderer = &renderer;
    g_pFeedbackDeviceMgr = &devices;
    SndBindSourceMedia(&kMedia);
    gameObj = SndNew<CSndRegisteredObj>(g_DefaultPoolId, 5);
  }
  ~Target() {
    gameObj->Release();
    SndBindSourceMedia(nullptr);
    g_pFeedbackDeviceMgr = nullptr;
    g_pUpperRenderer = nullptr;
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  // Nothing of the input is left among the run's objects.
  bool LeftAlone() {
    if (!run.parent->children.empty() || !run.bus->children.empty() || !run.motionBus->children.empty()) {
      return false;
    }
    for (int i = 0; i < 2; ++i) {
      if (run.sounds[i]->GetParentNode() != nullptr || RefCount(*run.sounds[i]) != 1 ||
          RefCount(*run.actions[i]) != 1) {
        return false;
      }
    }
    return RefCount(*run.parent) == 1 && RefCount(*run.bus) == 1 && RefCount(*run.motionBus) == 1 &&
           run.engine.IndexCount() == 7;
  }
  static uint32_t RefCount(CSndIndexable& object) {
    const uint32_t count = object.AddRef() - 1;
    object.Release();
    return count;
  }

  HierarchyFuzzEngine run;
  CountingRenderer renderer;
  AllDevices devices;
  CSndRegisteredObj* gameObj = nullptr;
};

void Play(CSndAction& action, CSndRegisteredObj* gameObj) {
  static_cast<void>(action.GetDelay());
  static_cast<void>(action.GetTransitionTime());
  if (const auto* except = dynamic_cast<const CSndActionExcept*>(&action)) {
    const SndElementIDList list = except->GetExceptions();
    for (uint32_t i = 0; i < list.count; ++i) {
      static_cast<void>(list.Contains(list.ids[i]));
    }
  }
  SndPendingAction record;
  record.pAction = &action;
  record.SetGameObject(gameObj);
  record.sampleOffset = 512;
  static_cast<void>(action.Execute(record));
}

void Use(Target& target, uint8_t type, CSndIndexable& object) {
  switch (type) {
  case 1: {
    const auto& state = static_cast<CSndState&>(object);
    static_cast<void>(state.GetVolume() + state.GetLfe() + state.GetPitch() + state.GetLpf());
    break;
  }
  case 3:
    Play(static_cast<CSndAction&>(object), target.gameObj);
    break;
  case 4: {
    const auto& event = static_cast<CSndEvent&>(object);
    for (uint32_t i = 0; i < event.GetNumActions(); ++i) {
      if (event.GetAction(i) == nullptr) {
        __builtin_trap(); // a listed action is always there
      }
      Play(*event.GetAction(i), target.gameObj);
    }
    break;
  }
  case 7: {
    auto& mixer = static_cast<CSndActorMixer&>(static_cast<CSndParameterNodeBase&>(object));
    SndAudioParams params;
    static_cast<void>(
        mixer.GetAudioParameters(params, kSndAudioParamAll, target.gameObj, nullptr, nullptr, true));
    mixer.NotifyParams({SndParam_Volume, -1.0f, nullptr, nullptr});
    SndNodeActionParams stop;
    stop.global = true;
    mixer.ExecuteAction(stop);
    SndChildInfo info[4];
    uint32_t count = 0;
    static_cast<void>(mixer.GetChildrenInfo(4, info, count, 0));
    // The run's sounds are its children now: it lets them go before the release.
    mixer.AddRef();
    mixer.RemoveAllChildren();
    mixer.Release();
    break;
  }
  case 14: {
    const auto& attenuation = static_cast<CSndAttenuation&>(object);
    for (uint32_t use = 0; use < CSndAttenuation::kNumUses; ++use) {
      if (const CSndConversionTable* curve = attenuation.GetCurveFor(static_cast<SndAttenuationUse>(use))) {
        static_cast<void>(curve->Convert(0.0f) + curve->Convert(50.0f) + curve->Convert(1e6f));
      }
    }
    for (uint32_t i = 0; i < attenuation.GetNumRTPC(); ++i) {
      static_cast<void>(attenuation.GetRTPC(i).pCurve->Convert(25.0f));
    }
    break;
  }
  case 17: {
    auto& node = static_cast<CSndFeedbackNode&>(static_cast<CSndParameterNodeBase&>(object));
    SndPlaybackParams params;
    params.frameOffset = 1023;
    const uint32_t before = target.renderer.plays;
    if (node.Play(params) != SND_Success || target.renderer.plays - before != node.GetNumSources() ||
        params.frameOffset >= kSndBufferFrames) {
      __builtin_trap(); // every source plays on its active device, and the offset only shrinks
    }
    static_cast<void>(node.PrepareData());
    node.UnPrepareData();
    uint32_t freed = 0;
    if (node.IncrementPlayCount(50.0f, target.gameObj, kSndCountAllRoutes, freed, false)) {
      SndNodeActionParams pause;
      pause.kind = SndNodeActionKind::Pause;
      node.ExecuteAction(pause);
    }
    node.DecrementPlayCount(target.gameObj, kSndCountAllRoutes);
    static_cast<void>(node.HasSource());
    break;
  }
  default:
    break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  if (size < 1) {
    return 0;
  }
  const uint8_t shape = data[0];
  SNDRESULT result = SND_Fail;
  CSndIndexable* const object =
      HierarchyFuzzRead(shape, std::span<const uint8_t>(data + 1, size - 1), result);
  if (object != nullptr) {
    Use(target, HierarchyFuzzType(shape), *object);
    if (object->Release() != 0) {
      __builtin_trap(); // the bank's reference was the last
    }
  }
  if (!target.LeftAlone()) {
    __builtin_trap(); // the item left something behind in the run's objects
  }
  return 0;
}
