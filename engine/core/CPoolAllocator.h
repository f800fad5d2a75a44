#pragma once

#include "engine/core/CMemoryPool.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

// What the pool allocator throws when the pool cannot serve a request.
class CPoolBadAlloc : public std::bad_alloc {
public:
  const char* what() const noexcept override { return "bad allocation"; }
};

// The allocator of the game's containers: every instance takes its memory from the
// one global pool, so it keeps no state and all instances compare equal.
template <class T> class CPoolAllocator {
public:
  using value_type = T;

  CPoolAllocator() noexcept = default;
  template <class U> CPoolAllocator(const CPoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    // A byte count that does not fit the pool's 32-bit sizes must fail, not wrap
    // round to a small block.
    if (count > std::numeric_limits<std::uint32_t>::max() / sizeof(T)) {
      throw CPoolBadAlloc();
    }
    void* p = CMemoryPool::GetInstance()->Alloc(static_cast<std::uint32_t>(count * sizeof(T)));
    if (p == nullptr) {
      throw CPoolBadAlloc();
    }
    return static_cast<T*>(p);
  }

  void deallocate(T* p, std::size_t) noexcept { CMemoryPool::GetInstance()->Free(p); }

  template <class U> bool operator==(const CPoolAllocator<U>&) const noexcept { return true; }
};
