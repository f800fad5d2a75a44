/*
 * Plays a Vorbis sound from a stream whose buffers may cut the headers or a packet at any byte.
 * StartStream reads seek table, set-up packet and gap piece by piece, keeping its progress in
 * members, so a call that ran out of data can be repeated. GetBuffer then decodes from the
 * stream's buffer, or from a stitch: a small copy that joins the tail of one buffer to the head of
 * the next. m_loopsAhead tells that the stream has already gone past the loop end while the voice
 * still plays the earlier pass. After any jump the decoder must be reset with the frames to skip.
 */
#include "sound/sources/vorbis/source/CSndSrcFileVorbis.h"

#include <algorithm>
#include <cstring>

#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/sources/base/SndMediaHeader.h"
#include "sound/sources/vorbis/CSndVorbisSetupCache.h"
#include "sound/sources/vorbis/source/SndVorbisMediaHeader.h"

// StopStream ends the decoder before the set-up it was initialised on is given back.
CSndSrcFileVorbis::~CSndSrcFileVorbis() {
  CSndSrcFileVorbis::StopStream();
  SND::CSndVorbisSetupCache::Release(m_pSetup);
}

SNDRESULT CSndSrcFileVorbis::ParseHeader(const uint8_t* buffer, uint32_t size) {
  SndMediaHeader header;
  header.wantsMarkers = true;
  header.wantsLoop = true;
  header.wantsVorb = true;
  const SNDRESULT parsed = ParseMediaHeader(buffer, size, header);
  if (parsed != SND_Success) {
    return parsed;
  }
  TakeHeader(header);
  // Offsets in the file are kept in 32 bits; refusing data that ends beyond them makes the
  // narrowing casts below lossless.
  if (ReadVorbisHeader(header, m_vorb) != SND_Success || header.DataEnd() > 0xFFFFFFFFu) {
    return SND_BadMediaHeader;
  }
  PublishFormat(header.SampleRate(), header.ChannelMask(), 16, 2u * header.Channels());
  m_dataOffset = header.dataOffset;
  m_dataSize = header.dataSize;
  m_totalFrames = m_vorb.totalFrames;
  if (SetVorbisLoopFrames(m_vorb, Looping(), m_loopStart, m_loopEnd) != SND_Success) {
    return SND_BadMediaHeader;
  }
  // The container counts its offsets from the start of the data, the stream from the start of the
  // file, so m_dataOffset is added. Without looping the range runs from the first audio packet to
  // the end of the data.
  if (Looping()) {
    m_loopStartOffset = static_cast<uint32_t>(m_vorb.LoopStartOffset() + m_dataOffset);
    m_loopEndOffset = static_cast<uint32_t>(m_vorb.LoopEndOffset() + m_dataOffset);
  } else {
    m_loopStartOffset = m_vorb.firstAudioPacketOffset + m_dataOffset;
    m_loopEndOffset = static_cast<uint32_t>(header.DataEnd());
  }
  // The factor turns bytes per second into bytes per millisecond: 16000 becomes 16.
  if (SetStreamHeuristics(static_cast<float>(header.AverageBytesPerSecond()) * 0.001f) != SND_Success) {
    return SND_Fail;
  }
  // Only the memory is taken here; ReadHeaderBytes fills it as the bytes arrive. Without a table,
  // a sound that needs one to seek is refused.
  if (m_vorb.seekTableSize > 0) {
    m_pSeekTable =
        static_cast<uint8_t*>(SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, m_vorb.seekTableSize));
    if (m_pSeekTable == nullptr) {
      return SND_InsufficientMemory;
    }
  } else if (NeedsVorbisSeekTable(*m_pInstance)) {
    return SND_Fail;
  }
  m_seekTableRead = 0;
  m_setupSize = 0;
  m_setupSizeBytes = 0;
  m_setupRead = 0;
  m_headerPart = m_vorb.seekTableSize > 0 ? HeaderPart::SeekTable : HeaderPart::SetupPacket;
  return m_pStream->SetMinimalBufferSize(2u * m_vorb.largestPacket) == SND_Success ? SND_Success : SND_Fail;
}

