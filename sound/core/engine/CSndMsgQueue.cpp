/*
 * Carries records of varying size from posting threads to one draining thread through a ring of
 * fixed-size chunks. Writers copy records in under the lock and extend the ring when the next
 * chunk is still in the reader's hands; end-of-frame records mark how far a drain goes. Drain
 * hands records over in posting order, without the lock, and normally stops at the last marker
 * written. A writer that finds no room sleeps until Drain or Close sets the space event. Records
 * are accepted once Init has succeeded and until Close or Term.
 */
#include "sound/core/engine/CSndMsgQueue.h"

#include <cstring>
#include <new>

#include "sound/core/memory/MemoryMgr.h"

namespace {

// Records are read in place, so each starts on a boundary that suits every field of
// every record; the size field keeps the record's own size.
constexpr uint32_t kRecordAlign = 8;
// Rounds up to a multiple of 8: a 20-byte record takes (20 + 7) & ~7 = 24 bytes, a 16-byte one
// stays at 16.
constexpr uint32_t Footprint(uint32_t size) {
  return (size + kRecordAlign - 1) & ~(kRecordAlign - 1);
}

uint8_t* NewChunk() {
  return static_cast<uint8_t*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, CSndMsgQueue::kChunkSize));
}

} // namespace

SNDRESULT CSndMsgQueue::Init(uint32_t commandQueueSize) {
  Term();
  // Rounds down to whole chunks; kMinChunks is the floor.
  const uint32_t chunks = commandQueueSize / kChunkSize;
  m_maxChunks = chunks < kMinChunks ? kMinChunks : chunks;
  const plat::CriticalSectionLock lock(m_lock);
  if (!m_chunks.Reserve(kMinChunks)) {
    return SND_InsufficientMemory;
  }
  for (uint32_t i = 0; i < kMinChunks; ++i) {
    uint8_t* const data = NewChunk();
    if (data == nullptr) {
      return SND_InsufficientMemory;
    }
    (void)m_chunks.Append(Chunk{data, 0}); // cannot fail: reserved above
  }
  // Opened last: after a failed allocation the queue stays closed, and Write refuses records with
  // SND_Fail.
  m_bClosed = false;
  return SND_Success;
}

void CSndMsgQueue::Term() {
  const plat::CriticalSectionLock lock(m_lock);
  // Records still queued go with their chunks, without reaching a handler.
  for (const Chunk& chunk : m_chunks) {
    SND::MemoryMgr::Free(g_DefaultPoolId, chunk.pData);
  }
  m_chunks.Term();
  m_readChunk = m_readOffset = m_writeChunk = m_writeOffset = 0;
  m_bFull = false;
  m_bClosed = true;
  m_bWriterBlocked.store(false);
  m_eofWritten.store(0);
  m_eofProcessed.store(0);
}

void CSndMsgQueue::Close() {
  {
    const plat::CriticalSectionLock lock(m_lock);
    m_bClosed = true;
  }
  // A writer that waits for room finds the queue closed when it wakes. One that had not
  // yet reset the event found it closed under the lock before it could.
  m_spaceEvent.Set();
}

bool CSndMsgQueue::IsClosed() {
  const plat::CriticalSectionLock lock(m_lock);
  return m_bClosed;
}

bool CSndMsgQueue::IsEmptyLocked() const {
  return m_readChunk == m_writeChunk && m_readOffset == m_writeOffset && !m_bFull;
}

bool CSndMsgQueue::IsEmpty() {
  const plat::CriticalSectionLock lock(m_lock);
  return IsEmptyLocked();
}

uint32_t CSndMsgQueue::GetNumChunks() {
  const plat::CriticalSectionLock lock(m_lock);
  return m_chunks.Count();
}

void CSndMsgQueue::Wake() {
  if (m_pWake != nullptr) {
    m_pWake->Set();
  }
}

