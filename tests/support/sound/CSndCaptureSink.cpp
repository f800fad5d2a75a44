/*
 * Stands in for an audio output: the sink copies each block it is passed into a shared SndCapture,
 * and the test reads the blocks back from there. The test also sets through SndCapture what refill
 * requests are answered with. A mutex guards its state and the getters return copies, so a test
 * can look while audio is running.
 */
#include "support/sound/CSndCaptureSink.h"

#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndAudioFormat.h"

namespace quill::test {

void SndCapture::SetBuffersToRefill(uint32_t buffers) {
  const std::lock_guard lock(m_mutex);
  m_buffersToRefill = buffers;
}

void SndCapture::SetRefillResult(SNDRESULT result) {
  const std::lock_guard lock(m_mutex);
  m_refillResult = result;
}

void SndCapture::SetStarved(bool starved) {
  const std::lock_guard lock(m_mutex);
  m_starved = starved;
}

void SndCapture::SetChannelMask(uint32_t mask) {
  // A sink reads the mask once, in its constructor, so a change reaches only sinks made later.
  const std::lock_guard lock(m_mutex);
  m_channelMask = mask;
}

std::vector<SndCapturedBlock> SndCapture::Blocks() const {
  const std::lock_guard lock(m_mutex);
  return m_blocks;
}

std::vector<std::vector<float>> SndCapture::Buffers() const {
  const std::lock_guard lock(m_mutex);
  std::vector<std::vector<float>> buffers;
  for (const SndCapturedBlock& block : m_blocks) {
    // Silence is left out, so positions here are not those in Blocks: data, 256 silent frames,
    // data gives two buffers, and Silences gives {256}.
    if (!block.silence) {
      buffers.push_back(block.samples);
    }
  }
  return buffers;
}

std::vector<uint32_t> SndCapture::Silences() const {
  const std::lock_guard lock(m_mutex);
  std::vector<uint32_t> silences;
  for (const SndCapturedBlock& block : m_blocks) {
    if (block.silence) {
      silences.push_back(block.frames);
    }
  }
  return silences;
}

void SndCapture::ClearRecords() {
  const std::lock_guard lock(m_mutex);
  m_blocks.clear();
}

SNDRESULT SndCapture::Refill(uint32_t& buffers) const {
  const std::lock_guard lock(m_mutex);
  // A failing result reports 0 buffers, whatever count was set.
  buffers = m_refillResult == SND_Success ? m_buffersToRefill : 0;
  return m_refillResult;
}

bool SndCapture::Starved() const {
  const std::lock_guard lock(m_mutex);
  return m_starved;
}

uint32_t SndCapture::ChannelMask() const {
  const std::lock_guard lock(m_mutex);
  return m_channelMask;
}

void SndCapture::Record(SndCapturedBlock block) {
  const std::lock_guard lock(m_mutex);
  m_blocks.push_back(std::move(block));
}

// The sink records into the caller's capture, which must outlive it.
CSndCaptureSink::CSndCaptureSink(SndCapture& capture, bool deviceOpen) : m_capture(capture) {
  m_channelMask = capture.ChannelMask();
  m_deviceOpen = deviceOpen;
}

SNDRESULT CSndCaptureSink::PassData(const SndAudioBuffer& buffer) {
  SndCapturedBlock block;
  block.channelMask = buffer.channelMask;
  block.frames = buffer.validFrames;
  const auto* samples = static_cast<const float*>(buffer.data);
  // With null data the block keeps its frame count but has no samples; it is not marked as
  // silence, so Buffers returns an empty entry for it.
  if (samples != nullptr) {
    // validFrames counts frames, not samples: 256 frames of two channels copy 512 floats.
    block.samples.assign(samples, samples + static_cast<size_t>(buffer.validFrames) *
                                                SndChannelCount(buffer.channelMask));
  }
  m_capture.Record(std::move(block));
  return SND_Success;
}

SNDRESULT CSndCaptureSink::PassSilence(uint32_t frames) {
  SndCapturedBlock block;
  block.silence = true;
  block.frames = frames;
  m_capture.Record(std::move(block));
  return SND_Success;
}

} // namespace quill::test
