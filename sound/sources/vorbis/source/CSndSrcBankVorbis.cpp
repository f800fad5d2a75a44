/*
 * Plays a sound that lies whole in memory as a run of passes over its packets. StartStream checks
 * the header, takes a reference to the shared set-up and places the decoder at the first audio
 * packet; each GetBuffer then decodes on from m_pCurrent up to m_pEndOfFeed. Both that end and the
 * frames dropped at it depend on whether m_loopsLeft is 1, so they have to be set again after the
 * count changes and before decoding goes on. TimeSkip moves only the counters; VirtualOff brings
 * the read position and the decoder back in line with them when it resumes from the start or the
 * elapsed position.
 */
#include "sound/sources/vorbis/source/CSndSrcBankVorbis.h"

#include <algorithm>
#include <cstring>

#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/sources/base/SndMediaHeader.h"
#include "sound/sources/vorbis/CSndVorbisSetupCache.h"
#include "sound/sources/vorbis/source/SndVorbisMediaHeader.h"

// StopStream ends the decoder first, because the decoder was initialised on the set-up whose
// reference is given back here.
CSndSrcBankVorbis::~CSndSrcBankVorbis() {
  CSndSrcBankVorbis::StopStream();
  SND::CSndVorbisSetupCache::Release(m_pSetup);
}

SNDRESULT CSndSrcBankVorbis::StartStream() {
  if (!m_media.Acquire(m_pInstance->GetSourceInfo())) {
    return SND_Fail;
  }
  SndMediaHeader header;
  header.wantsMarkers = true;
  header.wantsLoop = true;
  header.wantsVorb = true;
  const SNDRESULT parsed = ParseMediaHeader(m_media.Data(), m_media.Size(), header);
  if (parsed != SND_Success) {
    return parsed;
  }
  TakeHeader(header);
  if (header.DataEnd() > m_media.Size()) {
    return SND_BadMediaHeader;
  }
  if (!header.EndsWithData(m_media.Size())) {
    return SND_Fail;
  }
  if (ReadVorbisHeader(header, m_vorb) != SND_Success) {
    return SND_BadMediaHeader;
  }
  const uint32_t channels = header.Channels();
  PublishFormat(header.SampleRate(), header.ChannelMask(), 16, 2 * channels);
  if (SetVorbisLoopFrames(m_vorb, !LastPass(), m_loopStart, m_loopEnd) != SND_Success) {
    return SND_BadMediaHeader;
  }
  m_pDataStart = m_media.Data() + header.dataOffset;
  m_dataSize = header.dataSize;
  m_position = 0;
  // Needs m_pDataStart, m_dataSize and m_vorb, so it comes after all three are filled.
  SetEndOfFeed();
  if (m_vorb.seekTableSize == 0 && NeedsVorbisSeekTable(*m_pInstance)) {
    return SND_Fail;
  }
  if (m_vorb.seekTableSize > 0) {
    m_pSeekTable =
        static_cast<uint8_t*>(SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, m_vorb.seekTableSize));
    if (m_pSeekTable == nullptr) {
      return SND_InsufficientMemory;
    }
    // This copy belongs to the source and lives until StopStream; seeks look frames up in it, not
    // in the media.
    std::memcpy(m_pSeekTable, m_pDataStart, m_vorb.seekTableSize);
  }
  const uint8_t* const setup = m_pDataStart + m_vorb.seekTableSize;
  // The set-up's length comes first, low byte first: bytes 0x34 0x12 give 0x1234. The packet
  // itself starts two bytes in.
  const uint32_t setupSize = static_cast<uint32_t>(setup[0] | setup[1] << 8);
  if (m_vorb.CheckSetupPacket(setupSize) != SND_Success) {
    return SND_BadMediaHeader;
  }
  // StopStream keeps the set-up, so a source that is started again still holds a reference here,
  // which must go before the pointer is overwritten.
  SND::CSndVorbisSetupCache::Release(m_pSetup);
  m_pSetup = SND::CSndVorbisSetupCache::Acquire(m_vorb, static_cast<int32_t>(channels), setup + 2, setupSize);
  if (m_pSetup == nullptr || !m_decoder.Init(*m_pSetup)) {
    return SND_Fail;
  }
  m_pCurrent = m_pDataStart + m_vorb.firstAudioPacketOffset;
  uint32_t skip = 0;
  if ((m_pInstance->GetSeekFlags() & kSndSeekPending) != 0) {
    const SNDRESULT sought = SeekToStartOffset(skip);
    if (sought != SND_Success) {
      return sought;
    }
  }
  ResetDecoder(skip);
  return SND_Success;
}

