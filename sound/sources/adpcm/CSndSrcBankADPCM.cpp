/*
 * Decodes ADPCM media held in memory into 16-bit buffers, looping and moving in whole blocks of 64
 * frames. StartStream comes first: it sets the block size by which the other methods divide and
 * puts the loop bounds on block edges. GetBuffer and TimeSkip both advance through Walk, one
 * decoding the spans it hands out, the other just reporting their positions. Frames short of a
 * block are carried from skip to skip in m_skipCarry, or passed to the instance after a seek.
 */
#include "sound/sources/adpcm/CSndSrcBankADPCM.h"

#include <algorithm>

#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/SndAudioBufferCache.h"
#include "sound/sources/adpcm/AdpcmDecoder.h"
#include "sound/sources/adpcm/AdpcmTables.h"
#include "sound/sources/adpcm/SndAdpcmFormat.h"
#include "sound/sources/base/SndMediaHeader.h"

namespace {

constexpr uint32_t kFramesPerBlock = SND::kAdpcmFramesPerBlock;
constexpr uint32_t kMaxBlocks = kSndBufferFrames / kFramesPerBlock;

} // namespace

SNDRESULT CSndSrcBankADPCM::StartStream() {
  SndMediaHeader header;
  header.wantsMarkers = true;
  header.wantsLoop = true;
  const SNDRESULT opened = OpenMedia(header);
  if (opened != SND_Success) {
    return opened;
  }
  TakeHeader(header);
  if (!IsPlayableAdpcm(header)) {
    return SND_BadMediaHeader;
  }
  m_blockAlign = header.BlockAlign();
  m_framesPerBlock = kFramesPerBlock;
  // Cuts off a partial block at the end: 1000 bytes of 72-byte blocks become 936.
  m_dataSize -= m_dataSize % m_blockAlign;
  PublishFormat(header.SampleRate(), header.ChannelMask(), 16, 2u * header.Channels());
  const uint64_t start = uint64_t{m_loopStart >> 6} * m_blockAlign;
  uint64_t end = m_dataSize;
  if (m_loopEnd != 0 && m_pInstance->GetLoopCount() != 1) {
    if (m_loopEnd < m_loopStart) {
      return SND_BadMediaHeader;
    }
    // m_loopEnd is the loop's last frame, so 1 is added before rounding down. A loop over frames
    // 100 to 255 becomes blocks 1 to 3, which are frames 64 to 255.
    end = ((uint64_t{m_loopEnd} + 1) >> 6) * m_blockAlign;
  }
  const SNDRESULT loop = SetLoopBytes(start, end);
  if (loop != SND_Success) {
    return loop;
  }
  // Read back from the pointers, so that the frame numbers match the block edges in use.
  m_loopStart = FrameOf(m_pLoopStart);
  m_loopEnd = FrameOf(m_pLoopEnd) - 1;
  // Comes last, because the seek needs the block size and the trimmed data size.
  if ((m_pInstance->GetSeekFlags() & kSndSeekPending) != 0) {
    return ChangeSourcePosition();
  }
  return SND_Success;
}

uint32_t CSndSrcBankADPCM::TotalFrames() const {
  return m_dataSize / m_blockAlign * kFramesPerBlock;
}

uint32_t CSndSrcBankADPCM::FrameOf(const uint8_t* at) const {
  return static_cast<uint32_t>(at - m_pDataStart) / m_blockAlign * kFramesPerBlock;
}

// Hands out the wanted blocks as contiguous spans and advances m_pCurrent. While loops remain it
// runs to the loop end and wraps: with 5 wanted and 2 before the end, span gets 2 and 3 stay due.
// On the last pass the loop end no longer counts and the data end does. A span can have 0 blocks.
template <class Span> SNDRESULT CSndSrcBankADPCM::Walk(uint32_t blocks, Span&& span) {
  while (blocks > 0 && m_loopsLeft != 1) {
    const uint32_t toEnd =
        m_pCurrent < m_pLoopEnd ? static_cast<uint32_t>(m_pLoopEnd - m_pCurrent) / m_blockAlign : 0;
    if (blocks < toEnd) {
      span(m_pCurrent, blocks);
      m_pCurrent += static_cast<size_t>(blocks) * m_blockAlign;
      return SND_DataReady;
    }
    span(m_pCurrent, toEnd);
    blocks -= toEnd;
    WrapToLoopStart();
  }
  if (blocks == 0) {
    return SND_DataReady;
  }
  const uint32_t left =
      m_pCurrent < DataEnd() ? static_cast<uint32_t>(DataEnd() - m_pCurrent) / m_blockAlign : 0;
  SNDRESULT result = SND_DataReady;
  // Equality counts as the end, so the call that takes the last block already reports it.
  if (blocks >= left) {
    blocks = left;
    result = SND_NoMoreData;
  }
  span(m_pCurrent, blocks);
  m_pCurrent += static_cast<size_t>(blocks) * m_blockAlign;
  return result;
}