// While the seek table is still being read the lookup gets null instead of a half-filled table.
// The result is an offset in the file.
SNDRESULT CSndSrcFileVorbis::FindClosestFileOffset(uint32_t frame, uint32_t& realFrame,
                                                   uint32_t& fileOffset) const {
  uint32_t offset = 0;
  const SNDRESULT found =
      SND::VorbisSeekTableLookup(m_headerPart == HeaderPart::SeekTable ? nullptr : m_pSeekTable, m_vorb,
                                 m_dataSize, frame, realFrame, offset);
  fileOffset = offset + m_dataOffset;
  return found;
}

SNDRESULT CSndSrcFileVorbis::StartStream() {
  const SNDRESULT opened = OpenOnce();
  if (opened != SND_Success) {
    return opened;
  }
  if (!m_headerRead) {
    const SNDRESULT first = ReadFirstBuffer(false);
    if (first != SND_Success) {
      return first;
    }
  }
  // A repeated call after SND_StreamHeaderNotReady comes back here and goes on at the part where
  // the last one stopped.
  if (m_headerPart != HeaderPart::Done) {
    const SNDRESULT read = ReadHeaders();
    if (read != SND_Success) {
      return read;
    }
  }
  uint32_t skip = 0;
  if ((m_pInstance->GetSeekFlags() & kSndSeekPending) != 0) {
    const SNDRESULT sought = SeekToStartOffset();
    if (sought != SND_Success) {
      return sought;
    }
    skip = TakeSkip();
  }
  ResetDecoder(skip);
  return SND_Success;
}

// Feeds whatever the stream holds to ReadHeaderBytes until all parts are read, fetching a buffer
// whenever none is left. Running dry is no failure: SND_StreamHeaderNotReady asks for another
// call, with m_headerPart and the counters kept.
SNDRESULT CSndSrcFileVorbis::ReadHeaders() {
  while (m_headerPart != HeaderPart::Done) {
    if (m_bytesHeld == 0) {
      if (EndDelivered()) {
        return SND_Fail; // the stream ended before the headers did
      }
      const SNDRESULT next = NextStreamBuffer();
      if (next == SND_NoDataReady) {
        return SND_StreamHeaderNotReady;
      }
      if (next != SND_DataReady) {
        return SND_Fail;
      }
      continue;
    }
    const SNDRESULT read = ReadHeaderBytes();
    if (read != SND_Success) {
      return read;
    }
  }
  FreeStitch();
  SND::CSndVorbisSetupCache::Release(m_pSetup);
  m_pSetup = SND::CSndVorbisSetupCache::Acquire(m_vorb, static_cast<int32_t>(m_format.NumChannels()),
                                                m_pSetupPacket, m_setupSize);
  // The raw packet goes as soon as Acquire returns, whether it worked or not, so the set-up must
  // not refer to it.
  SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pSetupPacket);
  m_pSetupPacket = nullptr;
  if (m_pSetup == nullptr || !m_decoder.Init(*m_pSetup)) {
    return SND_Fail;
  }
  return SND_Success;
}

SNDRESULT CSndSrcFileVorbis::ReadHeaderBytes() {
  switch (m_headerPart) {
  case HeaderPart::SeekTable: {
    // Takes no more than the table still lacks, so bytes after it stay for the next part: a
    // 100-byte table may come as 60 bytes from one buffer and 40 from the next.
    const uint32_t taken = std::min(m_bytesHeld, m_vorb.seekTableSize - m_seekTableRead);
    std::memcpy(m_pSeekTable + m_seekTableRead, m_pBuffer, taken);
    Consume(taken);
    m_seekTableRead += taken;
    if (m_seekTableRead == m_vorb.seekTableSize) {
      m_headerPart = HeaderPart::SetupPacket;
    }
    return SND_Success;
  }
  case HeaderPart::SetupPacket:
    return ReadSetupPacket();
  // Bytes between the set-up packet and the first audio packet are dropped, over several buffers
  // if need be.
  case HeaderPart::Gap: {
    const uint32_t taken = std::min(m_bytesHeld, m_gapLeft);
    Consume(taken);
    m_gapLeft -= taken;
    if (m_gapLeft == 0) {
      m_headerPart = HeaderPart::Done;
    }
    return SND_Success;
  }
  case HeaderPart::Done:
    break;
  }
  return SND_Success;
}

