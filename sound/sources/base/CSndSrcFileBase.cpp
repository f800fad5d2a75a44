/*
 * Streams a sound's file and hands its bytes to a derived source, which decodes them and calls
 * Fill. The stream runs ahead of what is heard, so two places are tracked: the file position of
 * the bytes read and the frame position of the buffers handed out. When the stream reaches the
 * loop end it is sent back at once and m_loopsAhead goes up; Fill brings it down when the play
 * position makes the same wrap. Opening creates the stream, parsing the header supplies offsets
 * and loop region, and only then can bytes be cut to the pass or a seek be made.
 */
#include "sound/sources/base/CSndSrcFileBase.h"

#include <algorithm>

#include "sound/core/streaming/StreamMgr.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

namespace {

constexpr uint32_t kNoFileId = 0xFFFFFFFF;

} // namespace

int8_t CSndSrcFileBase::Priority() const {
  const float priority = std::clamp(m_pInstance->GetPriority(), 0.0f, 100.0f);
  // NaN passes through std::clamp unchanged and is not equal to itself, so it ends as 0 instead of
  // an undefined conversion.
  return static_cast<int8_t>(priority == priority ? priority : 0.0f);
}

SNDRESULT CSndSrcFileBase::OpenOnce() {
  if (m_pStream != nullptr) {
    return SND_Success;
  }
  // Prefetched bytes are the start of the file, so they are of no use when a seek is pending.
  return OpenStream((m_pInstance->GetSourceInfo().flags & kSndSourceFlagPrefetch) != 0 &&
                    (m_pInstance->GetSeekFlags() & kSndSeekPending) == 0);
}

SNDRESULT CSndSrcFileBase::PrepareBytes() {
  const SNDRESULT ready = WaitForBuffering();
  if (ready != SND_DataReady) {
    return ready;
  }
  // A stream buffer can leave no bytes, for example when all of it is header or lies before a seek
  // target, so this goes on until some are held or the end was delivered.
  while (m_bytesHeld == 0 && !EndDelivered()) {
    const SNDRESULT next = NextStreamBuffer();
    if (next != SND_DataReady) {
      return next;
    }
  }
  return m_bytesHeld > 0 ? SND_DataReady : SND_Fail;
}

SNDRESULT CSndSrcFileBase::StartStream() {
  const SNDRESULT opened = OpenOnce();
  if (opened != SND_Success) {
    return opened;
  }
  // The header is already read when prefetched bytes were used. Otherwise this may answer
  // SND_StreamHeaderNotReady, and a later call tries again on the same open stream.
  if (!m_headerRead) {
    return ReadFirstBuffer(true);
  }
  return SND_Success;
}

SNDRESULT CSndSrcFileBase::OpenStream(bool usePrefetch) {
  SND::ISndStreamMgr* const manager = SND::ISndStreamMgr::m_pStreamMgr;
  if (manager == nullptr) {
    return SND_Fail;
  }
  const SndSourceInfo& source = m_pInstance->GetSourceInfo();
  SndFileSystemFlags flags;
  flags.companyId = (source.flags & kSndSourceFlagFileCompany) != 0 ? 1 : 0;
  flags.codecId = source.CodecID();
  flags.isLanguageSpecific = (source.flags & kSndSourceFlagLanguageSpecific) != 0;
  SndAutoStmHeuristics heuristics;
  // Starting values only: throughput and loop offsets are known once the header is parsed, and
  // SetStreamHeuristics then replaces them.
  heuristics.throughput = 1.0f;
  heuristics.loopStart = 0;
  heuristics.loopEnd = 0;
  heuristics.minNumBuffers = 0;
  heuristics.priority = Priority();
  const SndAutoStmBufSettings settings{0, kMinBufferSize, 0};
  SNDRESULT created = SND_Fail;
  if (source.fileName != nullptr) {
    created = manager->CreateAuto(source.fileName, &flags, heuristics, &settings, m_pStream, false);
  } else if (source.fileID != kNoFileId) {
    created = manager->CreateAuto(source.fileID, &flags, heuristics, &settings, m_pStream, false);
  }
  if (created != SND_Success || m_pStream == nullptr) {
    m_pStream = nullptr;
    return SND_Fail;
  }
  m_state = static_cast<uint8_t>((m_state & ~kWaitForBuffering) |
                                 (m_pInstance->WaitsForFullBuffering() ? kWaitForBuffering : 0));
  if (usePrefetch && m_prefetch.Acquire(source)) {
    // Tells DropBuffer that the held bytes are not the stream's to take back.
    m_flags |= kPrefetchHeld;
    const SNDRESULT parsed = ParseHeader(m_prefetch.Data(), m_prefetch.Size());
    if (parsed != SND_Success) {
      return parsed;
    }
    m_headerRead = true;
    m_filePosition = 0;
    m_skip = m_dataOffset;
    // If the prefetched bytes reach the loop end, this has already sent the stream to the loop
    // start. m_loopsAhead is then not 0, and the repositioning below must not undo it.
    const SNDRESULT processed = ProcessBuffer(m_prefetch.Data(), m_prefetch.Size());
    if (processed != SND_Success) {
      return processed;
    }
    // The stream goes on after the prefetched bytes, unless they already hold a whole pass.
    if (m_loopsAhead == 0 && !EndDelivered() && Reposition(m_prefetch.Size()) != SND_Success) {
      return SND_Fail;
    }
  }
  // Started last, so that the first read is made from the position chosen above.
  return m_pStream->Start() == SND_Success ? SND_Success : SND_Fail;
}

