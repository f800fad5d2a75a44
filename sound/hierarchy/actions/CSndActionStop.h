#pragma once
// Stops what plays (and what waits to play) of its target, of everything, or of
// everything but its exceptions.

#include <cstdint>

#include "sound/hierarchy/actions/CSndActionActive.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

class CSndActionStop : public CSndActionActive {
public:
  CSndActionStop(SndUniqueID id, uint32_t type) : CSndActionActive(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id) {
    return SndCreateAction<CSndActionStop>(type, id);
  }

  // By scope: the target (0x1010 also drops every waiting and paused record of it), every
  // thing, or every thing but the exceptions; then the pending actions they cover.
  SNDRESULT Execute(SndPendingAction& record) override;
};
