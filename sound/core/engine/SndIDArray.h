#pragma once
// A plain list of IDs in a block of the default pool, grown 16 entries at a time.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"

class SndIDArray {
public:
  static constexpr uint32_t kGrowth = 16;

  // False (the list unchanged) when it cannot grow.
  [[nodiscard]] bool Add(SndUniqueID id) { return m_ids.Append(id, kGrowth); }
  // The first occurrence; nothing when absent.
  void Remove(SndUniqueID id) {
    for (uint32_t i = 0; i < m_ids.Count(); ++i) {
      if (m_ids[i] == id) {
        m_ids.Erase(i);
        return;
      }
    }
  }
  bool Contains(SndUniqueID id) const {
    for (const SndUniqueID held : m_ids) {
      if (held == id) {
        return true;
      }
    }
    return false;
  }
  void Term() { m_ids.Term(); }

  uint32_t Count() const { return m_ids.Count(); }
  SndUniqueID operator[](uint32_t index) const { return m_ids[index]; }
  const SndUniqueID* begin() const { return m_ids.begin(); }
  const SndUniqueID* end() const { return m_ids.end(); }

private:
  SndPoolArray<SndUniqueID> m_ids;
};
