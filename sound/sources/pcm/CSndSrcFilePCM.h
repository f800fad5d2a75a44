#pragma once
// Plays 16-bit PCM media streamed from a file: each buffer points at the stream
// buffer's own frames; a frame split between two stream buffers is put together in a
// buffer of its own and handed out alone.

#include "sound/sources/base/CSndSrcFileBase.h"
#include "sound/sources/pcm/SndAlignedPcm.h"

class CSndSrcFilePCM final : public CSndSrcFileBase {
public:
  using CSndSrcFileBase::CSndSrcFileBase;
  ~CSndSrcFilePCM() override { StopStream(); }

  void ReleaseBuffer() override;
  void GetBuffer(SndVPLState& state) override;
  void StopStream() override;

protected:
  SNDRESULT ParseHeader(const uint8_t* buffer, uint32_t size) override;
  float GetThroughput() const override;
  SNDRESULT FindClosestFileOffset(uint32_t frame, uint32_t& realFrame, uint32_t& fileOffset) const override;
  void ForgetPartialData() override {
    m_partialBytes = 0;
    m_partialHandedOut = false;
    m_bytesHandedOut = 0;
  }

private:
  uint32_t BlockAlign() const { return m_format.BlockAlign(); }

  uint8_t* m_pPartial = nullptr; // one frame
  uint32_t m_partialBytes = 0;
  bool m_partialHandedOut = false;
  uint32_t m_bytesHandedOut = 0; // of the stream buffer, by the last GetBuffer
  SndAlignedPcm m_aligned;
};
