#pragma once
// A motion (feedback) device made through the plug-in registry. Only what the registry
// calls while creating one is declared here.

#include <cstdint>

#include "sound/core/SndTypes.h"

namespace SND {
class ISndPluginMemAlloc;

class ISndFeedbackDevice {
public:
  [[nodiscard]] virtual SNDRESULT Init(ISndPluginMemAlloc* allocator, void* platformSettings, uint8_t player,
                                       uint32_t settingsWord) = 0;
  virtual void Term(ISndPluginMemAlloc* allocator) = 0;

protected:
  ~ISndFeedbackDevice() = default;
};

using SndCreateFeedbackDeviceCallback = ISndFeedbackDevice* (*)(ISndPluginMemAlloc* allocator);
} // namespace SND
