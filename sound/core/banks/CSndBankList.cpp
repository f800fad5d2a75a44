/*
 * Hash table of usage slots keyed by bank ID and chained through the slots' own m_pNextListed, so
 * listing a slot allocates nothing.
 */
#include "sound/core/banks/CSndBankList.h"

#include "sound/core/banks/CSndUsageSlot.h"

void CSndBankList::Init() {
  for (CSndUsageSlot*& head : m_buckets) {
    head = nullptr;
  }
  m_count = 0;
}

CSndUsageSlot* CSndBankList::Get(SndUniqueID bankID) const {
  CSndUsageSlot* slot = m_buckets[BucketOf(bankID)];
  while (slot != nullptr && slot->GetBankID() != bankID) {
    slot = slot->m_pNextListed;
  }
  return slot;
}

bool CSndBankList::Set(CSndUsageSlot& slot) {
  if (Get(slot.GetBankID()) != nullptr) {
    return false;
  }
  CSndUsageSlot*& head = m_buckets[BucketOf(slot.GetBankID())];
  slot.m_pNextListed = head;
  head = &slot;
  ++m_count;
  return true;
}

bool CSndBankList::Remove(CSndUsageSlot& slot) {
  // Walking the links rather than the slots lets one assignment unlink the head or a later slot
  // alike.
  for (CSndUsageSlot** link = &m_buckets[BucketOf(slot.GetBankID())]; *link != nullptr;
       link = &(*link)->m_pNextListed) {
    if (*link == &slot) {
      *link = slot.m_pNextListed;
      slot.m_pNextListed = nullptr;
      --m_count;
      return true;
    }
  }
  return false;
}

CSndUsageSlot* CSndBankList::GetNext(const CSndUsageSlot& slot) const {
  if (slot.m_pNextListed != nullptr) {
    return slot.m_pNextListed;
  }
  // A null link ends the bucket, so the walk goes on at the next one: bank ID 64 is in bucket 64 %
  // 31 = 2, and the search resumes at 3. After bucket 30 it returns null.
  return FirstFrom(BucketOf(slot.GetBankID()) + 1);
}

CSndUsageSlot* CSndBankList::FirstFrom(uint32_t bucket) const {
  for (; bucket < kNumBuckets; ++bucket) {
    if (m_buckets[bucket] != nullptr) {
      return m_buckets[bucket];
    }
  }
  return nullptr;
}
