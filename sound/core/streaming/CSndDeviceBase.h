#pragma once
// What every I/O device has: its I/O thread, the list of streams it serves (its tasks),
// the scheduler that picks the most urgent one, and the I/O buffers.

#include <cstdint>

#include "platform/system/CriticalSection.h"
#include "platform/system/Event.h"
#include "platform/system/Thread.h"
#include "sound/core/SndTypes.h"
#include "sound/core/streaming/CSndIOMemory.h"
#include "sound/core/streaming/ISndLowLevelIOHook.h"
#include "sound/core/streaming/ISndStream.h"

class CSndStmTask;
struct SndOpenRecord;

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

class CSndDeviceBase {
public:
  CSndDeviceBase() = default;
  CSndDeviceBase(const CSndDeviceBase&) = delete;
  CSndDeviceBase& operator=(const CSndDeviceBase&) = delete;
  virtual ~CSndDeviceBase();

  virtual SNDRESULT Init(const SndDeviceSettings& settings, uint32_t deviceId) = 0;
  // Stops the thread, ends every stream and frees the device from the stream-manager pool.
  void Destroy();

  // `openRecord` (null when the file is open) goes to the stream on success only.
  SND::ISndStdStream* CreateStd(const SndFileDesc& desc, SndOpenMode openMode, SndOpenRecord* openRecord,
                                SNDRESULT& result);
  SND::ISndAutoStream* CreateAuto(const SndFileDesc& desc, uint32_t cacheKey,
                                  const SndAutoStmHeuristics& heuristics,
                                  const SndAutoStmBufSettings* bufferSettings, SndOpenRecord* openRecord,
                                  SNDRESULT& result);

  SND::StreamMgr::ISndLowLevelIOHook* Hook() const { return hook_; }
  uint32_t Granularity() const { return granularity_; }
  float TargetBufferingLength() const { return targetBufferingLength_; }
  uint32_t DeviceId() const { return deviceId_; }
  uint32_t NumBuffers() const { return ioMemory_.NumBuffers(); }
  uint32_t NumRecords() const { return ioMemory_.NumRecords(); }

  // Signals from the streams; each takes the device lock (inside the stream's lock).
  void SignalStd(int delta);
  void SignalAuto(int delta);
  void ReleaseHeldAuto();
  bool AutoStreamsHeld();

  // A record and a buffer for one automatic-stream transfer, or null (the device then
  // holds automatic streams until a buffer comes back).
  SndTransferRecord* AcquireAutoTransfer(const SndBufferRequest& request, bool& cached);
  // The transfer filled its buffer with `size` bytes; others may now find them.
  void CompleteBuffer(SndIOBuffer* buffer, uint32_t size);
  // Gives back a record with its buffer, if any.
  void ReleaseTransfer(SndTransferRecord* record);
  // A failed transfer: its buffer holds nothing anyone may find.
  void UncacheBuffer(SndIOBuffer* buffer);
  SndTransferRecord* TakeRecord();

  // Frees every stream marked for destruction that can go (memory shortage).
  void FreeDestroyedStreams();
  // Puts into error the stream of lowest priority below `priority` that needs scheduling.
  bool KillLowestPriorityStream(int8_t priority);

  // Milliseconds between two counter readings.
  static float ElapsedMs(int64_t from, int64_t to);

protected:
  SNDRESULT InitCommon(const SndDeviceSettings& settings, uint32_t deviceId,
                       SND::StreamMgr::ISndLowLevelIOHook* hook, uint32_t extraRecords);
  void StampTime();
  // The most urgent stream, marked busy so that nobody frees it; null when none.
  CSndStmTask* Schedule(float& deadline);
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
  bool CanExit();

  void TransferStarted();
  void TransferEnded();

private:
  uint32_t ThreadLoop();
  void LinkTask(CSndStmTask* task);
  // Under the task-list lock: frees `task` (unlinking it after `previous`) when its
  // owner destroyed it and nothing holds it any more; true when it went.
  bool FreeIfGone(CSndStmTask* previous, CSndStmTask* task);
  void* AllocateStream(uint32_t size, int8_t priority);
  // Sets a new stream up (`setUp` gives the result) and links it into the task list;
  // on failure the stream is freed and its file stays with the caller.
  template <class SetUp>
  bool Adopt(CSndStmTask* stream, SndOpenRecord* openRecord, SNDRESULT& result, SetUp setUp);

  SND::StreamMgr::ISndLowLevelIOHook* hook_ = nullptr;
  uint32_t maxConcurrentIO_ = 1;
  plat::Thread thread_;
  plat::CriticalSection lock_;
  plat::Event stopEvent_{plat::EventReset::Manual, false};
  plat::Event slotFreeEvent_{plat::EventReset::Manual, true};
  plat::Event stdEvent_{plat::EventReset::Manual, false};
  plat::Event autoEvent_{plat::EventReset::Manual, false};
  int32_t numStdSignalled_ = 0;
  int32_t numAutoSignalled_ = 0;
  bool autoHeld_ = false;
  uint32_t inFlight_ = 0;
  int64_t currentTime_ = 0;

  plat::CriticalSection taskLock_;
  CSndStmTask* tasks_ = nullptr;

  CSndIOMemory ioMemory_;
  uint32_t granularity_ = 0;
  float targetBufferingLength_ = 0.0f;
  uint32_t deviceId_ = kSndInvalidDeviceId;
  bool threadStarted_ = false;
};
