#include "sound/core/engine/CSndIndexItem.h"

#include "sound/core/engine/SndPoolNew.h"

void CSndIndexItem::Init() {
  const plat::CriticalSectionLock lock(m_lock);
  for (CSndIndexable*& head : m_buckets) {
    head = nullptr;
  }
  m_count = 0;
}

CSndIndexable* CSndIndexItem::GetPtrAndAddRef(SndUniqueID id) {
  const plat::CriticalSectionLock lock(m_lock);
  for (CSndIndexable* item = m_buckets[BucketOf(id)]; item != nullptr; item = item->m_pNextItem) {
    if (item->m_id == id) {
      ++item->m_refCount;
      return item;
    }
  }
  return nullptr;
}

void CSndIndexItem::Add(CSndIndexable& object) {
  const plat::CriticalSectionLock lock(m_lock);
  CSndIndexable*& head = m_buckets[BucketOf(object.m_id)];
  object.m_pNextItem = head;
  head = &object;
  ++m_count;
}

void CSndIndexItem::RemoveID(SndUniqueID id) {
  for (CSndIndexable** link = &m_buckets[BucketOf(id)]; *link != nullptr; link = &(*link)->m_pNextItem) {
    CSndIndexable* const item = *link;
    if (item->m_id == id) {
      *link = item->m_pNextItem;
      item->m_pNextItem = nullptr;
      --m_count;
      return;
    }
  }
}

uint32_t CSndIndexItem::AddRefObject(CSndIndexable& object) {
  const plat::CriticalSectionLock lock(m_lock);
  return ++object.m_refCount;
}

void CSndIndexItem::Unlink(CSndIndexable& object) {
  for (CSndIndexable** link = &m_buckets[BucketOf(object.m_id)]; *link != nullptr;
       link = &(*link)->m_pNextItem) {
    if (*link == &object) {
      *link = object.m_pNextItem;
      object.m_pNextItem = nullptr;
      --m_count;
      return;
    }
  }
}

uint32_t CSndIndexItem::ReleaseObject(CSndIndexable& object) {
  const plat::CriticalSectionLock lock(m_lock);
  const uint32_t count = --object.m_refCount;
  if (count == 0) {
    // The object itself, not the first of its ID: while a holder kept it alive, a newer
    // object of the same ID may have entered the table ahead of it.
    Unlink(object);
    object.LeaveOwners();
    SndDelete(g_DefaultPoolId, &object);
  }
  return count;
}

uint32_t CSndIndexItem::ReleaseObjectDestroyingAfter(CSndIndexable& object) {
  {
    const plat::CriticalSectionLock lock(m_lock);
    const uint32_t count = --object.m_refCount;
    if (count != 0) {
      return count;
    }
    Unlink(object);
    object.LeaveOwners();
  }
  // Out of the table, so no look-up can hand it out: its end runs without the table's
  // lock, since what it lets go of takes the locks of other tables.
  SndDelete(g_DefaultPoolId, &object);
  return 0;
}

bool CSndIndexItem::ReleaseObjectUnlessLast(CSndIndexable& object, uint32_t& left) {
  const plat::CriticalSectionLock lock(m_lock);
  if (object.m_refCount <= 1) {
    return false;
  }
  left = --object.m_refCount;
  return true;
}

uint32_t CSndIndexItem::GetCount() {
  const plat::CriticalSectionLock lock(m_lock);
  return m_count;
}

CSndIndexItem::Iterator::Iterator(CSndIndexItem& table) : m_table(table) {
  m_pItem = m_table.m_buckets[0];
  SkipEmptyBuckets();
}

void CSndIndexItem::Iterator::Next() {
  if (m_pItem == nullptr) {
    return;
  }
  m_pItem = m_pItem->m_pNextItem;
  SkipEmptyBuckets();
}

void CSndIndexItem::Iterator::SkipEmptyBuckets() {
  while (m_pItem == nullptr && m_bucket + 1 < kNumBuckets) {
    ++m_bucket;
    m_pItem = m_table.m_buckets[m_bucket];
  }
}