SNDRESULT CSndSrcFileBase::ReadFirstBuffer(bool applySeek) {
  void* data = nullptr;
  uint32_t size = 0;
  const SNDRESULT got = m_pStream->GetBuffer(data, size, false);
  if (got == SND_NoDataReady) {
    return SND_StreamHeaderNotReady;
  }
  if ((got != SND_DataReady && got != SND_NoMoreData) || data == nullptr || size == 0) {
    return SND_Fail;
  }
  // Set before parsing, so that DropBuffer returns the buffer to the stream if the header is
  // refused.
  m_holdsStreamBuffer = true;
  m_pBuffer = static_cast<const uint8_t*>(data);
  m_bytesHeld = 0;
  const SNDRESULT parsed = ParseHeader(static_cast<const uint8_t*>(data), size);
  if (parsed != SND_Success) {
    DropBuffer();
    return parsed;
  }
  m_headerRead = true;
  if (applySeek && (m_pInstance->GetSeekFlags() & kSndSeekPending) != 0) {
    // This buffer holds the start of the file, which a pending seek does not want; the header just
    // parsed is what the seek is worked out from.
    DropBuffer();
    return SeekToStartOffset();
  }
  m_filePosition = 0;
  m_skip = m_dataOffset;
  return ProcessBuffer(static_cast<const uint8_t*>(data), size);
}

SNDRESULT CSndSrcFileBase::NextStreamBuffer() {
  DropBuffer();
  if ((m_flags & kFileEnded) != 0) {
    return SND_Fail;
  }
  RefreshPriority();
  void* data = nullptr;
  uint32_t size = 0;
  const SNDRESULT got = m_pStream->GetBuffer(data, size, false);
  // The stream's last buffer comes with SND_NoMoreData and still carries bytes, so it is handled
  // like any other.
  if (got != SND_DataReady && got != SND_NoMoreData) {
    return got;
  }
  if (data == nullptr || size == 0) {
    return SND_Fail;
  }
  m_holdsStreamBuffer = true;
  const SNDRESULT processed = ProcessBuffer(static_cast<const uint8_t*>(data), size);
  return processed == SND_Success ? SND_DataReady : processed;
}

