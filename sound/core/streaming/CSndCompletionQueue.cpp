#include "sound/core/streaming/CSndCompletionQueue.h"

void CSndCompletionQueue::OnTransferDone(SND::StreamMgr::SndAsyncTransfer* transfer, SNDRESULT result) {
  auto* const context = reinterpret_cast<SndTransferContext*>(transfer);
  context->queue->Post(context, result);
}

void CSndCompletionQueue::Post(SndTransferContext* context, SNDRESULT result) {
  // The event is set with the lock held: once the I/O thread can see the post, the
  // poster touches nothing of the device any more, and the device may go.
  const plat::CriticalSectionLock held(lock_);
  context->result = result;
  context->next = nullptr;
  (tail_ == nullptr ? head_ : tail_->next) = context;
  tail_ = context;
  ready_.Set();
}

SndTransferContext* CSndCompletionQueue::TakeAll() {
  const plat::CriticalSectionLock held(lock_);
  SndTransferContext* const taken = head_;
  head_ = nullptr;
  tail_ = nullptr;
  return taken;
}
