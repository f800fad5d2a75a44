/*
 * Keeps a chained hash table from game object IDs to reference-counted records, where each entry
 * owns one reference on its record. Init has to run before anything is registered, because it
 * picks the pool that entries and records come from. The setters look the record up and hand the
 * values on to it, adding at most a check of the arguments. Every removal goes through one
 * predicate-driven sweep, which Term, UnregisterObject and UnregisterAll share. The iterator walks
 * the same chains without taking references.
 */
#include "sound/core/engine/CSndRegistryMgr.h"

#include "sound/core/engine/SndPoolNew.h"

CSndRegistryMgr* g_pRegistryMgr = nullptr;

SNDRESULT CSndRegistryMgr::Init() {
  // Set before RegisterObject, which allocates from this pool. A valid ID also makes Term do its
  // work, so an Init that fails further down can still be cleaned up.
  m_poolId = g_DefaultPoolId;
  m_count = 0;
  for (Entry*& head : m_buckets) {
    head = nullptr;
  }
  const SNDRESULT listReady = m_modifiedNodes.Init(kModifiedNodesAtInit);
  if (listReady != SND_Success) {
    return listReady;
  }
  const SNDRESULT registered = RegisterObject(0);
  if (registered != SND_Success) {
    return registered;
  }
  const SndSoundPosition origin{};
  return SetPosition(0, &origin, 1, MultiPositionType_SingleSource, 0);
}

void CSndRegistryMgr::Term() {
  // Makes a second Term, such as the destructor's after an explicit one, do nothing.
  if (m_poolId == kSndInvalidPoolId) {
    return;
  }
  // Runs while the pool ID and the node list are still valid: SndDelete needs the first, and a
  // dying record may cause calls back into the registry.
  UnregisterWhere([](const Entry&) { return true; });
  m_modifiedNodes.Term();
  m_poolId = kSndInvalidPoolId;
}

SNDRESULT CSndRegistryMgr::RegisterObject(SndGameObjectID gameObjID) {
  if (Find(gameObjID) != nullptr) {
    return SND_Success;
  }
  CSndRegisteredObj* const obj = SndNew<CSndRegisteredObj>(m_poolId, gameObjID);
  if (obj == nullptr) {
    return SND_InsufficientMemory;
  }
  // The new entry points at the current chain head, and nothing is linked until both allocations
  // have succeeded. IDs 7 and 200 share bucket 7 (200 % 193 = 7), the later one in front.
  Entry* const entry = SndNew<Entry>(m_poolId, Entry{m_buckets[BucketOf(gameObjID)], gameObjID, obj});
  if (entry == nullptr) {
    // Gives back the reference the record was created with, which the entry would have owned.
    obj->Release();
    return SND_InsufficientMemory;
  }
  m_buckets[BucketOf(gameObjID)] = entry;
  ++m_count;
  return SND_Success;
}

SNDRESULT CSndRegistryMgr::UnregisterObject(SndGameObjectID gameObjID) {
  // The sweep returns nothing, so a changed count is the sign that the ID was found.
  const uint32_t before = m_count;
  UnregisterWhere([gameObjID](const Entry& e) { return e.gameObjID == gameObjID; });
  return m_count != before ? SND_Success : SND_Fail;
}

void CSndRegistryMgr::UnregisterAll() {
  if (m_poolId == kSndInvalidPoolId) {
    return;
  }
  UnregisterWhere([](const Entry& e) { return e.gameObjID != 0; });
}

template <class Pred> void CSndRegistryMgr::UnregisterWhere(Pred drop) {
  for (Entry*& head : m_buckets) {
    // Points at whichever pointer leads to the current entry, the bucket head or a predecessor's
    // pNext, so unlinking the first entry needs no special case. After a removal it stays put,
    // since it already leads to the next entry.
    Entry** link = &head;
    while (*link != nullptr) {
      Entry* const entry = *link;
      if (!drop(*entry)) {
        link = &entry->pNext;
        continue;
      }
      *link = entry->pNext;
      --m_count;
      CSndRegisteredObj* const obj = entry->pObj;
      SndDelete(m_poolId, entry);
      // Last: the record's destructor tells nodes to forget it, and they may look here.
      obj->Release();
    }
  }
}

// Adds no reference: the result is borrowed from the entry.
CSndRegisteredObj* CSndRegistryMgr::Find(SndGameObjectID gameObjID) const {
  for (const Entry* e = m_buckets[BucketOf(gameObjID)]; e != nullptr; e = e->pNext) {
    if (e->gameObjID == gameObjID) {
      return e->pObj;
    }
  }
  return nullptr;
}

CSndRegisteredObj* CSndRegistryMgr::GetObjAndAddref(SndGameObjectID gameObjID) {
  CSndRegisteredObj* const obj = Find(gameObjID);
  if (obj != nullptr) {
    obj->AddRef();
  }
  return obj;
}

