#include "sound/core/streaming/CSndDeviceBlocking.h"

#include "sound/core/streaming/CSndStmTask.h"

SNDRESULT CSndDeviceBlocking::Init(const SndDeviceSettings& settings, uint32_t deviceId) {
  // One record beyond the buffers' references, for the standard stream being served.
  return InitCommon(settings, deviceId, blockingHook_, 1);
}

void CSndDeviceBlocking::PerformIO() {
  float deadline = 0.0f;
  CSndStmTask* const task = Schedule(deadline);
  if (task == nullptr) {
    return;
  }
  TransferStarted();
  bool fileOpen = false;
  {
    plat::CriticalSectionLock held(task->Lock());
    fileOpen = task->IsFileOpen();
  }
  if (!fileOpen && task->OpenDeferred() != SND_Success) {
    task->Update(nullptr, SND_Fail, false);
    TransferEnded();
    return;
  }

  SndTransferInfo info;
  void* buffer = nullptr;
  bool needsTransfer = false;
  SndTransferRecord* record = nullptr;
  SndIoHeuristics heuristics;
  SndFileDesc desc;
  bool write = false;
  {
    plat::CriticalSectionLock held(task->Lock());
    record = task->PrepareTransfer(info, buffer, needsTransfer);
    heuristics = SndIoHeuristics{deadline, task->Priority()};
    desc = task->FileDesc();
    write = task->IsWriteMode();
  }
  if (record == nullptr) {
    task->Update(nullptr, SND_TransferCancelled, false);
    TransferEnded();
    return;
  }
  SNDRESULT result = SND_Success;
  if (needsTransfer) {
    result = write ? blockingHook_->Write(desc, heuristics, buffer, info)
                   : blockingHook_->Read(desc, heuristics, buffer, info);
    if (result != SND_Success && record->buffer != nullptr) {
      UncacheBuffer(record->buffer);
    }
  }
  task->Update(record, result, needsTransfer);
  TransferEnded();
}
