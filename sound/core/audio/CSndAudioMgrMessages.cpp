// The audio thread carries out the queued messages, in order, under the main lock.
#include <cstring>
#include <utility>

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/audio/CSndDynamicSequence.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndEvent.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndRegistryMgr.h"
#include "sound/core/engine/ISndBankUsage.h"
#include "sound/core/engine/ISndHierarchy.h"
#include "sound/core/engine/ISndPipeline.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/pipeline/listeners/CSndListener.h"

namespace {

// A queued call's outcome is silent: the game had its answer when it posted.
void QueuedOutcome(SNDRESULT /*result*/) {}

// One reference held for the scope of a handler.
template <class T> class Held {
public:
  // Takes over a reference that the caller already holds and adds none, so only a pointer that
  // carries its own reference may be passed in.
  explicit Held(T* object = nullptr) : m_p(object) {}
  ~Held() {
    if (m_p != nullptr) {
      m_p->Release();
    }
  }
  // The source is emptied, so the reference is released once, by the new holder. Copying is
  // deleted because two holders would release the same reference twice.
  Held(Held&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

private:
  T* m_p;
};

// Empty when the object is not registered or there is no registry; callers must test it before
// use.
Held<CSndRegisteredObj> LookUp(SndGameObjectID gameObj) {
  return Held<CSndRegisteredObj>(g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObjAndAddref(gameObj)
                                                           : nullptr);
}

// A game object field that may also say "all" (-1): `found` is false only for an object
// that is named but not registered, which must not turn into "all".
struct ObjectOrAll {
  // Empty both for "all" and for an object that was not found, so `found` has to be tested before
  // a null here is taken to mean every object.
  Held<CSndRegisteredObj> obj;
  bool found;
};
ObjectOrAll LookUpOrAll(SndGameObjectID gameObj) {
  if (gameObj == kSndAllGameObjects) {
    return ObjectOrAll{Held<CSndRegisteredObj>(), true};
  }
  Held<CSndRegisteredObj> obj = LookUp(gameObj);
  // Read before the move below, which empties `obj` and would make every lookup look failed.
  const bool found = static_cast<bool>(obj);
  return ObjectOrAll{std::move(obj), found};
}

// The result carries a reference that the caller must give back, or is null when the ID or the
// index is absent.
CSndIndexable* FindInTable(SndIndexTable table, SndUniqueID id) {
  return g_pIndex != nullptr ? g_pIndex->GetTable(table).GetPtrAndAddRef(id) : nullptr;
}

Held<CSndParameterNodeBase> FindNode(SndUniqueID id) {
  return Held<CSndParameterNodeBase>(
      static_cast<CSndParameterNodeBase*>(FindInTable(SndIndexTable::AudioNodes, id)));
}

// An unchecked cast: the caller must have picked Msg to match record.type, as the switch in
// HandleMsg does.
template <class Msg> const Msg& As(const SndQueuedMsg& record) {
  return static_cast<const Msg&>(record);
}

// Makes one pending record per action of the event and hands each to the manager, which runs or
// queues it. The playing ID's count is given back at the end whatever became of the actions.
void PostEvent(CSndAudioMgr& audioMgr, const SndMsgPostEvent& msg) {
  // The message brings its references to the event and the external sources along. The holders
  // take them over, so they are released on return even when nothing was launched.
  const Held<CSndEvent> event(msg.pEvent);
  const Held<SndExternalSourceArray> sources(msg.pExternalSources);
  const Held<CSndRegisteredObj> gameObj = LookUp(msg.gameObj);
  const uint32_t numActions = event ? event->GetNumActions() : 0;
  for (uint32_t i = 0; i < numActions; ++i) {
    CSndAction* const action = event->GetAction(i);
    if (action == nullptr) {
      continue;
    }
    // The action type itself has a bit that says whether the action needs a game object.
    const bool bound = (action->GetActionType() & kSndActionBoundToGameObject) != 0;
    if (bound && !gameObj) {
      continue; // for an object that is not registered only the unbound actions run
    }
    auto* const record = SndNew<SndPendingAction>(g_DefaultPoolId);
    if (record == nullptr) {
      // Without memory for the record, only this action is lost; the next ones are still tried.
      continue;
    }
    record->pAction = action;
    record->playingID = msg.playingID;
    for (uint32_t w = 0; w < 3; ++w) {
      record->customParams[w] = msg.custom[w];
    }
    record->SetExternalSources(sources.get());
    if (bound) {
      record->SetGameObject(gameObj.get());
    }
    // The manager owns the record from here on and may already have run and freed it on return.
    audioMgr.EnqueueOrExecuteAction(record);
  }
  // The count is given back only after the loop, so it is still held while the actions are
  // launched. It is also given back for an event that is null or has no actions, since nothing
  // else here would do so.
  if (g_pPlayingMgr != nullptr) {
    g_pPlayingMgr->RemoveItemActionCount(msg.playingID);
  }
}

// Carries out the stop through a temporary action made for this one message, so the work is the
// same as for such an action in an event.
void StopAll(const SndMsgGameObj& msg) {
  const ObjectOrAll target = LookUpOrAll(msg.gameObj);
  if (!target.found || g_pHierarchy == nullptr) {
    return;
  }
  const bool all = msg.gameObj == kSndAllGameObjects;
  const Held<CSndAction> action(
      g_pHierarchy->CreateAction(all ? kSndActionStopAll : kSndActionStopAllOfGameObject, 0));
  if (!action) {
    return;
  }
  // The record lives on the stack and never enters a list: it is executed directly. Declared after
  // the action's holder, it is destroyed before the action's reference is released.
  SndPendingAction record;
  record.pAction = action.get();
  record.SetGameObject(target.obj.get());
  action->Execute(record);
}

void StopPlayingID(CSndAudioMgr& audioMgr, const SndMsgStopPlayingID& msg) {
  // Waiting records go first, so none of them can start a sound for this playing ID after the stop
  // below. This part is done even when there is no master bus.
  audioMgr.RemovePendingActionsOfPlayingID(msg.playingID);
  const Held<CSndParameterNodeBase> masterBus(g_pHierarchy != nullptr ? g_pHierarchy->GetMasterBusAndAddRef()
                                                                      : nullptr);
  if (!masterBus) {
    return;
  }
  SndNodeActionParams params;
  params.kind = SndNodeActionKind::Stop;
  // The stop enters at the top of the bus hierarchy and is narrowed by the playing ID alone; no
  // game object is set.
  params.playingID = msg.playingID;
  params.transitionMs = msg.transitionMs;
  params.curve = msg.curve;
  masterBus->ExecuteAction(params);
}

void ExecuteActionOnEvent(CSndAudioMgr& audioMgr, const SndMsgExecuteActionOnEvent& msg) {
  const Held<CSndEvent> event(msg.pEvent);
  const ObjectOrAll target = LookUpOrAll(msg.gameObj);
  if (!target.found || !event) {
    return;
  }
  for (uint32_t i = 0; i < event->GetNumActions(); ++i) {
    CSndAction* const action = event->GetAction(i);
    if (action == nullptr) {
      continue;
    }
    // What is not a play action has no sound to act on here. Its waiting records are removed for
    // 0, paused for 1 and resumed for any other value.
    if (!action->IsPlay()) {
      if (msg.action == 0) {
        audioMgr.RemovePendingActionsOfAction(action->GetID());
      } else if (msg.action == 1) {
        audioMgr.PausePendingActionsOfAction(action->GetID());
      } else {
        audioMgr.ResumePendingActionsOfAction(action->GetID());
      }
      continue;
    }
    // The value is cast to a node action kind below, so anything outside 0 to 2 is skipped first.
    if (msg.action > 2) {
      continue;
    }
    const Held<CSndParameterNodeBase> node = FindNode(action->GetElementID());
    if (node) {
      SndNodeActionParams params;
      // The message's number is used as the enumerator itself, so the first three node action
      // kinds must keep the same order as the message's values.
      params.kind = static_cast<SndNodeActionKind>(msg.action);
      params.gameObj = target.obj.get();
      params.transitionMs = msg.transitionMs;
      params.curve = msg.curve;
      node->ExecuteAction(params);
    }
  }
}

// Fills one set of parameters and applies it to the target node of each play action in the event;
// other actions are passed over.
void SeekOnEvent(const SndMsgSeekOnEvent& msg) {
  const Held<CSndEvent> event(msg.pEvent);
  const ObjectOrAll target = LookUpOrAll(msg.gameObj);
  if (!target.found || !event) {
    return;
  }
  SndNodeActionParams params;
  params.kind = SndNodeActionKind::Seek;
  params.gameObj = target.obj.get();
  params.seekFlags =
      (msg.percent != 0 ? kSndSeekFraction : 0) | (msg.snapToMarker != 0 ? kSndSeekSecondFlag : 0);
  if (msg.percent != 0) {
    static_assert(sizeof(float) == sizeof(msg.position));
    // One 32-bit field carries either kind of position. For a fraction it holds the bits of a
    // float, which are copied and not converted: 0x3F000000 becomes 0.5, while a numeric cast
    // would give about a billion.
    std::memcpy(&params.seekFraction, &msg.position, sizeof(float));
  } else {
    // Without the fraction flag the same field is a plain number of milliseconds, so 1500 seeks to
    // 1.5 seconds.
    params.seekMs = static_cast<int32_t>(msg.position);
  }
  for (uint32_t i = 0; i < event->GetNumActions(); ++i) {
    CSndAction* const action = event->GetAction(i);
    if (action == nullptr || !action->IsPlay()) {
      continue;
    }
    const Held<CSndParameterNodeBase> node = FindNode(action->GetElementID());
    if (node) {
      node->ExecuteAction(params);
    }
  }
}

void SourcePlugin(const SndMsgSourcePlugin& msg) {
  // Packs the two IDs into one key: 2 in the low four bits, the company from bit 4 and the plug-in
  // from bit 16. Plug-in 5 of company 1 gives (5 * 4096 + 1) * 16 + 2 = 327698, or 0x50012. A
  // company ID of 4096 or more would run into the plug-in's bits.
  const SndPluginID key = ((msg.pluginID * 4096 + msg.companyID) * 16) + 2;
  // The same plug-in and company give the same ID each time, so a later message finds the objects
  // made by the first. The effect and the sound share this ID, each in its own table.
  const SndUniqueID id = key | kSndEngineMadeIdBit;
  // Any value but 0 stops the sound, and only for the message's playing ID. Nothing is created
  // when it is not found.
  if (msg.operation != 0) {
    const Held<CSndParameterNodeBase> sound = FindNode(id);
    if (sound) {
      SndNodeActionParams params;
      params.kind = SndNodeActionKind::Stop;
      params.playingID = msg.playingID;
      sound->ExecuteAction(params);
    }
    return;
  }
  // Playing needs one registered object, so the lookup that accepts "all" is not used here.
  const Held<CSndRegisteredObj> gameObj = LookUp(msg.gameObj);
  if (!gameObj) {
    return;
  }
  if (g_pHierarchy == nullptr) {
    return;
  }
  // What is made here stays in the index under its creation reference (given back at
  // Term); only what is found holds a reference of this handler's. A bank's object that
  // holds the ID (bank IDs are full 32-bit hashes) keeps the plug-in from playing: it
  // would play in its place, and the ID cannot name two objects of a table.
  Held<CSndIndexable> foundEffect(FindInTable(SndIndexTable::FxCustoms, id));
  CSndIndexable* effect = foundEffect.get();
  if (effect == nullptr) {
    effect = g_pHierarchy->CreateFxCustom(id, key);
  } else if (!g_pHierarchy->IsSourcePluginEffect(*effect)) {
    return;
  }
  const Held<CSndParameterNodeBase> foundSound = FindNode(id);
  CSndParameterNodeBase* sound = foundSound.get();
  // The sound is built on the effect, so it is made only when there is one. A sound that was found
  // must be a source plug-in's own, or the play is dropped.
  if (sound == nullptr && effect != nullptr) {
    sound = g_pHierarchy->CreatePluginSound(id, *effect);
  } else if (sound != nullptr && !g_pHierarchy->IsSourcePluginSound(*sound)) {
    return;
  }
  // Catches a creation that failed above.
  if (effect == nullptr || sound == nullptr) {
    return;
  }
  SndPlaybackParams params;
  params.gameObj = gameObj.get();
  params.playingID = msg.playingID;
  QueuedOutcome(sound->Play(params));
}

void SetEffect(const SndMsgSetEffect& msg) {
  const Held<CSndParameterNodeBase> node = FindNode(msg.nodeID);
  // The comparison relies on the order of the categories: those that may take an effect this way
  // come up to and including the last audio node category.
  if (node && node->GetCategory() <= kSndLastAudioNodeCategory) {
    node->SetEffect(msg.slot, msg.effectID, true);
  }
}

// The message owns one reference to the sequence, which the last line gives back for every
// command, including those that are not recognised.
void DynamicSequenceCmd(const SndMsgDynamicSequenceCmd& msg) {
  CSndDynamicSequence* const sequence = msg.pSequence;
  if (sequence == nullptr) {
    return;
  }
  if (msg.command == CSndDynamicSequence::kCmdClose) {
    sequence->MarkClosed();
    if (g_pPlayingMgr != nullptr) {
      // Reads the playing ID from the sequence, so it comes before the references are released.
      g_pPlayingMgr->RemoveItemActionCount(sequence->GetPlayingID());
    }
    sequence->Release(); // the reference of Open; the command's own still holds it
  } else if (msg.command <= CSndDynamicSequence::kCmdPlaylistChanged) {
    sequence->HandleCommand(msg.command, msg.transitionMs, msg.curve);
  }
  sequence->Release();
}

} // namespace

// Each case casts the record to the struct of its type and passes the values on. A `break` counts
// the message in the sequence number at the end, even when its target was missing; a `return`
// leaves the number as it is.
void CSndAudioMgr::HandleMsg(const SndQueuedMsg& record) {
  switch (record.type) {
  // Only a marker in the queue: there is nothing to carry out and it is not counted.
  case SndMsgType::EndOfFrame:
    return;
  case SndMsgType::PostEvent:
    PostEvent(*this, As<SndMsgPostEvent>(record));
    break;
  case SndMsgType::SetRTPC: {
    const auto& msg = As<SndMsgSetRTPC>(record);
    const ObjectOrAll target = LookUpOrAll(msg.gameObj);
    // A null object means the value applies to all, so a message for a named object that is gone
    // must be dropped here and not passed on as null.
    if (target.found && g_pRTPCMgr != nullptr) {
      QueuedOutcome(g_pRTPCMgr->SetRTPCInternal(msg.rtpcID, msg.value, target.obj.get()));
    }
    break;
  }
  case SndMsgType::SetState: {
    const auto& msg = As<SndMsgSetState>(record);
    if (g_pStateMgr != nullptr) {
      // The one field answers two questions: any value but 0 skips the notification, and the
      // special value kSndHeldStateChange also marks the change as held.
      g_pStateMgr->SetStateInternal(msg.groupID, msg.stateID, msg.skipTransition != 0,
                                    msg.skipNotification != 0, msg.skipNotification == kSndHeldStateChange);
    }
    break;
  }
  case SndMsgType::SetSwitch: {
    const auto& msg = As<SndMsgSetSwitch>(record);
    // -1 sets the global switch, which every object without a switch of its own follows.
    const ObjectOrAll target = LookUpOrAll(msg.gameObj);
    if (target.found && g_pRTPCMgr != nullptr) {
      QueuedOutcome(g_pRTPCMgr->SetSwitchInternal(msg.groupID, msg.switchID, target.obj.get()));
    }
    break;
  }
  case SndMsgType::Trigger: {
    const auto& msg = As<SndMsgTrigger>(record);
    const ObjectOrAll target = LookUpOrAll(msg.gameObj);
    // The same test as for the RTPC: null stands for all objects, and an unregistered one drops
    // the trigger.
    if (target.found && g_pStateMgr != nullptr) {
      g_pStateMgr->Trigger(msg.triggerID, target.obj.get());
    }
    break;
  }
  case SndMsgType::RegisterGameObj:
    if (g_pRegistryMgr != nullptr) {
      QueuedOutcome(g_pRegistryMgr->RegisterObject(As<SndMsgRegisterGameObj>(record).gameObj));
    }
    break;
  case SndMsgType::UnregisterGameObj: {
    const SndGameObjectID gameObj = As<SndMsgGameObj>(record).gameObj;
    if (g_pRegistryMgr == nullptr) {
      break;
    }
    // -1 is not looked up as an object's ID here but empties the whole registry.
    if (gameObj == kSndAllGameObjects) {
      g_pRegistryMgr->UnregisterAll();
    } else {
      QueuedOutcome(g_pRegistryMgr->UnregisterObject(gameObj));
    }
    break;
  }
  case SndMsgType::SetPosition: {
    const auto& msg = As<SndMsgSetPosition>(record);
    if (g_pRegistryMgr != nullptr) {
      // A single position goes through the same call as several, as an array of one. It passes the
      // message's listener index, where the message with several positions passes -1.
      QueuedOutcome(g_pRegistryMgr->SetPosition(msg.gameObj, &msg.position, 1, MultiPositionType_SingleSource,
                                                static_cast<int32_t>(msg.listenerIndex)));
    }
    break;
  }
  case SndMsgType::MultiplePositions: {
    const auto& msg = As<SndMsgMultiplePositions>(record);
    if (g_pRegistryMgr != nullptr) {
      // Positions() and count belong together: the count tells the registry how many entries it
      // may read from the record.
      QueuedOutcome(
          g_pRegistryMgr->SetPosition(msg.gameObj, msg.Positions(), msg.count, msg.positionType, -1));
    }
    break;
  }
  case SndMsgType::SetActiveListeners: {
    const auto& msg = As<SndMsgSetActiveListeners>(record);
    if (g_pRegistryMgr != nullptr) {
      QueuedOutcome(g_pRegistryMgr->SetActiveListeners(msg.gameObj, msg.listenerMask));
    }
    break;
  }
  case SndMsgType::GameObjEnvValues: {
    const auto& msg = As<SndMsgGameObjEnvValues>(record);
    if (g_pRegistryMgr != nullptr) {
      QueuedOutcome(g_pRegistryMgr->SetGameObjectEnvironmentsValues(msg.gameObj, msg.values, msg.count));
    }
    break;
  }
  case SndMsgType::GameObjDryLevel: {
    // The dry level and the attenuation scaling share one message struct; only the record's type
    // tells them apart.
    const auto& msg = As<SndMsgGameObjValue>(record);
    if (g_pRegistryMgr != nullptr) {
      QueuedOutcome(g_pRegistryMgr->SetDryLevel(msg.gameObj, msg.value));
    }
    break;
  }
  case SndMsgType::AttenuationScaling: {
    const auto& msg = As<SndMsgGameObjValue>(record);
    if (g_pRegistryMgr != nullptr) {
      QueuedOutcome(g_pRegistryMgr->SetAttenuationScalingFactor(msg.gameObj, msg.value));
    }
    break;
  }
  case SndMsgType::ObstructionOcclusion: {
    const auto& msg = As<SndMsgObstructionOcclusion>(record);
    if (g_pRegistryMgr != nullptr) {
      QueuedOutcome(g_pRegistryMgr->SetObstructionOcclusion(msg.gameObj, msg.listenerIndex, msg.obstruction,
                                                            msg.occlusion));
    }
    break;
  }
  case SndMsgType::EnvironmentVolumes: {
    const auto& msg = As<SndMsgEnvironmentVolumes>(record);
    if (g_pEnvironmentMgr != nullptr) {
      // The message's six values are copied one by one into the struct that the manager takes, so
      // both must hold at least six.
      SndGameSpeakerVolumes volumes;
      for (uint32_t i = 0; i < 6; ++i) {
        volumes.volumes[i] = msg.volumes[i];
      }
      QueuedOutcome(g_pEnvironmentMgr->SetEnvironmentVolumes(msg.environmentID, volumes));
    }
    break;
  }
  case SndMsgType::EnvironmentBypass: {
    const auto& msg = As<SndMsgEnvironmentBypass>(record);
    if (g_pEnvironmentMgr != nullptr) {
      QueuedOutcome(g_pEnvironmentMgr->BypassEnvironment(msg.environmentID, msg.bypass != 0));
    }
    break;
  }
  case SndMsgType::ResetRTPC: {
    const auto& msg = As<SndMsgResetRTPC>(record);
    const ObjectOrAll target = LookUpOrAll(msg.gameObj);
    // A null object passes for "all", so the reset too is dropped for an object that is named but
    // not registered.
    if (target.found && g_pRTPCMgr != nullptr) {
      g_pRTPCMgr->ResetRTPC(msg.rtpcID, target.obj.get());
    }
    break;
  }
  case SndMsgType::ListenerPosition: {
    const auto& msg = As<SndMsgListenerPosition>(record);
    // Built on the stack for this call from three vectors of three components each.
    SndListenerPosition position;
    for (uint32_t i = 0; i < 3; ++i) {
      position.front[i] = msg.front[i];
      position.top[i] = msg.top[i];
      position.position[i] = msg.position[i];
    }
    QueuedOutcome(CSndListener::SetPosition(msg.listenerIndex, position));
    break;
  }
  case SndMsgType::ListenerSpatialization: {
    const auto& msg = As<SndMsgListenerSpatialization>(record);
    SndGameSpeakerVolumes volumes;
    for (uint32_t i = 0; i < 6; ++i) {
      volumes.volumes[i] = msg.volumes[i];
    }
    // Null tells the listener that no volumes came with the message; the array copied above is
    // then not used.
    QueuedOutcome(CSndListener::SetSpatialization(msg.listenerIndex, msg.spatialized != 0,
                                                  msg.volumesGiven != 0 ? &volumes : nullptr));
    break;
  }
  case SndMsgType::ListenerPipeline: {
    const auto& msg = As<SndMsgListenerPipeline>(record);
    CSndListener::SetListenerPipeline(msg.listenerIndex, msg.audio != 0, msg.feedback != 0);
    break;
  }
  case SndMsgType::ListenerScaling: {
    const auto& msg = As<SndMsgListenerScaling>(record);
    CSndListener::SetScalingFactor(msg.listenerIndex, msg.factor);
    break;
  }
  case SndMsgType::MotionPlayerListener: {
    const auto& msg = As<SndMsgMotionPlayerListener>(record);
    if (g_pPipeline != nullptr) {
      g_pPipeline->SetPlayerListener(msg.player, msg.listener);
    }
    break;
  }
  case SndMsgType::MotionDevice: {
    const auto& msg = As<SndMsgMotionDevice>(record);
    // Tested once for both branches, since adding and removing a device each need the pipeline.
    if (g_pPipeline == nullptr) {
      break;
    }
    if (msg.add != 0) {
      g_pPipeline->AddPlayerDevice(msg.player, msg.companyID, msg.deviceID, msg.pDeviceParams);
    } else {
      g_pPipeline->RemovePlayerDevice(msg.player, msg.companyID, msg.deviceID);
    }
    break;
  }
  case SndMsgType::MotionPlayerVolume: {
    const auto& msg = As<SndMsgMotionPlayerVolume>(record);
    if (g_pPipeline != nullptr) {
      g_pPipeline->SetPlayerVolume(msg.player, msg.volume);
    }
    break;
  }
  // Only ties the sequence to its game object. No reference is released here, unlike in the
  // command message: the one taken by Open stays until the close command.
  case SndMsgType::OpenDynamicSequence: {
    const auto& msg = As<SndMsgOpenDynamicSequence>(record);
    const Held<CSndRegisteredObj> gameObj = LookUp(msg.gameObj);
    // If the object is no longer registered, the sequence is left without one from here and stays
    // open until it is closed.
    if (msg.pSequence != nullptr && gameObj) {
      msg.pSequence->SetGameObject(gameObj.get());
    }
    break;
  }
  case SndMsgType::DynamicSequenceCmd:
    DynamicSequenceCmd(As<SndMsgDynamicSequenceCmd>(record));
    break;
  case SndMsgType::StopAll:
    StopAll(As<SndMsgGameObj>(record));
    break;
  case SndMsgType::StopPlayingID:
    StopPlayingID(*this, As<SndMsgStopPlayingID>(record));
    break;
  case SndMsgType::ExecuteActionOnEvent:
    ExecuteActionOnEvent(*this, As<SndMsgExecuteActionOnEvent>(record));
    break;
  case SndMsgType::SeekOnEvent:
    SeekOnEvent(As<SndMsgSeekOnEvent>(record));
    break;
  case SndMsgType::SourcePlugin:
    SourcePlugin(As<SndMsgSourcePlugin>(record));
    break;
  case SndMsgType::SetEffect:
    SetEffect(As<SndMsgSetEffect>(record));
    break;
  case SndMsgType::StopBankUsage:
    // A null bank is skipped, yet the message still counts in the sequence number.
    if (ISndBankUsage* const bank = As<SndMsgStopBankUsage>(record).pUsage) {
      StopBankUsage(*bank);
    }
    break;
  default:
    return; // no handler: skipped by its size
  }
  // Moves on once per message that has a case above, whether or not the call it led to succeeded.
  ++g_SndSequenceNumber;
}

// The order matters: the playing instances stop first, then the listener ends what else uses the
// bank's media, and the bank's reference goes last, so the bank is still held while both run. Each
// of the first two steps is skipped when its pointer is null, but the reference is given back in
// any case.
void CSndAudioMgr::StopBankUsage(ISndBankUsage& bank) {
  if (g_pPipeline != nullptr) {
    g_pPipeline->StopAllPlaybackInstancesUsingBank(bank);
  }
  if (s_bankUnloadListener != nullptr) {
    s_bankUnloadListener();
  }
  // The bank must not be used after this call, as the reference given back may have been the last.
  bank.Release(false);
}
