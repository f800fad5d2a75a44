#pragma once
// What both kinds of stream share as tasks of their device: the file, the open left to
// the I/O thread, the stream lock and the event a waiting client sleeps on.
//
// Lock order: the device's task-list lock, then a stream's lock, then the device lock
// (declared on the device's locks, which name the stream lock).
// A stream is freed only on its device's I/O thread (or, once its device is gone, by
// its owner), and only when nobody can reach it any more: its owner destroyed it, none
// of its transfers is in flight (a deferred device may have several), the scheduler
// does not hold it, and no client waits on it.

#include <cstdint>

#include "platform/system/CriticalSection.h"
#include "platform/system/Event.h"
#include "platform/system/ThreadSafety.h"
#include "sound/core/SndTypes.h"
#include "sound/core/streaming/CSndIOMemory.h"
#include "sound/core/streaming/ISndStreamDevice.h"
#include "sound/core/streaming/SndStreamTypes.h"

// Where a file not yet open is to be found.
struct SndOpenRecord {
  char16_t* fileName = nullptr; // in the stream-manager pool; null: by ID
  uint32_t fileId = 0;
  SndFileSystemFlags flags{};
  bool hasFlags = false;
  SndOpenMode openMode = SndOpenMode::Read;
};

class CSndStmTask {
public:
  CSndStmTask(ISndStreamDevice* device, const SndFileDesc& desc, bool isAutomatic);
  CSndStmTask(const CSndStmTask&) = delete;
  CSndStmTask& operator=(const CSndStmTask&) = delete;
  virtual ~CSndStmTask();

  CSndStmTask* nextTask = nullptr; // the device's task list, under its task-list lock

  plat::CriticalSection& Lock() RETURN_CAPABILITY(streamLock_) { return streamLock_; }
  bool IsAutomatic() const { return isAutomatic_; }
  bool NeedsScheduling() const REQUIRES(streamLock_) { return needsScheduling_; }
  bool IsSignalled() const REQUIRES(streamLock_) { return signalled_; }
  bool IsToBeDestroyed() const REQUIRES(streamLock_) { return toBeDestroyed_; }
  bool IsFileOpen() const REQUIRES(streamLock_) { return fileOpen_; }
  bool IsWriteMode() const REQUIRES(streamLock_) { return writeMode_; }
  int8_t Priority() const REQUIRES(streamLock_) { return priority_; }
  int64_t LastStamp() const REQUIRES(streamLock_) { return lastStamp_; }
  const SndFileDesc& FileDesc() const REQUIRES(streamLock_) { return desc_; }
  bool HasTransfersInFlight() const REQUIRES(streamLock_) { return numInFlight_ != 0; }
  bool CanGo() const REQUIRES(streamLock_);
  void SetBusy(bool busy) REQUIRES(streamLock_) { busy_ = busy; }
  // On the I/O thread: the transfer the scheduler picked this stream for is under way
  // (a deferred hook completes it later); the stream is no longer held by the scheduler.
  void IssueEnded() EXCLUDES(streamLock_);
  virtual float EffectiveDeadline(int64_t now) const REQUIRES(streamLock_) = 0;

