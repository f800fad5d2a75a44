#pragma once
// Every action class is made the same way: in the default pool, with the full type and
// the ID, and entered in the action table unless the ID is 0 (the engine's own actions,
// which nothing looks up).

#include <cstdint>

#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"

template <class Action> CSndAction* SndCreateAction(uint32_t type, SndUniqueID id) {
  Action* const action = SndNew<Action>(g_DefaultPoolId, id, type);
  if (action != nullptr && id != 0) {
    g_pIndex->GetTable(SndIndexTable::Actions).Add(*action);
  }
  return action;
}
