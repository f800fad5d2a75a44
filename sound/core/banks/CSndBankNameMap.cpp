/*
 * Keeps a hash table of bank IDs whose entries carry their text in the same pool block, so one
 * allocation makes an entry and one free removes it. Set, Get, GetCount and Term each hold the
 * lock throughout, and Find relies on that.
 */
#include "sound/core/banks/CSndBankNameMap.h"

#include <cstring>

#include "sound/core/memory/MemoryMgr.h"

namespace {
constexpr std::string_view kBankExtension = ".bnk";
} // namespace

CSndBankNameMap::Entry* CSndBankNameMap::Find(SndUniqueID bankID) const {
  Entry* entry = m_buckets[BucketOf(bankID)];
  while (entry != nullptr && entry->bankID != bankID) {
    entry = entry->pNext;
  }
  return entry;
}

SNDRESULT CSndBankNameMap::Set(SndUniqueID bankID, std::string_view name) {
  const plat::CriticalSectionLock lock(m_lock);
  if (Find(bankID) != nullptr) {
    return SND_Success;
  }
  // Entry, name, extension and terminator: a name of 5 characters takes 10 bytes after the entry.
  // The sum is made in 64 bits so that a huge name fails the test below instead of wrapping.
  const uint64_t bytes = uint64_t{sizeof(Entry)} + name.size() + kBankExtension.size() + 1;
  if (bytes > UINT32_MAX) {
    return SND_InsufficientMemory;
  }
  auto* const entry =
      static_cast<Entry*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, static_cast<uint32_t>(bytes)));
  if (entry == nullptr) {
    return SND_InsufficientMemory;
  }
  char* const text = reinterpret_cast<char*>(entry + 1);
  std::memcpy(text, name.data(), name.size());
  std::memcpy(text + name.size(), kBankExtension.data(), kBankExtension.size());
  text[name.size() + kBankExtension.size()] = '\0';
  entry->bankID = bankID;
  Entry*& head = m_buckets[BucketOf(bankID)];
  entry->pNext = head;
  head = entry;
  ++m_count;
  return SND_Success;
}

const char* CSndBankNameMap::Get(SndUniqueID bankID) {
  const plat::CriticalSectionLock lock(m_lock);
  const Entry* const entry = Find(bankID);
  // The pointer may outlive the lock because an entry is neither changed nor freed before Term.
  return entry != nullptr ? entry->Name() : nullptr;
}

uint32_t CSndBankNameMap::GetCount() {
  const plat::CriticalSectionLock lock(m_lock);
  return m_count;
}

void CSndBankNameMap::Term() {
  const plat::CriticalSectionLock lock(m_lock);
  for (Entry*& head : m_buckets) {
    while (head != nullptr) {
      Entry* const entry = head;
      head = entry->pNext;
      SND::MemoryMgr::Free(g_DefaultPoolId, entry);
    }
  }
  m_count = 0;
}