// Takes a new buffer, skips bytes before the wanted offset and cuts those past the end of the
// pass. With a pass end at 10000 and a buffer that brings the file position to 12288, the last
// 2288 bytes are dropped.
SNDRESULT CSndSrcFileBase::ProcessBuffer(const uint8_t* buffer, uint32_t size) {
  m_filePosition += size;
  const uint32_t skipped = std::min(m_skip, size);
  m_pBuffer = buffer + skipped;
  m_bytesHeld = size - skipped;
  m_skip -= skipped;
  const uint32_t passEnd = StreamOnLastPass() ? m_dataOffset + m_dataSize : m_loopEndOffset;
  if (m_filePosition < passEnd) {
    if (FileEndsBefore(m_filePosition)) {
      // The file is shorter than its header says. The bytes held still play, and the next request
      // fails instead of waiting for more.
      m_flags |= kFileEnded;
    }
    return SND_Success;
  }
  const uint32_t beyond = m_filePosition - passEnd;
  // A buffer that holds less than the excess leaves 0 bytes rather than wrapping below it.
  m_bytesHeld = beyond >= m_bytesHeld ? 0 : m_bytesHeld - beyond;
  if (StreamOnLastPass()) {
    m_flags |= kEndDelivered;
    m_skip = 0;
    return SND_Success;
  }
  // Only the next buffer is affected: the bytes held from this one are still to be played.
  if (Reposition(m_loopStartOffset) != SND_Success) {
    return SND_Fail;
  }
  ++m_loopsAhead;
  if (StreamOnLastPass()) {
    // The stream reads the rest of the file after this wrap.
    SndAutoStmHeuristics heuristics;
    m_pStream->GetHeuristics(heuristics);
    heuristics.loopEnd = 0;
    static_cast<void>(m_pStream->SetHeuristics(heuristics));
  }
  return SND_Success;
}

bool CSndSrcFileBase::FileEndsBefore(uint32_t position) const {
  SndStreamInfo info;
  m_pStream->GetInfo(info);
  return info.isOpen && info.size <= position;
}

SNDRESULT CSndSrcFileBase::Reposition(uint32_t offset) {
  int64_t real = 0;
  if (m_pStream->SetPosition(offset, SndMoveMethod::Begin, &real) != SND_Success) {
    return SND_Fail;
  }
  // An answer that is negative or past the request cannot be skipped up to, so the stream is taken
  // to be exactly at the offset.
  if (real < 0 || real > offset) {
    real = offset;
  }
  // The stream may land earlier than asked. For offset 10000 and a real position of 8192, the
  // first 1808 bytes are skipped.
  m_skip = offset - static_cast<uint32_t>(real);
  m_filePosition = static_cast<uint32_t>(real);
  return SND_Success;
}

// Can be called with nothing held. Prefetched bytes are merely forgotten here; their memory stays
// acquired until StopStream.
void CSndSrcFileBase::DropBuffer() {
  if ((m_flags & kPrefetchHeld) != 0) {
    m_flags &= static_cast<uint8_t>(~kPrefetchHeld);
  } else if (m_holdsStreamBuffer && m_pStream != nullptr) {
    static_cast<void>(m_pStream->ReleaseBuffer());
  }
  m_holdsStreamBuffer = false;
  m_pBuffer = nullptr;
  m_bytesHeld = 0;
}

void CSndSrcFileBase::RefreshPriority() {
  SndAutoStmHeuristics heuristics;
  m_pStream->GetHeuristics(heuristics);
  const int8_t priority = Priority();
  if (heuristics.priority != priority) {
    heuristics.priority = priority;
    static_cast<void>(m_pStream->SetHeuristics(heuristics));
  }
}

SNDRESULT CSndSrcFileBase::SetStreamHeuristics(float throughput) {
  SndAutoStmHeuristics heuristics;
  m_pStream->GetHeuristics(heuristics);
  heuristics.throughput = throughput;
  // Read from the loops left and the loop offsets, so both must be up to date before this call.
  const bool loops = m_loopsLeft != 1;
  heuristics.loopStart = loops ? m_loopStartOffset : 0;
  heuristics.loopEnd = loops ? m_loopEndOffset : 0;
  heuristics.priority = Priority();
  return m_pStream->SetHeuristics(heuristics);
}

SNDRESULT CSndSrcFileBase::WaitForBuffering() {
  // Every buffer starts here: a voice whose start failed, or that was stopped, has no
  // stream to read, whatever its caller did with the start's answer.
  if (m_pStream == nullptr) {
    return SND_Fail;
  }
  if ((m_state & kWaitForBuffering) == 0) {
    return SND_DataReady;
  }
  uint32_t buffered = 0;
  const SNDRESULT status = m_pStream->QueryBufferingStatus(buffered);
  if (status != SND_DataReady && status != SND_NoMoreData) {
    return status;
  }
  // Bytes already held have left the stream's own count, so they are added: 12288 buffered and
  // 4096 held satisfy a nominal 16384. A stream with no more data passes at once, as it cannot
  // fill further.
  if (status == SND_DataReady && uint64_t{buffered} + m_bytesHeld < m_pStream->GetNominalBuffering()) {
    return SND_NoDataReady;
  }
  // The wait is made once per start, seek or resume; a stream that runs low later does not bring
  // it back.
  m_state &= static_cast<uint8_t>(~kWaitForBuffering);
  return SND_DataReady;
}