SNDRESULT CSndSrcFileVorbis::ReadSetupPacket() {
  // The two length bytes are taken singly because a buffer may end between them. The low byte
  // comes first: 0x34 then 0x12 gives 0x1234.
  while (m_setupSizeBytes < 2 && m_bytesHeld > 0) {
    m_setupSize = static_cast<uint16_t>(m_setupSize | *m_pBuffer << (8 * m_setupSizeBytes));
    Consume(1);
    ++m_setupSizeBytes;
  }
  // Success without a complete length sends ReadHeaders back for more bytes.
  if (m_setupSizeBytes < 2) {
    return SND_Success;
  }
  // A null pointer marks the first visit with a full length; later visits only add to the packet.
  if (m_pSetupPacket == nullptr) {
    if (m_setupSize == 0 || m_vorb.CheckSetupPacket(m_setupSize) != SND_Success) {
      return SND_BadMediaHeader;
    }
    m_pSetupPacket = static_cast<uint8_t*>(SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, m_setupSize));
    if (m_pSetupPacket == nullptr) {
      return SND_Fail;
    }
  }
  const uint32_t taken = std::min<uint32_t>(m_bytesHeld, m_setupSize - m_setupRead);
  std::memcpy(m_pSetupPacket + m_setupRead, m_pBuffer, taken);
  Consume(taken);
  m_setupRead += taken;
  if (m_setupRead == m_setupSize) {
    // The 2 is the length field. With a 40-byte seek table, a 300-byte packet and audio at 350,
    // the gap is 8. The packet must end at or before the first audio packet, or this unsigned
    // difference wraps.
    m_gapLeft = m_vorb.firstAudioPacketOffset - (m_vorb.seekTableSize + 2 + m_setupSize);
    m_headerPart = m_gapLeft > 0 ? HeaderPart::Gap : HeaderPart::Done;
  }
  return SND_Success;
}

// Takes the frames left between the point the stream was moved to and the frame asked for, and
// moves m_position over them; the caller must hand the result to the decoder as its skip. While
// the seek is still pending it takes nothing.
uint32_t CSndSrcFileVorbis::TakeSkip() {
  if ((m_pInstance->GetSeekFlags() & kSndSeekPending) != 0) {
    return 0;
  }
  const uint32_t remaining = m_pInstance->GetSeekPosition();
  m_position += remaining;
  m_pInstance->SetSeekDone(0);
  return remaining;
}

// Depends on the loop count through LastPass, so callers that change the count do so first.
void CSndSrcFileVorbis::ResetDecoder(uint32_t skip) {
  m_decoder.Reset(skip, LastPass() ? m_vorb.lastGranuleExtra : m_vorb.loopEndExtra);
  m_framesThisPass = 0;
}

void CSndSrcFileVorbis::FreeStitch() {
  if (m_pStitch != nullptr) {
    SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pStitch);
    m_pStitch = nullptr;
  }
  m_stitchOld = m_stitchFilled = m_stitchDecoded = m_stitchNew = 0;
}