// The caller holds m_lock. A record is not split: one that does not fit in the rest of the write
// chunk goes whole to the start of the next, and `bytes` tells the reader where the used part
// ends.
SNDRESULT CSndMsgQueue::Write(const SndQueuedMsg& record, uint32_t size, bool beyondMax) {
  if (m_bClosed) {
    return SND_Fail;
  }
  if (m_chunks.Empty()) {
    return SND_InsufficientMemory;
  }
  const uint32_t footprint = Footprint(size);
  if (kChunkSize - m_writeOffset >= footprint) {
    std::memcpy(m_chunks[m_writeChunk].pData + m_writeOffset, &record, size);
    m_writeOffset += footprint;
    m_chunks[m_writeChunk].bytes = m_writeOffset;
    return SND_Success;
  }
  // Once full, a record that needs another chunk is refused until Drain clears the flag; a smaller
  // one may still fit in the tail above.
  if (m_bFull && !beyondMax) {
    return SND_InsufficientMemory;
  }
  uint32_t next = m_writeChunk + 1 == m_chunks.Count() ? 0 : m_writeChunk + 1;
  if (next == m_readChunk) {
    if (m_chunks.Count() >= m_maxChunks && !beyondMax) {
      m_bFull = true;
      return SND_InsufficientMemory;
    }
    // The new chunk goes right after the write chunk, ahead of the read chunk in the
    // ring, so the records already queued keep their order.
    uint8_t* const data = NewChunk();
    next = m_writeChunk + 1;
    if (data == nullptr || !m_chunks.Insert(next, Chunk{data, 0}, 1)) {
      SND::MemoryMgr::Free(g_DefaultPoolId, data);
      m_bFull = true;
      return SND_InsufficientMemory;
    }
    // The insertion moved the read chunk up if it lay behind the new one. With two chunks, write 0
    // and read 1, the new chunk takes index 1 and read becomes 2; with write 1 and read 0, it
    // takes index 2 and read stays 0.
    if (m_readChunk >= next) {
      ++m_readChunk;
    }
  }
  m_writeChunk = next;
  std::memcpy(m_chunks[m_writeChunk].pData, &record, size);
  m_writeOffset = footprint;
  m_chunks[m_writeChunk].bytes = m_writeOffset;
  return SND_Success;
}

// The caller holds m_lock exactly once: the single Leave below must really free it, or the reader
// could not get in to make room.
SNDRESULT CSndMsgQueue::WriteOrWait(const SndQueuedMsg& record, uint32_t size) {
  const bool onReaderThread = m_readerThread.load(std::memory_order_relaxed) == plat::CurrentThreadId();
  if (onReaderThread) {
    // Waiting here would wait for this very thread's drain.
    return Write(record, size, true);
  }
  for (;;) {
    const SNDRESULT result = Write(record, size, false);
    if (result != SND_InsufficientMemory) {
      return result;
    }
    // Reset while the lock is held, before the flag goes up, so the Set of a drain that sees this
    // writer cannot be erased. After waking, the loop tries again, since another writer may have
    // taken the room.
    m_spaceEvent.Reset();
    m_bWriterBlocked.store(true);
    m_lock.Leave();
    Wake();
    m_spaceEvent.Wait(plat::kWaitInfinite);
    m_lock.Enter();
  }
}

SNDRESULT CSndMsgQueue::Post(SndQueuedMsg& record, uint32_t size) {
  if (size < sizeof(SndQueuedMsg) || size > kChunkSize) {
    return SND_InvalidParameter;
  }
  record.size = static_cast<uint16_t>(size);
  const plat::CriticalSectionLock lock(m_lock);
  return WriteOrWait(record, size);
}

SNDRESULT CSndMsgQueue::PostAndRenderWithoutWaiting(SndQueuedMsg& record, uint32_t size) {
  if (size < sizeof(SndQueuedMsg) || size > kChunkSize) {
    return SND_InvalidParameter;
  }
  record.size = static_cast<uint16_t>(size);
  {
    // One lock for both writes keeps other threads' records from falling between this record and
    // its end of frame. Both may grow the ring past m_maxChunks instead of waiting.
    const plat::CriticalSectionLock lock(m_lock);
    const SNDRESULT result = Write(record, size, true);
    if (result != SND_Success) {
      return result;
    }
    SndQueuedMsg endOfFrame;
    endOfFrame.size = sizeof(SndQueuedMsg);
    endOfFrame.type = SndMsgType::EndOfFrame;
    if (Write(endOfFrame, sizeof(SndQueuedMsg), true) == SND_Success) {
      m_eofWritten.fetch_add(1);
    }
  }
  Wake();
  return SND_Success;
}

SNDRESULT CSndMsgQueue::PostMultiplePositions(SndGameObjectID gameObj, const SndSoundPosition* positions,
                                              uint32_t count, MultiPositionType type) {
  if (count > SndMsgMultiplePositions::kMaxPositions || (count != 0 && positions == nullptr)) {
    return SND_InvalidParameter;
  }
  alignas(SndMsgMultiplePositions) uint8_t buffer[kChunkSize];
  auto* const record = ::new (buffer) SndMsgMultiplePositions{};
  record->type = SndMsgType::MultiplePositions;
  record->gameObj = gameObj;
  record->count = static_cast<uint16_t>(count);
  record->positionType = type;
  if (count != 0) {
    std::memcpy(static_cast<void*>(record->Positions()), positions, count * sizeof(SndSoundPosition));
  }
  return Post(*record, SndMsgMultiplePositions::SizeFor(count));
}

