#include "sound/hierarchy/actions/SndActionScopes.h"

#include "platform/system/CriticalSection.h"
#include "platform/system/Random.h"
#include "sound/core/audio/CSndDynamicSequence.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndKeyList.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/CSndRegistryMgr.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/hierarchy/buses/CSndBus.h"

CSndParameterNodeBase* SndActionFindNode(SndUniqueID id) {
  return static_cast<CSndParameterNodeBase*>(SndIndexLookUp(SndIndexTable::AudioNodes, id));
}

void SndActionOnMasterBuses(const SndNodeActionParams& params, bool withMotionBus) {
  CSndBus* const master = CSndBus::GetMasterBusAndAddRef();
  if (master == nullptr) {
    return;
  }
  static_cast<void>(master->ExecuteAction(params));
  if (withMotionBus) {
    CSndFeedbackBus* const motion = CSndFeedbackBus::GetMasterMotionBusAndAddRef();
    if (motion != nullptr) {
      static_cast<void>(motion->ExecuteAction(params));
      motion->Release();
    }
  }
  master->Release();
}

void SndActionOnMasterBusesExcept(const SndNodeActionExceptParams& params) {
  CSndBus* const master = CSndBus::GetMasterBusAndAddRef();
  if (master == nullptr) {
    return;
  }
  master->ExecuteActionExcept(params);
  CSndFeedbackBus* const motion = CSndFeedbackBus::GetMasterMotionBusAndAddRef();
  if (motion != nullptr) {
    motion->ExecuteActionExcept(params);
    motion->Release();
  }
  master->Release();
}

void SndActionOnDynamicSequences(uint32_t command, CSndRegisteredObj* gameObj) {
  if (g_pIndex == nullptr) {
    return;
  }
  CSndIndexItem& table = g_pIndex->GetTable(SndIndexTable::DynamicSequences);
  // Each sequence is told after the table's lock is left: a resume that plays on takes
  // the sequence's playlist lock and the node table's, and the game looks its sequence up
  // in this table while it holds the playlist (between LockPlaylist and UnlockPlaylist),
  // so the two would wait on each other for good. Only when the list cannot grow is a
  // sequence told under the lock, as before.
  SndPoolArray<CSndDynamicSequence*> sequences;
  {
    const plat::CriticalSectionLock lock(table.GetLock());
    for (CSndIndexItem::Iterator it = table.Begin(); !it.End(); it.Next()) {
      auto* const sequence = static_cast<CSndDynamicSequence*>(it.Get());
      if (sequences.Append(sequence, 16)) {
        sequence->AddRef();
      } else {
        sequence->HandleStopPauseResume(command, gameObj);
      }
    }
  }
  for (CSndDynamicSequence* const sequence : sequences) {
    sequence->HandleStopPauseResume(command, gameObj);
    sequence->Release();
  }
}

namespace {

// False when the copy could not be made whole; what was copied is still visited.
bool CopyIDs(const CSndKeyList& list, SndPoolArray<SndUniqueID>& ids) {
  for (const uint32_t id : list) {
    if (!ids.Append(id, 16)) {
      return false;
    }
  }
  return true;
}

} // namespace

void SndActionForEachChangedNode(CSndRegisteredObj* gameObj, void (*visit)(CSndParameterNodeBase&, void*),
                                 void* argument) {
  SndPoolArray<SndUniqueID> ids;
  if (gameObj != nullptr) {
    if (gameObj->GetModifiedNodes() != nullptr) {
      CopyIDs(*gameObj->GetModifiedNodes(), ids);
    }
  } else if (g_pRegistryMgr != nullptr) {
    CopyIDs(g_pRegistryMgr->GetModifiedNodeList(), ids);
    for (auto it = g_pRegistryMgr->ObjectTableBegin(); !it.End(); it.Next()) {
      const CSndKeyList* const nodes = it.Get()->GetModifiedNodes();
      if (nodes != nullptr) {
        CopyIDs(*nodes, ids);
      }
    }
  }
  for (uint32_t i = 0; i < ids.Count(); ++i) {
    CSndParameterNodeBase* const node = SndActionFindNode(ids[i]);
    if (node != nullptr) {
      visit(*node, argument);
      node->Release();
    }
  }
  ids.Term();
}

float SndActionDrawValue(float value, float min, float max) {
  double drawn = static_cast<double>(value) + static_cast<double>(min);
  if (max - min != 0.0f) {
    drawn += plat::Rand() * (1.0 / 32767.0) * (static_cast<double>(max) - static_cast<double>(min));
  }
  return static_cast<float>(drawn);
}