// Publishes decoded frames, attaches their markers and moves the play position; true means that it
// wrapped to the loop start. The frames must fit 16 bits and must not run across a loop end,
// because the wrap sets the position to the loop start without carrying any excess.
bool CSndSrcFileBase::Fill(SndVPLState& state, const void* data, uint32_t frames) {
  SndAudioBuffer& buffer = state.buffer;
  if (frames == 0) {
    buffer.data = nullptr;
    buffer.maxFrames = 0;
    buffer.validFrames = 0;
    buffer.markerCount = 0;
    buffer.markers = nullptr;
    state.result = SND_NoDataReady;
    return false;
  }
  buffer.data = const_cast<void*>(data);
  buffer.channelMask = m_format.ChannelMask();
  buffer.maxFrames = static_cast<uint16_t>(frames);
  buffer.validFrames = static_cast<uint16_t>(frames);
  // Markers and position describe the buffer's first frame, so both come before m_position moves
  // on.
  GetBufferMarkers(buffer, m_position);
  SetBufferPosition(buffer, m_position, m_totalFrames);
  m_position += frames;
  state.result = SND_DataReady;
  // The stream has made no wrap that is still to be heard, so play can only run on towards the end
  // of the media.
  if (m_loopsAhead == 0) {
    if (m_position >= m_totalFrames) {
      state.result = SND_NoMoreData;
    }
    return false;
  }
  // With a loop of 64 to 255, 64 frames from 192 bring the position to 256, and it goes back to
  // 64. Loops left of 0 means endless and is not counted down.
  if (m_position > m_loopEnd) {
    m_position = m_loopStart;
    --m_loopsAhead;
    if (m_loopsLeft > 1) {
      --m_loopsLeft;
    }
    return true;
  }
  return false;
}

SNDRESULT CSndSrcFileBase::SeekToFrame(uint32_t frame) {
  // The refusals come before anything is dropped, so a frame out of range leaves the source as it
  // was.
  if (m_pStream == nullptr || frame >= m_totalFrames) {
    return SND_Fail;
  }
  uint32_t real = 0;
  uint32_t offset = 0;
  if (FindClosestFileOffset(frame, real, offset) != SND_Success) {
    return SND_Fail;
  }
  DropBuffer();
  ForgetPartialData();
  // The wraps the stream had made ahead went with the bytes just dropped.
  m_loopsAhead = 0;
  if (Reposition(offset) != SND_Success) {
    return SND_Fail;
  }
  SndAutoStmHeuristics heuristics;
  m_pStream->GetHeuristics(heuristics);
  // Keeps the throughput but sets the loop offsets again, since the loops left may have changed;
  // callers update them before seeking.
  static_cast<void>(SetStreamHeuristics(heuristics.throughput));
  m_flags &= static_cast<uint8_t>(~(kEndDelivered | kFileEnded));
  m_state = static_cast<uint8_t>((m_state & ~kWaitForBuffering) |
                                 (m_pInstance->WaitsForFullBuffering() ? kWaitForBuffering : 0));
  // The frame where reading really resumes, which may lie before the one asked for.
  m_position = real;
  return SND_Success;
}

SNDRESULT CSndSrcFileBase::SeekToStartOffset() {
  // Also sets the loops left, which SeekToFrame needs for the stream's loop offsets.
  const uint32_t frame = GetSourceOffset();
  const SNDRESULT sought = SeekToFrame(frame);
  if (sought != SND_Success) {
    return sought;
  }
  // Passes on how many frames lie between the block start and the frame asked for: 200 - 192 = 8
  // with blocks of 64.
  m_pInstance->SetSeekDone(frame - m_position);
  return SND_Success;
}

SNDRESULT CSndSrcFileBase::ChangeSourcePosition() {
  // Dropped here as well, because SeekToFrame returns before its own drop when the frame is out of
  // range.
  DropBuffer();
  return SeekToStartOffset();
}

