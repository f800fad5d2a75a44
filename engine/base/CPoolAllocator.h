#pragma once

#include "engine/base/CMemoryPool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <vector>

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
    if (count > (std::numeric_limits<std::uint32_t>::max() - 7) / sizeof(T)) {
      throw CPoolBadAlloc();
    }
    static_assert(alignof(T) <= 8, "the pool keeps payloads 8-byte aligned at most");
    // The pool hands out sizes exactly as asked: a block of, say, three 4-byte elements
    // would leave the block after it off its 8-byte boundary, so requests are rounded
    // up to whole multiples of 8 bytes, as the pool's own objects are.
    const auto bytes = static_cast<std::uint32_t>((count * sizeof(T) + 7) & ~std::size_t{7});
    CMemoryPool* const pool = CMemoryPool::GetInstance();
    void* p = pool->Alloc(bytes);
    if (p == nullptr) {
      throw CPoolBadAlloc();
    }
    // A raw request of an odd size elsewhere can still have shifted this block.
    if (reinterpret_cast<std::uintptr_t>(p) % alignof(T) != 0) {
      pool->Free(p);
      throw CPoolBadAlloc();
    }
    return static_cast<T*>(p);
  }

  void deallocate(T* p, std::size_t) noexcept { CMemoryPool::GetInstance()->Free(p); }

  template <class U> bool operator==(const CPoolAllocator<U>&) const noexcept { return true; }
};

// The game's containers.
template <class T> using PoolVector = std::vector<T, CPoolAllocator<T>>;
template <class K, class V>
using PoolOrderedMap = std::map<K, V, std::less<K>, CPoolAllocator<std::pair<const K, V>>>;

// Room for one more element of a pool vector, taken now, so that a push_back after it
// cannot raise: twice the room when the pool has it, as the vector would grow by itself,
// else one more place. False, the vector as it was, when the pool has no room for it.
template <class T> bool PoolReserveOne(PoolVector<T>& vector) {
  if (vector.size() < vector.capacity()) {
    return true;
  }
  const std::size_t size = vector.size();
  for (const std::size_t room : {size != 0 ? size * 2 : 1, size + 1}) {
    try {
      vector.reserve(room);
      return true;
    } catch (const CPoolBadAlloc&) {
    }
  }
  return false;
}
