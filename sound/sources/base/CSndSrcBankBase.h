#pragma once
// What the PCM and ADPCM sources of media in memory share: the media held from the
// start to the end of the stream, the read position and the loop region in bytes, and
// the operations whose bodies are one for both.

#include <cstdint>

#include "sound/sources/base/CSndSrcBaseEx.h"
#include "sound/sources/base/SndSourceMedia.h"

class CSndSrcBankBase : public CSndSrcBaseEx {
public:
  using CSndSrcBaseEx::CSndSrcBaseEx;

  void VirtualOn(uint32_t behavior) override;
  SNDRESULT VirtualOff(uint32_t behavior, bool useSourceOffset) override;
  SNDRESULT StopLooping() override;
  void StopStream() override;
  double GetDuration() const override;
  double GetDurationOnePass() const override;
  bool ReadsBank(const CSndUsageSlot* bank) const override { return m_media.IsOfBank(bank); }

protected:
  // Takes the media and reads its header: SND_Fail without media, SND_BadMediaHeader
  // when the "data" payload reaches past the media, SND_Fail when bytes
  // other than its pad byte follow it.
  [[nodiscard]] SNDRESULT OpenMedia(SndMediaHeader& header);
  // The loop region in bytes from the data start, its end one past its last byte: it
  // must lie in the data and, when the sound loops, hold a whole block.
  [[nodiscard]] SNDRESULT SetLoopBytes(uint64_t start, uint64_t end);

  const uint8_t* DataEnd() const { return m_pDataStart + m_dataSize; }
  // The end of the current pass.
  const uint8_t* PassEnd() const { return m_loopsLeft == 1 ? DataEnd() : m_pLoopEnd; }
  // At the pass's end: no whole block is left before it.
  bool AtPassEnd() const { return static_cast<uint32_t>(PassEnd() - m_pCurrent) < m_blockAlign; }
  // Back to the loop start for the next pass.
  void WrapToLoopStart();

  SndSourceMedia m_media;
  const uint8_t* m_pCurrent = nullptr;
  const uint8_t* m_pLoopStart = nullptr;
  const uint8_t* m_pLoopEnd = nullptr; // one past the loop's last byte
  uint32_t m_dataSize = 0;             // whole blocks only
  const uint8_t* m_pDataStart = nullptr;
  uint16_t m_blockAlign = 0;
  uint32_t m_framesPerBlock = 1; // in each block align of the data
};