SNDRESULT CSndMsgQueue::RenderAudio() {
  {
    const plat::CriticalSectionLock lock(m_lock);
    if (m_bClosed || IsEmptyLocked()) {
      return SND_Success;
    }
    SndQueuedMsg endOfFrame;
    endOfFrame.size = sizeof(SndQueuedMsg);
    endOfFrame.type = SndMsgType::EndOfFrame;
    if (WriteOrWait(endOfFrame, sizeof(SndQueuedMsg)) == SND_Success) {
      m_eofWritten.fetch_add(1);
    }
  }
  Wake();
  return SND_Success;
}

void CSndMsgQueue::Drain(ISndMsgHandler& handler) {
  // Without a complete frame or a blocked writer, queued records stay where they are.
  if (!m_bWriterBlocked.load() && m_eofWritten.load() == m_eofProcessed.load()) {
    return;
  }
  m_lock.Enter();
  bool stopped = false;
  while (!stopped && !IsEmptyLocked()) {
    if (m_readOffset >= m_chunks[m_readChunk].bytes) {
      m_readChunk = m_readChunk + 1 == m_chunks.Count() ? 0 : m_readChunk + 1;
      m_readOffset = 0;
    }
    // Taken under the lock, because a writer may insert into m_chunks while handlers run; the
    // chunk's own memory stays put. Records appended meanwhile lie past blockSize and are picked
    // up in a later round.
    const uint8_t* const block = m_chunks[m_readChunk].pData + m_readOffset;
    const uint32_t blockSize = m_chunks[m_readChunk].bytes - m_readOffset;
    m_lock.Leave();

    uint32_t consumed = 0;
    while (consumed < blockSize) {
      const auto* const record = reinterpret_cast<const SndQueuedMsg*>(block + consumed);
      const uint32_t size = record->size;
      if (size < sizeof(SndQueuedMsg) || Footprint(size) > blockSize - consumed) {
        // Cannot happen with records written by Post; skip the rest rather than loop.
        consumed = blockSize;
        break;
      }
      handler.HandleMsg(*record);
      consumed += Footprint(size);
      if (record->type == SndMsgType::EndOfFrame) {
        const uint32_t processed = m_eofProcessed.fetch_add(1) + 1;
        // With 3 markers written and 1 processed, the second one met here makes 3 and ends the
        // drain; later records wait for their own marker. A blocked writer overrides this, and the
        // drain goes on until the queue is empty.
        if (processed == m_eofWritten.load() && !m_bWriterBlocked.load()) {
          stopped = true;
          break;
        }
      }
    }

    m_lock.Enter();
    // Advanced after the handlers are done, so the writer cannot reuse this chunk while its
    // records are being read.
    m_readOffset += consumed;
    m_bFull = false;
  }
  // Cleared under the lock, so a writer that blocks afterwards raises it again and is not
  // forgotten.
  m_bWriterBlocked.store(false);
  m_lock.Leave();
  m_spaceEvent.Set();
}

// Shows the handler the queued records without consuming them. The lock is held throughout, and
// records a running Drain is just handing out are still included, since its read offset moves
// afterwards.
void CSndMsgQueue::ForEachQueued(ISndMsgHandler& handler) {
  const plat::CriticalSectionLock lock(m_lock);
  if (IsEmptyLocked()) {
    return;
  }
  uint32_t chunk = m_readChunk;
  uint32_t offset = m_readOffset;
  for (;;) {
    const uint32_t end = chunk == m_writeChunk ? m_writeOffset : m_chunks[chunk].bytes;
    while (offset + sizeof(SndQueuedMsg) <= end) {
      const auto* const record = reinterpret_cast<const SndQueuedMsg*>(m_chunks[chunk].pData + offset);
      if (record->size < sizeof(SndQueuedMsg) || record->size > end - offset) {
        break;
      }
      handler.HandleMsg(*record);
      offset += Footprint(record->size);
    }
    if (chunk == m_writeChunk) {
      return;
    }
    chunk = chunk + 1 == m_chunks.Count() ? 0 : chunk + 1;
    offset = 0;
  }
}
