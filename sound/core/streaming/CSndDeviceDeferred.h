#pragma once
// The device over a deferred hook: its I/O thread starts up to the maximum number of
// concurrent transfers, and the hook completes each of them later through the device's
// completion queue, which the thread drains between its waits.

#include "sound/core/streaming/CSndCompletionQueue.h"
#include "sound/core/streaming/CSndDeviceBase.h"

class CSndDeviceDeferred final : public CSndDeviceBase {
public:
  ~CSndDeviceDeferred() override;

  SNDRESULT Init(const SndDeviceSettings& settings, uint32_t deviceId) override;
  void SetHook(SND::StreamMgr::ISndIOHookDeferred* hook) { deferredHook_ = hook; }

protected:
  void PerformIO() override;
  plat::Event* CompletionEvent() override { return &completions_.Ready(); }
  void DrainCompletions() override;

private:
  // Hands the transfer's end to its stream and frees its slot; on the I/O thread.
  void Finish(SndTransferContext* context);

  SND::StreamMgr::ISndIOHookDeferred* deferredHook_ = nullptr;
  CSndCompletionQueue completions_;
  // One context per concurrent transfer, taken and given back on the I/O thread only.
  SndTransferContext* contexts_ = nullptr;
  SndTransferContext* freeContexts_ = nullptr;
};
