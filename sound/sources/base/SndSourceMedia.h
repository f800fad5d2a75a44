#pragma once
// The media a source plays from memory: given with the sound, or found by media ID in
// the bank manager's media table. A source holds its media, and the load reference of
// the bank that holds them, from its start until its stream stops. Audio thread.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndUsageSlot;
struct SndSourceInfo;

class SndSourceMedia {
public:
  SndSourceMedia() = default;
  ~SndSourceMedia() { Release(); }
  SndSourceMedia(const SndSourceMedia&) = delete;
  SndSourceMedia& operator=(const SndSourceMedia&) = delete;

  // False when the source has no media in memory and the banks hold none of its ID.
  [[nodiscard]] bool Acquire(const SndSourceInfo& source);
  void Release();

  const uint8_t* Data() const { return m_pData; }
  // Whether the media held are those of `bank`, which is then kept loaded by them.
  bool IsOfBank(const CSndUsageSlot* bank) const {
    return m_fromBank && m_pSlot != nullptr && m_pSlot == bank;
  }
  uint32_t Size() const { return m_size; }

private:
  const uint8_t* m_pData = nullptr;
  uint32_t m_size = 0;
  SndUniqueID m_mediaID = 0;
  CSndUsageSlot* m_pSlot = nullptr;
  bool m_fromBank = false;
};
