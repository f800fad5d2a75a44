/*
 * Runs a device's I/O thread and shares its slots and buffers among the streams. ThreadLoop waits
 * for a free transfer slot, then for a signalled stream, and calls PerformIO, which uses
 * PrepareNext to pick a stream and get one transfer ready. Streams drive the loop from their side
 * through the signal counters and by taking and releasing records. Locks nest in one order: the
 * task list, then a stream, then the device. InitCommon starts the thread last, and Destroy joins
 * it before the buffers go.
 */
#include "sound/core/streaming/CSndDeviceBase.h"

#include <new>
#include <span>

#include "platform/system/Clock.h"
#include "sound/core/streaming/SndSchedulerRule.h"
#include "sound/core/streaming/StreamMgr.h"

namespace {

// How long a stopping I/O thread waits before it asks its streams again.
constexpr uint32_t kExitPollMs = 100;

} // namespace

CSndDeviceBase::~CSndDeviceBase() = default;

SNDRESULT CSndDeviceBase::InitCommon(const SndDeviceSettings& settings, uint32_t deviceId,
                                     SND::StreamMgr::ISndLowLevelIOHook* hook, uint32_t extraRecords) {
  // The negated comparison also refuses a NaN length, which `< 0.0f` would let through. The length
  // matters only when there is I/O memory, and the transfer limit is checked only for a deferred
  // device.
  if (settings.granularity == 0 || hook == nullptr ||
      (settings.ioMemorySize != 0 && !(settings.targetBufferingLength >= 0.0f)) ||
      ((settings.schedulerTypeFlags & kSndSchedulerDeferred) != 0 &&
       (settings.maxConcurrentIO == 0 || settings.maxConcurrentIO > kSndMaxDeferredTransfers))) {
    return SND_InvalidParameter;
  }
  hook_ = hook;
  granularity_ = settings.granularity;
  targetBufferingLength_ = settings.targetBufferingLength;
  deviceId_ = deviceId;
  // Zero becomes one, since with a limit of zero `inFlight_ < maxConcurrentIO_` would never hold
  // and the thread would never perform a transfer.
  maxConcurrentIO_ = settings.maxConcurrentIO == 0 ? 1 : settings.maxConcurrentIO;

  SNDRESULT memory = SND_Success;
  {
    // Before the thread starts: the lock only makes plain what guards the buffers.
    const plat::CriticalSectionLock held(deviceLock_);
    memory = ioMemory_.Init(settings, granularity_, extraRecords);
  }
  if (memory != SND_Success) {
    return memory;
  }

  StampTime();
  // The name is handed over for diagnostics only; nothing depends on it.
  if (!thread_.Start("SND::IOThread", settings.threadStackSize, [this] { return ThreadLoop(); })) {
    return SND_Fail;
  }
  // Set only after a successful start, so that Destroy does not join a thread that never ran.
  threadStarted_ = true;
  thread_.SetPriority(static_cast<plat::ThreadPriority>(settings.threadPriority));
  if (settings.threadAffinityMask != 0) {
    thread_.SetAffinity(settings.threadAffinityMask);
  }
  return SND_Success;
}

void CSndDeviceBase::Destroy() {
  if (threadStarted_) {
    stopEvent_.Set();
    thread_.Join();
    threadStarted_ = false;
  }
  {
    // The thread has ended: the lock only makes plain what guards the buffers.
    const plat::CriticalSectionLock held(deviceLock_);
    ioMemory_.Term();
  }
  // Gives the start of the complete object, whichever base `this` points to. It must be taken
  // before the destructor call, because the cast needs a living object.
  void* const memory = dynamic_cast<void*>(this);
  this->~CSndDeviceBase();
  SND::MemoryMgr::Free(g_StreamMgrPoolId, memory);
}

