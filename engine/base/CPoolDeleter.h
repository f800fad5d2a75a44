#pragma once

#include "engine/base/CMemoryPool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Objects placed in the game's pool: constructed in a block from CMemoryPool::Alloc,
// given back by running the destructor and then CMemoryPool::Free.

// The pool hands out sizes exactly as asked, so a block of an odd size would leave
// the next one misaligned; objects ask for whole multiples of 8 bytes and so keep
// every payload after them 8-byte aligned.
template <class T> constexpr std::uint32_t PoolBlockSize() {
  static_assert(alignof(T) <= 8, "the pool keeps payloads 8-byte aligned at most");
  return static_cast<std::uint32_t>((sizeof(T) + 7) & ~std::size_t{7});
}

// Null when the pool cannot supply a suitably aligned block.
template <class T, class... Args> T* PoolNew(Args&&... args) {
  CMemoryPool* const pool = CMemoryPool::GetInstance();
  void* const block = pool->Alloc(PoolBlockSize<T>());
  if (block == nullptr) {
    return nullptr;
  }
  if (reinterpret_cast<std::uintptr_t>(block) % alignof(T) != 0) {
    pool->Free(block);
    return nullptr;
  }
  return ::new (block) T(std::forward<Args>(args)...);
}

// Null is ignored.
template <class T> void PoolDelete(T* object) {
  if (object != nullptr) {
    object->~T();
    CMemoryPool::GetInstance()->Free(object);
  }
}

template <class T> struct CPoolDeleter {
  CPoolDeleter() = default;
  // An object of a derived class may be given back through its base when the base's
  // destructor is virtual (the whole object is destroyed, the block starts at the base).
  template <class U>
  requires std::is_convertible_v<U*, T*> && std::has_virtual_destructor_v<T>
  CPoolDeleter(const CPoolDeleter<U>&) {}

  void operator()(T* object) const { PoolDelete(object); }
};

// Sole ownership of a pool-placed object.
template <class T> using PoolPtr = std::unique_ptr<T, CPoolDeleter<T>>;

template <class T, class... Args> PoolPtr<T> MakePooled(Args&&... args) {
  return PoolPtr<T>(PoolNew<T>(std::forward<Args>(args)...));
}
