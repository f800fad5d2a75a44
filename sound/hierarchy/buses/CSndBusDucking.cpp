// Buses: instance limits counted once by the nearest counting bus, and ducking.
#include <algorithm>

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/math/SndSaturate.h"
#include "sound/core/syncs/CSndTransition.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/hierarchy/buses/CSndActionDuckRelease.h"
#include "sound/hierarchy/buses/CSndBus.h"

namespace {

constexpr float kDuckedBelow = -0.01f;

// The bus of that ID with a reference, or null when none is loaded.
CSndBus* FindBus(SndUniqueID id) {
  if (g_pIndex == nullptr) {
    return nullptr;
  }
  CSndIndexable* const object = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id);
  if (object == nullptr) {
    return nullptr;
  }
  auto* const bus = dynamic_cast<CSndBus*>(object);
  if (bus == nullptr) {
    object->Release();
  }
  return bus;
}

// Moves a duck entry towards `target`: a running fade is retargeted; a still entry fades
// when it must move and has the time, else takes the value at once.
void MoveEntry(SndDuckItem& entry, float target, uint32_t timeMs, uint32_t curve) {
  if (entry.m_pTransition != nullptr) {
    if (g_pTransitionManager != nullptr) {
      g_pTransitionManager->ChangeParameter(entry.m_pTransition, kSndTransitionDuck, target, timeMs, curve,
                                            SndValueMeaning::Default);
    }
    return;
  }
  if (entry.m_volume != target && timeMs != 0 && g_pTransitionManager != nullptr) {
    SndTransitionParameters parameters;
    parameters.user = &entry;
    parameters.targetParameter = kSndTransitionDuck;
    parameters.startValue = entry.m_volume;
    parameters.targetValue = target;
    parameters.durationMs = timeMs;
    parameters.shape = curve;
    parameters.dBMode = true;
    entry.m_pTransition =
        g_pTransitionManager->AddTransitionToList(parameters, true, SndTransitionList::Fades);
    if (entry.m_pTransition != nullptr) {
      return;
    }
  }
  entry.TransUpdateValue(kSndTransitionDuck, target, true);
}

} // namespace

// ---- the duck entry -------------------------------------------------------------------

SNDRESULT SndDuckItem::Init(CSndBus* bus) {
  m_pBus = bus;
  m_pTransition = nullptr;
  m_volume = 0.0f;
  return SND_Success;
}

SNDRESULT SndDuckItem::Term() {
  if (m_pTransition != nullptr && g_pTransitionManager != nullptr) {
    g_pTransitionManager->RemoveTransitionFromList(m_pTransition);
  }
  m_pTransition = nullptr;
  return SND_Success;
}

void SndDuckItem::TransUpdateValue(uint32_t /*targetParameter*/, float value, bool done) {
  const float before = m_pBus->GetDuckingVolume();
  m_volume = SndFiniteOrZero(value);
  const float delta = m_pBus->GetDuckingVolume() - before;
  if (done) {
    m_pTransition = nullptr;
  }
  if (delta != 0.0f) {
    m_pBus->DuckingVolumeChanged(delta);
  }
}

// ---- ducking -------------------------------------------------------------------------

const SndDuckItem* CSndBus::IsDucked() const {
  for (const auto& entry : m_duckEntries) {
    if (entry.value->m_volume < kDuckedBelow) {
      return entry.value;
    }
  }
  return nullptr;
}

float CSndBus::GetDuckingVolume() const {
  float sum = 0.0f;
  for (const auto& entry : m_duckEntries) {
    sum += entry.value->m_volume;
  }
  return std::max(m_maxDuckVolume, sum);
}

const SndDuckItem* CSndBus::GetDuckEntry(SndUniqueID duckingBusID) const {
  for (const auto& entry : m_duckEntries) {
    if (entry.key == duckingBusID) {
      return entry.value;
    }
  }
  return nullptr;
}

void CSndBus::DuckingVolumeChanged(float deltaDb) {
  ParamNotification(SndParam_Volume, deltaDb, nullptr);
}

void CSndBus::ReleaseDuckEntries() {
  for (auto& entry : m_duckEntries) {
    entry.value->Term();
    SndDelete(g_DefaultPoolId, entry.value);
  }
  m_duckEntries.Term();
}