// Makes sure that a packet cut by the end of a buffer can be decoded. Nothing is done when enough
// bytes are held or the stream has delivered its end. `fetched` tells whether a new buffer came;
// SND_NoDataReady there still returns success, and the next call tries again with the stitch kept.
SNDRESULT CSndSrcFileVorbis::Stitch(SNDRESULT& fetched) {
  fetched = SND_DataReady;
  const uint32_t need = uint32_t{m_vorb.largestPacket} + 2;
  if (m_bytesHeld >= need || EndDelivered()) {
    return SND_Success;
  }
  // With a loop ahead, the bytes held are the last of their pass, and what follows belongs to the
  // next one, so they are not joined. The room covers the tail and the most that is added: 120
  // bytes held and a largest packet of 500 take 120 + 502.
  if (m_bytesHeld > 0 && m_pStitch == nullptr && m_loopsAhead == 0) {
    m_pStitch = static_cast<uint8_t*>(SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, m_bytesHeld + need));
    if (m_pStitch == nullptr) {
      return SND_Fail;
    }
    std::memcpy(m_pStitch, m_pBuffer, m_bytesHeld);
    m_stitchOld = m_stitchFilled = m_bytesHeld;
    m_stitchDecoded = m_stitchNew = 0;
    DropBuffer();
  }
  if (m_bytesHeld == 0) {
    fetched = NextStreamBuffer();
    if (fetched != SND_DataReady && fetched != SND_NoDataReady) {
      return fetched;
    }
    if (fetched == SND_DataReady && m_pStitch != nullptr) {
      // The bytes are copied, not consumed: the new buffer still holds them until GetBuffer knows
      // how far decoding got.
      m_stitchNew = std::min(m_bytesHeld, need);
      std::memcpy(m_pStitch + m_stitchFilled, m_pBuffer, m_stitchNew);
      m_stitchFilled += m_stitchNew;
    }
  }
  return SND_Success;
}

void CSndSrcFileVorbis::GetBuffer(SndVPLState& state) {
  const SNDRESULT ready = WaitForBuffering();
  if (ready != SND_DataReady) {
    state.result = ready;
    return;
  }
  SNDRESULT fetched = SND_DataReady;
  const SNDRESULT stitched = Stitch(fetched);
  if (stitched != SND_Success) {
    state.result = stitched;
    return;
  }
  // Tells the decoder that no more bytes of this pass will come, so that it may finish on what it
  // has.
  bool allDataPresent = m_loopsAhead > 0 || EndDelivered();
  const uint8_t* data = m_pBuffer;
  uint32_t bytes = m_bytesHeld;
  if (m_pStitch != nullptr) {
    // A stitch holds only the head of the new buffer; unless all of it was copied, more of the
    // pass follows.
    allDataPresent = allDataPresent && m_stitchNew == m_bytesHeld;
    data = m_pStitch + m_stitchDecoded;
    bytes = m_stitchFilled - m_stitchDecoded;
  }
  const uint32_t wanted = state.buffer.maxFrames;
  if (!m_decoder.Decode(data, bytes, wanted, allDataPresent, m_vorb.largestPacket)) {
    state.result = SND_Fail;
    return;
  }
  const SNDRESULT status = m_decoder.Status();
  if (status == SND_Fail) {
    Fill(state, nullptr, 0);
    state.result = SND_Fail;
    return;
  }
  const uint32_t consumed = m_decoder.BytesConsumed();
  const uint32_t produced = m_decoder.FramesProduced();
  if (m_pStitch != nullptr) {
    if (consumed == 0 && produced == 0 && !allDataPresent && fetched == SND_DataReady) {
      // A stitch holds a whole packet of well-formed media: nothing decoded from it means
      // a packet that never ends.
      Fill(state, nullptr, 0);
      state.result = SND_Fail;
      return;
    }
    m_stitchDecoded += consumed;
    // Once the old tail is used up, decoding can go on in the new buffer, less the bytes already
    // read through the stitch: with an old tail of 120 and 300 decoded, 180 are consumed there.
    if (m_stitchDecoded >= m_stitchOld) {
      Consume(std::min(m_stitchDecoded - m_stitchOld, m_bytesHeld));
      FreeStitch();
    }
  } else {
    Consume(consumed);
  }
  if (m_bytesHeld == 0 && m_pStitch == nullptr && HoldsBuffer()) {
    DropBuffer();
  }
  m_framesThisPass += produced;
  const bool passOver = allDataPresent && (status == SND_NoMoreData ||
                                           (status == SND_NoDataReady && produced == 0 && wanted > 0));
  const bool wrapped = Fill(state, m_decoder.Output(), produced);
  // Fill reports that the play went back to the loop start, so the decoder starts afresh there
  // with the loop's own skip.
  if (wrapped && state.result != SND_NoMoreData) {
    ResetDecoder(m_vorb.loopBeginExtra);
    state.result = SND_DataReady;
    return;
  }
  if (passOver && !wrapped && state.result != SND_NoMoreData) {
    EndPassEarly(state);
    return;
  }
  // Bytes are still held, so the voice can be asked again at once instead of waiting for the
  // stream.
  if (state.result == SND_NoDataReady && m_bytesHeld > 0) {
    state.result = SND_DataReady;
  }
}

