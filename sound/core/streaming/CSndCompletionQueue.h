#pragma once
// Where a deferred hook's completions wait for the I/O thread. The hook may call back
// from any thread (or from inside its own Read); the I/O thread wakes on the queue's
// event between its other waits and finishes each transfer on its own thread, so the
// streams and buffers are only ever touched there.

#include "platform/system/CriticalSection.h"
#include "platform/system/Event.h"
#include "platform/system/ThreadSafety.h"
#include "sound/core/streaming/SndTransferContext.h"

class CSndCompletionQueue {
public:
  CSndCompletionQueue() = default;
  CSndCompletionQueue(const CSndCompletionQueue&) = delete;
  CSndCompletionQueue& operator=(const CSndCompletionQueue&) = delete;

  // The callback the device gives every transfer: posts the transfer's context.
  static void OnTransferDone(SND::StreamMgr::SndAsyncTransfer* transfer, SNDRESULT result);

  void Post(SndTransferContext* context, SNDRESULT result) EXCLUDES(lock_);
  // Every posted context, oldest first; null when none.
  SndTransferContext* TakeAll() EXCLUDES(lock_);
  plat::Event& Ready() { return ready_; }

private:
  plat::CriticalSection lock_;
  SndTransferContext* head_ GUARDED_BY(lock_) = nullptr;
  SndTransferContext* tail_ GUARDED_BY(lock_) = nullptr;
  plat::Event ready_{plat::EventReset::Auto, false};
};
