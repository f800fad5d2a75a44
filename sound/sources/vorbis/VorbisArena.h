#pragma once
// The block a decoded set-up lives in. Its records are carved one after another and
// never freed one by one: the whole block goes when the set-up goes. The owner
// provides the memory, so the arena itself never allocates.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace SND {

struct VorbisArena {
  uint8_t* base = nullptr;
  uint32_t used = 0;
  uint32_t size = 0;

  void Init(void* memory, uint32_t bytes);
  // A zeroed block of `bytes` rounded up to 8, or null when it does not fit. The memory
  // given to Init must be 8-byte aligned. Inline: a codebook's tree takes its nodes one
  // at a time, and a call and a memset of eight bytes each cost more than the node.
  [[nodiscard]] void* Alloc(uint32_t bytes) {
    // Rounded to 8 rather than 4: our records hold 64-bit pointers, and every record
    // must start aligned for them.
    if (bytes > UINT32_MAX - 7) {
      return nullptr;
    }
    const uint32_t rounded = (bytes + 7u) & ~7u;
    if (rounded > size - used) {
      return nullptr;
    }
    void* block = base + used;
    std::memset(block, 0, rounded);
    used += rounded;
    return block;
  }

  template <class T> [[nodiscard]] T* AllocArray(uint32_t count) {
    if (count > (UINT32_MAX - 7) / sizeof(T)) {
      return nullptr;
    }
    return static_cast<T*>(Alloc(static_cast<uint32_t>(count * sizeof(T))));
  }
};

} // namespace SND
