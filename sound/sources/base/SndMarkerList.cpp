/*
 * Frees and searches the marker array of a medium. Both searches walk it in header order, so of
 * markers sharing an identifier only the first is found; the pointers they return lead into the
 * array and die with Free.
 */
#include "sound/sources/base/SndMarkerList.h"

#include "sound/core/memory/MemoryMgr.h"

void SndMarkerList::Free() {
  for (uint32_t i = 0; i < count && markers != nullptr; ++i) {
    if (markers[i].label != nullptr) {
      SND::MemoryMgr::Free(g_LEngineDefaultPoolId, const_cast<char*>(markers[i].label));
    }
  }
  if (markers != nullptr) {
    SND::MemoryMgr::Free(g_LEngineDefaultPoolId, markers);
  }
  // Emptied so that a second Free or a later search finds nothing to touch.
  markers = nullptr;
  count = 0;
}

SndMarker* SndMarkerList::Find(uint32_t identifier) const {
  for (uint32_t i = 0; i < count; ++i) {
    if (markers[i].identifier == identifier) {
      return &markers[i];
    }
  }
  return nullptr;
}

const SndMarker* SndMarkerList::FindNearest(uint32_t position) const {
  const SndMarker* nearest = nullptr;
  uint32_t best = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t p = markers[i].position;
    // The smaller is taken from the larger, as an unsigned difference would wrap.
    const uint32_t distance = p > position ? p - position : position - p;
    if (nearest == nullptr || distance < best) {
      nearest = &markers[i];
      best = distance;
    }
  }
  return nearest;
}
