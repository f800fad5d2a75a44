#pragma once
// The objects a bank created or found listed: one counted reference on each, held
// until the bank goes. The bank's usage slot owns the list.

#include <cstdint>

#include "sound/core/memory/SndPoolArray.h"

class CSndIndexable;

class CSndBankObjectList {
public:
  // Objects are released this many at a time under the main lock, so that the audio
  // thread can run between batches.
  static constexpr uint32_t kReleaseBatch = 255;

  CSndBankObjectList() = default;
  ~CSndBankObjectList() { ReleaseAll(); }
  CSndBankObjectList(const CSndBankObjectList&) = delete;
  CSndBankObjectList& operator=(const CSndBankObjectList&) = delete;

  // Room for `more` objects beyond those listed; false when the pool has none.
  bool Reserve(uint32_t more);
  // Takes over one reference on the object; false (the reference still the caller's)
  // when the list cannot grow.
  bool Add(CSndIndexable* object);

  uint32_t Count() const { return m_objects.Count(); }
  CSndIndexable* Get(uint32_t index) const { return m_objects[index]; }

  // Gives back every reference, last listed first, and empties the list.
  void ReleaseAll();
  // Gives back the references listed after the first `count`, last listed first.
  void ReleaseDownTo(uint32_t count);

private:
  SndPoolArray<CSndIndexable*> m_objects;
};
