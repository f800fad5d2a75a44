/*
 * Keeps the keys in one array and scans it from the front, so a look-up slows as the list grows;
 * the scan before each append keeps out duplicates.
 */
#include "sound/core/engine/CSndKeyList.h"

#include <algorithm>

SNDRESULT CSndKeyList::Init(uint32_t capacity) {
  Term();
  return m_keys.Reserve(capacity) ? SND_Success : SND_InsufficientMemory;
}

void CSndKeyList::Term() {
  m_keys.Term();
}

// A key already listed succeeds without needing memory.
SNDRESULT CSndKeyList::FindOrInsert(uint32_t key) {
  if (Exists(key)) {
    return SND_Success;
  }
  return m_keys.Append(key, kGrowBy) ? SND_Success : SND_InsufficientMemory;
}

bool CSndKeyList::Exists(uint32_t key) const {
  return std::find(begin(), end(), key) != end();
}

void CSndKeyList::Remove(uint32_t key) {
  const uint32_t* const found = std::find(begin(), end(), key);
  if (found != end()) {
    m_keys.Erase(static_cast<uint32_t>(found - begin()));
  }
}