uint32_t CSndDeviceBase::ThreadLoop() {
  // A completion comes before new work: it frees a transfer slot and a buffer.
  plat::Event* const completion = CompletionEvent();
  const bool deferred = completion != nullptr;
  // Positions carry meaning: stop is index 0 and the completion event is last. The spans below
  // leave the last entry out for a device without one, so its null pointer is never waited on.
  plat::Event* const slotWait[] = {&stopEvent_, &slotFreeEvent_, completion};
  plat::Event* const workWait[] = {&stopEvent_, &stdEvent_, &autoEvent_, completion};
  const std::span<plat::Event* const> slots(slotWait, deferred ? 3 : 2);
  const std::span<plat::Event* const> work(workWait, deferred ? 4 : 3);
  // The event that woke the thread, -1 when the wait failed, or kDrained once the
  // completions that woke it (their event is last in both lists) have been finished.
  constexpr int kDrained = -2;
  const auto waitFor = [&](std::span<plat::Event* const> events) {
    const int which = plat::WaitAny(events, plat::kWaitInfinite);
    if (deferred && which == static_cast<int>(events.size()) - 1) {
      DrainCompletions();
      return kDrained;
    }
    return which;
  };
  StampTime();
  for (;;) {
    // The slot comes first: with the device full, signalled streams must not wake the thread. A
    // stop or a completion seen here skips the wait for work.
    int which = waitFor(slots);
    if (which == 1) {
      which = waitFor(work);
    }
    if (which == kDrained) {
      continue;
    }
    if (which < 0) {
      return 1;
    }
    if (which == 0) {
      if (deferred) {
        DrainCompletions();
      }
      // The stop event is manual-reset and stays set, so later waits find it again and CanExit is
      // retried until the task list is empty.
      if (CanExit()) {
        return 0;
      }
      // A stream still waits for its transfers: the hook's completions may end them.
      if (deferred) {
        completion->Wait(kExitPollMs);
      } else {
        plat::Sleep(kExitPollMs);
      }
      continue;
    }
    bool slotFree = false;
    {
      // The count is read again, as the wait for work may have been long. The lock is dropped
      // before PerformIO, which takes the task-list and stream locks that must come before it.
      const plat::CriticalSectionLock held(deviceLock_);
      slotFree = inFlight_ < maxConcurrentIO_;
    }
    if (slotFree) {
      PerformIO();
    }
  }
}

void CSndDeviceBase::StampTime() {
  currentTime_ = plat::QueryCounter();
}

CSndStmTask* CSndDeviceBase::Schedule(float& deadline) {
  const plat::CriticalSectionLock tasksHeld(taskLock_);
  StampTime();
  // One time for the whole pass, so that deadlines and waiting times are compared at the same
  // instant.
  const int64_t now = currentTime_;
  const bool restricted = AutoStreamsHeld();
  CSndStmTask* best = nullptr;
  SndSchedCandidate bestCandidate;
  CSndStmTask* previous = nullptr;
  for (CSndStmTask* task = tasks_; task != nullptr;) {
    CSndStmTask* const next = task->nextTask;
    // `previous` stays where it is after a removal, as it is now the one linked to `next`.
    if (FreeIfGone(previous, task)) {
      task = next;
      continue;
    }
    task->Lock().Enter();
    // While automatic streams are held back for lack of a record or buffer, the pass looks at the
    // other streams alone.
    if (!task->IsToBeDestroyed() && task->NeedsScheduling() && !(restricted && task->IsAutomatic())) {
      const SndSchedCandidate candidate{task->IsSignalled(), task->EffectiveDeadline(now), task->Priority(),
                                        SndElapsedMs(task->LastStamp(), now)};
      if (best == nullptr || SndSchedulerPrefers(candidate, bestCandidate, restricted)) {
        best = task;
        bestCandidate = candidate;
      }
    }
    task->Lock().Leave();
    previous = task;
    task = next;
  }
  // The stream's lock was released after the pass looked at it, but the task list is still locked,
  // so FreeIfGone cannot free it before it is marked busy.
  if (best != nullptr) {
    const plat::CriticalSectionLock held(best->Lock());
    best->SetBusy(true);
    deadline = bestCandidate.deadline;
  }
  return best;
}

