#pragma once
// Plays 16-bit PCM media that lies whole in memory: each buffer points at the media's
// own interleaved frames, which the pipeline converts (or at a copy of them, for media
// at an odd place).

#include "sound/sources/base/CSndSrcBankBase.h"
#include "sound/sources/pcm/SndAlignedPcm.h"

class CSndSrcBankPCM final : public CSndSrcBankBase {
public:
  using CSndSrcBankBase::CSndSrcBankBase;
  ~CSndSrcBankPCM() override { StopStream(); }

  void ReleaseBuffer() override { m_aligned.Release(); }
  SNDRESULT TimeSkip(uint32_t& frames) override;
  SNDRESULT StartStream() override;
  void StopStream() override;
  void GetBuffer(SndVPLState& state) override;
  SNDRESULT ChangeSourcePosition() override;

private:
  uint32_t TotalFrames() const { return m_dataSize / m_blockAlign; }
  uint32_t Position() const { return static_cast<uint32_t>(m_pCurrent - m_pDataStart) / m_blockAlign; }
  // Frames left before the pass's end, at most `wanted`.
  uint32_t FramesToPassEnd(uint32_t wanted) const;
  // After `frames` frames: the pass's end wraps or ends the play.
  SNDRESULT Advance(uint32_t frames);

  SndAlignedPcm m_aligned;
};