// The last pass reads to the end of the data, an earlier one only to the end of the loop.
void CSndSrcBankVorbis::SetEndOfFeed() {
  m_pEndOfFeed = LastPass() ? m_pDataStart + m_dataSize : m_pDataStart + m_vorb.LoopEndOffset();
}

void CSndSrcBankVorbis::ResetDecoder(uint32_t skip) {
  m_decoder.Reset(skip, LastPass() ? m_vorb.lastGranuleExtra : m_vorb.loopEndExtra);
  m_framesThisPass = 0;
}

// Fails for a frame at or past the total, or one the table cannot place, and then leaves the read
// position alone. m_position takes the asked frame, not the packet's: for frame 5000 with an entry
// at 4096, decoding starts at 4096, 904 frames are dropped and the position is 5000.
SNDRESULT CSndSrcBankVorbis::SeekToFrame(uint32_t frame, uint32_t& skip) {
  skip = 0;
  if (frame >= m_vorb.totalFrames) {
    return SND_Fail;
  }
  uint32_t real = 0;
  uint32_t offset = 0;
  if (SND::VorbisSeekTableLookup(m_pSeekTable, m_vorb, m_dataSize, frame, real, offset) != SND_Success) {
    return SND_Fail;
  }
  m_pCurrent = m_pDataStart + offset;
  SetEndOfFeed();
  // A seek table may leave far more than a packet's frames between its entries: the
  // decoder skips them all, whole packets without synthesis.
  skip = frame - real;
  m_position = frame;
  return SND_Success;
}

// The seek is marked done even when it fails, so the request does not stay pending.
SNDRESULT CSndSrcBankVorbis::SeekToStartOffset(uint32_t& skip) {
  const uint32_t frame = GetSourceOffset();
  const SNDRESULT sought = SeekToFrame(frame, skip);
  m_pInstance->SetSeekDone(0);
  return sought;
}

void CSndSrcBankVorbis::JumpToLoopStart() {
  m_pCurrent = m_pDataStart + m_vorb.LoopStartOffset();
  // A count of 0 means endless looping and is never lowered. The count changes before the two
  // calls below because both test for the last pass: going from 2 to 1 opens the feed up to the
  // end of the data.
  if (m_loopsLeft != 0) {
    --m_loopsLeft;
  }
  SetEndOfFeed();
  ResetDecoder(m_vorb.loopBeginExtra);
  m_position = m_loopStart;
}

void CSndSrcBankVorbis::GetBuffer(SndVPLState& state) {
  SndAudioBuffer& buffer = state.buffer;
  const uint32_t wanted = buffer.maxFrames;
  const uint32_t available = m_pCurrent < m_pEndOfFeed ? static_cast<uint32_t>(m_pEndOfFeed - m_pCurrent) : 0;
  if (!m_decoder.Decode(m_pCurrent, available, wanted, true, m_vorb.largestPacket)) {
    state.result = SND_Fail;
    return;
  }
  SNDRESULT status = m_decoder.Status();
  const uint32_t produced = status == SND_Fail ? 0 : m_decoder.FramesProduced();
  buffer.data = m_decoder.Output();
  buffer.channelMask = m_format.ChannelMask();
  buffer.maxFrames = static_cast<uint16_t>(kSndBufferFrames);
  buffer.validFrames = static_cast<uint16_t>(produced);
  // Markers and position describe the first frame of this buffer, so they are set before
  // m_position moves on.
  GetBufferMarkers(buffer, m_position);
  SetBufferPosition(buffer, m_position, m_vorb.totalFrames);
  if (status == SND_Fail) {
    state.result = SND_Fail;
    return;
  }
  m_position += produced;
  m_pCurrent += m_decoder.BytesConsumed();
  m_framesThisPass += produced;
  // With every byte of the pass given, a decoder that makes nothing more has reached its
  // end, even when what is left cannot form a packet (a cut last packet).
  const bool passOver =
      status == SND_NoMoreData || (status == SND_NoDataReady && produced == 0 && wanted > 0);
  // m_loopEnd is the last frame inside the loop and m_position the next frame to play: a loop
  // ending at 99 is over once the position is 100.
  if (!LastPass() && (m_position > m_loopEnd || passOver)) {
    // A pass that gave no frames would give none next time either; ending here prevents looping
    // forever in silence.
    if (passOver && m_framesThisPass == 0) {
      state.result = SND_NoMoreData;
      return;
    }
    JumpToLoopStart();
    status = SND_DataReady;
  } else if (passOver) {
    status = SND_NoMoreData;
  }
  state.result = status;
}

