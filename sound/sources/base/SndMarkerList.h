#pragma once
// The markers of a medium as its header lists them: the array and every label are
// blocks of the lower engine's pool, owned by the list.

#include <cstdint>

#include "sound/core/engine/SndCallback.h"

struct SndMarkerList {
  uint32_t count = 0;
  SndMarker* markers = nullptr;

  // Frees every label, then the array.
  void Free();
  // The marker of that identifier, or null.
  SndMarker* Find(uint32_t identifier) const;
  // The marker nearest `position`; of equals the first. Null when there are none.
  const SndMarker* FindNearest(uint32_t position) const;
};
