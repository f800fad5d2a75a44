/*
 * Makes custom effects in the default pool and enters them in the index's custom-effect table,
 * which then counts their references; g_pIndex is used without a test, so the index must exist
 * first.
 */
#include "sound/hierarchy/effects/CSndFxCustom.h"

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"

CSndFxCustom* CSndFxCustom::Create(SndUniqueID id) {
  auto* const effect = SndNew<CSndFxCustom>(g_DefaultPoolId, id);
  if (effect != nullptr) {
    g_pIndex->GetTable(SndIndexTable::FxCustoms).Add(*effect);
  }
  return effect;
}

uint32_t CSndFxCustom::AddRef() {
  return g_pIndex->GetTable(SndIndexTable::FxCustoms).AddRefObject(*this);
}

uint32_t CSndFxCustom::Release() {
  return g_pIndex->GetTable(SndIndexTable::FxCustoms).ReleaseObject(*this);
}
