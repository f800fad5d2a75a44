#pragma once
// Mutes (0x6000) or unmutes (0x7000) a node, for one game object or for all; its
// specific block carries nothing.

#include <cstdint>

#include "sound/hierarchy/actions/CSndActionSetValue.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

class CSndActionMute : public CSndActionSetValue {
public:
  CSndActionMute(SndUniqueID id, uint32_t type) : CSndActionSetValue(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id) {
    return SndCreateAction<CSndActionMute>(type, id);
  }
};
