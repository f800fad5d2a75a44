#pragma once

#include <atomic>
#include <cstdint>

// A count that moves whenever an object registry's list changes, a registry comes or
// goes, or an object is given another render instance. A cache of the world's objects
// and of where their matrices live holds while the count stands where it was taken.
inline std::atomic<std::uint64_t> g_worldChanges{0};

inline std::uint64_t WorldChangeCount() {
  return g_worldChanges.load(std::memory_order_relaxed);
}

inline void NoteWorldChange() {
  g_worldChanges.fetch_add(1, std::memory_order_relaxed);
}
