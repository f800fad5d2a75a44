#pragma once
// Plays ADPCM media streamed from a file, decoding whole blocks into a buffer of the
// buffer cache; a block split between two stream buffers is put together in a staging
// area and decoded once, whole.

#include "sound/sources/adpcm/AdpcmTables.h"
#include "sound/sources/base/CSndSrcFileBase.h"

class CSndSrcFileADPCM final : public CSndSrcFileBase {
public:
  static constexpr uint32_t kMaxChannels = 6;

  using CSndSrcFileBase::CSndSrcFileBase;
  ~CSndSrcFileADPCM() override { StopStream(); }

  void ReleaseBuffer() override;
  void GetBuffer(SndVPLState& state) override;
  void StopStream() override;

protected:
  SNDRESULT ParseHeader(const uint8_t* buffer, uint32_t size) override;
  float GetThroughput() const override;
  SNDRESULT FindClosestFileOffset(uint32_t frame, uint32_t& realFrame, uint32_t& fileOffset) const override;
  void ForgetPartialData() override { m_staged = 0; }

private:
  uint32_t Channels() const { return m_format.NumChannels(); }
  uint32_t OutputBytes() const { return Channels() * 2 * kSndBufferFrames; }

  void* m_pOutput = nullptr;
  uint32_t m_mediaBlockAlign = 0;
  uint8_t m_staging[SND::kAdpcmChannelBlockBytes * kMaxChannels] = {};
  uint32_t m_staged = 0;
};
