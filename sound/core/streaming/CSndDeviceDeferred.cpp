#include "sound/core/streaming/CSndDeviceDeferred.h"

#include <new>

#include "sound/core/streaming/CSndStmTask.h"
#include "sound/core/streaming/StreamMgr.h"

CSndDeviceDeferred::~CSndDeviceDeferred() {
  SND::MemoryMgr::Free(g_StreamMgrPoolId, contexts_);
}

SNDRESULT CSndDeviceDeferred::Init(const SndDeviceSettings& settings, uint32_t deviceId) {
  if (settings.maxConcurrentIO == 0 || settings.maxConcurrentIO > kSndMaxDeferredTransfers) {
    return SND_InvalidParameter;
  }
  // Before the thread starts, so that its first transfer finds them.
  contexts_ = static_cast<SndTransferContext*>(
      SND::MemoryMgr::Malloc(g_StreamMgrPoolId, sizeof(SndTransferContext) * settings.maxConcurrentIO));
  if (contexts_ == nullptr) {
    return SND_Fail;
  }
  for (uint32_t i = settings.maxConcurrentIO; i-- > 0;) {
    SndTransferContext* const context = new (&contexts_[i]) SndTransferContext{};
    context->next = freeContexts_;
    freeContexts_ = context;
  }
  // One record per concurrent transfer beyond the buffers' references, for standard
  // streams, which read into their client's memory.
  return InitCommon(settings, deviceId, deferredHook_, settings.maxConcurrentIO);
}

void CSndDeviceDeferred::PerformIO() {
  SndPreparedTransfer t;
  if (!PrepareNext(t)) {
    return;
  }
  CSndStmTask* const task = t.task;
  if (!t.needsTransfer) {
    // Served from the cache: there is nothing for the hook to do.
    task->Update(t.record, SND_Success, false);
    TransferEnded();
    return;
  }
  SndTransferContext* const context = freeContexts_;
  if (context == nullptr) {
    // Cannot happen while transfers in flight stay below the number of contexts; a
    // request that lost a transfer must not wait for it for ever, so it fails.
    task->Update(t.record, SND_Fail, true);
    TransferEnded();
    return;
  }
  freeContexts_ = context->next;
  context->next = nullptr;
  context->queue = &completions_;
  context->task = task;
  context->record = t.record;
  context->result = SND_Success;
  context->transfer = SND::StreamMgr::SndAsyncTransfer{};
  context->transfer.buffer = t.buffer;
  context->transfer.info = t.info;
  context->transfer.callback = &CSndCompletionQueue::OnTransferDone;

  const SNDRESULT result = t.write ? deferredHook_->Write(t.desc, t.heuristics, context->transfer)
                                   : deferredHook_->Read(t.desc, t.heuristics, context->transfer);
  if (result != SND_Success) {
    // Refused: the hook will not call back, so the transfer ends here.
    context->result = result;
    Finish(context);
    return;
  }
  task->IssueEnded();
}

void CSndDeviceDeferred::DrainCompletions() {
  for (SndTransferContext* context = completions_.TakeAll(); context != nullptr;) {
    SndTransferContext* const next = context->next;
    Finish(context);
    context = next;
  }
}

void CSndDeviceDeferred::Finish(SndTransferContext* context) {
  CSndStmTask* const task = context->task;
  SndTransferRecord* const record = context->record;
  const SNDRESULT result = context->result;
  if (result != SND_Success && record->buffer != nullptr) {
    UncacheBuffer(record->buffer);
  }
  context->task = nullptr;
  context->record = nullptr;
  context->next = freeContexts_;
  freeContexts_ = context;
  task->Update(record, result, true);
  TransferEnded();
}
