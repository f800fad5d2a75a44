#pragma once

#include <cstdint>

#include "platform/system/CriticalSection.h"
#include "sound/core/SndTypes.h"

class CSndUsageSlot;

// The banks that are loaded or prepared, by bank ID, one usage slot each. It has a lock
// of its own, which the audio thread takes too (a source takes a bank's media, or gives
// them back) and which is always taken before the media lock. Every operation but the
// lock's own expects the caller to hold it.
class CSndBankList {
public:
  static constexpr uint32_t kNumBuckets = 31;

  CSndBankList() = default;
  CSndBankList(const CSndBankList&) = delete;
  CSndBankList& operator=(const CSndBankList&) = delete;

  plat::CriticalSection& GetLock() { return m_lock; }

  // Forgets every slot without touching it.
  void Init();
  // The slot of that bank, or null.
  CSndUsageSlot* Get(SndUniqueID bankID) const;
  // Lists the slot at the head of its bucket; false when its bank is listed already.
  bool Set(CSndUsageSlot& slot);
  // Unlists this very slot; false when it is not listed (another slot of the same bank
  // is left alone).
  bool Remove(CSndUsageSlot& slot);
  uint32_t Count() const { return m_count; }

  // A walk over every slot, bucket by bucket, newest first in a bucket; the order means
  // nothing. Null past the last. The list must not change during the walk.
  CSndUsageSlot* GetFirst() const { return FirstFrom(0); }
  CSndUsageSlot* GetNext(const CSndUsageSlot& slot) const;

private:
  static uint32_t BucketOf(SndUniqueID id) { return id % kNumBuckets; }
  CSndUsageSlot* FirstFrom(uint32_t bucket) const;

  plat::CriticalSection m_lock;
  CSndUsageSlot* m_buckets[kNumBuckets] = {};
  uint32_t m_count = 0;
};
