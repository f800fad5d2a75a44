#pragma once
// A growable array of plain records in a block of a pool (the default pool unless
// named). The managers of game syncs keep their tables in these: nothing is allocated
// while the array has room, and a failed growth leaves the array as it was so that the
// caller can report it.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "sound/core/memory/MemoryMgr.h"

template <class T, SndMemPoolId& Pool = g_DefaultPoolId> class SndPoolArray {
  static_assert(std::is_trivially_copyable_v<T>, "records are moved with memmove");

public:
  SndPoolArray() = default;
  ~SndPoolArray() { Term(); }
  SndPoolArray(const SndPoolArray&) = delete;
  SndPoolArray& operator=(const SndPoolArray&) = delete;

  // Room for `capacity` records; false when the pool has none.
  [[nodiscard]] bool Reserve(uint32_t capacity) {
    if (capacity <= m_capacity) {
      return true;
    }
    // A byte count that wraps around would give a block far smaller than the records.
    if (capacity > UINT32_MAX / sizeof(T)) {
      return false;
    }
    T* const grown = static_cast<T*>(SND::MemoryMgr::Malloc(Pool, capacity * sizeof(T)));
    if (grown == nullptr) {
      return false;
    }
    if (m_count != 0) {
      std::memcpy(static_cast<void*>(grown), m_pItems, m_count * sizeof(T));
    }
    if (m_pItems != nullptr) {
      SND::MemoryMgr::Free(Pool, m_pItems);
    }
    m_pItems = grown;
    m_capacity = capacity;
    return true;
  }

  void Term() {
    if (m_pItems != nullptr) {
      SND::MemoryMgr::Free(Pool, m_pItems);
    }
    m_pItems = nullptr;
    m_count = 0;
    m_capacity = 0;
  }

  // Both grow the block by `growBy` records when full; false (nothing changed) when
  // it cannot grow.
  [[nodiscard]] bool Append(const T& item, uint32_t growBy = 4) { return Insert(m_count, item, growBy); }
  [[nodiscard]] bool Insert(uint32_t index, const T& item, uint32_t growBy = 4) {
    const uint64_t wanted = uint64_t{m_capacity} + (growBy == 0 ? 1 : growBy);
    if (m_count == m_capacity && (wanted > UINT32_MAX || !Reserve(static_cast<uint32_t>(wanted)))) {
      return false;
    }
    std::memmove(static_cast<void*>(m_pItems + index + 1), m_pItems + index, (m_count - index) * sizeof(T));
    m_pItems[index] = item;
    ++m_count;
    return true;
  }

  // Keeps the order of the others.
  // Walks in progress keep their place: a record erased before a walk's position
  // moves the position back with the records behind it.
  void Erase(uint32_t index) {
    std::memmove(static_cast<void*>(m_pItems + index), m_pItems + index + 1,
                 (m_count - index - 1) * sizeof(T));
    --m_count;
    for (Walk* walk = m_pWalks; walk != nullptr; walk = walk->m_pOuter) {
      if (index < walk->m_next) {
        --walk->m_next;
      }
    }
  }
  // The last record takes the place of the erased one (not for arrays that are walked
  // while callbacks may erase: the moved record would be skipped).
  void EraseSwap(uint32_t index) {
    m_pItems[index] = m_pItems[m_count - 1];
    --m_count;
  }
  void Clear() { m_count = 0; }

  // A walk over the records while the code it calls may erase some of them (a listener
  // leaving while it is told): every record still present when its turn comes is
  // visited once. Walks nest, innermost first.
  class Walk {
  public:
// g++ cannot see that the destructor takes the walk off the array again.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    explicit Walk(SndPoolArray& array) : m_array(array), m_pOuter(array.m_pWalks) {
      array.m_pWalks = this;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    ~Walk() {
      m_array.m_pWalks = m_pOuter;
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // The index of the next record; false past the end.
    bool Next(uint32_t& index) {
      if (m_next >= m_array.m_count) {
        return false;
      }
      index = m_next++;
      return true;
    }

  private:
    friend class SndPoolArray;
    SndPoolArray& m_array;
    Walk* m_pOuter;
    uint32_t m_next = 0;
  };

  uint32_t Count() const {
    return m_count;
  }
  bool Empty() const {
    return m_count == 0;
  }
  T& operator[](uint32_t index) {
    return m_pItems[index];
  }
  const T& operator[](uint32_t index) const {
    return m_pItems[index];
  }
  T* begin() {
    return m_pItems;
  }
  T* end() {
    return m_pItems + m_count;
  }
  const T* begin() const {
    return m_pItems;
  }
  const T* end() const {
    return m_pItems + m_count;
  }

private:
  T* m_pItems = nullptr;
  uint32_t m_count = 0;
  uint32_t m_capacity = 0;
  Walk* m_pWalks = nullptr;
};