// Handles a pass whose data ran out before its loop end was reached. The play ends if no next pass
// is in the stream, or if this one gave no frames, which would otherwise repeat forever.
void CSndSrcFileVorbis::EndPassEarly(SndVPLState& state) {
  if (m_loopsAhead == 0 || m_framesThisPass == 0) {
    state.result = SND_NoMoreData;
    return;
  }
  // What the stream still holds of this pass cannot be decoded; the next pass starts
  // with the stream's next buffer.
  FreeStitch();
  DropBuffer();
  m_position = m_loopStart;
  --m_loopsAhead;
  // A count of 0 (endless) and a count of 1 (last pass) both stay as they are. This comes before
  // ResetDecoder, which chooses the frames to drop at the end by it.
  if (m_loopsLeft > 1) {
    --m_loopsLeft;
  }
  ResetDecoder(m_vorb.loopBeginExtra);
  state.result = SND_DataReady;
}

SNDRESULT CSndSrcFileVorbis::VirtualOff(uint32_t behavior, bool useSourceOffset) {
  // Kept before the base class moves m_position. If it was 10000 and the stream goes back to 8192
  // with nothing left to take, 1808 frames are skipped and the position is 10000 again.
  const uint32_t elapsed = m_position;
  const SNDRESULT result = CSndSrcFileBase::VirtualOff(behavior, useSourceOffset);
  if (behavior == kSndResumeFromStart) {
    ResetDecoder(0);
  } else if (behavior == kSndResumeFromElapsed) {
    uint32_t skip = TakeSkip();
    if (!useSourceOffset && result == SND_Success && m_position < elapsed) {
      // The stream goes back to the seek point before the frame the voice had reached,
      // which a sparse seek table puts far back: the frames up to it are skipped, not
      // heard again.
      skip += elapsed - m_position;
      m_position = elapsed;
    }
    ResetDecoder(skip);
  }
  return result;
}

SNDRESULT CSndSrcFileVorbis::ChangeSourcePosition() {
  const SNDRESULT result = CSndSrcFileBase::ChangeSourcePosition();
  // The decoder is reset even when the move fails.
  ResetDecoder(TakeSkip());
  return result;
}

SNDRESULT CSndSrcFileVorbis::StopLooping() {
  // With a loop ahead, the current pass still ends at the loop end and keeps the drop set for it;
  // only a pass that will now run to the end of the data takes the last packet's.
  if (m_loopsAhead == 0) {
    m_decoder.Decoder().dsp.framesToDrop = m_vorb.lastGranuleExtra;
  }
  return CSndSrcFileBase::StopLooping();
}

void CSndSrcFileVorbis::StopStream() {
  CSndSrcFileBase::StopStream();
  m_decoder.Term();
  FreeStitch();
  SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pSeekTable);
  m_pSeekTable = nullptr;
  // Still held if the stream is stopped while the set-up packet is being read.
  SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pSetupPacket);
  m_pSetupPacket = nullptr;
}