// Advances without decoding and lowers `frames` to what was really passed. The sum is 64-bit so
// that a large skip cannot wrap.
SNDRESULT CSndSrcBankVorbis::TimeSkip(uint32_t& frames) {
  const uint32_t old = m_position;
  const uint64_t reached = uint64_t{old} + frames;
  SNDRESULT result = SND_DataReady;
  // Media that say they hold no frames end at once: their last frame, counted as one
  // before the first, would lie a whole 32-bit count of frames away.
  if (LastPass() && reached >= m_vorb.totalFrames) {
    frames = m_vorb.totalFrames > old ? m_vorb.totalFrames - old : 0;
    m_position = m_vorb.totalFrames;
    result = SND_NoMoreData;
  } else if (!LastPass() && reached > m_loopEnd) {
    // The skip stops at the loop's end and the rest is not carried over: at frame 900 with a loop
    // end of 999, a skip of 200 becomes 100 and the position returns to the loop start.
    frames = m_loopEnd >= old ? m_loopEnd - old + 1 : 0;
    m_position = m_loopStart;
    if (m_loopsLeft != 0) {
      --m_loopsLeft;
    }
  } else {
    m_position = static_cast<uint32_t>(reached);
  }
  UpdatePosition(old, frames, m_vorb.totalFrames);
  return result;
}

SNDRESULT CSndSrcBankVorbis::VirtualOff(uint32_t behavior, bool useSourceOffset) {
  uint32_t skip = 0;
  SNDRESULT result = SND_Success;
  if (behavior == kSndResumeFromStart) {
    m_pCurrent = m_pDataStart + m_vorb.firstAudioPacketOffset;
    m_position = 0;
    // The full loop count is restored before SetEndOfFeed, which reads it.
    m_loopsLeft = m_pInstance->GetLoopCount();
    SetEndOfFeed();
  } else if (behavior == kSndResumeFromElapsed) {
    result = useSourceOffset ? SeekToStartOffset(skip) : SeekToFrame(m_position, skip);
  } else {
    return SND_Success;
  }
  ResetDecoder(skip);
  return result;
}

SNDRESULT CSndSrcBankVorbis::ChangeSourcePosition() {
  uint32_t skip = 0;
  const SNDRESULT result = SeekToStartOffset(skip);
  if (result == SND_Success) {
    ResetDecoder(skip);
  }
  return result;
}

// The pass under way becomes the last without a decoder reset: only its end moves, from the loop
// end to the end of the data, and with it the number of frames to drop there.
SNDRESULT CSndSrcBankVorbis::StopLooping() {
  m_decoder.Decoder().dsp.framesToDrop = m_vorb.lastGranuleExtra;
  m_loopsLeft = 1;
  SetEndOfFeed();
  return SND_Success;
}

double CSndSrcBankVorbis::GetDuration() const {
  const uint16_t loops = m_pInstance->GetLoopCount();
  if (loops == 0 || m_format.sampleRate == 0) {
    return 0.0;
  }
  // Both loop bounds are inclusive, hence the 1. With 48000 frames at 48000 Hz, a loop over 24000
  // to 47999 and 3 passes, 24000 x 2 + 48000 frames last 2000 ms.
  const double loopFrames = static_cast<double>(uint64_t{m_loopEnd} - m_loopStart + 1);
  return (loopFrames * (loops - 1) + m_vorb.totalFrames) * 1000.0 / m_format.sampleRate;
}

double CSndSrcBankVorbis::GetDurationOnePass() const {
  return m_format.sampleRate != 0 ? m_vorb.totalFrames * 1000.0 / m_format.sampleRate : 0.0;
}

void CSndSrcBankVorbis::StopStream() {
  m_decoder.Term();
  if (m_pSeekTable != nullptr) {
    SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pSeekTable);
    m_pSeekTable = nullptr;
  }
  FreeMarkers();
  m_media.Release();
  // These point into the media just released, so they must not outlive it.
  m_pDataStart = m_pCurrent = m_pEndOfFeed = nullptr;
}