bool CSndDeviceBase::PrepareNext(SndPreparedTransfer& out) {
  float deadline = 0.0f;
  CSndStmTask* const task = Schedule(deadline);
  if (task == nullptr) {
    return false;
  }
  // Must be matched by exactly one TransferEnded: here when preparation fails, otherwise by the
  // caller once the transfer is over.
  TransferStarted();
  bool fileOpen = false;
  {
    const plat::CriticalSectionLock held(task->Lock());
    fileOpen = task->IsFileOpen();
  }
  // A failed open is reported to the stream with a null record, as none has been taken yet.
  if (!fileOpen && task->OpenDeferred() != SND_Success) {
    task->Update(nullptr, SND_Fail, false);
    TransferEnded();
    return false;
  }
  out.task = task;
  {
    // One hold of the stream's lock covers these copies, so the descriptor, priority and mode
    // belong to the same state as the prepared transfer.
    const plat::CriticalSectionLock held(task->Lock());
    out.record = task->PrepareTransfer(out.info, out.buffer, out.needsTransfer);
    out.heuristics = SndIoHeuristics{deadline, task->Priority()};
    out.desc = task->FileDesc();
    out.write = task->IsWriteMode();
  }
  if (out.record == nullptr) {
    task->Update(nullptr, SND_TransferCancelled, false);
    TransferEnded();
    return false;
  }
  return true;
}

// Takes streams off the head of the list one by one and succeeds once it is empty. The first
// stream that must wait goes back to the head and ends the call, so those behind it are left for a
// later try.
bool CSndDeviceBase::CanExit() {
  for (;;) {
    CSndStmTask* task = nullptr;
    {
      const plat::CriticalSectionLock tasksHeld(taskLock_);
      task = tasks_;
      if (task == nullptr) {
        return true;
      }
      tasks_ = task->nextTask;
      task->nextTask = nullptr;
    }
    task->Lock().Enter();
    if (task->HasTransfersInFlight()) {
      // The hook still writes into its buffers: it may end only once they come back.
      task->Lock().Leave();
      // Only after leaving the stream's lock, because AddTask takes the task-list lock, which
      // comes before it.
      AddTask(task);
      return false;
    }
    if (!task->IsToBeDestroyed()) {
      // Its owner still holds it: it ends in error and the owner frees it.
      task->Orphan();
      task->Lock().Leave();
      continue;
    }
    const bool canGo = task->CanGo();
    task->Lock().Leave();
    if (canGo) {
      task->Free();
      continue;
    }
    AddTask(task);
    return false;
  }
}

void CSndDeviceBase::AddTask(CSndStmTask* task) {
  const plat::CriticalSectionLock tasksHeld(taskLock_);
  task->nextTask = tasks_;
  tasks_ = task;
}

uint32_t CSndDeviceBase::BlockSize(const SndFileDesc& desc) {
  return hook_->GetBlockSize(desc);
}

void CSndDeviceBase::CloseFile(const SndFileDesc& desc) {
  hook_->Close(desc);
}

// The event mirrors the counter rather than single calls: after +1, +1 and -1 one stream is still
// signalled and the event stays set.
void CSndDeviceBase::SignalStd(int delta) {
  const plat::CriticalSectionLock held(deviceLock_);
  numStdSignalled_ += delta;
  if (numStdSignalled_ > 0) {
    stdEvent_.Set();
  } else {
    stdEvent_.Reset();
  }
}

void CSndDeviceBase::SignalAuto(int delta) {
  const plat::CriticalSectionLock held(deviceLock_);
  numAutoSignalled_ += delta;
  // The counter keeps moving while streams are held, so that lifting the hold can tell whether to
  // set the event.
  if (numAutoSignalled_ > 0 && !autoHeld_) {
    autoEvent_.Set();
  } else {
    autoEvent_.Reset();
  }
}

void CSndDeviceBase::ReleaseHeldAuto() {
  const plat::CriticalSectionLock held(deviceLock_);
  autoHeld_ = false;
  if (numAutoSignalled_ > 0) {
    autoEvent_.Set();
  }
}

bool CSndDeviceBase::AutoStreamsHeld() {
  const plat::CriticalSectionLock held(deviceLock_);
  return autoHeld_;
}

