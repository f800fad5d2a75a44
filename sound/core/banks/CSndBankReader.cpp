/*
 * Serves a bank's bytes in order from a memory image or a block stream, under one set of limits.
 * SetFile or SetMemory opens a bank and first closes the previous one; FillData, Skip and GetData
 * then hold requests to GetBytesLeft and advance m_uPosition. For a stream, m_uPosition counts
 * what callers have consumed, while m_uStreamPosition runs ahead of it by the bytes still in the
 * buffer. ReadBlocks is the one place that reads the stream, and Refill may be called only once
 * the buffered bytes are used up, as it overwrites them.
 */
#include "sound/core/banks/CSndBankReader.h"

#include <algorithm>
#include <cstring>

#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/ISndStream.h"

SNDRESULT CSndBankReader::Init() {
  if (m_bInitialized != 0) {
    return SND_Fail;
  }
  m_bInitialized = 1;
  return SND_Success;
}

void CSndBankReader::Term() {
  CloseFile();
  FreeBuffer();
  m_bInitialized = 0;
}

SNDRESULT CSndBankReader::SetBankLoadIOSettings(float throughput, uint8_t priority) {
  if (!(throughput > 0.0f) || priority > static_cast<uint8_t>(kSndMaxPriority)) {
    return SND_InvalidParameter;
  }
  m_fThroughput = throughput;
  m_priority = static_cast<int8_t>(priority);
  return SND_Success;
}

SNDRESULT CSndBankReader::SetFile(SND::ISndStdStream* stream) {
  CloseFile();
  if (stream == nullptr) {
    return SND_InvalidParameter;
  }
  const uint32_t blockSize = std::max<uint32_t>(stream->GetBlockSize(), 1);
  // Whole blocks only, and never less than the floor.
  const uint64_t blocks =
      (std::max<uint64_t>(std::max<uint32_t>(m_uMinBufferSize, 1), blockSize) + blockSize - 1) / blockSize;
  // With the floor at 32768, blocks of 2048 give 16 blocks, blocks of 5000 give 7 (35000 bytes)
  // and a block of 50000 gives one.
  const uint64_t wanted = blocks * blockSize;
  if (wanted > UINT32_MAX) {
    return SND_InsufficientMemory;
  }
  if (m_uBufferSize < wanted) {
    // CloseFile has already emptied the buffer, so nothing needs carrying over, and freeing it
    // first means that the old and new buffers need not fit in the pool together.
    FreeBuffer();
    m_pBuffer = static_cast<uint8_t*>(
        SND::MemoryMgr::Malign(g_DefaultPoolId, static_cast<uint32_t>(wanted), kBufferAlignment));
    if (m_pBuffer == nullptr) {
      return SND_InsufficientMemory;
    }
    m_uBufferSize = static_cast<uint32_t>(wanted);
  }
  SndStreamInfo info;
  stream->GetInfo(info);
  m_pStream = stream;
  m_uBlockSize = blockSize;
  // The buffer may be left from a stream with other blocks: 35000 bytes hold 17 whole blocks of
  // 2048, so 34816 are filled.
  m_uFillSize = m_uBufferSize - m_uBufferSize % blockSize;
  m_uBankSize = info.size;
  return SND_Success;
}

SNDRESULT CSndBankReader::SetMemory(const void* data, uint32_t size) {
  CloseFile();
  if (data == nullptr && size != 0) {
    return SND_InvalidParameter;
  }
  m_pMemory = static_cast<const uint8_t*>(data);
  m_uBankSize = size;
  return SND_Success;
}

void CSndBankReader::CloseFile() {
  ReleaseData();
  if (m_pStream != nullptr) {
    m_pStream->Destroy();
  }
  m_pStream = nullptr;
  m_pMemory = nullptr;
  m_uBufferCursor = 0;
  m_uBufferLeft = 0;
  m_uBlockSize = 1;
  m_uBankSize = 0;
  m_uPosition = 0;
  m_uStreamPosition = 0;
  m_uChunkEnd = 0;
  m_bInChunk = false;
}

