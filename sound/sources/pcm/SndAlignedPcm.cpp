/*
 * Gives PCM frames an address fit for 16-bit reads, through one cache block kept from call to call
 * until Release.
 */
#include "sound/sources/pcm/SndAlignedPcm.h"

#include <algorithm>
#include <cstring>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/SndAudioBufferCache.h"

const void* SndAlignedPcm::Place(const void* data, uint32_t frames, uint32_t blockAlign) {
  if (IsAligned(data)) {
    return data;
  }
  // Sized for a full buffer whatever `frames` is, so the block is reused until blockAlign changes.
  const uint32_t bytes = blockAlign * kSndBufferFrames;
  if (m_pCopy != nullptr && m_bytes != bytes) {
    Release();
  }
  if (m_pCopy == nullptr) {
    m_pCopy = SndAudioBufferCache::Get(bytes);
    if (m_pCopy == nullptr) {
      return nullptr;
    }
    m_bytes = bytes;
  }
  std::memcpy(m_pCopy, data, size_t{std::min(frames, kSndBufferFrames)} * blockAlign);
  return m_pCopy;
}

void SndAlignedPcm::Release() {
  if (m_pCopy != nullptr) {
    SndAudioBufferCache::Release(m_bytes, m_pCopy);
    m_pCopy = nullptr;
    m_bytes = 0;
  }
}