void CSndBus::ApplyDuckRules() {
  for (uint32_t i = 0; i < m_duckRules.Count(); ++i) {
    const SndUniqueID targetID = m_duckRules[i].key;
    const SndDuckInfo rule = m_duckRules[i].value;
    CSndBus* const target = FindBus(targetID);
    if (target == nullptr) {
      continue;
    }
    SndDuckItem** found = target->m_duckEntries.Find(GetID());
    switch (m_duckState) {
    case SndDuckState::Ducking:
      if (found == nullptr && target->m_duckEntries.Count() < kMaxDuckEntries) {
        auto* const item = SndNew<SndDuckItem>(g_DefaultPoolId);
        if (item != nullptr) {
          item->Init(target);
          if (target->m_duckEntries.Set(GetID(), item) != nullptr) {
            found = target->m_duckEntries.Find(GetID());
          } else {
            SndDelete(g_DefaultPoolId, item);
          }
        }
      }
      if (found != nullptr) {
        MoveEntry(**found, rule.duckVolume, rule.fadeOutMs, rule.curve);
      }
      break;
    case SndDuckState::Idle:
      if (found != nullptr) {
        MoveEntry(**found, 0.0f, rule.fadeInMs, rule.curve);
      }
      break;
    case SndDuckState::Recovering:
      // Held where it stands until the release.
      if (found != nullptr) {
        SndDuckItem& entry = **found;
        if (entry.m_pTransition != nullptr && g_pTransitionManager != nullptr) {
          g_pTransitionManager->ChangeParameter(entry.m_pTransition, kSndTransitionDuck, entry.m_volume, 0, 4,
                                                SndValueMeaning::Default);
        } else {
          entry.TransUpdateValue(kSndTransitionDuck, entry.m_volume, true);
        }
      }
      break;
    }
    target->Release();
  }
}

void CSndBus::LetTargetsGo() {
  if (m_duckState == SndDuckState::Idle) {
    return;
  }
  // Its entries are keyed by its ID alone: a bus of the same ID loaded since owns them now.
  if (CSndBus* const newer = FindBus(GetID())) {
    newer->Release();
    return;
  }
  // Its release action finds no bus once it is gone, and nothing else moves its entries.
  m_duckState = SndDuckState::Idle;
  ApplyDuckRules();
}

void CSndBus::DuckReleaseDue() {
  if (m_duckState == SndDuckState::Recovering) {
    m_duckState = SndDuckState::Idle;
    ApplyDuckRules();
  }
}

// ---- counts and limits ---------------------------------------------------------------

uint16_t CSndBus::CurrentLimit() const {
  if (m_maxNumInstances != 0 && IsRTPCDriven(SndParam_MaxInstances)) {
    return SndSaturateCast<uint16_t>(GetRTPCValue(SndParam_MaxInstances, nullptr));
  }
  return m_maxNumInstances;
}

bool CSndBus::IncrementPlayCount(float priority, CSndRegisteredObj* gameObj, uint32_t routes, uint32_t& freed,
                                 bool counted) {
  bool mayPlay = true;
  SndNodeActivity* const activity = GetOrCreateActivity();
  if (activity == nullptr) {
    mayPlay = false;
  } else {
    ++activity->playCount;
  }
  if (!counted && mayPlay && LimitsInstances()) {
    ++m_playCount;
    counted = true;
    const uint16_t limit = CurrentLimit();
    if (limit != 0 && int64_t{m_playCount} - int64_t{freed} > int64_t{limit}) {
      bool killed = false;
      if (g_pUpperRenderer != nullptr) {
        CSndParameterNodeBase* killedNode = nullptr;
        killed = g_pUpperRenderer->KillLowestPriorityPlaybackInstance(
            priority, nullptr, GetID(), (m_flagsA & kSndNodeNewerWinsOnTie) != 0, killedNode);
      }
      mayPlay = killed;
      ++freed;
    }
  }
  // The parent bus and the motion bus count too; each is followed whatever failed here,
  // so that the decrement of a refused play finds a count everywhere.
  if (CSndParameterNodeBase* const parent = GetParentNode()) {
    mayPlay = parent->IncrementPlayCount(priority, gameObj, routes, freed, counted) && mayPlay;
  }
  if (CSndParameterNodeBase* const motion = GetFeedbackBusNode()) {
    mayPlay = motion->IncrementPlayCount(priority, gameObj, routes, freed, counted) && mayPlay;
  }
  // The first sound under the bus starts its ducking; a second one changes nothing.
  if (activity != nullptr && activity->playCount == 1) {
    m_duckState = SndDuckState::Ducking;
    ApplyDuckRules();
  }
  return mayPlay;
}

