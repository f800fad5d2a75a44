#pragma once
// What both kinds of stream share as tasks of their device: the file, the open left to
// the I/O thread, the stream lock and the event a waiting client sleeps on.
//
// Lock order: the device's task-list lock, then a stream's lock, then the device lock.
// A stream is freed only on its device's I/O thread (or, once its device is gone, by
// its owner), and only when nobody can reach it any more: its owner destroyed it, none
// of its transfers is in flight (a deferred device may have several), the scheduler does not hold it, and no
// client waits on it.

#include <cstdint>

#include "platform/system/CriticalSection.h"
#include "platform/system/Event.h"
#include "sound/core/SndTypes.h"
#include "sound/core/streaming/CSndIOMemory.h"
#include "sound/core/streaming/SndStreamTypes.h"

class CSndDeviceBase;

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
  CSndStmTask(CSndDeviceBase* device, const SndFileDesc& desc, bool isAutomatic);
  CSndStmTask(const CSndStmTask&) = delete;
  CSndStmTask& operator=(const CSndStmTask&) = delete;
  virtual ~CSndStmTask();

  CSndStmTask* nextTask = nullptr; // the device's task list, under its task-list lock

  plat::CriticalSection& Lock() { return lock_; }
  // All of these under the stream lock.
  bool IsAutomatic() const { return isAutomatic_; }
  bool NeedsScheduling() const { return needsScheduling_; }
  bool IsSignalled() const { return signalled_; }
  bool IsToBeDestroyed() const { return toBeDestroyed_; }
  bool IsFileOpen() const { return fileOpen_; }
  bool IsWriteMode() const { return writeMode_; }
  int8_t Priority() const { return priority_; }
  int64_t LastStamp() const { return lastStamp_; }
  const SndFileDesc& FileDesc() const { return desc_; }
  bool HasTransfersInFlight() const { return numInFlight_ != 0; }
  bool CanGo() const;
  void SetBusy(bool busy) { busy_ = busy; }
  // On the I/O thread: the transfer the scheduler picked this stream for is under way
  // (a deferred hook completes it later); the stream is no longer held by the scheduler.
  void IssueEnded();
  virtual float EffectiveDeadline(int64_t now) const = 0;

  // Set-up checks shared by both kinds; on failure the stream is to be destroyed.
  SNDRESULT SetUpCommon();
  void SetOpenRecord(SndOpenRecord* record) { openRecord_ = record; }
  void MarkFileOpen() { fileOpen_ = true; }
  // Set-up failed: the file stays with the caller, who closes it.
  void ForgetFile() { fileOpen_ = false; }

  // On the I/O thread, with no lock held: the open the resolver left for later.
  SNDRESULT OpenDeferred();
  // On the I/O thread: one transfer of at most the granularity, or null.
  virtual SndTransferRecord* PrepareTransfer(SndTransferInfo& info, void*& buffer, bool& needsTransfer) = 0;
  // On the I/O thread: the end of a transfer (record null: none was prepared).
  virtual void Update(SndTransferRecord* record, SNDRESULT result, bool ranTransfer) = 0;
  // The file was opened on the I/O thread; under the stream lock.
  virtual void OnFileOpened() {}
  // Gives every record and buffer back to the device; under the stream lock.
  virtual void ReleaseDeviceResources() = 0;
  // Memory shortage: the stream gives way to a more urgent one and goes into error.
  virtual void Kill() = 0;
  // The device goes away while the owner still holds the stream: the stream ends in
  // error, wakes its waiters and forgets the device; its owner frees it.
  void Orphan();
  // Closes the file and gives the memory back. The stream must be unreachable.
  void Free();

protected:
  // Sleeps (the stream lock, held once, left meanwhile) until `done` holds.
  template <class Done> void WaitUntil(Done done) {
    while (!done()) {
      ++waiters_;
      lock_.Leave();
      event_.Wait(plat::kWaitInfinite);
      lock_.Enter();
      if (--waiters_ == 0) {
        event_.Reset();
      }
    }
  }
  void WakeWaiters();
  // Recomputes whether the stream needs the I/O thread; under the stream lock.
  virtual void UpdateSignal() = 0;
  void SetSignalled(bool signalled);
  void Stamp();
  SNDRESULT SetName(const char16_t* name);
  // GetInfo of both kinds; takes the stream lock.
  void FillInfo(SndStreamInfo& out);
  // The position `offset` names from `method`'s reference (`current` for Current),
  // rounded down to the block size; SND_InvalidParameter for an unknown method or a
  // position before the file's start. Under the stream lock.
  SNDRESULT MovedPosition(int64_t offset, SndMoveMethod method, uint64_t current, uint64_t& position,
                          int64_t* realOffset) const;
  // Ends the stream in error; under the stream lock.
  virtual void EnterError() = 0;

  CSndDeviceBase* device_;
  SndFileDesc desc_;
  SndOpenRecord* openRecord_ = nullptr;
  char16_t* name_ = nullptr;
  uint32_t blockSize_ = 1;
  int8_t priority_ = kSndDefaultPriority;
  int64_t lastStamp_ = 0;
  const bool isAutomatic_;
  bool writeMode_ = false;
  bool endOfFile_ = false;
  bool toBeDestroyed_ = false;
  bool fileOpen_ = false;
  bool signalled_ = false;
  bool needsScheduling_ = false;
  bool busy_ = false;        // held by the scheduler for a transfer
  uint32_t numInFlight_ = 0; // transfers prepared and not yet ended
  uint32_t waiters_ = 0;

private:
  plat::CriticalSection lock_;
  plat::Event event_{plat::EventReset::Manual, false};
};

// Frees an open record and its name from the stream-manager pool.
void SndFreeOpenRecord(SndOpenRecord* record);
