#pragma once
// Plays ADPCM media that lies whole in memory, decoding whole blocks of 64 frames into a
// buffer of the buffer cache; loops are rounded to whole blocks.

#include "sound/sources/base/CSndSrcBankBase.h"

class CSndSrcBankADPCM final : public CSndSrcBankBase {
public:
  using CSndSrcBankBase::CSndSrcBankBase;
  ~CSndSrcBankADPCM() override { StopStream(); }

  void ReleaseBuffer() override;
  SNDRESULT TimeSkip(uint32_t& frames) override;
  void VirtualOn(uint32_t behavior) override;
  SNDRESULT VirtualOff(uint32_t behavior, bool useSourceOffset) override;
  SNDRESULT StartStream() override;
  void StopStream() override;
  void GetBuffer(SndVPLState& state) override;
  SNDRESULT ChangeSourcePosition() override;

private:
  // Where `blocks` blocks lead from the read position: each span up to the pass's end is
  // handed to `span` (its start and block count), the loop wraps while passes remain.
  // SND_NoMoreData when the last pass ends within them.
  template <class Span> SNDRESULT Walk(uint32_t blocks, Span&& span);
  uint32_t Channels() const { return m_format.NumChannels(); }
  uint32_t TotalFrames() const;
  uint32_t FrameOf(const uint8_t* at) const;
  uint32_t OutputBytes() const { return Channels() * 2 * kSndBufferFrames; }

  void* m_pOutput = nullptr;
  uint32_t m_skipCarry = 0; // frames skipped into the block at the read position
};
