#include "sound/core/engine/CSndIndex.h"

CSndIndex* g_pIndex = nullptr;

SNDRESULT CSndIndex::Init() {
  for (CSndIndexItem& table : m_tables) {
    table.Init();
  }
  return SND_Success;
}

void CSndIndex::Term() {
  // Nodes first: a node going away may still give back effects of its own, and the
  // node table's lock is always taken before another table's.
  CSndIndexItem& nodes = GetTable(SndIndexTable::AudioNodes);
  const plat::CriticalSectionLock nodesLock(nodes.GetLock());
  ReleaseEngineMadeObjects(nodes);
  ReleaseEngineMadeObjects(GetTable(SndIndexTable::FxCustoms));
}

void CSndIndex::ReleaseEngineMadeObjects(CSndIndexItem& table) {
  const plat::CriticalSectionLock lock(table.GetLock());
  // A release may destroy the object at hand and, through its destructor, others of the
  // same table; holding a reference on the object whose link is read next keeps the
  // walk on live objects.
  CSndIndexItem::Iterator it = table.Begin();
  CSndIndexable* item = it.Get();
  if (item != nullptr) {
    item->AddRef();
  }
  while (item != nullptr) {
    it.Next();
    CSndIndexable* const next = it.Get();
    if (next != nullptr) {
      next->AddRef();
    }
    if ((item->GetID() & kSndEngineMadeIdBit) != 0) {
      item->Release();
    }
    item->Release();
    item = next;
  }
}
