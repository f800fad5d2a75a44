/*
 * Turns the compressed bytes that the base class reads from a stream into buffers of 16-bit
 * frames. Parsing the header fixes the block size, data range and loop region, on which the base's
 * seeking and looping then rely. For each buffer the base supplies bytes, whole blocks are decoded
 * from them, a leftover piece waits in the staging area for the next call, and the base's Fill
 * publishes the frames and moves the play position.
 */
#include "sound/sources/adpcm/CSndSrcFileADPCM.h"

#include <algorithm>
#include <cstring>

#include "sound/pipeline/SndAudioBufferCache.h"
#include "sound/sources/adpcm/AdpcmDecoder.h"
#include "sound/sources/adpcm/SndAdpcmFormat.h"
#include "sound/sources/base/SndMediaHeader.h"

namespace {

constexpr uint32_t kFramesPerBlock = SND::kAdpcmFramesPerBlock;

} // namespace

SNDRESULT CSndSrcFileADPCM::ParseHeader(const uint8_t* buffer, uint32_t size) {
  SndMediaHeader header;
  header.wantsMarkers = true;
  header.wantsLoop = true;
  const SNDRESULT parsed = ParseMediaHeader(buffer, size, header);
  if (parsed != SND_Success) {
    return parsed;
  }
  TakeHeader(header);
  // The staging area holds one block of at most six channel blocks.
  if (!IsPlayableAdpcm(header) || header.BlockAlign() > sizeof(m_staging)) {
    return SND_BadMediaHeader;
  }
  const uint32_t blockAlign = header.BlockAlign();
  m_mediaBlockAlign = blockAlign;
  PublishFormat(header.SampleRate(), header.ChannelMask(), 16, 2u * header.Channels());
  m_dataOffset = header.dataOffset;
  m_dataSize = header.dataSize - header.dataSize % blockAlign;
  m_totalFrames = m_dataSize / blockAlign * kFramesPerBlock;
  const uint64_t dataEnd = uint64_t{m_dataOffset} + m_dataSize;
  if (dataEnd > 0xFFFFFFFFu) {
    return SND_BadMediaHeader;
  }
  // Loop points are rounded down to block edges, so that a wrap falls between blocks and no block
  // is split across two passes. A loop over frames 100 to 299 starts at block 1 (100 >> 6) and
  // ends before block 4 (300 >> 6), so it plays frames 64 to 255.
  if (m_loopsLeft != 1 && m_loopEnd != 0) {
    const uint64_t start = uint64_t{m_loopStart >> 6} * blockAlign + m_dataOffset;
    const uint64_t end = ((uint64_t{m_loopEnd} + 1) >> 6) * blockAlign + m_dataOffset;
    if (m_loopEnd < m_loopStart || end > dataEnd || end <= start) {
      return SND_BadMediaHeader;
    }
    m_loopStartOffset = static_cast<uint32_t>(start);
    m_loopEndOffset = static_cast<uint32_t>(end);
    m_loopStart = (m_loopStart >> 6) * kFramesPerBlock;
    m_loopEnd = static_cast<uint32_t>((end - m_dataOffset) / blockAlign * kFramesPerBlock - 1);
  } else {
    m_loopStartOffset = m_dataOffset;
    m_loopEndOffset = static_cast<uint32_t>(dataEnd);
    m_loopStart = 0;
    m_loopEnd = m_totalFrames - 1;
    if (m_loopsLeft != 1 && m_totalFrames == 0) {
      return SND_BadMediaHeader;
    }
  }
  if (SetStreamHeuristics(GetThroughput()) != SND_Success ||
      m_pStream->SetMinimalBufferSize(Channels() * SND::kAdpcmChannelBlockBytes) != SND_Success) {
    return SND_Fail;
  }
  return SND_Success;
}

float CSndSrcFileADPCM::GetThroughput() const {
  // Bytes per millisecond: the factor is 1 / (64 * 1000), so a 72-byte block at 48000 Hz gives 54.
  return static_cast<float>(m_mediaBlockAlign) * static_cast<float>(m_format.sampleRate) * 1.5625e-5f;
}

SNDRESULT CSndSrcFileADPCM::FindClosestFileOffset(uint32_t frame, uint32_t& realFrame,
                                                  uint32_t& fileOffset) const {
  // The mask works because a block's frame count is a power of two. Frame 200 gives frame 192 and
  // the offset of block 3; the base passes the remaining 8 frames on to the playing sound.
  realFrame = frame & ~(kFramesPerBlock - 1);
  fileOffset = frame / kFramesPerBlock * m_mediaBlockAlign + m_dataOffset;
  return SND_Success;
}

void CSndSrcFileADPCM::GetBuffer(SndVPLState& state) {
  const SNDRESULT prepared = PrepareBytes();
  if (prepared != SND_DataReady) {
    state.result = prepared;
    return;
  }
  if (m_pOutput == nullptr) {
    m_pOutput = SndAudioBufferCache::Get(OutputBytes());
    if (m_pOutput == nullptr) {
      state.result = SND_Fail;
      return;
    }
  }
  const uint32_t channels = Channels();
  const uint32_t blockAlign = m_mediaBlockAlign;
  auto* const out = static_cast<int16_t*>(m_pOutput);
  const uint32_t maxBlocks = AdpcmBlocksFor(state.buffer.maxFrames);
  uint32_t blocks = 0;
  if (m_staged > 0 && maxBlocks > 0) {
    const uint32_t taken = std::min(blockAlign - m_staged, m_bytesHeld);
    std::memcpy(m_staging + m_staged, m_pBuffer, taken);
    Consume(taken);
    m_staged += taken;
    if (m_staged < blockAlign) {
      // Still short of a block: the piece stays staged for the next call, and Fill answers
      // SND_NoDataReady for no frames.
      DropBuffer();
      Fill(state, out, 0);
      return;
    }
    SND::DecodeAdpcmBlocks(m_staging, out, 1, blockAlign, channels);
    m_staged = 0;
    blocks = 1;
  }
  const uint32_t whole = std::min(m_bytesHeld / blockAlign, maxBlocks - std::min(blocks, maxBlocks));
  SND::DecodeAdpcmBlocks(m_pBuffer, out + static_cast<size_t>(blocks) * kFramesPerBlock * channels, whole,
                         blockAlign, channels);
  Consume(whole * blockAlign);
  blocks += whole;
  if (m_bytesHeld < blockAlign) {
    // The rest is copied out before DropBuffer, which gives the memory back to the stream.
    std::memcpy(m_staging, m_pBuffer, m_bytesHeld);
    m_staged = m_bytesHeld;
    DropBuffer();
  }
  Fill(state, out, blocks * kFramesPerBlock);
}

void CSndSrcFileADPCM::ReleaseBuffer() {
  if (m_pOutput != nullptr) {
    // The size must equal the one given to Get, so the channel count must not change while a
    // buffer is held.
    SndAudioBufferCache::Release(OutputBytes(), m_pOutput);
    m_pOutput = nullptr;
  }
}

void CSndSrcFileADPCM::StopStream() {
  ReleaseBuffer();
  CSndSrcFileBase::StopStream();
  m_staged = 0;
}
