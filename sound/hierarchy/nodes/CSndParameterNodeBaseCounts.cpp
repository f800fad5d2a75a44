// Play and activity counts up the routes of the hierarchy, and the per-object instance
// limits they enforce.
#include <algorithm>
#include <cstdint>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/math/SndSaturate.h"

// Play counts are kept per game object only on nodes that pass this test. Going up the parents,
// the nearest such node limits the instance, and a node without a parent passes whatever its flags
// are, so the walk up has a last node that can count.
bool CSndParameterNodeBase::LimitsInstances() const {
  return (m_flagsA & kSndNodeLimitOverridesParent) != 0 || GetParentNode() == nullptr;
}

// This limit is copied into an object's entry when the entry is made. A driven parameter wins over
// m_maxNumInstances and may differ from object to object; the cast holds it within 16 bits. A
// limit of 0 means no limit.
uint16_t CSndParameterNodeBase::InitialInstanceLimit(CSndRegisteredObj* gameObj) const {
  if (IsRTPCDriven(SndParam_MaxInstances)) {
    return SndSaturateCast<uint16_t>(GetRTPCValue(SndParam_MaxInstances, gameObj));
  }
  return m_maxNumInstances;
}

// killedNode is cleared first, so a caller can test it after a refusal too. Without a renderer
// nothing can be ended, and the answer is a refusal.
bool CSndParameterNodeBase::KillLowestPriorityInstance(float priority, CSndRegisteredObj* gameObj,
                                                       CSndParameterNodeBase*& killedNode) {
  killedNode = nullptr;
  if (g_pUpperRenderer == nullptr) {
    return false;
  }
  return g_pUpperRenderer->KillLowestPriorityPlaybackInstance(
      priority, gameObj, GetID(), (m_flagsA & kSndNodeNewerWinsOnTie) != 0, killedNode);
}

// Counts one new instance on this node, on the buses its routes lead to and on its parents, and
// returns false if it may not play. counted says that a node below on the same parent chain
// already holds the instance against its limit. freed is shared by the whole walk and tells the
// levels above how many counted instances are already on their way out.
bool CSndParameterNodeBase::IncrementPlayCount(float priority, CSndRegisteredObj* gameObj, uint32_t routes,
                                               uint32_t& freed, bool counted) {
  // Every route is followed even when a step fails here, so that the decrement the
  // refusal calls finds a count everywhere it takes one back.
  bool mayPlay = true;
  SndNodeActivity* const activity = GetOrCreateActivity();
  if (activity == nullptr) {
    mayPlay = false;
  } else {
    ++activity->playCount;
    if (!counted && LimitsInstances()) {
      counted = true;
      SndInstanceCount* const entry = activity->instanceCounts.Find(gameObj);
      if (entry == nullptr) {
        if (activity->instanceCounts.Set(gameObj, SndInstanceCount{1, InitialInstanceLimit(gameObj)}) ==
            nullptr) {
          mayPlay = false;
        }
      } else {
        ++entry->count;
        // With a limit of 2 and a third instance, 3 - 0 > 2 asks for a kill. If that raises freed
        // to 1, a bus above with limit 5 and count 6 sees 6 - 1 = 5 and ends nothing more. The
        // signed 64-bit difference cannot wrap when freed exceeds the count.
        if (entry->limit != 0 && int64_t{entry->count} - int64_t{freed} > int64_t{entry->limit}) {
          CSndParameterNodeBase* killed = nullptr;
          const bool killedOne = KillLowestPriorityInstance(priority, gameObj, killed);
          mayPlay = killedOne;
          // If nothing was ended, the new instance itself is refused, so the levels above need not
          // make room for it. A killed node makes room above only when it shares this node's
          // limiting bus; otherwise freed stays and the bus may have to end one of its own.
          if (!killedOne || (killed != nullptr && killed->GetLimitingBus() == GetLimitingBus())) {
            ++freed;
          }
        }
      }
    }
  }

  // The nearest node with a bus takes the route. Its bit is cleared in what the parents receive,
  // so a parent's own bus does not count the same instance again.
  uint32_t rest = routes;
  if ((routes & kSndCountRouteBus) != 0) {
    if (CSndParameterNodeBase* const bus = GetOutputBusNode()) {
      // The call stands left of the &&, so it runs even when mayPlay is already false. The bus
      // starts with counted false because its limit is separate from that of the parent chain.
      mayPlay = bus->IncrementPlayCount(priority, gameObj, kSndCountAllRoutes, freed, false) && mayPlay;
      rest &= ~kSndCountRouteBus;
    }
  }
  if ((routes & kSndCountRouteFeedbackBus) != 0) {
    if (CSndParameterNodeBase* const bus = GetFeedbackBusNode()) {
      mayPlay = bus->IncrementPlayCount(priority, gameObj, kSndCountAllRoutes, freed, false) && mayPlay;
      rest &= ~kSndCountRouteFeedbackBus;
    }
  }
  if (CSndParameterNodeBase* const parent = GetParentNode()) {
    mayPlay = parent->IncrementPlayCount(priority, gameObj, rest, freed, counted) && mayPlay;
  }
  return mayPlay;
}