// Moves only the play position, not the stream; VirtualOff seeks to it later. At most one wrap is
// made per call, and `frames` returns what was really skipped: with a loop of 64 to 255, skipping
// 100 from 200 gives 56 and position 64.
SNDRESULT CSndSrcFileBase::TimeSkip(uint32_t& frames) {
  const uint32_t old = m_position;
  const uint64_t reached = uint64_t{old} + frames;
  SNDRESULT result = SND_DataReady;
  if (m_loopsLeft != 1 && old <= m_loopEnd && reached > m_loopEnd) {
    frames = m_loopEnd - old + 1;
    m_position = m_loopStart;
    if (m_loopsLeft > 1) {
      --m_loopsLeft;
    }
  } else if (m_loopsLeft == 1 && reached >= m_totalFrames) {
    frames = m_totalFrames > old ? m_totalFrames - old : 0;
    m_position = m_totalFrames;
    result = SND_NoMoreData;
  } else {
    m_position = static_cast<uint32_t>(std::min<uint64_t>(reached, 0xFFFFFFFFu));
  }
  // Uses the old position, since m_position may already have wrapped.
  UpdatePosition(old, frames, m_totalFrames);
  return result;
}

void CSndSrcFileBase::VirtualOn(uint32_t behavior) {
  if (m_pStream != nullptr) {
    static_cast<void>(m_pStream->Stop());
  }
  // With any other behavior the held bytes and a partial block stay, and play goes on from them.
  if (behavior == kSndResumeFromStart || behavior == kSndResumeFromElapsed) {
    DropBuffer();
    ForgetPartialData();
  }
}

SNDRESULT CSndSrcFileBase::VirtualOff(uint32_t behavior, bool useSourceOffset) {
  if (m_pStream == nullptr) {
    return SND_Fail;
  }
  SNDRESULT result = SND_Success;
  if (behavior == kSndResumeFromElapsed) {
    result = useSourceOffset ? SeekToStartOffset() : SeekToFrame(m_position);
  } else if (behavior == kSndResumeFromStart) {
    m_position = 0;
    // Reset before the seek, which tells the stream to loop or not by this count.
    m_loopsLeft = m_pInstance->GetLoopCount();
    result = SeekToFrame(0);
  } else {
    m_state = static_cast<uint8_t>((m_state & ~kWaitForBuffering) |
                                   (m_pInstance->WaitsForFullBuffering() ? kWaitForBuffering : 0));
  }
  // Started even when the seek failed; the caller learns of that from the result.
  static_cast<void>(m_pStream->Start());
  return result;
}

SNDRESULT CSndSrcFileBase::StopLooping() {
  // Wraps the stream has already made must still be heard, as their bytes follow. With one wrap
  // ahead, 2 passes are left: the current one and the one already begun in the stream.
  m_loopsLeft = static_cast<uint16_t>(m_loopsAhead + 1);
  if (m_pStream != nullptr) {
    SndAutoStmHeuristics heuristics;
    m_pStream->GetHeuristics(heuristics);
    heuristics.loopEnd = 0;
    static_cast<void>(m_pStream->SetHeuristics(heuristics));
  }
  return SND_Success;
}

double CSndSrcFileBase::GetDuration() const {
  const uint16_t loops = m_pInstance->GetLoopCount();
  if (loops == 0 || m_format.sampleRate == 0) {
    return 0.0;
  }
  // Every pass but the last adds the loop's frames: a loop of 64 to 255 in 640 frames, played 3
  // times, is 192 * 2 + 640 = 1024 frames, or 32 ms at 32000 Hz. The 64-bit sum keeps a loop over
  // the full 32-bit range from becoming 0 long.
  const double loopFrames = static_cast<double>(uint64_t{m_loopEnd} - m_loopStart + 1);
  return (loopFrames * (loops - 1) + m_totalFrames) * 1000.0 / m_format.sampleRate;
}

double CSndSrcFileBase::GetDurationOnePass() const {
  return m_format.sampleRate != 0 ? m_totalFrames * 1000.0 / m_format.sampleRate : 0.0;
}

void CSndSrcFileBase::StopStream() {
  // First, while the stream that takes the buffer back and the prefetched memory it may point into
  // still exist.
  DropBuffer();
  if (m_pStream != nullptr) {
    m_pStream->Destroy();
    m_pStream = nullptr;
  }
  FreeMarkers();
  m_prefetch.Release();
  m_flags = 0;
  // A later start has to parse the header again, since the markers taken from it are gone.
  m_headerRead = false;
}
