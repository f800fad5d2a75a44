#include "sound/core/engine/CSndKeyList.h"

#include <algorithm>

#include "sound/core/memory/MemoryMgr.h"

SNDRESULT CSndKeyList::Init(uint32_t capacity) {
  Term();
  return capacity == 0 ? SND_Success : Grow(capacity);
}

void CSndKeyList::Term() {
  if (m_pKeys != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pKeys);
  }
  m_pKeys = nullptr;
  m_count = 0;
  m_capacity = 0;
}

SNDRESULT CSndKeyList::FindOrInsert(uint32_t key) {
  if (Exists(key)) {
    return SND_Success;
  }
  if (m_count == m_capacity) {
    const SNDRESULT grown = Grow(m_capacity + kGrowBy);
    if (grown != SND_Success) {
      return grown;
    }
  }
  m_pKeys[m_count++] = key;
  return SND_Success;
}

bool CSndKeyList::Exists(uint32_t key) const {
  return std::find(begin(), end(), key) != end();
}

void CSndKeyList::Remove(uint32_t key) {
  uint32_t* const last = m_pKeys + m_count;
  uint32_t* const found = std::find(m_pKeys, last, key);
  if (found != last) {
    std::copy(found + 1, last, found);
    --m_count;
  }
}

SNDRESULT CSndKeyList::Grow(uint32_t capacity) {
  auto* const keys =
      static_cast<uint32_t*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, capacity * sizeof(uint32_t)));
  if (keys == nullptr) {
    return SND_InsufficientMemory;
  }
  std::copy(begin(), end(), keys);
  if (m_pKeys != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pKeys);
  }
  m_pKeys = keys;
  m_capacity = capacity;
  return SND_Success;
}
