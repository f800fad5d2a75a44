/*
 * Carries one prepared transfer through the blocking hook and reports its result to the stream
 * before the slot is freed.
 */
#include "sound/core/streaming/CSndDeviceBlocking.h"

#include "sound/core/streaming/CSndStmTask.h"

SNDRESULT CSndDeviceBlocking::Init(const SndDeviceSettings& settings, uint32_t deviceId) {
  // One record beyond the buffers' references, for the standard stream being served.
  return InitCommon(settings, deviceId, blockingHook_, 1);
}

void CSndDeviceBlocking::PerformIO() {
  SndPreparedTransfer t;
  if (!PrepareNext(t)) {
    return;
  }
  SNDRESULT result = SND_Success;
  if (t.needsTransfer) {
    result = t.write ? blockingHook_->Write(t.desc, t.heuristics, t.buffer, t.info)
                     : blockingHook_->Read(t.desc, t.heuristics, t.buffer, t.info);
    // Done before Update takes over the record, so that the failed buffer cannot be found in the
    // cache meanwhile.
    if (result != SND_Success && t.record->buffer != nullptr) {
      UncacheBuffer(t.record->buffer);
    }
  }
  t.task->Update(t.record, result, t.needsTransfer);
  TransferEnded();
}
