/*
 * Keeps mute ratios in an array searched linearly; Set looks for a match before appending, so each
 * key counts once in Product.
 */
#include "sound/pipeline/CSndMuteMap.h"

namespace {

// Flags 1 and 3 match for one owner; 1 and 2 do not.
bool SameKey(const SndMuteKey& a, const SndMuteKey& b) {
  return a.owner == b.owner && (a.flags & 1) == (b.flags & 1);
}

} // namespace

const CSndMuteMap::Entry* CSndMuteMap::Find(const SndMuteKey& key) const {
  for (const Entry& entry : m_entries) {
    if (SameKey(entry.key, key)) {
      return &entry;
    }
  }
  return nullptr;
}

SNDRESULT CSndMuteMap::Set(const SndMuteKey& key, float ratio) {
  for (Entry& entry : m_entries) {
    if (SameKey(entry.key, key)) {
      // The stored key keeps its old bit 1, which RemoveRebuilt goes by.
      entry.ratio = ratio;
      return SND_Success;
    }
  }
  return m_entries.Append(Entry{key, ratio}, kGrowBy) ? SND_Success : SND_Fail;
}

bool CSndMuteMap::Remove(const SndMuteKey& key) {
  for (uint32_t i = 0; i < m_entries.Count(); ++i) {
    if (SameKey(m_entries[i].key, key)) {
      m_entries.Erase(i);
      return true;
    }
  }
  return false;
}

void CSndMuteMap::RemoveRebuilt() {
  uint32_t i = 0;
  while (i < m_entries.Count()) {
    if ((m_entries[i].key.flags & 2) == 0) {
      // The index stays, as an unchecked entry may now sit here.
      m_entries.Erase(i);
    } else {
      ++i;
    }
  }
}

float CSndMuteMap::Product() const {
  float product = 1.0f;
  for (const Entry& entry : m_entries) {
    product *= entry.ratio;
  }
  return product;
}
