#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndIndexItem;

// The base of every object that the object index finds by ID. The object is shared by
// counted references: its creator holds the first, every look-up adds one, and the
// last Release takes it out of its table and frees it. The count and the bucket link
// belong to the object's table and are touched only under that table's lock.
class CSndIndexable {
public:
  CSndIndexable(const CSndIndexable&) = delete;
  CSndIndexable& operator=(const CSndIndexable&) = delete;
  virtual ~CSndIndexable() = default;

  // Each returns the new count. A class knows its own table, so each class implements
  // these, normally with CSndIndexItem::AddRefObject and CSndIndexItem::ReleaseObject.
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // A constant of the object's class: 0 unless the class says otherwise (sounds 4,
  // motion nodes 10).
  virtual uint32_t GetTypeCode() const { return 0; }

  SndUniqueID GetID() const { return m_id; }

  // A bank lists the object, or no longer does; the list's reference is taken before the
  // first and given back after the second. An object whose users must know whether a
  // bank still brings it counts them; nothing by default.
  virtual void OnBankListed() {}
  virtual void OnBankUnlisted() {}

protected:
  explicit CSndIndexable(SndUniqueID id) : m_id(id) {}

  // The last Release calls this after taking the object out of its table and before
  // destroying it, with the table's lock still held: an object that others list without
  // a reference of theirs leaves those lists here, so that nobody can reach it once it
  // is freed.
  virtual void LeaveOwners() {}

private:
  friend class CSndIndexItem;

  uint32_t m_refCount = 1; // the creator's reference
  CSndIndexable* m_pNextItem = nullptr;
  const SndUniqueID m_id;
};
