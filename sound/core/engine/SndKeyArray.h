#pragma once
// The hierarchy's small maps: entries {key, value} in insertion order, found by a linear
// search, in a block of the default pool that grows by a fixed number of entries. A
// key or value that holds a pointer is a pointer (a game object, a record), never a
// 32-bit word.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"

template <class Key, class Value, uint32_t kGrowBy = 8> class SndKeyArray {
public:
  struct Entry {
    Key key;
    Value value;
  };

  static constexpr uint32_t kGrowth = kGrowBy;

  // The value of the first entry with the key, or null.
  Value* Find(const Key& key) {
    for (Entry& entry : m_entries) {
      if (entry.key == key) {
        return &entry.value;
      }
    }
    return nullptr;
  }
  const Value* Find(const Key& key) const { return const_cast<SndKeyArray*>(this)->Find(key); }

  // Overwrites the value of the key, else appends an entry; the stored value, or null
  // (the array unchanged) when it cannot grow.
  Value* Set(const Key& key, const Value& value) {
    if (Value* const found = Find(key)) {
      *found = value;
      return found;
    }
    if (!m_entries.Append(Entry{key, value}, kGrowBy)) {
      return nullptr;
    }
    return &m_entries[m_entries.Count() - 1].value;
  }

  // Removes the first entry with the key, the later ones moving down; nothing when absent.
  void Unset(const Key& key) {
    for (uint32_t i = 0; i < m_entries.Count(); ++i) {
      if (m_entries[i].key == key) {
        m_entries.Erase(i);
        return;
      }
    }
  }

  // Room for exactly `count` entries while the array is still empty (a bank says how
  // many follow); SND_InsufficientMemory when the pool has none.
  SNDRESULT Reserve(uint32_t count) {
    if (!m_entries.Empty()) {
      return SND_Success;
    }
    return m_entries.Reserve(count) ? SND_Success : SND_InsufficientMemory;
  }

  void Term() { m_entries.Term(); }

  uint32_t Count() const { return m_entries.Count(); }
  bool Empty() const { return m_entries.Empty(); }
  Entry& operator[](uint32_t index) { return m_entries[index]; }
  const Entry& operator[](uint32_t index) const { return m_entries[index]; }
  Entry* begin() { return m_entries.begin(); }
  Entry* end() { return m_entries.end(); }
  const Entry* begin() const { return m_entries.begin(); }
  const Entry* end() const { return m_entries.end(); }

private:
  SndPoolArray<Entry> m_entries;
};

// Two words kept under one key.
template <class First = uint32_t, class Second = uint32_t> struct SndKeyWords {
  First first;
  Second second;
};

// Entries {key, two words}; grows by 5 entries.
template <class Key, class First = uint32_t, class Second = uint32_t>
using SndKeyArray12 = SndKeyArray<Key, SndKeyWords<First, Second>, 5>;