void CSndSrcBankADPCM::GetBuffer(SndVPLState& state) {
  SndAudioBuffer& buffer = state.buffer;
  if (m_pOutput == nullptr) {
    m_pOutput = SndAudioBufferCache::Get(OutputBytes());
    if (m_pOutput == nullptr) {
      state.result = SND_Fail;
      return;
    }
  }
  // Taken before Walk moves the read position.
  const uint32_t start = FrameOf(m_pCurrent);
  const uint32_t channels = Channels();
  auto* const out = static_cast<int16_t*>(m_pOutput);
  uint32_t written = 0;
  // Every span holds a block at least, so a buffer has at most one a block.
  MarkerSpan spans[kMaxBlocks];
  uint32_t spanCount = 0;
  const uint32_t wanted = AdpcmBlocksFor(buffer.maxFrames);
  state.result = Walk(wanted, [&](const uint8_t* from, uint32_t blocks) {
    // An empty span would use up an entry of spans, which has room for just one per block.
    if (blocks == 0) {
      return;
    }
    SND::DecodeAdpcmBlocks(from, out + static_cast<size_t>(written) * kFramesPerBlock * channels, blocks,
                           m_blockAlign, channels);
    written += blocks;
    spans[spanCount++] = MarkerSpan{FrameOf(from), blocks * kFramesPerBlock};
  });
  buffer.data = m_pOutput;
  buffer.channelMask = m_format.ChannelMask();
  buffer.maxFrames = static_cast<uint16_t>(kSndBufferFrames);
  buffer.validFrames = static_cast<uint16_t>(written * kFramesPerBlock);
  GetBufferMarkers(buffer, spans, spanCount);
  SetBufferPosition(buffer, start, TotalFrames());
}

void CSndSrcBankADPCM::ReleaseBuffer() {
  if (m_pOutput != nullptr) {
    // The size expression is the one GetBuffer used to get the buffer. Clearing the pointer makes
    // a second release do nothing and the next GetBuffer fetch a new one.
    SndAudioBufferCache::Release(OutputBytes(), m_pOutput);
    m_pOutput = nullptr;
  }
}

SNDRESULT CSndSrcBankADPCM::TimeSkip(uint32_t& frames) {
  // The frames into a block wait for the next skip: a virtual voice skips a buffer at
  // the output rate each time, whole blocks or not, and dropped they would slow it down,
  // or stop it for good below a block a buffer.
  const uint64_t due = uint64_t{m_skipCarry} + frames;
  uint32_t skipped = 0;
  const SNDRESULT result = Walk(static_cast<uint32_t>(std::min<uint64_t>(due / kFramesPerBlock, UINT32_MAX)),
                                [&](const uint8_t* from, uint32_t blocks) {
                                  UpdatePosition(FrameOf(from), blocks * kFramesPerBlock, TotalFrames());
                                  skipped += blocks;
                                });
  if (result == SND_NoMoreData) {
    const uint64_t reached = uint64_t{skipped} * kFramesPerBlock;
    // Gives back just this call's share: with 36 carried, 100 asked and one block left, 64 frames
    // were reached and 28 of them are new.
    frames = static_cast<uint32_t>(reached > m_skipCarry ? reached - m_skipCarry : 0);
    m_skipCarry = 0;
  } else {
    // Two skips of 100 frames move 1 block and carry 36, then move 2 blocks and carry 8.
    m_skipCarry = static_cast<uint32_t>(due % kFramesPerBlock);
  }
  return result;
}

void CSndSrcBankADPCM::VirtualOn(uint32_t behavior) {
  m_skipCarry = 0;
  CSndSrcBankBase::VirtualOn(behavior);
}

SNDRESULT CSndSrcBankADPCM::VirtualOff(uint32_t behavior, bool useSourceOffset) {
  if (behavior == kSndResumeFromElapsed && !useSourceOffset && m_skipCarry > 0) {
    // Decoding resumes at the block the skips reached; the frames into it are dropped.
    m_pInstance->SetSeekDone(m_skipCarry);
  }
  m_skipCarry = 0;
  return CSndSrcBankBase::VirtualOff(behavior, useSourceOffset);
}

SNDRESULT CSndSrcBankADPCM::ChangeSourcePosition() {
  m_skipCarry = 0;
  const uint32_t frame = GetSourceOffset();
  // Frame 200 lies 8 frames into block 3: the read position goes to the start of that block and
  // the 8 are passed on.
  m_pInstance->SetSeekDone(frame % kFramesPerBlock);
  const uint64_t offset = uint64_t{frame / kFramesPerBlock} * m_blockAlign;
  if (offset >= m_dataSize) {
    m_pCurrent = DataEnd();
    return SND_Fail;
  }
  m_pCurrent = m_pDataStart + offset;
  return SND_Success;
}

// A buffer still held goes back to the cache before the base class stops the stream.
void CSndSrcBankADPCM::StopStream() {
  ReleaseBuffer();
  CSndSrcBankBase::StopStream();
}
