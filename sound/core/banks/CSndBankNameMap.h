#pragma once

#include <cstdint>
#include <string_view>

#include "platform/system/CriticalSection.h"
#include "sound/core/SndTypes.h"

// The file names of banks by bank ID, each the bank's name with ".bnk" appended, kept in
// the default pool. Filled by loads by name and by the bank-name chunks of loaded banks;
// the first name given for an ID stays. The game's threads and the bank thread fill it
// at once, so it has a lock of its own.
class CSndBankNameMap {
public:
  static constexpr uint32_t kNumBuckets = 31;

  CSndBankNameMap() = default;
  ~CSndBankNameMap() { Term(); }
  CSndBankNameMap(const CSndBankNameMap&) = delete;
  CSndBankNameMap& operator=(const CSndBankNameMap&) = delete;

  // `name` need not end in a terminator. 1 when the ID has a name afterwards (this one or
  // an earlier one), 52 when the pool has no room.
  SNDRESULT Set(SndUniqueID bankID, std::string_view name);
  // The file name, or null. It stays valid until Term.
  const char* Get(SndUniqueID bankID);
  uint32_t GetCount();
  void Term();

private:
  struct Entry {
    Entry* pNext;
    SndUniqueID bankID;
    // The file name follows the entry in its block.
    const char* Name() const { return reinterpret_cast<const char*>(this + 1); }
  };
  static uint32_t BucketOf(SndUniqueID id) { return id % kNumBuckets; }
  Entry* Find(SndUniqueID bankID) const;

  plat::CriticalSection m_lock;
  Entry* m_buckets[kNumBuckets] = {};
  uint32_t m_count = 0;
};