  // On the I/O thread, with no lock held: the open the resolver left for later.
  [[nodiscard]] SNDRESULT OpenDeferred() EXCLUDES(streamLock_);
  // On the I/O thread: one transfer of at most the granularity, or null.
  virtual SndTransferRecord* PrepareTransfer(SndTransferInfo& info, void*& buffer, bool& needsTransfer)
      REQUIRES(streamLock_) = 0;
  // On the I/O thread: the end of a transfer (record null: none was prepared).
  virtual void Update(SndTransferRecord* record, SNDRESULT result, bool ranTransfer)
      EXCLUDES(streamLock_) = 0;
  // Memory shortage: the stream gives way to a more urgent one and goes into error.
  virtual void Kill() EXCLUDES(streamLock_) = 0;
  // The device goes away while the owner still holds the stream: the stream ends in
  // error, wakes its waiters and forgets the device; its owner frees it.
  void Orphan() REQUIRES(streamLock_);
  // Closes the file and gives the memory back. The stream must be unreachable.
  void Free() EXCLUDES(streamLock_);

protected:
  // Set-up shared by both kinds, before the stream is handed out: `openRecord` (null
  // when the file is open already) is kept only on success. On failure the stream is to
  // be destroyed and its file stays with the caller, who closes it.
  [[nodiscard]] SNDRESULT SetUpCommon(SndOpenRecord* openRecord) REQUIRES(streamLock_);
  // Sleeps (the stream lock, held once, left meanwhile) until `done` holds.
  template <class Done> void WaitUntil(Done done) REQUIRES(streamLock_) {
    while (!done()) {
      ++waiters_;
      streamLock_.Leave();
      event_.Wait(plat::kWaitInfinite);
      streamLock_.Enter();
      if (--waiters_ == 0) {
        event_.Reset();
      }
    }
  }
  void WakeWaiters() REQUIRES(streamLock_);
  // Recomputes whether the stream needs the I/O thread.
  virtual void UpdateSignal() REQUIRES(streamLock_) = 0;
  // The file was opened on the I/O thread.
  virtual void OnFileOpened() REQUIRES(streamLock_) {}
  // Gives every record and buffer back to the device.
  virtual void ReleaseDeviceResources() REQUIRES(streamLock_) = 0;
  void SetSignalled(bool signalled) REQUIRES(streamLock_);
  void Stamp() REQUIRES(streamLock_);
  [[nodiscard]] SNDRESULT SetName(const char16_t* name) REQUIRES(streamLock_);
  // GetInfo of both kinds.
  void FillInfo(SndStreamInfo& out) EXCLUDES(streamLock_);
  // The position `offset` names from `method`'s reference (`current` for Current),
  // rounded down to the block size; SND_InvalidParameter for an unknown method or a
  // position before the file's start.
  [[nodiscard]] SNDRESULT MovedPosition(int64_t offset, SndMoveMethod method, uint64_t current,
                                        uint64_t& position, int64_t* realOffset) const REQUIRES(streamLock_);
  // Ends the stream in error.
  virtual void EnterError() REQUIRES(streamLock_) = 0;

  // The stream lock; the device's locks name it in their order.
  friend class CSndDeviceBase;
  plat::CriticalSection streamLock_;

  ISndStreamDevice* device_ GUARDED_BY(streamLock_);
  SndFileDesc desc_ GUARDED_BY(streamLock_);
  SndOpenRecord* openRecord_ GUARDED_BY(streamLock_) = nullptr;
  char16_t* name_ GUARDED_BY(streamLock_) = nullptr;
  uint32_t blockSize_ = 1; // fixed at set-up, before the stream is handed out
  int8_t priority_ GUARDED_BY(streamLock_) = kSndDefaultPriority;
  int64_t lastStamp_ GUARDED_BY(streamLock_) = 0;
  const bool isAutomatic_;
  bool writeMode_ GUARDED_BY(streamLock_) = false;
  bool endOfFile_ GUARDED_BY(streamLock_) = false;
  bool toBeDestroyed_ GUARDED_BY(streamLock_) = false;
  bool fileOpen_ GUARDED_BY(streamLock_) = false;
  bool signalled_ GUARDED_BY(streamLock_) = false;
  bool needsScheduling_ GUARDED_BY(streamLock_) = false;
  bool busy_ GUARDED_BY(streamLock_) = false;        // held by the scheduler for a transfer
  bool killed_ GUARDED_BY(streamLock_) = false;      // gave way to a more urgent stream
  uint32_t numInFlight_ GUARDED_BY(streamLock_) = 0; // transfers prepared and not yet ended
  uint32_t waiters_ GUARDED_BY(streamLock_) = 0;

private:
  plat::Event event_{plat::EventReset::Manual, false};
};

// Frees an open record and its name from the stream-manager pool.
void SndFreeOpenRecord(SndOpenRecord* record);
