#pragma once
// Posts its target ID as a trigger for the posting game object (0xA0000); no parameters.

#include <cstdint>

#include "sound/core/engine/CSndAction.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

class CSndActionTrigger : public CSndAction {
public:
  CSndActionTrigger(SndUniqueID id, uint32_t type) : CSndAction(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id) {
    return SndCreateAction<CSndActionTrigger>(type, id);
  }

  // The state manager's trigger for the game object; SND_Success.
  SNDRESULT Execute(SndPendingAction& record) override;
};
