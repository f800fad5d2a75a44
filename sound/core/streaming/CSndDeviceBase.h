#pragma once
// What every I/O device has: its I/O thread, the list of streams it serves (its tasks),
// the scheduler that picks the most urgent one, and the I/O buffers. Streams see it
// only as their ISndStreamDevice; the stream manager creates them and hands them over.

#include <cstdint>

#include "platform/system/CriticalSection.h"
#include "platform/system/Event.h"
#include "platform/system/Thread.h"
#include "platform/system/ThreadSafety.h"
#include "sound/core/SndTypes.h"
#include "sound/core/streaming/CSndIOMemory.h"
#include "sound/core/streaming/CSndStmTask.h"
#include "sound/core/streaming/ISndLowLevelIOHook.h"
#include "sound/core/streaming/ISndStreamDevice.h"

// Transfers a deferred device may keep in flight at most.
inline constexpr uint32_t kSndMaxDeferredTransfers = 1024;

// One transfer the scheduler picked, prepared by its stream, ready for the hook.
struct SndPreparedTransfer {
  CSndStmTask* task = nullptr;
  SndTransferRecord* record = nullptr;
  SndTransferInfo info;
  void* buffer = nullptr;
  bool needsTransfer = false; // false: served from the cache
  SndIoHeuristics heuristics;
  SndFileDesc desc;
  bool write = false;
};

class CSndDeviceBase : public ISndStreamDevice {
public:
  CSndDeviceBase() = default;
  CSndDeviceBase(const CSndDeviceBase&) = delete;
  CSndDeviceBase& operator=(const CSndDeviceBase&) = delete;
  virtual ~CSndDeviceBase();

  [[nodiscard]] virtual SNDRESULT Init(const SndDeviceSettings& settings, uint32_t deviceId) = 0;
  // Stops the thread, ends every stream and frees the device from the stream-manager pool.
  void Destroy();

  // Takes a stream that is set up into the task list; from now on the device frees it.
  void AddTask(CSndStmTask* task) EXCLUDES(taskLock_);

  uint32_t DeviceId() const { return deviceId_; }

  // ISndStreamDevice; each takes the device lock (inside the stream's lock).
  uint32_t Granularity() const override { return granularity_; }
  float TargetBufferingLength() const override { return targetBufferingLength_; }
  uint32_t BlockSize(const SndFileDesc& desc) override;
  void CloseFile(const SndFileDesc& desc) override;
  void SignalStd(int delta) override EXCLUDES(deviceLock_);
  void SignalAuto(int delta) override EXCLUDES(deviceLock_);
  void ReleaseHeldAuto() override EXCLUDES(deviceLock_);
  bool AutoStreamsHeld() override EXCLUDES(deviceLock_);
  SndTransferRecord* TakeRecord() override EXCLUDES(deviceLock_);
  SndTransferRecord* AcquireAutoTransfer(const SndBufferRequest& request, bool& cached) override
      EXCLUDES(deviceLock_);
  void CompleteBuffer(SndIOBuffer* buffer, uint32_t size) override EXCLUDES(deviceLock_);
  void ReleaseTransfer(SndTransferRecord* record) override EXCLUDES(deviceLock_);

  // A failed transfer: its buffer holds nothing anyone may find.
  void UncacheBuffer(SndIOBuffer* buffer) EXCLUDES(deviceLock_);

  // Frees every stream marked for destruction that can go (memory shortage).
  void FreeDestroyedStreams() EXCLUDES(taskLock_);
  // Puts into error the stream of lowest priority below `priority` that needs scheduling.
  bool KillLowestPriorityStream(int8_t priority) EXCLUDES(taskLock_);

protected:
  [[nodiscard]] SNDRESULT InitCommon(const SndDeviceSettings& settings, uint32_t deviceId,
                                     SND::StreamMgr::ISndLowLevelIOHook* hook, uint32_t extraRecords);
  void StampTime();
  // The most urgent stream, marked busy so that nobody frees it; null when none.
  CSndStmTask* Schedule(float& deadline) EXCLUDES(taskLock_);
  // Schedules, opens a file left for later and has the stream prepare one transfer,
  // counted in flight. False when there is nothing for the hook to do: no stream, or
  // the stream has already been told (its transfer is then counted out again).
  bool PrepareNext(SndPreparedTransfer& out);
  virtual void PerformIO() = 0;
  // A device whose hook completes transfers later has them wake its I/O thread through
  // this event; null for one whose transfers end within PerformIO.
  virtual plat::Event* CompletionEvent() { return nullptr; }
  // On the I/O thread: finishes every transfer the hook has completed.
  virtual void DrainCompletions() {}
  // Before stopping: ends every stream; false while one cannot go yet.
  bool CanExit() EXCLUDES(taskLock_);

  void TransferStarted() EXCLUDES(deviceLock_);
  void TransferEnded() EXCLUDES(deviceLock_);

private:
  uint32_t ThreadLoop() EXCLUDES(deviceLock_);
  // Under the task-list lock: frees `task` (unlinking it after `previous`) when its
  // owner destroyed it and nothing holds it any more; true when it went.
  bool FreeIfGone(CSndStmTask* previous, CSndStmTask* task) REQUIRES(taskLock_);

  SND::StreamMgr::ISndLowLevelIOHook* hook_ = nullptr;
  uint32_t maxConcurrentIO_ = 1; // fixed at Init
  plat::Thread thread_;
  // Guards the counters, the in-flight count, the records and the I/O memory; taken
  // inside a stream's lock, never around it.
  plat::CriticalSection deviceLock_ ACQUIRED_AFTER(CSndStmTask::streamLock_);
  plat::Event stopEvent_{plat::EventReset::Manual, false};
  plat::Event slotFreeEvent_{plat::EventReset::Manual, true};
  plat::Event stdEvent_{plat::EventReset::Manual, false};
  plat::Event autoEvent_{plat::EventReset::Manual, false};
  int32_t numStdSignalled_ GUARDED_BY(deviceLock_) = 0;
  int32_t numAutoSignalled_ GUARDED_BY(deviceLock_) = 0;
  bool autoHeld_ GUARDED_BY(deviceLock_) = false;
  uint32_t inFlight_ GUARDED_BY(deviceLock_) = 0;
  int64_t currentTime_ = 0; // the I/O thread's own

  // Guards the task list and the scheduler's pass, which takes each stream's lock.
  plat::CriticalSection taskLock_ ACQUIRED_BEFORE(CSndStmTask::streamLock_);
  CSndStmTask* tasks_ GUARDED_BY(taskLock_) = nullptr;

  CSndIOMemory ioMemory_ GUARDED_BY(deviceLock_);
  uint32_t granularity_ = 0;
  float targetBufferingLength_ = 0.0f;
  uint32_t deviceId_ = kSndInvalidDeviceId;
  bool threadStarted_ = false;
};
