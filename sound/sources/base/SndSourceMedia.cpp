/*
 * Finds a source's media, either the memory given with the sound or an entry of the bank manager
 * looked up by source ID, and later gives it back. Only the second kind sets m_fromBank, so
 * Release returns references for that alone and merely forgets the first.
 */
#include "sound/sources/base/SndSourceMedia.h"

#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

bool SndSourceMedia::Acquire(const SndSourceInfo& source) {
  // References already held go back first, so after a failed Acquire nothing is held.
  Release();
  if (source.media != nullptr) {
    m_pData = source.media;
    m_size = source.size;
    return true;
  }
  if (g_pBankMgr == nullptr) {
    return false;
  }
  uint32_t size = 0;
  CSndUsageSlot* slot = nullptr;
  const uint8_t* const data = g_pBankMgr->GetMedia(source.sourceID, size, slot);
  if (data == nullptr) {
    return false;
  }
  m_pData = data;
  m_size = size;
  m_mediaID = source.sourceID;
  m_pSlot = slot;
  m_fromBank = true;
  return true;
}

void SndSourceMedia::Release() {
  if (m_fromBank && g_pBankMgr != nullptr) {
    g_pBankMgr->ReleaseMedia(m_mediaID);
    // The bank's load reference last: it may free the bank's data.
    if (m_pSlot != nullptr) {
      m_pSlot->Release(false);
    }
  }
  // Cleared so that a repeated Release, such as the destructor's, returns nothing twice.
  m_pData = nullptr;
  m_size = 0;
  m_pSlot = nullptr;
  m_fromBank = false;
}
