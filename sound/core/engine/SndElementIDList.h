#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"

// Element IDs that a pause, resume or stop of everything spares, with their descendants.
struct SndElementIDList {
  const SndUniqueID* ids = nullptr;
  uint32_t count = 0;

  bool Contains(SndUniqueID id) const {
    for (uint32_t i = 0; i < count; ++i) {
      if (ids[i] == id) {
        return true;
      }
    }
    return false;
  }
};
