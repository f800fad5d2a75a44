#pragma once
// Switches a node's use of its state values on (type 0x10010) or off (every other); no
// parameters.

#include <cstdint>

#include "sound/core/engine/CSndAction.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

class CSndActionUseState : public CSndAction {
public:
  CSndActionUseState(SndUniqueID id, uint32_t type) : CSndAction(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id) {
    return SndCreateAction<CSndActionUseState>(type, id);
  }

  // The target (nothing when it is not loaded) uses its state values when the type is
  // exactly 0x10010, and stops using them otherwise; SND_Success.
  SNDRESULT Execute(SndPendingAction& record) override;
};
