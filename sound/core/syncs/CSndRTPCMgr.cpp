/*
 * Keeps game-parameter values and switches per game object and passes their changes on to
 * plug-ins, playback instances, nodes, layers and switch users. A parameter's Entry holds its
 * values and subscribers; SetRTPCInternal and ResetRTPC notify through it before they change it. A
 * subscription owns a list of curves and is linked in a hash bucket and in the Entry of each
 * parameter its curves use, so removal must undo both. Switch groups are plain, with stored
 * values, or bound to a parameter through a curve. Callbacks may alter the lists being walked, and
 * the walks allow for it.
 */
#include "sound/core/syncs/CSndRTPCMgr.h"

#include <cmath>
#include <cstdint>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/CSndLayer.h"
#include "sound/hierarchy/CSndSwitchAware.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/plugins/SndPluginInterfaces.h"

CSndRTPCMgr* g_pRTPCMgr = nullptr;

namespace {

constexpr uint32_t kSwitchSubscribersAtInit = 16;

// The sorted arrays compare addresses as integers, because C++ gives no dependable order for
// pointers to unrelated objects.
uintptr_t Address(const void* pointer) {
  return reinterpret_cast<uintptr_t>(pointer);
}

} // namespace

SNDRESULT CSndRTPCMgr::Init() {
  return m_switchSubscribers.Reserve(kSwitchSubscribersAtInit) ? SND_Success : SND_InsufficientMemory;
}

void CSndRTPCMgr::Term() {
  // Subscriptions go while the entries still stand, since FreeSubscription looks up each curve's
  // Entry to take itself out. Nobody is notified of the teardown.
  for (SndRTPCSubscription*& head : m_subscriptions) {
    while (head != nullptr) {
      SndRTPCSubscription* const next = head->pNext;
      FreeSubscription(head);
      head = next;
    }
  }
  // FreeSubscription does not touch the counter; whoever unlinks a subscription keeps it, and here
  // that is this loop.
  m_numSubscriptions = 0;
  for (Entry*& head : m_entries) {
    while (head != nullptr) {
      Entry* const next = head->pNext;
      SndDelete(g_DefaultPoolId, head);
      head = next;
    }
  }
  m_numEntries = 0;
  for (SwitchEntry*& head : m_switches) {
    while (head != nullptr) {
      SwitchEntry* const next = head->pNext;
      SndDelete(g_DefaultPoolId, head);
      head = next;
    }
  }
  m_numSwitches = 0;
  // Members are simply let go here, whereas RemoveSwitchRTPC moves them back to the plain list.
  while (m_pBoundGroups != nullptr) {
    BoundSwitchGroup* const next = m_pBoundGroups->pNext;
    FreeBoundGroup(m_pBoundGroups);
    m_pBoundGroups = next;
  }
  m_switchSubscribers.Term();
  m_layers.Term();
}

// ---- game-parameter values --------------------------------------------------------

CSndRTPCMgr::Entry* CSndRTPCMgr::FindEntry(uint32_t rtpcID) const {
  for (Entry* entry = m_entries[rtpcID % kNumBuckets]; entry != nullptr; entry = entry->pNext) {
    if (entry->id == rtpcID) {
      return entry;
    }
  }
  return nullptr;
}

// An Entry may exist with neither values nor subscribers. It is deleted in Term alone, which is
// what lets NotifySubscribers and its callers hold a reference to it across callbacks.
CSndRTPCMgr::Entry* CSndRTPCMgr::FindOrCreateEntry(uint32_t rtpcID) {
  Entry* entry = FindEntry(rtpcID);
  if (entry != nullptr) {
    return entry;
  }
  entry = SndNew<Entry>(g_DefaultPoolId);
  if (entry == nullptr) {
    return nullptr;
  }
  entry->id = rtpcID;
  Entry*& head = m_entries[rtpcID % kNumBuckets];
  entry->pNext = head;
  head = entry;
  ++m_numEntries;
  return entry;
}

