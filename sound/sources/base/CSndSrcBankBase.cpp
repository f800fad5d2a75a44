/*
 * Holds a sound's media in memory and keeps the read position and loop region as pointers into it.
 * OpenMedia has to come first, since SetLoopBytes builds on the data start it finds; StopStream
 * lets go of the media and clears the pointers together.
 */
#include "sound/sources/base/CSndSrcBankBase.h"

#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/sources/base/SndMediaHeader.h"

SNDRESULT CSndSrcBankBase::OpenMedia(SndMediaHeader& header) {
  if (!m_media.Acquire(m_pInstance->GetSourceInfo())) {
    return SND_Fail;
  }
  const SNDRESULT parsed = ParseMediaHeader(m_media.Data(), m_media.Size(), header);
  if (parsed != SND_Success) {
    return parsed;
  }
  if (header.DataEnd() > m_media.Size()) {
    // The markers still belong to the header here, so each refusal after a good parse has to free
    // them.
    header.markers.Free();
    return SND_BadMediaHeader;
  }
  if (!header.EndsWithData(m_media.Size())) {
    header.markers.Free();
    return SND_Fail;
  }
  m_pDataStart = m_media.Data() + header.dataOffset;
  m_dataSize = header.dataSize;
  m_pCurrent = m_pDataStart;
  return SND_Success;
}

SNDRESULT CSndSrcBankBase::SetLoopBytes(uint64_t start, uint64_t end) {
  if (start > m_dataSize || end > m_dataSize || end < start) {
    return SND_BadMediaHeader;
  }
  // A loop without a whole block would wrap for ever without a frame.
  if (m_loopsLeft != 1 && end - start < m_blockAlign) {
    return SND_BadMediaHeader;
  }
  m_pLoopStart = m_pDataStart + start;
  m_pLoopEnd = m_pDataStart + end;
  return SND_Success;
}

void CSndSrcBankBase::WrapToLoopStart() {
  m_pCurrent = m_pLoopStart;
  // 0 means endless and stays 0. Callers wrap only while passes remain: from 1 the count would
  // drop to 0 and loop for ever.
  if (m_loopsLeft != 0) {
    --m_loopsLeft;
  }
}

void CSndSrcBankBase::VirtualOn(uint32_t behavior) {
  if (behavior == kSndResumeFromStart) {
    m_pCurrent = m_pDataStart;
    m_loopsLeft = m_pInstance->GetLoopCount();
  }
}

SNDRESULT CSndSrcBankBase::VirtualOff(uint32_t behavior, bool useSourceOffset) {
  if (behavior == kSndResumeFromElapsed && useSourceOffset) {
    return ChangeSourcePosition();
  }
  return SND_Success;
}

SNDRESULT CSndSrcBankBase::StopLooping() {
  // With one pass left PassEnd becomes the data's end, so play runs on through the loop end.
  m_loopsLeft = 1;
  return SND_Success;
}

void CSndSrcBankBase::StopStream() {
  FreeMarkers();
  m_media.Release();
  m_pCurrent = m_pLoopStart = m_pLoopEnd = m_pDataStart = nullptr;
  m_dataSize = 0;
}

double CSndSrcBankBase::GetDuration() const {
  const uint16_t loops = m_pInstance->GetLoopCount();
  if (loops == 0 || m_format.sampleRate == 0 || m_blockAlign == 0) {
    return 0.0;
  }
  // Every pass but the last adds the loop region: 3 passes over a 4-block loop in 10 blocks of
  // data last 4 * 2 + 10 = 18 blocks.
  const double loopBytes = static_cast<double>(m_pLoopEnd - m_pLoopStart);
  return (loopBytes * (loops - 1) + m_dataSize) / m_blockAlign * m_framesPerBlock * 1000.0 /
         m_format.sampleRate;
}

double CSndSrcBankBase::GetDurationOnePass() const {
  if (m_format.sampleRate == 0 || m_blockAlign == 0) {
    return 0.0;
  }
  return static_cast<double>(m_dataSize) / m_blockAlign * m_framesPerBlock * 1000.0 / m_format.sampleRate;
}
