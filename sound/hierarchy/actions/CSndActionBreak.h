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

  // Carried out with the voice pipeline's actions; until then it refuses.
  SNDRESULT Execute(SndPendingAction& /*record*/) override { return SND_NotImplemented; }
};
