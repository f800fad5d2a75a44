#pragma once
// Objects of the engine live in its memory pools, never on the system heap: these build
// an object in a pool block and take it down again.

#include <new>
#include <type_traits>
#include <utility>

#include "sound/core/memory/MemoryMgr.h"

// Null when the pool has no room; the constructor then never runs.
template <class T, class... Args> [[nodiscard]] T* SndNew(SndMemPoolId poolId, Args&&... args) {
  void* const memory = SND::MemoryMgr::Malloc(poolId, sizeof(T));
  if (memory == nullptr) {
    return nullptr;
  }
  return ::new (memory) T(std::forward<Args>(args)...);
}

// Accepts null. A polymorphic object is freed at the address of its most-derived part,
// which is where its block starts.
template <class T> void SndDelete(SndMemPoolId poolId, T* object) {
  if (object == nullptr) {
    return;
  }
  void* block = object;
  if constexpr (std::is_polymorphic_v<T>) {
    block = dynamic_cast<void*>(object);
  }
  object->~T();
  SND::MemoryMgr::Free(poolId, block);
}