uint64_t CSndBankReader::GetBytesLeft() const {
  // A chunk size that runs past the bank is cut at the bank's end.
  const uint64_t end = m_bInChunk ? std::min(m_uChunkEnd, m_uBankSize) : m_uBankSize;
  return end > m_uPosition ? end - m_uPosition : 0;
}

void CSndBankReader::BeginChunk(uint32_t size) {
  m_uChunkEnd = m_uPosition + size;
  m_bInChunk = true;
}

SNDRESULT CSndBankReader::EndChunk() {
  const uint64_t end = m_uChunkEnd;
  m_bInChunk = false;
  while (m_uPosition < end) {
    const auto step = static_cast<uint32_t>(std::min<uint64_t>(end - m_uPosition, UINT32_MAX));
    uint32_t skipped = 0;
    Skip(step, skipped);
    if (skipped != step) {
      return SND_BadMediaHeader;
    }
  }
  return SND_Success;
}

SNDRESULT CSndBankReader::FillData(void* destination, uint32_t size, uint32_t& outRead) {
  const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(size, GetBytesLeft()));
  uint32_t got = 0;
  if (wanted == 0) {
    // Nothing to copy, and the destination may be null.
  } else if (m_pMemory != nullptr) {
    std::memcpy(destination, m_pMemory + m_uPosition, wanted);
    got = wanted;
  } else if (m_pStream != nullptr) {
    got = FillFromFile(static_cast<uint8_t*>(destination), wanted);
  }
  m_uPosition += got;
  outRead = got;
  return SND_Success;
}

SNDRESULT CSndBankReader::Skip(uint32_t size, uint32_t& outSkipped) {
  const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(size, GetBytesLeft()));
  uint32_t skipped = 0;
  if (m_pMemory != nullptr) {
    skipped = wanted;
  } else if (m_pStream != nullptr) {
    skipped = SkipInFile(wanted);
  }
  m_uPosition += skipped;
  outSkipped = skipped;
  return SND_Success;
}

SNDRESULT CSndBankReader::GetData(uint32_t size, const uint8_t*& out) {
  ReleaseData();
  out = nullptr;
  if (size > GetBytesLeft()) {
    return SND_ShortBankRead;
  }
  if (m_pMemory != nullptr) {
    out = m_pMemory + m_uPosition;
    m_uPosition += size;
    return SND_Success;
  }
  if (m_pStream == nullptr) {
    return size == 0 ? SND_Success : SND_ShortBankRead;
  }
  // Refilled only when empty, since a refill discards what is buffered. With 600 bytes left and
  // 1000 asked for, the request goes to the copy below, which takes the 600 first and the other
  // 400 from the stream.
  if (m_uBufferLeft == 0 && size != 0 && size <= m_uFillSize) {
    Refill();
  }
  if (size <= m_uBufferLeft) {
    out = m_pBuffer + m_uBufferCursor;
    m_uBufferCursor += size;
    m_uBufferLeft -= size;
    m_uPosition += size;
    return SND_Success;
  }
  m_pTempCopy = static_cast<uint8_t*>(SND::MemoryMgr::Malign(g_DefaultPoolId, size, kBufferAlignment));
  if (m_pTempCopy == nullptr) {
    return SND_InsufficientMemory;
  }
  uint32_t got = 0;
  FillData(m_pTempCopy, size, got);
  if (got != size) {
    ReleaseData();
    return SND_ShortBankRead;
  }
  out = m_pTempCopy;
  return SND_Success;
}

void CSndBankReader::ReleaseData() {
  if (m_pTempCopy != nullptr) {
    SND::MemoryMgr::Falign(g_DefaultPoolId, m_pTempCopy);
  }
  m_pTempCopy = nullptr;
}

