/*
 * Feeds a voice PCM frames straight out of the stream buffer, copying only a frame cut in two or
 * frames at an odd address. ParseHeader turns the header's sizes and loop points into byte offsets
 * in the file. GetBuffer notes in m_bytesHandedOut how much of the stream buffer it gave out, and
 * ReleaseBuffer consumes that much, so the two must alternate. A cut frame's first bytes wait in
 * m_pPartial until the next stream buffer brings the rest.
 */
#include "sound/sources/pcm/CSndSrcFilePCM.h"

#include <algorithm>
#include <cstring>

#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/sources/base/SndMediaHeader.h"
#include "sound/sources/pcm/SndPcmFormat.h"

SNDRESULT CSndSrcFilePCM::ParseHeader(const uint8_t* buffer, uint32_t size) {
  SndMediaHeader header;
  header.wantsMarkers = true;
  header.wantsLoop = true;
  const SNDRESULT parsed = ParseMediaHeader(buffer, size, header);
  if (parsed != SND_Success) {
    return parsed;
  }
  TakeHeader(header);
  if (!IsPlayablePcm(header)) {
    return SND_BadMediaHeader;
  }
  const uint32_t blockAlign = header.BlockAlign();
  PublishFormat(header.SampleRate(), header.ChannelMask(), header.BitsPerSample(), blockAlign);
  m_dataOffset = header.dataOffset;
  // Bytes after the last whole frame (a cut frame, or a pad byte counted in the size) are
  // never played: a stream wrapping after them would start every later pass mid-frame.
  m_dataSize = header.dataSize - header.dataSize % blockAlign;
  m_totalFrames = m_dataSize / blockAlign;
  const uint64_t dataEnd = uint64_t{m_dataOffset} + m_dataSize;
  if (dataEnd > 0xFFFFFFFFu) {
    return SND_BadMediaHeader;
  }
  // The loop end is inclusive, hence the + 1: with 4-byte frames from offset 44, frames 10 to 19
  // give bytes 84 up to 124. The sums are 64-bit so that a huge frame number cannot wrap and pass
  // the check against dataEnd.
  if (m_loopsLeft != 1 && m_loopEnd != 0) {
    const uint64_t start = uint64_t{m_loopStart} * blockAlign + m_dataOffset;
    const uint64_t end = uint64_t{m_loopEnd + 1ull} * blockAlign + m_dataOffset;
    if (m_loopEnd < m_loopStart || end > dataEnd) {
      return SND_BadMediaHeader;
    }
    m_loopStartOffset = static_cast<uint32_t>(start);
    m_loopEndOffset = static_cast<uint32_t>(end);
  } else {
    m_loopStartOffset = m_dataOffset;
    m_loopEndOffset = static_cast<uint32_t>(dataEnd);
    m_loopStart = 0;
    m_loopEnd = m_totalFrames - 1;
  }
  // Explicit loop points span at least one frame by now, so this catches a looping medium without
  // a single whole frame, whose passes would play nothing.
  if (m_loopsLeft != 1 && m_loopEndOffset - m_loopStartOffset < blockAlign) {
    return SND_BadMediaHeader;
  }
  if (SetStreamHeuristics(GetThroughput()) != SND_Success ||
      m_pStream->SetMinimalBufferSize(blockAlign) != SND_Success) {
    return SND_Fail;
  }
  return SND_Success;
}

// Bytes per millisecond: 4-byte frames at 48000 Hz give 192.
float CSndSrcFilePCM::GetThroughput() const {
  return static_cast<float>(BlockAlign()) * static_cast<float>(m_format.sampleRate) * 0.001f;
}

SNDRESULT CSndSrcFilePCM::FindClosestFileOffset(uint32_t frame, uint32_t& realFrame,
                                                uint32_t& fileOffset) const {
  realFrame = frame;
  fileOffset = frame * BlockAlign() + m_dataOffset;
  return SND_Success;
}

void CSndSrcFilePCM::GetBuffer(SndVPLState& state) {
  const SNDRESULT prepared = PrepareBytes();
  if (prepared != SND_DataReady) {
    state.result = prepared;
    return;
  }
  const uint32_t blockAlign = BlockAlign();
  // The missing bytes come from the front of the new stream buffer, and only they count as handed
  // out: the earlier part was consumed with its own buffer.
  if (m_partialBytes > 0) {
    const uint32_t missing = blockAlign - m_partialBytes;
    if (missing > m_bytesHeld) {
      state.result = SND_Fail;
      return;
    }
    std::memcpy(m_pPartial + m_partialBytes, m_pBuffer, missing);
    m_bytesHandedOut = missing;
    m_partialHandedOut = true;
    Fill(state, m_pPartial, 1);
    return;
  }
  const uint32_t whole = m_bytesHeld / blockAlign;
  // A misaligned run goes through a copy that holds kSndBufferFrames at most, while an aligned one
  // is limited only by the caller.
  const uint32_t wanted = SndAlignedPcm::IsAligned(m_pBuffer)
                              ? state.buffer.maxFrames
                              : std::min<uint32_t>(state.buffer.maxFrames, kSndBufferFrames);
  const uint32_t frames = std::min(wanted, whole);
  const void* const data = m_aligned.Place(m_pBuffer, frames, blockAlign);
  if (data == nullptr) {
    state.result = SND_Fail;
    return;
  }
  m_bytesHandedOut = frames * blockAlign;
  const uint32_t remainder = m_bytesHeld % blockAlign;
  // Saved only when the last whole frame goes out too; until then the remainder stays in the
  // stream buffer behind unplayed frames. With 4-byte frames, 4098 bytes give 1024 frames and a
  // remainder of 2.
  if (frames == whole && remainder != 0) {
    // The rest of a frame that the next stream buffer completes.
    if (m_pPartial == nullptr) {
      m_pPartial = static_cast<uint8_t*>(SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, blockAlign));
      if (m_pPartial == nullptr) {
        state.result = SND_Fail;
        return;
      }
    }
    std::memcpy(m_pPartial, m_pBuffer + m_bytesHandedOut, remainder);
    m_partialBytes = remainder;
    m_bytesHandedOut += remainder;
  }
  Fill(state, data, frames);
}

void CSndSrcFilePCM::ReleaseBuffer() {
  m_aligned.Release();
  Consume(std::min(m_bytesHandedOut, m_bytesHeld));
  m_bytesHandedOut = 0;
  // Bytes merely saved by the last GetBuffer must survive this call; they are dropped only once
  // their completed frame was handed out.
  if (m_partialHandedOut) {
    m_partialHandedOut = false;
    m_partialBytes = 0;
  }
  if (m_bytesHeld == 0 && HoldsBuffer()) {
    DropBuffer();
  }
}

// The destructor calls this as well, so it must bear being run twice: the pointer is nulled and
// the counters cleared.
void CSndSrcFilePCM::StopStream() {
  m_aligned.Release();
  CSndSrcFileBase::StopStream();
  if (m_pPartial != nullptr) {
    SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pPartial);
    m_pPartial = nullptr;
  }
  m_partialBytes = 0;
  m_partialHandedOut = false;
  m_bytesHandedOut = 0;
}
