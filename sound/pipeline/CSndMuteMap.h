#pragma once
// A playing instance's mute map: the ratios (0 silent, 1 untouched) that nodes,
// containers and music put on its level, each under the key of whoever set it. Nodes
// enter their per-object mute ratios while the instance gathers its parameters.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"

// Flag bit 0 tells two entries of one owner apart; bit 1 marks an entry that stays
// while the parameters are gathered again (the others are entered anew each time).
struct SndMuteKey {
  const void* owner = nullptr;
  uint32_t flags = 0;
};

class CSndMuteMap {
public:
  struct Entry {
    SndMuteKey key;
    float ratio;
  };

  CSndMuteMap() = default;
  CSndMuteMap(const CSndMuteMap&) = delete;
  CSndMuteMap& operator=(const CSndMuteMap&) = delete;

  // Replaces the ratio of the entry with the key's owner and flag bit 0, else appends
  // one; SND_Fail, the map as it was, when it cannot grow.
  SNDRESULT Set(const SndMuteKey& key, float ratio);
  // The entry with the key's owner and flag bit 0, or null.
  const Entry* Find(const SndMuteKey& key) const;
  // Takes the entry with the key's owner and flag bit 0 away; false when there was none.
  bool Remove(const SndMuteKey& key);
  // Takes away every entry without flag bit 1, which the gathering enters anew.
  void RemoveRebuilt();
  // The product of every ratio, 1.0 when empty.
  float Product() const;
  void Term() { m_entries.Term(); }

  uint32_t Count() const { return m_entries.Count(); }
  const Entry& operator[](uint32_t index) const { return m_entries[index]; }

private:
  static constexpr uint32_t kGrowBy = 5;

  SndPoolArray<Entry> m_entries;
};
