#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"

// A small set of 32-bit keys in the order they were first inserted, kept in a block of
// the default pool that grows when full.
class CSndKeyList {
public:
  CSndKeyList() = default;
  CSndKeyList(const CSndKeyList&) = delete;
  CSndKeyList& operator=(const CSndKeyList&) = delete;

  // Reserves room for `capacity` keys; SND_InsufficientMemory when the pool has none.
  [[nodiscard]] SNDRESULT Init(uint32_t capacity);
  void Term();

  // SND_Success when the key is in the list afterwards; SND_InsufficientMemory when it
  // had to grow and could not.
  [[nodiscard]] SNDRESULT FindOrInsert(uint32_t key);
  bool Exists(uint32_t key) const;
  void Remove(uint32_t key);

  uint32_t Count() const { return m_keys.Count(); }
  uint32_t operator[](uint32_t index) const { return m_keys[index]; }
  const uint32_t* begin() const { return m_keys.begin(); }
  const uint32_t* end() const { return m_keys.end(); }

private:
  static constexpr uint32_t kGrowBy = 8;

  SndPoolArray<uint32_t> m_keys;
};