SNDRESULT CSndRegistryMgr::SetPosition(SndGameObjectID gameObjID, const SndSoundPosition* positions,
                                       uint16_t count, MultiPositionType type, int32_t listenerIndex) {
  CSndRegisteredObj* const obj = Find(gameObjID);
  // Passes on the record's own result, so a failure need not mean an unknown ID.
  return obj != nullptr ? obj->SetPosition(positions, count, type, listenerIndex) : SND_Fail;
}

SNDRESULT CSndRegistryMgr::SetActiveListeners(SndGameObjectID gameObjID, uint32_t listenerMask) {
  CSndRegisteredObj* const obj = gameObjID != 0 ? Find(gameObjID) : nullptr;
  if (obj == nullptr) {
    return SND_Fail;
  }
  obj->SetActiveListeners(listenerMask);
  return SND_Success;
}

SNDRESULT CSndRegistryMgr::SetGameObjectEnvironmentsValues(SndGameObjectID gameObjID,
                                                           const SndEnvironmentValue* values,
                                                           uint32_t count) {
  CSndRegisteredObj* const obj = Find(gameObjID);
  // A null array is accepted with a count of 0 but refused with a count of 2.
  if (obj == nullptr || count > CSndRegisteredObj::kMaxEnvironmentValues ||
      (count > 0 && values == nullptr)) {
    return SND_Fail;
  }
  obj->SetEnvironmentValues(values, count);
  return SND_Success;
}

SNDRESULT CSndRegistryMgr::SetDryLevel(SndGameObjectID gameObjID, float level) {
  CSndRegisteredObj* const obj = Find(gameObjID);
  if (obj == nullptr) {
    return SND_Fail;
  }
  obj->SetDryLevel(level);
  return SND_Success;
}

SNDRESULT CSndRegistryMgr::SetAttenuationScalingFactor(SndGameObjectID gameObjID, float factor) {
  CSndRegisteredObj* const obj = Find(gameObjID);
  if (obj == nullptr) {
    return SND_Fail;
  }
  obj->SetAttenuationScalingFactor(factor);
  return SND_Success;
}

SNDRESULT CSndRegistryMgr::SetObstructionOcclusion(SndGameObjectID gameObjID, uint32_t listener,
                                                   float obstruction, float occlusion) {
  CSndRegisteredObj* const obj = Find(gameObjID);
  if (obj == nullptr || listener >= kSndMaxListeners) {
    return SND_Fail;
  }
  obj->SetObstructionOcclusion(listener, obstruction, occlusion);
  return SND_Success;
}

SndSwitchHistItem CSndRegistryMgr::GetSwitchHistory(const CSndRegisteredObj* gameObj,
                                                    SndUniqueID containerID) const {
  return gameObj != nullptr ? gameObj->GetSwitchHistory(containerID) : SndSwitchHistItem{};
}

SNDRESULT CSndRegistryMgr::SetSwitchHistory(CSndRegisteredObj* gameObj, SndUniqueID containerID,
                                            const SndSwitchHistItem& item) {
  if (gameObj == nullptr) {
    return SND_Fail;
  }
  // Folds every failure of the record into SND_Fail, so callers cannot tell the causes apart.
  return gameObj->SetSwitchHistory(containerID, item) == SND_Success ? SND_Success : SND_Fail;
}

void CSndRegistryMgr::ClearSwitchHistory(SndUniqueID containerID, CSndRegisteredObj* gameObj) {
  if (gameObj != nullptr) {
    gameObj->ClearSwitchHistory(containerID);
    return;
  }
  for (CSndHashListIterator it = ObjectTableBegin(); !it.End(); it.Next()) {
    it.Get()->ClearSwitchHistory(containerID);
  }
}

CSndRegistryMgr::CSndHashListIterator::CSndHashListIterator(const CSndRegistryMgr& registry)
    : m_registry(registry) {
  m_pEntry = m_registry.m_buckets[0];
  SkipEmptyBuckets();
}

void CSndRegistryMgr::CSndHashListIterator::Next() {
  if (m_pEntry == nullptr) {
    return;
  }
  m_pEntry = m_pEntry->pNext;
  SkipEmptyBuckets();
}

void CSndRegistryMgr::CSndHashListIterator::SkipEmptyBuckets() {
  // Stops at the first non-empty chain or at bucket 192, the last. With entries only in buckets 0
  // and 7, leaving the first chain steps through 1 to 7. A null entry at bucket 192 is the end
  // state.
  while (m_pEntry == nullptr && m_bucket + 1 < kNumBuckets) {
    ++m_bucket;
    m_pEntry = m_registry.m_buckets[m_bucket];
  }
}