// Takes back what IncrementPlayCount added and must be given the same routes. uncounted plays the
// part counted has there: one limiting node on each parent chain lowers its entry. Counts stop at
// 0 instead of wrapping.
void CSndParameterNodeBase::DecrementPlayCount(CSndRegisteredObj* gameObj, uint32_t routes, bool uncounted) {
  if (m_pActivity != nullptr) {
    if (!uncounted && LimitsInstances()) {
      uncounted = true;
      if (SndInstanceCount* const entry = m_pActivity->instanceCounts.Find(gameObj)) {
        if (entry->count > 0) {
          --entry->count;
        }
        // An entry lasts only while the object has instances here. The next play makes a new one
        // through InitialInstanceLimit, so a limit set for this object alone ends with it.
        if (entry->count == 0) {
          m_pActivity->instanceCounts.Unset(gameObj);
        }
      }
    }
    if (m_pActivity->playCount > 0) {
      --m_pActivity->playCount;
    }
    FreeActivityWhenIdle();
  }

  uint32_t rest = routes;
  if ((routes & kSndCountRouteBus) != 0) {
    if (CSndParameterNodeBase* const bus = GetOutputBusNode()) {
      bus->DecrementPlayCount(gameObj, kSndCountAllRoutes, false);
      rest &= ~kSndCountRouteBus;
    }
  }
  if ((routes & kSndCountRouteFeedbackBus) != 0) {
    if (CSndParameterNodeBase* const bus = GetFeedbackBusNode()) {
      bus->DecrementPlayCount(gameObj, kSndCountAllRoutes, false);
      rest &= ~kSndCountRouteFeedbackBus;
    }
  }
  if (CSndParameterNodeBase* const parent = GetParentNode()) {
    parent->DecrementPlayCount(gameObj, rest, uncounted);
  }
}

// The same walk as IncrementPlayCount, without limits. A false result means some node had no
// memory for its record; the others are counted all the same, so the caller can undo the whole
// walk with DecrementActivityCount.
bool CSndParameterNodeBase::IncrementActivityCount(uint32_t routes) {
  bool active = true;
  if (SndNodeActivity* const activity = GetOrCreateActivity()) {
    ++activity->activityCount;
  } else {
    active = false;
  }
  uint32_t rest = routes;
  if ((routes & kSndCountRouteBus) != 0) {
    if (CSndParameterNodeBase* const bus = GetOutputBusNode()) {
      active = bus->IncrementActivityCount(kSndCountAllRoutes) && active;
      rest &= ~kSndCountRouteBus;
    }
  }
  if ((routes & kSndCountRouteFeedbackBus) != 0) {
    if (CSndParameterNodeBase* const bus = GetFeedbackBusNode()) {
      active = bus->IncrementActivityCount(kSndCountAllRoutes) && active;
      rest &= ~kSndCountRouteFeedbackBus;
    }
  }
  if (CSndParameterNodeBase* const parent = GetParentNode()) {
    active = parent->IncrementActivityCount(rest) && active;
  }
  return active;
}

