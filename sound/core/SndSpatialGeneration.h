#pragma once
// A count of the changes to what places a positioned voice besides the voice itself:
// the listeners, the attenuations' curves and cones, the environments' obstruction and
// occlusion curves. A voice keeps its 3D gains from one buffer to the next only while
// the count stands still, so every writer of those bumps it once it is done.

#include <atomic>
#include <cstdint>

inline std::atomic<uint32_t> g_SndSpatialGeneration{0};

inline uint32_t SndSpatialGeneration() {
  return g_SndSpatialGeneration.load(std::memory_order_acquire);
}

// Bumps the count when it goes out of scope, so a change with several ways out counts
// on each of them, after its last write.
class SndSpatialChangeScope {
public:
  SndSpatialChangeScope() = default;
  SndSpatialChangeScope(const SndSpatialChangeScope&) = delete;
  SndSpatialChangeScope& operator=(const SndSpatialChangeScope&) = delete;
  ~SndSpatialChangeScope() { g_SndSpatialGeneration.fetch_add(1, std::memory_order_acq_rel); }
};
