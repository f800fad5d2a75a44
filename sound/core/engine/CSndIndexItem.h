#pragma once

#include <cstdint>

#include "platform/system/CriticalSection.h"
#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndIndexable.h"

// One table of the object index: the objects of one kind, chained in buckets by ID.
//
// The table's lock serialises look-ups, insertions, AddRef and Release of its objects,
// so an object cannot die between being found and being referenced. The lock may be
// taken again by its holder: a last Release removes the ID while it already holds it.
class CSndIndexItem {
public:
  // A prime, so that IDs that are hashes of names spread over every bucket.
  static constexpr uint32_t kNumBuckets = 193;

  CSndIndexItem() = default;
  CSndIndexItem(const CSndIndexItem&) = delete;
  CSndIndexItem& operator=(const CSndIndexItem&) = delete;

  // Forgets every object without touching it.
  void Init();

  // The object with that ID with a reference added for the caller, or null.
  [[nodiscard]] CSndIndexable* GetPtrAndAddRef(SndUniqueID id);

  // Enters a new object. Its ID must not be in the table yet; the newest object of a
  // bucket is found first.
  void Add(CSndIndexable& object);

  // Unlinks the object with that ID; the caller holds the lock. Nothing when absent.
  void RemoveID(SndUniqueID id);

  // The AddRef and Release of the objects of this table; both return the new count.
  // The last Release unlinks the object, lets it leave the lists of its owners and
  // destroys it into the default pool while the lock is still held, so no look-up can
  // hand it out meanwhile.
  uint32_t AddRefObject(CSndIndexable& object);
  uint32_t ReleaseObject(CSndIndexable& object);
  // ReleaseObject for an object whose end lets go of objects of other tables: the last
  // Release unlinks it under the lock and destroys it once the lock is given back, so
  // that this table's lock is never held while another's is taken for its end (a node's
  // last Release takes the node table's lock first and this one's after it).
  uint32_t ReleaseObjectDestroyingAfter(CSndIndexable& object);
  // A Release that may not be the last: false, and nothing changes, when the caller
  // holds the object's last reference; else the count goes down into `left`.
  bool ReleaseObjectUnlessLast(CSndIndexable& object, uint32_t& left);

  uint32_t GetCount();
  plat::CriticalSection& GetLock() { return m_lock; }

  // Walks every object of the table, bucket by bucket; the order means nothing. The
  // walker holds the lock, and must step past an object before releasing it.
  class Iterator {
  public:
    explicit Iterator(CSndIndexItem& table);
    CSndIndexable* Get() const { return m_pItem; }
    bool End() const { return m_pItem == nullptr; }
    void Next();

  private:
    void SkipEmptyBuckets();

    CSndIndexItem& m_table;
    uint32_t m_bucket = 0;
    CSndIndexable* m_pItem = nullptr;
  };
  Iterator Begin() { return Iterator(*this); }

private:
  static uint32_t BucketOf(SndUniqueID id) { return id % kNumBuckets; }
  // Takes this very object out of its bucket, whatever else shares its ID; the caller
  // holds the lock.
  void Unlink(CSndIndexable& object);

  plat::CriticalSection m_lock;
  CSndIndexable* m_buckets[kNumBuckets] = {};
  uint32_t m_count = 0;
};