void CSndParameterNodeBase::DecrementActivityCount(uint32_t routes) {
  if (m_pActivity != nullptr) {
    // A node whose record could not be made when counting up may be reached here with a count of
    // 0.
    if (m_pActivity->activityCount > 0) {
      --m_pActivity->activityCount;
    }
    FreeActivityWhenIdle();
  }
  uint32_t rest = routes;
  if ((routes & kSndCountRouteBus) != 0) {
    if (CSndParameterNodeBase* const bus = GetOutputBusNode()) {
      bus->DecrementActivityCount(kSndCountAllRoutes);
      rest &= ~kSndCountRouteBus;
    }
  }
  if ((routes & kSndCountRouteFeedbackBus) != 0) {
    if (CSndParameterNodeBase* const bus = GetFeedbackBusNode()) {
      bus->DecrementActivityCount(kSndCountAllRoutes);
      rest &= ~kSndCountRouteFeedbackBus;
    }
  }
  if (CSndParameterNodeBase* const parent = GetParentNode()) {
    parent->DecrementActivityCount(rest);
  }
}

// Without an object, the limit goes to the entries not listed in except and becomes the node's
// own. With an object, only its existing entry changes, m_maxNumInstances stays and except is not
// read.
void CSndParameterNodeBase::SetMaxNumInstances(uint16_t limit, CSndRegisteredObj* gameObj,
                                               const SndGameObjList* except) {
  if (gameObj == nullptr) {
    // Entries are read again by position after each: a kill that ended an instance at
    // once would take its entry away under the walk.
    for (uint32_t i = 0; m_pActivity != nullptr && i < m_pActivity->instanceCounts.Count(); ++i) {
      CSndRegisteredObj* const object = m_pActivity->instanceCounts[i].key;
      if (except == nullptr || !except->Contains(object)) {
        ApplyMaxNumInstances(limit, object, m_pActivity->instanceCounts[i].value);
      }
    }
    m_maxNumInstances = limit;
    return;
  }
  if (LimitsInstances() && m_pActivity != nullptr) {
    if (SndInstanceCount* const entry = m_pActivity->instanceCounts.Find(gameObj)) {
      ApplyMaxNumInstances(limit, gameObj, *entry);
    }
  }
}

void CSndParameterNodeBase::ApplyMaxNumInstances(uint16_t limit, CSndRegisteredObj* gameObj,
                                                 SndInstanceCount& entry) {
  // A limit that is lifted, or that the count already fits, needs no kill.
  if (limit == 0 || entry.count <= limit) {
    entry.limit = limit;
    return;
  }
  // A limit of 0 was no limit: it bounds nothing here either.
  int64_t surplus = int64_t{entry.count} - limit;
  // Instances above the old limit were dealt with when they were counted, so only the step between
  // the limits is ended. With count 6, old limit 4 and new limit 3, the surplus is min(3, 1) = 1.
  // A new limit above the old one gives a negative surplus and no kill.
  if (entry.limit != 0) {
    surplus = std::min<int64_t>(surplus, int64_t{entry.limit} - limit);
  }
  for (int64_t i = 0; i < surplus; ++i) {
    CSndParameterNodeBase* killed = nullptr;
    // A refusal ends the attempts, but the new limit is still stored below.
    if (!KillLowestPriorityInstance(kSndPriorityAboveAll, gameObj, killed)) {
      break;
    }
  }
  // The kills may have moved the entry, or ended it.
  if (m_pActivity != nullptr) {
    if (SndInstanceCount* const now = m_pActivity->instanceCounts.Find(gameObj)) {
      now->limit = limit;
    }
  }
}
