/*
 * Makes effect share sets in the default pool and enters them in the index's share-set table,
 * which then counts their references; null comes back, and nothing is entered, when the allocation
 * fails.
 */
#include "sound/hierarchy/CSndFxShareSet.h"

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"

CSndFxShareSet* CSndFxShareSet::Create(SndUniqueID id) {
  auto* const shareSet = SndNew<CSndFxShareSet>(g_DefaultPoolId, id);
  if (shareSet != nullptr) {
    g_pIndex->GetTable(SndIndexTable::FxShareSets).Add(*shareSet);
  }
  return shareSet;
}

uint32_t CSndFxShareSet::AddRef() {
  return g_pIndex->GetTable(SndIndexTable::FxShareSets).AddRefObject(*this);
}

uint32_t CSndFxShareSet::Release() {
  return g_pIndex->GetTable(SndIndexTable::FxShareSets).ReleaseObject(*this);
}
