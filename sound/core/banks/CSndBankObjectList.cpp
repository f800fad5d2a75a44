/*
 * Hands a bank's object references back from the end of the list, taking the main lock anew for
 * each batch.
 */
#include "sound/core/banks/CSndBankObjectList.h"

#include "platform/system/CriticalSection.h"
#include "sound/core/engine/CSndIndexable.h"
#include "sound/core/engine/SndFrameGlobals.h"

bool CSndBankObjectList::Reserve(uint32_t more) {
  const uint64_t wanted = uint64_t{m_objects.Count()} + more;
  return wanted <= UINT32_MAX && m_objects.Reserve(static_cast<uint32_t>(wanted));
}

bool CSndBankObjectList::Add(CSndIndexable* object) {
  if (!m_objects.Append(object)) {
    return false;
  }
  object->OnBankListed();
  return true;
}

void CSndBankObjectList::ReleaseAll() {
  ReleaseDownTo(0);
  m_objects.Term();
}

void CSndBankObjectList::ReleaseDownTo(uint32_t count) {
  while (m_objects.Count() > count) {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    // 600 objects go as 255, 255 and 90, with the lock left in between.
    for (uint32_t n = 0; n < kReleaseBatch && m_objects.Count() > count; ++n) {
      const uint32_t last = m_objects.Count() - 1;
      CSndIndexable* const object = m_objects[last];
      m_objects.Erase(last);
      // Told before the release, which may drop the last reference and the object with it.
      object->OnBankUnlisted();
      object->Release();
    }
  }
}
