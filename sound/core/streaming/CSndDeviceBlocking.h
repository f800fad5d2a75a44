#pragma once
// The device over a blocking hook: its I/O thread runs one transfer at a time and the
// hook's Read or Write returns when the transfer is done.

#include "sound/core/streaming/CSndDeviceBase.h"

class CSndDeviceBlocking final : public CSndDeviceBase {
public:
  SNDRESULT Init(const SndDeviceSettings& settings, uint32_t deviceId) override;
  void SetHook(SND::StreamMgr::ISndIOHookBlocking* hook) { blockingHook_ = hook; }

protected:
  void PerformIO() override;

private:
  SND::StreamMgr::ISndIOHookBlocking* blockingHook_ = nullptr;
};
