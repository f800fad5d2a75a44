#include "sound/sources/base/SndSourceMedia.h"

#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/sources/base/ISndMediaAccess.h"

ISndMediaAccess* g_pSndMediaAccess = nullptr;

bool SndSourceMedia::Acquire(const SndSourceInfo& source) {
  Release();
  if (source.media != nullptr) {
    m_pData = source.media;
    m_size = source.size;
    return true;
  }
  if (g_pSndMediaAccess == nullptr) {
    return false;
  }
  uint32_t size = 0;
  CSndUsageSlot* slot = nullptr;
  const uint8_t* const data = g_pSndMediaAccess->GetMedia(source.sourceID, size, slot);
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
  if (m_fromBank && g_pSndMediaAccess != nullptr) {
    g_pSndMediaAccess->ReleaseMedia(m_mediaID, m_pSlot);
  }
  m_pData = nullptr;
  m_size = 0;
  m_pSlot = nullptr;
  m_fromBank = false;
}
