#pragma once
// A bus's own action (0x50100), queued with the bus's recovery time as its delay when
// the last sound under the bus ends: a bus still recovering then lets its targets go.
// Never read from a bank.

#include <cstdint>

#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/SndActionCreate.h"

class CSndActionDuckRelease final : public CSndAction {
public:
  CSndActionDuckRelease(SndUniqueID id, uint32_t type) : CSndAction(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id) {
    return SndCreateAction<CSndActionDuckRelease>(type, id);
  }

  // Nothing when the bus is gone. 1.
  SNDRESULT Execute(SndPendingAction& record) override;
};
