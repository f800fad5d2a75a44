#pragma once
// Lets what plays of its target break out of its loops toward the target (0x90000); no
// parameters.

#include <cstdint>

#include "sound/core/engine/CSndAction.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

class CSndActionBreak : public CSndAction {
public:
  CSndActionBreak(SndUniqueID id, uint32_t type) : CSndAction(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id) {
    return SndCreateAction<CSndActionBreak>(type, id);
  }

  // The node's result (SND_IdNotFound when the target is not loaded); once the node broke
  // its loops, the target's waiting plays for the game object are dropped.
  SNDRESULT Execute(SndPendingAction& record) override;
};
