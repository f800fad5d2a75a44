/*
 * Plays PCM by pointing each buffer into the media in memory. StartStream checks the header,
 * publishes the format and sets the loop's byte range; GetBuffer and TimeSkip then move m_pCurrent
 * through Advance, which wraps to the loop start or ends the play. Both clip their frames to the
 * pass's end first, so no buffer straddles a loop.
 */
#include "sound/sources/pcm/CSndSrcBankPCM.h"

#include <algorithm>

#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/sources/base/SndMediaHeader.h"
#include "sound/sources/pcm/SndPcmFormat.h"

SNDRESULT CSndSrcBankPCM::StartStream() {
  SndMediaHeader header;
  header.wantsMarkers = true;
  header.wantsLoop = true;
  const SNDRESULT opened = OpenMedia(header);
  if (opened != SND_Success) {
    return opened;
  }
  TakeHeader(header);
  if (!IsPlayablePcm(header)) {
    return SND_BadMediaHeader;
  }
  m_blockAlign = header.BlockAlign();
  PublishFormat(header.SampleRate(), header.ChannelMask(), header.BitsPerSample(), m_blockAlign);
  uint64_t loopEnd = m_dataSize;
  // The header's loop end is inclusive and becomes one past the last byte: frame 999 at 4 bytes a
  // frame gives 4000. Without a loop, or when played once, the pass runs to the end of the data.
  if (m_loopEnd != 0 && m_pInstance->GetLoopCount() != 1) {
    loopEnd = (uint64_t{m_loopEnd} + 1) * m_blockAlign;
  } else {
    m_loopEnd = TotalFrames() - 1;
  }
  if (m_loopEnd < m_loopStart) {
    return SND_BadMediaHeader;
  }
  const SNDRESULT loop = SetLoopBytes(uint64_t{m_loopStart} * m_blockAlign, loopEnd);
  if (loop != SND_Success) {
    return loop;
  }
  if ((m_pInstance->GetSeekFlags() & kSndSeekPending) != 0) {
    return ChangeSourcePosition();
  }
  return SND_Success;
}

uint32_t CSndSrcBankPCM::FramesToPassEnd(uint32_t wanted) const {
  const auto left = static_cast<uint32_t>(PassEnd() - m_pCurrent) / m_blockAlign;
  return std::min(wanted, left);
}

SNDRESULT CSndSrcBankPCM::Advance(uint32_t frames) {
  m_pCurrent += static_cast<size_t>(frames) * m_blockAlign;
  if (!AtPassEnd()) {
    return SND_DataReady;
  }
  // Exactly one pass left ends the play; any other value wraps, zero included.
  if (m_loopsLeft == 1) {
    return SND_NoMoreData;
  }
  WrapToLoopStart();
  return SND_DataReady;
}

void CSndSrcBankPCM::GetBuffer(SndVPLState& state) {
  SndAudioBuffer& buffer = state.buffer;
  // Misaligned media goes out as a copy, so its buffers are held to kSndBufferFrames.
  const uint32_t wanted = SndAlignedPcm::IsAligned(m_pCurrent)
                              ? buffer.maxFrames
                              : std::min<uint32_t>(buffer.maxFrames, kSndBufferFrames);
  const uint32_t frames = FramesToPassEnd(wanted);
  const void* const data = m_aligned.Place(m_pCurrent, frames, m_blockAlign);
  if (data == nullptr) {
    state.result = SND_Fail;
    return;
  }
  // Taken before Advance moves or wraps m_pCurrent, as markers and position refer to the buffer's
  // first frame.
  const uint32_t position = Position();
  buffer.data = const_cast<void*>(data);
  buffer.channelMask = m_format.ChannelMask();
  buffer.maxFrames = static_cast<uint16_t>(frames);
  buffer.validFrames = static_cast<uint16_t>(frames);
  GetBufferMarkers(buffer, position);
  SetBufferPosition(buffer, position, TotalFrames());
  state.result = Advance(frames);
}

SNDRESULT CSndSrcBankPCM::TimeSkip(uint32_t& frames) {
  // The caller gets back the frames really skipped, which may be fewer than asked: a skip stops at
  // the pass's end.
  frames = FramesToPassEnd(frames);
  UpdatePosition(Position(), frames, TotalFrames());
  return Advance(frames);
}

SNDRESULT CSndSrcBankPCM::ChangeSourcePosition() {
  const uint64_t offset = uint64_t{GetSourceOffset()} * m_blockAlign;
  // PCM can start at any frame, so the seek lands exactly and leaves no frames over.
  m_pInstance->SetSeekDone(0);
  if (offset >= m_dataSize) {
    m_pCurrent = DataEnd();
    return SND_Fail;
  }
  m_pCurrent = m_pDataStart + offset;
  return SND_Success;
}

// Runs from the destructor too, so it must bear being called on a source already stopped or never
// started.
void CSndSrcBankPCM::StopStream() {
  m_aligned.Release();
  CSndSrcBankBase::StopStream();
}
