#pragma once
// A sink for tests: it reports what the test sets and records every buffer and every
// silence the pipeline hands it, in order, so that output samples can be compared
// exactly. Its records live in a SndCapture that outlives the sinks made over it, so a
// test reads them after the lower engine has destroyed its sink.

#include <cstdint>
#include <mutex>
#include <vector>

#include "sound/pipeline/output/CSndSink.h"

namespace quill::test {

// One PassData buffer or one PassSilence.
struct SndCapturedBlock {
  bool silence = false;
  uint32_t channelMask = 0;   // the buffer's; 0 for silence
  uint32_t frames = 0;        // the buffer's valid frames, or the silence's length
  std::vector<float> samples; // frames x channels, interleaved as passed; none for silence
};

// What the capture sinks report and what they recorded. Safe across threads.
class SndCapture {
public:
  void SetBuffersToRefill(uint32_t buffers);
  // What GetNumBuffersToRefill returns (it reports no buffers unless SND_Success).
  void SetRefillResult(SNDRESULT result);
  void SetStarved(bool starved);
  // The layout the sinks made from now on take (stereo by default).
  void SetChannelMask(uint32_t mask);

  std::vector<SndCapturedBlock> Blocks() const;
  // The samples of every PassData buffer, in order.
  std::vector<std::vector<float>> Buffers() const;
  // The length of every PassSilence, in order.
  std::vector<uint32_t> Silences() const;
  void ClearRecords();

  // The sink's side.
  SNDRESULT Refill(uint32_t& buffers) const;
  bool Starved() const;
  uint32_t ChannelMask() const;
  void Record(SndCapturedBlock block);

private:
  mutable std::mutex m_mutex;
  uint32_t m_buffersToRefill = 0;
  SNDRESULT m_refillResult = SND_Success;
  bool m_starved = false;
  uint32_t m_channelMask = 0x3;
  std::vector<SndCapturedBlock> m_blocks;
};

class CSndCaptureSink final : public CSndSink {
public:
  CSndCaptureSink(SndCapture& capture, bool deviceOpen);

  SNDRESULT Init() override { return SND_Success; }
  SNDRESULT Start() override { return SND_Success; }
  void Term() override {}
  uint32_t GetRefillTime() const override { return 10; }
  bool IsStarved() const override { return m_capture.Starved(); }
  void ResetStarved() override { m_capture.SetStarved(false); }
  SNDRESULT GetNumBuffersToRefill(uint32_t& buffers) override { return m_capture.Refill(buffers); }
  SNDRESULT PassData(const SndAudioBuffer& buffer) override;
  SNDRESULT PassSilence(uint32_t frames) override;
  plat::AudioDevice* GetDirectSoundInstance() const override { return nullptr; }

private:
  SndCapture& m_capture;
};

} // namespace quill::test
