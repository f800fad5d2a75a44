#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"

class CSndUsageSlot;

// A loaded bank that holds a medium in its data block.
struct SndMediaHolder {
  CSndUsageSlot* pSlot;
  const uint8_t* pData; // inside the bank's data block
  uint32_t size;
};

// Where the bytes of one medium are: a prepared copy of its own, or the data blocks of
// the loaded banks that hold it.
struct SndMediaEntry {
  uint8_t* pPrepared = nullptr; // 16-byte aligned, in the prepared-media pool
  uint32_t preparedSize = 0;
  SndPoolArray<SndMediaHolder> holders;
  uint32_t refCount = 1;
  SndUniqueID mediaID = 0;
  SndMediaEntry* pNext = nullptr;
};

// The media of every loaded or prepared bank by media ID. The bank manager's media lock
// guards it: every operation expects the caller to hold it.
class CSndMediaTable {
public:
  static constexpr uint32_t kNumBuckets = 193;

  CSndMediaTable() = default;
  ~CSndMediaTable() { Term(kSndInvalidPoolId); }
  CSndMediaTable(const CSndMediaTable&) = delete;
  CSndMediaTable& operator=(const CSndMediaTable&) = delete;

  SndMediaEntry* Find(SndUniqueID mediaID) const;
  // A new entry with one reference, entered in the table; null when the default pool
  // has no room.
  SndMediaEntry* Create(SndUniqueID mediaID);
  // One reference less; the last frees the prepared copy (into `preparedPool`) and the
  // entry. True when the entry went.
  bool Release(SndMediaEntry& entry, SndMemPoolId preparedPool);
  // Unlinks and frees the entry; its prepared copy is the caller's.
  void Remove(SndMediaEntry& entry);
  // Stores a prepared copy in an entry that has none.
  static void SetPrepared(SndMediaEntry& entry, uint8_t* data, uint32_t size);

  uint32_t Count() const { return m_count; }
  // Frees every entry and prepared copy (a pool of -1 leaves the copies alone).
  void Term(SndMemPoolId preparedPool);

private:
  static uint32_t BucketOf(SndUniqueID id) { return id % kNumBuckets; }

  SndMediaEntry* m_buckets[kNumBuckets] = {};
  uint32_t m_count = 0;
};
