#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"

// A small set of 32-bit keys in the order they were first inserted, kept in a block of
// the default pool that grows when full.
class CSndKeyList {
public:
  CSndKeyList() = default;
  CSndKeyList(const CSndKeyList&) = delete;
  CSndKeyList& operator=(const CSndKeyList&) = delete;
  ~CSndKeyList() { Term(); }

  // Reserves room for `capacity` keys; 52 when the pool has none.
  SNDRESULT Init(uint32_t capacity);
  void Term();

  // 1 when the key is in the list afterwards; 52 when it had to grow and could not.
  SNDRESULT FindOrInsert(uint32_t key);
  bool Exists(uint32_t key) const;
  void Remove(uint32_t key);

  uint32_t Count() const { return m_count; }
  uint32_t operator[](uint32_t index) const { return m_pKeys[index]; }
  const uint32_t* begin() const { return m_pKeys; }
  const uint32_t* end() const { return m_pKeys + m_count; }

private:
  SNDRESULT Grow(uint32_t capacity);

  static constexpr uint32_t kGrowBy = 8;

  uint32_t* m_pKeys = nullptr;
  uint32_t m_count = 0;
  uint32_t m_capacity = 0;
};