// Takes the buffered bytes first, because the stream stands after them, then reads a large
// remainder directly and the tail by refills. With an empty buffer, 2048-byte blocks and a fill
// size of 32768, a request for 70000 reads 69632 bytes directly and copies the last 368 from a
// refill.
uint32_t CSndBankReader::FillFromFile(uint8_t* destination, uint32_t size) {
  uint32_t done = std::min(size, m_uBufferLeft);
  std::memcpy(destination, m_pBuffer + m_uBufferCursor, done);
  m_uBufferCursor += done;
  m_uBufferLeft -= done;

  const uint32_t rest = size - done;
  if (rest >= m_uFillSize) {
    // Straight into the caller's memory, in whole blocks; the tail goes through the buffer.
    const uint32_t whole = rest - rest % m_uBlockSize;
    const uint32_t got = ReadBlocks(destination + done, whole);
    done += got;
    if (got != whole) {
      return done;
    }
  }
  while (done < size && Refill()) {
    const uint32_t take = std::min(size - done, m_uBufferLeft);
    std::memcpy(destination + done, m_pBuffer + m_uBufferCursor, take);
    m_uBufferCursor += take;
    m_uBufferLeft -= take;
    done += take;
  }
  return done;
}

// Within the buffer only the cursor moves. Beyond it the stream seeks to the start of the target's
// block, and a refill covers the rest: with the stream at 32768, 100 bytes buffered and 2048-byte
// blocks, skipping 5000 gives a target of 37668, a seek to 36864 and 804 bytes dropped from the
// refill.
uint32_t CSndBankReader::SkipInFile(uint32_t size) {
  if (size <= m_uBufferLeft) {
    m_uBufferCursor += size;
    m_uBufferLeft -= size;
    return size;
  }
  const uint32_t fromBuffer = m_uBufferLeft;
  m_uBufferCursor = 0;
  m_uBufferLeft = 0;
  // The stream stands at the end of what was buffered; it moves only to block starts.
  const uint64_t target = m_uStreamPosition + (size - fromBuffer);
  const uint64_t blockStart = target - target % m_uBlockSize;
  if (blockStart != m_uStreamPosition) {
    int64_t real = 0;
    if (m_pStream->SetPosition(static_cast<int64_t>(blockStart), SndMoveMethod::Begin, &real) !=
        SND_Success) {
      return fromBuffer;
    }
    m_uStreamPosition = blockStart;
  }
  const auto intoBlock = static_cast<uint32_t>(target - blockStart);
  if (intoBlock != 0) {
    if (!Refill()) {
      return fromBuffer;
    }
    const uint32_t moved = std::min(intoBlock, m_uBufferLeft);
    m_uBufferCursor += moved;
    m_uBufferLeft -= moved;
    if (moved != intoBlock) {
      // The data ended inside the block: with 804 bytes to drop and 500 there, 304 of the 5000 are
      // missing and 4696 is returned.
      return static_cast<uint32_t>(size - (intoBlock - moved));
    }
  }
  return size;
}

uint32_t CSndBankReader::ReadBlocks(void* destination, uint32_t size) {
  if (size == 0) {
    return 0;
  }
  uint32_t got = 0;
  // In milliseconds: 32768 bytes at the default throughput give 31.25.
  const float deadline = static_cast<float>(size) / m_fThroughput;
  // A success code alone is not enough: unless the status is Completed too, the read counts as
  // having brought nothing.
  if (m_pStream->Read(destination, size, true, m_priority, deadline, got) != SND_Success ||
      m_pStream->GetStatus() != SndStmStatus::Completed) {
    return 0;
  }
  got = std::min(got, size);
  m_uStreamPosition += got;
  return got;
}

bool CSndBankReader::Refill() {
  m_uBufferCursor = 0;
  m_uBufferLeft = ReadBlocks(m_pBuffer, m_uFillSize);
  return m_uBufferLeft != 0;
}

void CSndBankReader::FreeBuffer() {
  if (m_pBuffer != nullptr) {
    SND::MemoryMgr::Falign(g_DefaultPoolId, m_pBuffer);
  }
  m_pBuffer = nullptr;
  m_uBufferSize = 0;
  m_uFillSize = 0;
  m_uBufferCursor = 0;
  m_uBufferLeft = 0;
}
