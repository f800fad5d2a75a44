#pragma once
// The children of a node that has some, parent nodes and buses alike: each listed with
// its ID, in the order it joined. A listed child holds a reference on its owner, which
// the owner takes and gives back around Add and Remove; what concerns the nodes below
// reaches the children that are active.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/SndKeyArray.h"

class SndChildList : public SndKeyArray<SndUniqueID, CSndParameterNodeBase*, 8> {
public:
  template <class Apply> void ForEachActive(Apply apply) {
    for (uint32_t i = 0; i < Count(); ++i) {
      CSndParameterNodeBase* const child = (*this)[i].value;
      if (child->IsActive()) {
        apply(*child);
      }
    }
  }

  // Lists the loaded node `childID` when `canAdd` takes it (SND_Success, else the code of
  // its refusal), then `bind` ties it to the owner. SND_InvalidPoolId for ID 0,
  // SND_IdNotFound for a node that is not loaded, SND_InsufficientMemory when the list
  // cannot grow.
  template <class CanAdd, class Bind> SNDRESULT Add(SndUniqueID childID, CanAdd canAdd, Bind bind) {
    if (childID == 0) {
      return SND_InvalidPoolId;
    }
    auto* const child = static_cast<CSndParameterNodeBase*>(
        g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(childID));
    if (child == nullptr) {
      return SND_IdNotFound;
    }
    SNDRESULT result = canAdd(*child);
    if (result == SND_Success) {
      if (Set(childID, child) != nullptr) {
        bind(*child);
      } else {
        result = SND_InsufficientMemory;
      }
    }
    child->Release();
    return result;
  }

  // `unbind` lets the child go from its owner, then the list forgets it. False for a node
  // that is not listed.
  template <class Unbind> bool Remove(SndUniqueID childID, Unbind unbind) {
    CSndParameterNodeBase* const* const found = Find(childID);
    if (found == nullptr) {
      return false;
    }
    unbind(**found);
    Unset(childID);
    return true;
  }

  // Each child, then what lies below it, as {child, `ownerID`, depth}; counts past
  // `maxCount` too, so that the caller learns how many there are.
  void GetInfo(SndUniqueID ownerID, uint32_t maxCount, SndChildInfo* out, uint32_t& count,
               uint32_t depth) const;

  // Every child's media, in order, each child held by a reference meanwhile; a failure
  // unprepares those done before it and is returned.
  SNDRESULT PrepareAll();
  void UnprepareAll();

  // The active children hear these as they come.
  void MuteNotification(float ratio, CSndRegisteredObj* gameObj, const void* muteKey);
  void MuteNotificationAll(float ratio, const void* muteKey);
  void PositioningChangeNotification(float value, uint32_t paramID, CSndRegisteredObj* gameObj,
                                     const SndGameObjList* except);
  void ForAllPlaybackInstances(SndInstanceCallback callback, CSndRegisteredObj* gameObj, void* argument);
};
