#pragma once
// The audio manager's message queue: a ring of 2048-byte chunks that the API's callers
// write records into and the audio thread drains at the start of each engine frame.
//
// The ring grows one chunk at a time up to its maximum; a writer that finds it full at
// the maximum wakes the audio thread and waits until it has drained everything. The
// audio thread itself never waits on its own drain: a record it posts (from a callback)
// when the ring is full grows the ring past its maximum. Once the reader has stopped for
// good the queue is closed: nothing would carry a record out, nor make room for a writer.
//
// The queue lock serialises writers and guards positions, counts and flags. The reader
// holds it only to find the next readable block and to step past it, never while the
// records are carried out. What the reader looks at without the lock is atomic.

#include <atomic>
#include <cstdint>

#include "platform/system/CriticalSection.h"
#include "platform/system/Event.h"
#include "platform/system/Thread.h"
#include "platform/system/ThreadSafety.h"
#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndQueuedMsg.h"
#include "sound/core/memory/SndPoolArray.h"

// Whoever carries the records out.
class ISndMsgHandler {
public:
  virtual void HandleMsg(const SndQueuedMsg& record) = 0;

protected:
  ~ISndMsgHandler() = default;
};

class CSndMsgQueue {
public:
  static constexpr uint32_t kChunkSize = kSndMsgChunkSize;
  static constexpr uint32_t kMinChunks = 2;

  CSndMsgQueue() = default;
  ~CSndMsgQueue() { Term(); }
  CSndMsgQueue(const CSndMsgQueue&) = delete;
  CSndMsgQueue& operator=(const CSndMsgQueue&) = delete;

  // At most commandQueueSize / 2048 chunks (at least two); the first two allocated now.
  // SND_InsufficientMemory when they cannot be. The queue takes writes from here on.
  [[nodiscard]] SNDRESULT Init(uint32_t commandQueueSize);
  // Frees every chunk; records still queued are dropped (see ForEachQueued). Closes.
  void Term();
  // From here until the next Init every write is refused with SND_Fail, and a writer
  // that waits for room gives up with SND_Fail: the reader has stopped for good. What is
  // queued stays for ForEachQueued.
  void Close();
  bool IsClosed();

  // The audio thread's wake event, signalled by the end of a frame and by a blocked writer.
  void SetWakeEvent(plat::Event* wake) { m_pWake = wake; }
  // The thread that drains; its own posts never wait.
  void SetReaderThread(plat::ThreadId id) { m_readerThread.store(id, std::memory_order_relaxed); }

  // Writes one record of `size` bytes (its size field is set here), waiting while the
  // ring is full at its maximum. SND_InvalidParameter for a size below the header or
  // above one chunk; SND_InsufficientMemory when no chunk can be had; SND_Fail when the
  // queue is closed, or closes while the writer waits.
  [[nodiscard]] SNDRESULT Post(SndQueuedMsg& record, uint32_t size);
  // The same, then the frame closed as RenderAudio does, both without ever waiting: a
  // full ring grows past its maximum. For the bank thread, whose unloads the audio
  // thread finishes and which must not wait for a drain that a stopped audio thread
  // would never do.
  [[nodiscard]] SNDRESULT PostAndRenderWithoutWaiting(SndQueuedMsg& record, uint32_t size);
  // Refuses more positions than one record can carry with SND_InvalidParameter.
  [[nodiscard]] SNDRESULT PostMultiplePositions(SndGameObjectID gameObj, const SndSoundPosition* positions,
                                                uint32_t count, MultiPositionType type);
  // Closes the game's batch: an end-of-frame record, then the audio thread is woken.
  // Nothing at all on an empty or a closed queue. Always SND_Success.
  SNDRESULT RenderAudio();

  // Carries out the records up to the last end-of-frame record, or everything while a
  // writer is blocked; then releases blocked writers.
  void Drain(ISndMsgHandler& handler);
  // Hands every queued record to `handler` without consuming it, under the lock; the
  // engine's shut-down gives back the references the records hold.
  void ForEachQueued(ISndMsgHandler& handler);

  bool IsEmpty();
  uint32_t GetNumChunks();
  uint32_t GetMaxChunks() const { return m_maxChunks; }
  uint32_t GetEndOfFramesWritten() const { return m_eofWritten.load(std::memory_order_relaxed); }
  uint32_t GetEndOfFramesProcessed() const { return m_eofProcessed.load(std::memory_order_relaxed); }

private:
  struct Chunk {
    uint8_t* pData;
    uint32_t bytes; // written into it
  };

  // Under the lock. SND_InsufficientMemory when there is no room, SND_Fail when closed;
  // `beyondMax` lets the ring grow past its maximum.
  [[nodiscard]] SNDRESULT Write(const SndQueuedMsg& record, uint32_t size, bool beyondMax) REQUIRES(m_lock);
  // Under the lock, which it leaves while it waits.
  [[nodiscard]] SNDRESULT WriteOrWait(const SndQueuedMsg& record, uint32_t size) REQUIRES(m_lock);
  bool IsEmptyLocked() const REQUIRES(m_lock);
  void Wake();

  plat::CriticalSection m_lock;
  SndPoolArray<Chunk> m_chunks;
  uint32_t m_maxChunks = kMinChunks;
  uint32_t m_readChunk = 0;
  uint32_t m_readOffset = 0;
  uint32_t m_writeChunk = 0;
  uint32_t m_writeOffset = 0;
  bool m_bFull = false;
  bool m_bClosed = true; // until Init
  std::atomic<bool> m_bWriterBlocked{false};
  std::atomic<uint32_t> m_eofWritten{0};
  std::atomic<uint32_t> m_eofProcessed{0};
  std::atomic<plat::ThreadId> m_readerThread{0};
  plat::Event m_spaceEvent{plat::EventReset::Manual, false};
  plat::Event* m_pWake = nullptr;
};