// Binary search over values sorted by object address; the global value has a null object and so
// sorts first. Returns the index, or -1 with insertAt at the place that keeps the order. With
// addresses 0, 100 and 300, a search for 200 looks at 100, then at 300, and ends with insertAt 2.
int32_t CSndRTPCMgr::FindValue(const Entry& entry, const CSndRegisteredObj* gameObj, uint32_t& insertAt) {
  uint32_t low = 0;
  uint32_t high = entry.values.Count();
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    const uintptr_t key = Address(entry.values[mid].gameObj);
    if (key == Address(gameObj)) {
      insertAt = mid;
      return static_cast<int32_t>(mid);
    }
    if (key < Address(gameObj)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  insertAt = low;
  return -1;
}

bool CSndRTPCMgr::HasOwnValue(const Entry& entry, const CSndRegisteredObj* gameObj) {
  uint32_t unused = 0;
  return FindValue(entry, gameObj, unused) >= 0;
}

// Falls back from the object's own value to the global one and then to the default; a parameter
// without an Entry gives 0.0. With default 1, global 5 and a value of 8 on object A, A gets 8 and
// another object gets 5, or 1 once the global value is reset.
float CSndRTPCMgr::ValueFor(uint32_t rtpcID, const CSndRegisteredObj* gameObj) const {
  const Entry* const entry = FindEntry(rtpcID);
  if (entry == nullptr) {
    return 0.0f;
  }
  uint32_t unused = 0;
  int32_t index = gameObj != nullptr ? FindValue(*entry, gameObj, unused) : -1;
  if (index < 0) {
    index = FindValue(*entry, nullptr, unused);
  }
  return index >= 0 ? entry->values[static_cast<uint32_t>(index)].value : entry->defaultValue;
}

// A null gameObj sets the global value. A first value is announced even if it equals the default,
// because only a stored value is compared with the new one.
SNDRESULT CSndRTPCMgr::SetRTPCInternal(uint32_t rtpcID, float value, CSndRegisteredObj* gameObj) {
  // No number has a place on a curve: every curve would take it past its last point.
  if (std::isnan(value)) {
    return SND_InvalidParameter;
  }
  Entry* const entry = FindOrCreateEntry(rtpcID);
  if (entry == nullptr) {
    return SND_Fail;
  }
  uint32_t insertAt = 0;
  const int32_t index = FindValue(*entry, gameObj, insertAt);
  float previous = 0.0f;
  if (index >= 0) {
    previous = entry->values[static_cast<uint32_t>(index)].value;
    if (previous == value) {
      return SND_Success;
    }
  }
  // Subscribers hear the new value before it is stored, so one that asks the manager from its
  // callback still gets the old state. A null previous makes each bound switch group pass its
  // switch on without comparing.
  NotifySubscribers(*entry, index >= 0 ? &previous : nullptr, value, gameObj);

  // A subscriber may have set or reset values of its own meanwhile: look again.
  const int32_t now = FindValue(*entry, gameObj, insertAt);
  if (now >= 0) {
    entry->values[static_cast<uint32_t>(now)].value = value;
    return SND_Success;
  }
  return entry->values.Insert(insertAt, ValueSlot{gameObj, value}) ? SND_Success : SND_Fail;
}

// Unlike ValueFor this does not fall back on the default: with neither an own nor a global value
// it returns false and leaves both outputs untouched. The flag specific tells an object's own
// value from the global one.
bool CSndRTPCMgr::GetRTPCValue(uint32_t rtpcID, CSndRegisteredObj* gameObj, float& value,
                               bool& specific) const {
  const Entry* const entry = FindEntry(rtpcID);
  if (entry == nullptr) {
    return false;
  }
  uint32_t unused = 0;
  if (gameObj != nullptr) {
    const int32_t index = FindValue(*entry, gameObj, unused);
    if (index >= 0) {
      value = entry->values[static_cast<uint32_t>(index)].value;
      specific = true;
      return true;
    }
  }
  const int32_t global = FindValue(*entry, nullptr, unused);
  if (global < 0) {
    return false;
  }
  value = entry->values[static_cast<uint32_t>(global)].value;
  specific = false;
  return true;
}

// Removes one stored value and tells the subscribers what takes its place. An object holding 8
// over a global 5 is announced as 5; resetting the global value itself announces the default. When
// nothing was stored, nobody is told.
void CSndRTPCMgr::ResetRTPC(uint32_t rtpcID, CSndRegisteredObj* gameObj) {
  Entry* const entry = FindEntry(rtpcID);
  if (entry == nullptr) {
    return;
  }
  uint32_t unused = 0;
  const int32_t index = FindValue(*entry, gameObj, unused);
  if (index < 0) {
    return;
  }
  const float previous = entry->values[static_cast<uint32_t>(index)].value;
  float fallback = entry->defaultValue;
  if (gameObj != nullptr) {
    const int32_t global = FindValue(*entry, nullptr, unused);
    if (global >= 0) {
      fallback = entry->values[static_cast<uint32_t>(global)].value;
    }
  }
  // A layer falls back on its own default, not the parameter's: it is told once the
  // value has gone, so that it finds what is left as a voice starting then would.
  NotifySubscribers(*entry, &previous, fallback, gameObj, true);
  // The index from before the callbacks may be stale, since a subscriber can add or remove values,
  // so the slot is searched for again.
  const int32_t now = FindValue(*entry, gameObj, unused);
  if (now >= 0) {
    entry->values.Erase(static_cast<uint32_t>(now));
  }
  TellLayers(rtpcID, [gameObj](CSndLayer& layer) { layer.ForgetCrossFade(gameObj); });
}

// Later look-ups that find no stored value use the new default, but no subscriber is told of the
// change.
SNDRESULT CSndRTPCMgr::SetDefaultParamValue(uint32_t rtpcID, float value) {
  Entry* const entry = FindOrCreateEntry(rtpcID);
  if (entry == nullptr) {
    return SND_Fail;
  }
  // A bank's default of no number keeps the one in force, as a value of no number does;
  // the bank still loads.
  if (!std::isnan(value)) {
    entry->defaultValue = value;
  }
  return SND_Success;
}

// ---- notification -----------------------------------------------------------------

float CSndRTPCMgr::SumCurves(const SndRTPCSubscription& subscription, uint32_t rtpcID, float value) {
  float sum = 0.0f;
  for (const SndRTPCCurve* curve = subscription.pCurves; curve != nullptr; curve = curve->pNext) {
    if (curve->rtpcID == rtpcID) {
      sum += curve->table.Convert(value);
    }
  }
  return sum;
}

// Collects the objects whose own value hides the global one. The result in out points into the
// storage of list, so list must outlive it and stay unchanged while out is in use.
bool CSndRTPCMgr::BuildOwnValueList(const Entry& entry, SndPoolArray<CSndRegisteredObj*>& list,
                                    SndGameObjList& out) const {
  if (!list.Reserve(entry.values.Count())) {
    return false;
  }
  for (const ValueSlot& slot : entry.values) {
    if (slot.gameObj != nullptr) {
      (void)list.Append(slot.gameObj); // cannot fail: reserved above
    }
  }
  out.objects = list.begin();
  out.count = list.Count();
  return true;
}

// Finds where the walk goes on after the subscriber at address told, which may have been freed by
// now and is therefore only compared, not followed. Say 10, 20 and 30 are subscribed, 20 at index
// 1 is told, and 10 leaves meanwhile: index 1 now holds 30, and the search returns 1. Plain
// counting would go to 2 and skip 30.
uint32_t CSndRTPCMgr::NextSubscriberAfter(const Entry& entry, uint32_t index, uintptr_t told) {
  if (index < entry.subscribers.Count() && Address(entry.subscribers[index]) == told) {
    return index + 1;
  }
  uint32_t low = 0;
  uint32_t high = entry.subscribers.Count();
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    if (Address(entry.subscribers[mid]) <= told) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// Runs in three stages: the subscribers of the Entry, then the bound switch groups if the change
// concerns one object, then the registered layers unless this is a reset. The stored value is left
// to the caller, which changes it afterwards.
void CSndRTPCMgr::NotifySubscribers(Entry& entry, const float* previous, float value,
                                    CSndRegisteredObj* gameObj, bool reset) {
  SndPoolArray<CSndRegisteredObj*> ownValues;
  SndGameObjList ownList;
  bool ownListBuilt = false;
  const SndGameObjList* keepOwn = nullptr;
  // The list is built at most once per notification, and only when a global change reaches a node
  // or an active layer. A failed attempt is remembered too, and the receivers then get null.
  auto globalKeepList = [&]() -> const SndGameObjList* {
    if (!ownListBuilt) {
      ownListBuilt = true;
      keepOwn = BuildOwnValueList(entry, ownValues, ownList) ? &ownList : nullptr;
    }
    return keepOwn;
  };

  // A subscriber may subscribe or leave while it is told, which shifts the array under
  // the walk: the array is kept in address order, so the walk resumes after the address
  // just told rather than at a position that may now hold someone else.
  uint32_t next = 0;
  for (uint32_t i = 0; i < entry.subscribers.Count(); i = next) {
    SndRTPCSubscription& subscription = *entry.subscribers[i];
    // Taken before the callback, because the subscription may be gone when it returns.
    const uintptr_t told = Address(&subscription);
    next = i + 1; // for the subscribers skipped without being told
    CSndRegisteredObj* const target = subscription.pTargetObj;
    // A subscription tied to one object ignores changes on other objects. Global changes and
    // untargeted subscriptions pass and are sorted out by kind below.
    if (gameObj != nullptr && target != nullptr && gameObj != target) {
      continue;
    }
    switch (subscription.kind) {
    case SndRTPCSubscriberKind::PluginParam:
    case SndRTPCSubscriberKind::PlaybackInstance: {
      // These kinds hold a single value for their target. They follow a change on that very
      // target, or a global change as long as the target has no value of its own. Without a target
      // they follow global changes only, since both pointers are then null.
      const bool reacts =
          gameObj == target || (gameObj == nullptr && target != nullptr && !HasOwnValue(entry, target));
      if (!reacts) {
        break;
      }
      if (subscription.kind == SndRTPCSubscriberKind::PluginParam) {
        // The first curve bound to this game parameter drives a plug-in parameter.
        for (const SndRTPCCurve* curve = subscription.pCurves; curve != nullptr; curve = curve->pNext) {
          if (curve->rtpcID == entry.id) {
            const float converted = curve->table.Convert(value);
            // A parameter that refuses the value keeps its own; nothing here can do better.
            (void)static_cast<SND::ISndRTPCSubscriber*>(subscription.pSubscriber)
                ->SetParam(static_cast<int16_t>(subscription.paramID), &converted, sizeof(converted));
            break;
          }
        }
      } else {
        const float converted = SumCurves(subscription, entry.id, value);
        (void)static_cast<CSndPlaybackInstance*>(subscription.pSubscriber)
            ->SetPositioningRTPC(subscription.paramID, &converted, sizeof(converted));
      }
      break;
    }
    case SndRTPCSubscriberKind::NodeGlobalOnly:
    case SndRTPCSubscriberKind::Node: {
      // This kind takes global changes alone, and it gets no list of objects with their own
      // values.
      if (subscription.kind == SndRTPCSubscriberKind::NodeGlobalOnly && gameObj != nullptr) {
        break;
      }
      const float converted = SumCurves(subscription, entry.id, value);
      // On a global change the node also receives the objects that have a value of their own, as
      // the new global value does not apply to them.
      const SndGameObjList* const list =
          gameObj == nullptr && subscription.kind == SndRTPCSubscriberKind::Node ? globalKeepList() : nullptr;
      static_cast<CSndParameterNodeBase*>(subscription.pSubscriber)
          ->SetParamComplex(&subscription, subscription.paramID, entry.id, converted, gameObj, list);
      break;
    }
    case SndRTPCSubscriberKind::Layer: {
      auto* const layer = static_cast<CSndLayer*>(subscription.pSubscriber);
      if (!layer->HasActiveChild()) {
        break;
      }
      const float converted = SumCurves(subscription, entry.id, value);
      layer->SetRTPC(&subscription, subscription.paramID, entry.id, converted, gameObj,
                     gameObj == nullptr ? globalKeepList() : nullptr);
      break;
    }
    }
    // Also right for a subscriber that was skipped inside the switch: it still stands at i, so the
    // walk moves on by one.
    next = NextSubscriberAfter(entry, i, told);
  }

  // A global change re-evaluates no bound switch group: objects keep what they had.
  if (gameObj != nullptr) {
    for (BoundSwitchGroup* group = m_pBoundGroups; group != nullptr; group = group->pNext) {
      if (group->rtpcID != entry.id) {
        continue;
      }
      // Members are told only when the switch itself changes. If 3 and 4 both convert to the same
      // switch ID, going from 3 to 4 is silent.
      const uint32_t newSwitch = group->curve.ConvertInt(value);
      if (previous != nullptr && group->curve.ConvertInt(*previous) == newSwitch) {
        continue;
      }
      // A member may leave while it is told, or take another along.
      SndPoolArray<CSndSwitchAware*>::Walk walk(group->members);
      for (uint32_t i = 0; walk.Next(i);) {
        group->members[i]->SetSwitch(newSwitch, gameObj);
      }
    }
  }

  // After a reset, ResetRTPC tells the layers itself through ForgetCrossFade, once the value has
  // been erased.
  if (!reset) {
    TellLayers(entry.id, [&](CSndLayer& layer) { layer.NotifyActiveChildren(gameObj, value); });
  }
}

// Relies on m_layers being sorted by parameter ID, which RegisterLayer sees to. With IDs 3, 7, 7
// and 9, a call for 7 passes over the first, tells two layers and stops at 9.
template <class Tell> void CSndRTPCMgr::TellLayers(uint32_t rtpcID, Tell tell) {
  // A layer may leave while it is told, or take another along.
  SndPoolArray<LayerNode>::Walk layers(m_layers);
  for (uint32_t i = 0; layers.Next(i) && m_layers[i].rtpcID <= rtpcID;) {
    if (m_layers[i].rtpcID == rtpcID) {
      tell(*m_layers[i].layer);
    }
  }
}

// ---- subscriptions ----------------------------------------------------------------

uint32_t CSndRTPCMgr::SubscriptionBucket(const void* subscriber, uint32_t paramID) {
  return static_cast<uint32_t>((Address(subscriber) + paramID) % kNumBuckets);
}

SndRTPCSubscription* CSndRTPCMgr::FindSubscription(void* subscriber, uint32_t paramID) const {
  for (SndRTPCSubscription* item = m_subscriptions[SubscriptionBucket(subscriber, paramID)]; item != nullptr;
       item = item->pNext) {
    if (item->pSubscriber == subscriber && item->paramID == paramID) {
      return item;
    }
  }
  return nullptr;
}

void CSndRTPCMgr::RemoveFromEntry(uint32_t rtpcID, SndRTPCSubscription* subscription) {
  Entry* const entry = FindEntry(rtpcID);
  if (entry == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < entry->subscribers.Count(); ++i) {
    if (entry->subscribers[i] == subscription) {
      entry->subscribers.Erase(i);
      return;
    }
  }
}

// Deletes one curve and does nothing if the ID is unknown. The subscription may be left without
// curves; callers check pCurves and free it in that case.
void CSndRTPCMgr::RemoveCurve(SndRTPCSubscription& subscription, uint32_t curveID) {
  SndRTPCCurve** link = &subscription.pCurves;
  while (*link != nullptr && (*link)->curveID != curveID) {
    link = &(*link)->pNext;
  }
  SndRTPCCurve* const curve = *link;
  if (curve == nullptr) {
    return;
  }
  *link = curve->pNext;
  // Read before the curve is deleted, as the Entry is looked up by it afterwards.
  const uint32_t rtpcID = curve->rtpcID;
  SndDelete(g_DefaultPoolId, curve);
  // Several curves may use the same parameter, and the Entry lists the subscription once for all
  // of them, so it leaves the Entry only with the last such curve.
  if (!subscription.HasCurveFor(rtpcID)) {
    RemoveFromEntry(rtpcID, &subscription);
  }
}

// Takes the subscription out of its bucket and the count but frees nothing. It has to run before
// FreeSubscription, which would otherwise leave the bucket pointing at freed memory.
void CSndRTPCMgr::UnlinkSubscription(SndRTPCSubscription* subscription) {
  SndRTPCSubscription** link =
      &m_subscriptions[SubscriptionBucket(subscription->pSubscriber, subscription->paramID)];
  while (*link != nullptr && *link != subscription) {
    link = &(*link)->pNext;
  }
  if (*link != nullptr) {
    *link = subscription->pNext;
    --m_numSubscriptions;
  }
}

// Expects a subscription that its caller has unlinked or, as in Term, is about to drop from the
// bucket. Where two curves share a parameter, the first removes the subscription from the Entry
// and the second finds nothing left to remove.
void CSndRTPCMgr::FreeSubscription(SndRTPCSubscription* subscription) {
  while (subscription->pCurves != nullptr) {
    SndRTPCCurve* const curve = subscription->pCurves;
    subscription->pCurves = curve->pNext;
    RemoveFromEntry(curve->rtpcID, subscription);
    SndDelete(g_DefaultPoolId, curve);
  }
  SndDelete(g_DefaultPoolId, subscription);
}

// A subscription is identified by subscriber and paramID, and each further curveID adds a curve to
// it. For one that already exists, target and kind are ignored and those of the first call stay in
// force.
SNDRESULT CSndRTPCMgr::SubscribeRTPC(void* subscriber, uint32_t rtpcID, uint32_t paramID, uint32_t curveID,
                                     uint32_t scaling, const SndRTPCGraphPoint* points, uint32_t count,
                                     CSndRegisteredObj* target, SndRTPCSubscriberKind kind) {
  if (subscriber == nullptr) {
    return SND_InvalidParameter;
  }
  SndRTPCSubscription* subscription = FindSubscription(subscriber, paramID);
  if (subscription == nullptr) {
    subscription = SndNew<SndRTPCSubscription>(g_DefaultPoolId);
    if (subscription == nullptr) {
      return SND_InsufficientMemory;
    }
    subscription->pSubscriber = subscriber;
    subscription->paramID = paramID;
    subscription->pTargetObj = target;
    subscription->kind = kind;
    SndRTPCSubscription*& head = m_subscriptions[SubscriptionBucket(subscriber, paramID)];
    subscription->pNext = head;
    head = subscription;
    ++m_numSubscriptions;
  }
  // A curve with this ID is replaced, and the old one goes first. A call that then fails, or that
  // comes without points, leaves the parameter without that curve.
  RemoveCurve(*subscription, curveID);

  SNDRESULT result = SND_InvalidParameter;
  if (points != nullptr && count != 0) {
    result = SND_InsufficientMemory;
    SndRTPCCurve* const curve = SndNew<SndRTPCCurve>(g_DefaultPoolId);
    if (curve != nullptr) {
      curve->curveID = curveID;
      curve->rtpcID = rtpcID;
      result = curve->table.Set(points, count, scaling);
      // The Entry is made only after the points were taken, so a refused curve creates none.
      Entry* const entry = result == SND_Success ? FindOrCreateEntry(rtpcID) : nullptr;
      if (entry == nullptr) {
        SndDelete(g_DefaultPoolId, curve);
        if (result == SND_Success) {
          result = SND_InsufficientMemory;
        }
      } else {
        SndRTPCCurve** tail = &subscription->pCurves;
        // New curves go to the end, which matters to plug-in parameters: a notification uses the
        // first curve bound to the changed parameter.
        while (*tail != nullptr) {
          tail = &(*tail)->pNext;
        }
        *tail = curve;
        // Kept by address and without duplicates: the lookup finds the insertion point.
        uint32_t at = 0;
        bool present = false;
        // Passes the addresses up to and including this one, noting whether it is there already.
        // Against 10, 30 and 50, address 40 stops at index 2 and is inserted there; address 30
        // also stops at 2 but is present and is not added again.
        while (at < entry->subscribers.Count() && Address(entry->subscribers[at]) <= Address(subscription)) {
          present = present || entry->subscribers[at] == subscription;
          ++at;
        }
        if (!present && !entry->subscribers.Insert(at, subscription)) {
          // Takes back the curve just appended, since without a place in the Entry it would never
          // hear of a change.
          RemoveCurve(*subscription, curveID);
          result = SND_InsufficientMemory;
        }
      }
    }
  }

  // No subscription is kept without curves. This covers a new one whose curve failed and an old
  // one whose last curve was removed above.
  if (subscription->pCurves == nullptr) {
    UnlinkSubscription(subscription);
    FreeSubscription(subscription);
    return result;
  }
  if (result == SND_Success) {
    // Comes last, when everything is linked, so that the new curve takes effect without waiting
    // for the next change. It refreshes each subscription of this subscriber, not just this one.
    UpdateSubscriptions(subscriber);
  }
  return result;
}

// Removes one curve, and the subscription along with its last curve. The output may be null; it is
// set to false when the subscriber had no such subscription.
void CSndRTPCMgr::UnSubscribeRTPCParam(void* subscriber, uint32_t paramID, uint32_t curveID,
                                       bool* stillSubscribed) {
  SndRTPCSubscription* const subscription = FindSubscription(subscriber, paramID);
  bool remains = false;
  if (subscription != nullptr) {
    RemoveCurve(*subscription, curveID);
    remains = subscription->pCurves != nullptr;
    if (!remains) {
      UnlinkSubscription(subscription);
      FreeSubscription(subscription);
    }
  }
  if (stillSubscribed != nullptr) {
    *stillSubscribed = remains;
  }
}

void CSndRTPCMgr::UnSubscribeRTPC(void* subscriber, uint32_t paramID) {
  SndRTPCSubscription* const subscription = FindSubscription(subscriber, paramID);
  if (subscription != nullptr) {
    UnlinkSubscription(subscription);
    FreeSubscription(subscription);
  }
}

void CSndRTPCMgr::UnSubscribeAll(void* subscriber) {
  for (SndRTPCSubscription*& head : m_subscriptions) {
    SndRTPCSubscription** link = &head;
    while (*link != nullptr) {
      SndRTPCSubscription* const item = *link;
      // After a removal link stays where it is, because it now holds the next item; stepping on
      // would skip that one.
      if (item->pSubscriber == subscriber) {
        *link = item->pNext;
        --m_numSubscriptions;
        FreeSubscription(item);
      } else {
        link = &item->pNext;
      }
    }
  }
}

// Adds up the curves of every parameter the subscription uses, each taken at the value ValueFor
// finds for the object, fallbacks included.
float CSndRTPCMgr::ComputeSubscriptionValue(const SndRTPCSubscription& subscription,
                                            CSndRegisteredObj* gameObj) const {
  float sum = 0.0f;
  for (const SndRTPCCurve* curve = subscription.pCurves; curve != nullptr; curve = curve->pNext) {
    sum += curve->table.Convert(ValueFor(curve->rtpcID, gameObj));
  }
  return sum;
}

float CSndRTPCMgr::ComputeCurvesValue(const SndRTPCSubscription& subscription, uint32_t rtpcID,
                                      CSndRegisteredObj* gameObj) const {
  return SumCurves(subscription, rtpcID, ValueFor(rtpcID, gameObj));
}

// Gives 0.0 without a subscription, which a caller cannot tell from curves that add up to zero.
float CSndRTPCMgr::GetRTPCConvertedValue(void* subscriber, uint32_t paramID,
                                         CSndRegisteredObj* gameObj) const {
  const SndRTPCSubscription* const subscription = FindSubscription(subscriber, paramID);
  return subscription != nullptr ? ComputeSubscriptionValue(*subscription, gameObj) : 0.0f;
}

// Brings a subscriber up to date outside a value change. Plug-ins and playback instances are
// handed the sum for their target; nodes and layers are asked to work out their values again
// themselves.
void CSndRTPCMgr::UpdateSubscription(SndRTPCSubscription& subscription) {
  switch (subscription.kind) {
  case SndRTPCSubscriberKind::PluginParam: {
    const float value = ComputeSubscriptionValue(subscription, subscription.pTargetObj);
    // A parameter that refuses the value keeps its own; nothing here can do better.
    (void)static_cast<SND::ISndRTPCSubscriber*>(subscription.pSubscriber)
        ->SetParam(static_cast<int16_t>(subscription.paramID), &value, sizeof(value));
    break;
  }
  case SndRTPCSubscriberKind::NodeGlobalOnly:
  case SndRTPCSubscriberKind::Node:
    static_cast<CSndParameterNodeBase*>(subscription.pSubscriber)->RecalcNotification();
    break;
  case SndRTPCSubscriberKind::Layer:
    static_cast<CSndLayer*>(subscription.pSubscriber)->RefreshActiveChildren();
    break;
  case SndRTPCSubscriberKind::PlaybackInstance: {
    const float value = ComputeSubscriptionValue(subscription, subscription.pTargetObj);
    (void)static_cast<CSndPlaybackInstance*>(subscription.pSubscriber)
        ->SetPositioningRTPC(subscription.paramID, &value, sizeof(value));
    break;
  }
  }
}

void CSndRTPCMgr::UpdateSubscriptions(void* subscriber) {
  for (SndRTPCSubscription* head : m_subscriptions) {
    for (SndRTPCSubscription* item = head; item != nullptr; item = item->pNext) {
      if (item->pSubscriber == subscriber) {
        UpdateSubscription(*item);
      }
    }
  }
}

// ---- switches ---------------------------------------------------------------------

uint32_t CSndRTPCMgr::SwitchBucket(uint32_t groupID, const CSndRegisteredObj* gameObj) {
  return static_cast<uint32_t>((groupID + Address(gameObj)) % kNumBuckets);
}

CSndRTPCMgr::SwitchEntry* CSndRTPCMgr::FindSwitch(uint32_t groupID, const CSndRegisteredObj* gameObj) const {
  for (SwitchEntry* entry = m_switches[SwitchBucket(groupID, gameObj)]; entry != nullptr;
       entry = entry->pNext) {
    if (entry->groupID == groupID && entry->gameObj == gameObj) {
      return entry;
    }
  }
  return nullptr;
}

CSndRTPCMgr::BoundSwitchGroup* CSndRTPCMgr::FindBoundGroup(uint32_t groupID) const {
  for (BoundSwitchGroup* group = m_pBoundGroups; group != nullptr; group = group->pNext) {
    if (group->groupID == groupID) {
      return group;
    }
  }
  return nullptr;
}

// Here the value is stored before the subscribers are told, so a plain group read from a callback
// already gives the new switch. Setting the same switch again still tells them. They are also told
// when no entry could be allocated, and the call then returns SND_Fail.
SNDRESULT CSndRTPCMgr::SetSwitchInternal(uint32_t groupID, uint32_t switchID, CSndRegisteredObj* gameObj) {
  SNDRESULT result = SND_Success;
  SwitchEntry* entry = FindSwitch(groupID, gameObj);
  if (entry == nullptr) {
    entry = SndNew<SwitchEntry>(g_DefaultPoolId);
    if (entry != nullptr) {
      SwitchEntry*& head = m_switches[SwitchBucket(groupID, gameObj)];
      *entry = SwitchEntry{head, groupID, gameObj, switchID};
      head = entry;
      ++m_numSwitches;
    } else {
      result = SND_Fail;
    }
  }
  if (entry != nullptr) {
    entry->switchID = switchID;
  }
  // A subscriber may leave while it is told.
  SndPoolArray<SwitchSubscriber>::Walk walk(m_switchSubscribers);
  for (uint32_t i = 0; walk.Next(i);) {
    if (m_switchSubscribers[i].groupID == groupID) {
      m_switchSubscribers[i].subscriber->SetSwitch(switchID, gameObj);
    }
  }
  return result;
}

// A bound group derives its switch from the parameter's current value and hides any stored one for
// as long as it is bound. A plain group falls back from the object to the global entry and then to
// 0.
uint32_t CSndRTPCMgr::GetSwitch(uint32_t groupID, CSndRegisteredObj* gameObj) const {
  if (const BoundSwitchGroup* const group = FindBoundGroup(groupID)) {
    return group->curve.ConvertInt(ValueFor(group->rtpcID, gameObj));
  }
  const SwitchEntry* entry = FindSwitch(groupID, gameObj);
  if (entry == nullptr && gameObj != nullptr) {
    entry = FindSwitch(groupID, nullptr);
  }
  return entry != nullptr ? entry->switchID : 0;
}

SNDRESULT CSndRTPCMgr::SubscribeSwitch(CSndSwitchAware* subscriber, uint32_t groupID, bool plainOnly) {
  // Refused before either list: a null member of a bound group would be called at the
  // object's next value change.
  if (subscriber == nullptr) {
    return SND_InvalidParameter;
  }
  if (!plainOnly) {
    // Members of a bound group hear from NotifySubscribers when the parameter changes on an
    // object, not from SetSwitchInternal. With plainOnly the subscriber goes to the plain list
    // even if the group is bound.
    if (BoundSwitchGroup* const group = FindBoundGroup(groupID)) {
      return group->members.Append(subscriber) ? SND_Success : SND_Fail;
    }
  }
  // A plain subscription replaces the subscriber's earlier ones, including its places in bound
  // groups.
  UnSubscribeSwitch(subscriber);
  return m_switchSubscribers.Append(SwitchSubscriber{subscriber, groupID}) ? SND_Success : SND_Fail;
}

void CSndRTPCMgr::UnSubscribeSwitch(CSndSwitchAware* subscriber) {
  // Runs backwards because erasing an item moves only those after it, which have been checked
  // already.
  for (uint32_t i = m_switchSubscribers.Count(); i-- > 0;) {
    if (m_switchSubscribers[i].subscriber == subscriber) {
      m_switchSubscribers.Erase(i);
    }
  }
  for (BoundSwitchGroup* group = m_pBoundGroups; group != nullptr; group = group->pNext) {
    for (uint32_t i = group->members.Count(); i-- > 0;) {
      if (group->members[i] == subscriber) {
        group->members.Erase(i);
      }
    }
  }
}

SNDRESULT CSndRTPCMgr::AddSwitchRTPC(uint32_t groupID, uint32_t rtpcID, const SndRTPCGraphPoint* points,
                                     uint32_t count) {
  BoundSwitchGroup* group = FindBoundGroup(groupID);
  // Binding a bound group again swaps its parameter and curve and keeps its members, who are not
  // told.
  if (group != nullptr) {
    group->rtpcID = rtpcID;
    return group->curve.Set(points, count, SndCurveScaling_None);
  }
  group = SndNew<BoundSwitchGroup>(g_DefaultPoolId);
  if (group == nullptr) {
    return SND_Fail;
  }
  group->groupID = groupID;
  group->rtpcID = rtpcID;
  group->pNext = m_pBoundGroups;
  m_pBoundGroups = group;
  const SNDRESULT result = group->curve.Set(points, count, SndCurveScaling_None);
  // The group is linked before its curve is set, so RemoveSwitchRTPC can undo it. No subscriber
  // has been moved yet at this point.
  if (result != SND_Success) {
    RemoveSwitchRTPC(groupID);
    return result;
  }
  // Moves the group's plain subscribers over to it. After an erase i stays, since the next item
  // has slid into its place.
  for (uint32_t i = 0; i < m_switchSubscribers.Count();) {
    if (m_switchSubscribers[i].groupID != groupID) {
      ++i;
      continue;
    }
    // A subscriber the bound group has no room for is dropped, not left half-moved.
    (void)group->members.Append(m_switchSubscribers[i].subscriber);
    m_switchSubscribers.Erase(i);
  }
  return SND_Success;
}

// Unbinds the group and returns its members to the plain list under the same group ID. They are
// not told, and from then on GetSwitch reads the stored entries again.
void CSndRTPCMgr::RemoveSwitchRTPC(uint32_t groupID) {
  BoundSwitchGroup** link = &m_pBoundGroups;
  while (*link != nullptr && (*link)->groupID != groupID) {
    link = &(*link)->pNext;
  }
  BoundSwitchGroup* const group = *link;
  if (group == nullptr) {
    return;
  }
  *link = group->pNext;
  for (CSndSwitchAware* member : group->members) {
    // A member the plain list has no room for is dropped, as when it joined the group.
    (void)m_switchSubscribers.Append(SwitchSubscriber{member, groupID});
  }
  FreeBoundGroup(group);
}

void CSndRTPCMgr::FreeBoundGroup(BoundSwitchGroup* group) {
  SndDelete(g_DefaultPoolId, group);
}

// ---- layers -----------------------------------------------------------------------

SNDRESULT CSndRTPCMgr::RegisterLayer(uint32_t rtpcID, CSndLayer* layer) {
  // Inserts behind the layers with the same or a lower parameter ID, keeping the ascending order
  // on which TellLayers stops early.
  uint32_t at = 0;
  while (at < m_layers.Count() && m_layers[at].rtpcID <= rtpcID) {
    ++at;
  }
  return m_layers.Insert(at, LayerNode{rtpcID, layer}) ? SND_Success : SND_Fail;
}

// Takes back a single registration; a layer registered twice for one parameter needs two calls.
void CSndRTPCMgr::UnregisterLayer(uint32_t rtpcID, CSndLayer* layer) {
  for (uint32_t i = 0; i < m_layers.Count(); ++i) {
    if (m_layers[i].rtpcID == rtpcID && m_layers[i].layer == layer) {
      m_layers.Erase(i);
      return;
    }
  }
}

// ---- game objects -----------------------------------------------------------------

void SndForgetGameObjectSyncs(CSndRegisteredObj* gameObj) {
  // May be called while there is no manager, in which case nothing is left to forget.
  if (g_pRTPCMgr != nullptr) {
    g_pRTPCMgr->UnregisterGameObject(gameObj);
  }
}

void CSndRTPCMgr::UnregisterGameObject(CSndRegisteredObj* gameObj) {
  // Null stands for the global value, the global switch and untargeted subscriptions, so letting
  // it through would wipe all of those.
  if (gameObj == nullptr) {
    return;
  }
  for (SndRTPCSubscription*& head : m_subscriptions) {
    SndRTPCSubscription** link = &head;
    while (*link != nullptr) {
      SndRTPCSubscription* const item = *link;
      if (item->pTargetObj == gameObj) {
        *link = item->pNext;
        --m_numSubscriptions;
        FreeSubscription(item);
      } else {
        link = &item->pNext;
      }
    }
  }
  for (SwitchEntry*& head : m_switches) {
    SwitchEntry** link = &head;
    while (*link != nullptr) {
      SwitchEntry* const item = *link;
      if (item->gameObj == gameObj) {
        *link = item->pNext;
        --m_numSwitches;
        SndDelete(g_DefaultPoolId, item);
      } else {
        link = &item->pNext;
      }
    }
  }
  // The object's values go without a notification. The entries themselves stay, with their global
  // values, defaults and remaining subscribers.
  for (Entry* head : m_entries) {
    for (Entry* entry = head; entry != nullptr; entry = entry->pNext) {
      uint32_t unused = 0;
      const int32_t index = FindValue(*entry, gameObj, unused);
      if (index >= 0) {
        entry->values.Erase(static_cast<uint32_t>(index));
      }
    }
  }
}