void CSndBus::DecrementPlayCount(CSndRegisteredObj* gameObj, uint32_t routes, bool uncounted) {
  if (m_pActivity != nullptr && m_pActivity->playCount > 0) {
    --m_pActivity->playCount;
  }
  if (!uncounted && LimitsInstances()) {
    if (m_playCount > 0) {
      --m_playCount;
    }
    uncounted = true;
  }
  if (CSndParameterNodeBase* const parent = GetParentNode()) {
    parent->DecrementPlayCount(gameObj, routes, uncounted);
  }
  if (CSndParameterNodeBase* const motion = GetFeedbackBusNode()) {
    motion->DecrementPlayCount(gameObj, routes, uncounted);
  }
  if (m_pActivity != nullptr && m_pActivity->playCount != 0) {
    return;
  }
  // Nothing plays under the bus any more: its ducking ends, at once or after the
  // recovery time.
  m_duckState = SndDuckState::Idle;
  if (m_recoverySamples != 0 && m_duckRules.Count() != 0 && g_pAudioMgr != nullptr) {
    CSndAction* const action = CSndActionDuckRelease::Create(kSndActionDuckRelease, 0);
    auto* const record = action != nullptr ? SndNew<SndPendingAction>(g_DefaultPoolId) : nullptr;
    if (record != nullptr && action->SetDelay(m_recoverySamples, 0, 0) == SND_Success) {
      action->SetElementID(GetID());
      record->pAction = action;
      m_duckState = SndDuckState::Recovering;
      g_pAudioMgr->EnqueueOrExecuteAction(record);
    } else {
      SndDelete(g_DefaultPoolId, record);
    }
    if (action != nullptr) {
      action->Release(); // the pending list holds its own
    }
  }
  ApplyDuckRules();
  FreeActivityWhenIdle();
}

void CSndBus::SetMaxNumInstances(uint16_t limit, CSndRegisteredObj* gameObj,
                                 const SndGameObjList* /*except*/) {
  SetMaxNumInstancesBus(limit, gameObj, false);
}

void CSndBus::SetParamComplex(SndRTPCSubscription* subscription, uint32_t paramID, uint32_t rtpcID,
                              float value, CSndRegisteredObj* gameObj, const SndGameObjList* keepOwn) {
  if (paramID == SndParam_MaxInstances) {
    SetMaxNumInstancesBus(SndSaturateCast<uint16_t>(value), gameObj, true);
    return;
  }
  CSndParameterNodeBase::SetParamComplex(subscription, paramID, rtpcID, value, gameObj, keepOwn);
}

void CSndBus::SetMaxNumInstancesBus(uint16_t limit, CSndRegisteredObj* gameObj, bool fromRTPC) {
  // A bus counts for every game object together.
  if (gameObj != nullptr || (fromRTPC && m_maxNumInstances == 0)) {
    return;
  }
  if (limit != 0 && m_playCount > limit) {
    // No more are stopped than the limit came down by; from no limit at all (0) that is
    // every one over the new limit.
    const int64_t over = int64_t{m_playCount} - limit;
    const int64_t surplus = m_limitBase == 0 ? over : std::min<int64_t>(over, int64_t{m_limitBase} - limit);
    for (int64_t i = 0; i < surplus && g_pUpperRenderer != nullptr; ++i) {
      CSndParameterNodeBase* killedNode = nullptr;
      if (!g_pUpperRenderer->KillLowestPriorityPlaybackInstance(
              kSndPriorityAboveAll, nullptr, GetID(), (m_flagsA & kSndNodeNewerWinsOnTie) != 0, killedNode)) {
        break;
      }
    }
  }
  m_limitBase = limit;
  if (!fromRTPC) {
    m_maxNumInstances = limit;
  }
}