SndTransferRecord* CSndDeviceBase::AcquireAutoTransfer(const SndBufferRequest& request, bool& cached) {
  const plat::CriticalSectionLock held(deviceLock_);
  SndTransferRecord* const record = ioMemory_.TakeRecord();
  if (record != nullptr && ioMemory_.AcquireBuffer(request, *record, cached)) {
    return record;
  }
  // A record without a buffer is given back, so a null result leaves the caller nothing to
  // release.
  if (record != nullptr) {
    ioMemory_.ReleaseRecord(record);
  }
  // Without the reset the thread would keep waking for streams it cannot serve. ReleaseTransfer or
  // ReleaseHeldAuto lifts the hold.
  autoHeld_ = true;
  autoEvent_.Reset();
  return nullptr;
}

void CSndDeviceBase::CompleteBuffer(SndIOBuffer* buffer, uint32_t size) {
  const plat::CriticalSectionLock held(deviceLock_);
  buffer->dataSize = size;
}

void CSndDeviceBase::UncacheBuffer(SndIOBuffer* buffer) {
  const plat::CriticalSectionLock held(deviceLock_);
  ioMemory_.Uncache(buffer);
}

void CSndDeviceBase::ReleaseTransfer(SndTransferRecord* record) {
  const plat::CriticalSectionLock held(deviceLock_);
  // The buffer goes first, because the record holds the pointer to it. Records of standard streams
  // have none.
  if (record->buffer != nullptr) {
    ioMemory_.ReleaseBuffer(record->buffer);
  }
  ioMemory_.ReleaseRecord(record);
  // What was just released may be enough for a held stream. If it is not, the next
  // AcquireAutoTransfer sets the hold again.
  autoHeld_ = false;
  if (numAutoSignalled_ > 0) {
    autoEvent_.Set();
  }
}

SndTransferRecord* CSndDeviceBase::TakeRecord() {
  const plat::CriticalSectionLock held(deviceLock_);
  return ioMemory_.TakeRecord();
}

// The caller must have read `nextTask` beforehand, since `task` may be gone on return. The
// stream's lock is left before Free because it belongs to the stream.
bool CSndDeviceBase::FreeIfGone(CSndStmTask* previous, CSndStmTask* task) {
  task->Lock().Enter();
  const bool canGo = task->IsToBeDestroyed() && task->CanGo();
  task->Lock().Leave();
  if (canGo) {
    (previous == nullptr ? tasks_ : previous->nextTask) = task->nextTask;
    task->Free();
  }
  return canGo;
}

void CSndDeviceBase::FreeDestroyedStreams() {
  const plat::CriticalSectionLock tasksHeld(taskLock_);
  CSndStmTask* previous = nullptr;
  for (CSndStmTask* task = tasks_; task != nullptr;) {
    CSndStmTask* const next = task->nextTask;
    if (!FreeIfGone(previous, task)) {
      previous = task;
    }
    task = next;
  }
}

bool CSndDeviceBase::KillLowestPriorityStream(int8_t priority) {
  const plat::CriticalSectionLock tasksHeld(taskLock_);
  CSndStmTask* lowest = nullptr;
  // The comparison is strict and starts from the caller's priority. Given 50 and streams of 50,
  // 40, 30 and 30, the first 30 in the list is chosen; if none is below 50, nothing is killed.
  int8_t lowestPriority = priority;
  for (CSndStmTask* task = tasks_; task != nullptr; task = task->nextTask) {
    const plat::CriticalSectionLock held(task->Lock());
    if (task->NeedsScheduling() && !task->IsToBeDestroyed() && task->Priority() < lowestPriority) {
      lowest = task;
      lowestPriority = task->Priority();
    }
  }
  // The stream's own lock is no longer held, but the task-list lock keeps the stream from being
  // unlinked and freed.
  if (lowest != nullptr) {
    lowest->Kill();
  }
  return lowest != nullptr;
}

void CSndDeviceBase::TransferStarted() {
  const plat::CriticalSectionLock held(deviceLock_);
  // With a limit of 4, the fourth start closes the slot event and the next TransferEnded, bringing
  // the count to 3, opens it again.
  if (++inFlight_ >= maxConcurrentIO_) {
    slotFreeEvent_.Reset();
  }
}

void CSndDeviceBase::TransferEnded() {
  const plat::CriticalSectionLock held(deviceLock_);
  if (--inFlight_ < maxConcurrentIO_) {
    slotFreeEvent_.Set();
  }
}
