/*
 * Chains media entries by ID and counts their references; Release, Remove and Term take an entry
 * out of its chain before freeing it, so that Find does not meet a freed one.
 */
#include "sound/core/banks/CSndMediaTable.h"

#include "sound/core/engine/SndPoolNew.h"

SndMediaEntry* CSndMediaTable::Find(SndUniqueID mediaID) const {
  SndMediaEntry* entry = m_buckets[BucketOf(mediaID)];
  while (entry != nullptr && entry->mediaID != mediaID) {
    entry = entry->pNext;
  }
  return entry;
}

// No search for an existing entry is made, so the caller looks with Find first: a second entry for
// an ID would go in front and hide the earlier one.
SndMediaEntry* CSndMediaTable::Create(SndUniqueID mediaID) {
  auto* const entry = SndNew<SndMediaEntry>(g_DefaultPoolId);
  if (entry == nullptr) {
    return nullptr;
  }
  entry->mediaID = mediaID;
  SndMediaEntry*& head = m_buckets[BucketOf(mediaID)];
  entry->pNext = head;
  head = entry;
  ++m_count;
  return entry;
}

bool CSndMediaTable::Release(SndMediaEntry& entry, SndMemPoolId preparedPool) {
  if (--entry.refCount != 0) {
    return false;
  }
  // The copy goes first, as Remove frees the entry that points to it.
  if (entry.pPrepared != nullptr) {
    SND::MemoryMgr::Falign(preparedPool, entry.pPrepared);
  }
  Remove(entry);
  return true;
}

void CSndMediaTable::Remove(SndMediaEntry& entry) {
  // The walk holds the address of the pointer that leads to each entry, so a bucket's head is
  // unlinked like any other entry.
  for (SndMediaEntry** link = &m_buckets[BucketOf(entry.mediaID)]; *link != nullptr; link = &(*link)->pNext) {
    if (*link == &entry) {
      *link = entry.pNext;
      --m_count;
      break;
    }
  }
  SndDelete(g_DefaultPoolId, &entry);
}

void CSndMediaTable::SetPrepared(SndMediaEntry& entry, uint8_t* data, uint32_t size) {
  entry.pPrepared = data;
  entry.preparedSize = size;
}

void CSndMediaTable::Term(SndMemPoolId preparedPool) {
  // Entries go here whatever references they still count.
  for (SndMediaEntry*& head : m_buckets) {
    while (head != nullptr) {
      SndMediaEntry* const entry = head;
      head = entry->pNext;
      if (entry->pPrepared != nullptr && preparedPool != kSndInvalidPoolId) {
        SND::MemoryMgr::Falign(preparedPool, entry->pPrepared);
      }
      SndDelete(g_DefaultPoolId, entry);
    }
  }
  m_count = 0;
}
