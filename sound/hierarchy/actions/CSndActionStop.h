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
};
