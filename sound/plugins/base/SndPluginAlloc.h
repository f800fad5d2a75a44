#pragma once
// Plug-in objects and their memory live in the engine's pools, never on the global
// heap: these place an object in a block from the plug-in allocator and take it
// down again.

#include <cstdint>
#include <new>
#include <utility>

#include "sound/plugins/SndPluginInterfaces.h"

namespace SND {

template <class T, class... Args>
[[nodiscard]] T* SndPluginNew(ISndPluginMemAlloc* allocator, Args&&... args) {
  if (allocator == nullptr) {
    return nullptr;
  }
  void* block = allocator->Malloc(static_cast<uint32_t>(sizeof(T)));
  if (block == nullptr) {
    return nullptr;
  }
  return new (block) T(std::forward<Args>(args)...);
}

template <class T> void SndPluginDelete(ISndPluginMemAlloc* allocator, T* object) {
  if (object != nullptr) {
    object->~T();
    allocator->Free(object);
  }
}

// An array of n floats, or null when n is 0, the size does not fit the allocator's
// 32-bit sizes, or the pool is exhausted.
[[nodiscard]] inline float* SndPluginAllocFloats(ISndPluginMemAlloc* allocator, uint64_t count) {
  const uint64_t bytes = count * sizeof(float);
  if (count == 0 || bytes > UINT32_MAX) {
    return nullptr;
  }
  return static_cast<float*>(allocator->Malloc(static_cast<uint32_t>(bytes)));
}

template <class T> void SndPluginFreeArray(ISndPluginMemAlloc* allocator, T*& block) {
  if (block != nullptr) {
    allocator->Free(block);
    block = nullptr;
  }
}

} // namespace SND
