#pragma once
// A motion (feedback) device made through the plug-in registry: its start and end, and
// what the feedback device manager hands it each buffer and each wake. A device that
// leaves an operation alone gets the neutral answer.

#include <cstdint>

#include "sound/core/SndTypes.h"

namespace SND {
class ISndPluginMemAlloc;

class ISndFeedbackDevice {
public:
  [[nodiscard]] virtual SNDRESULT Init(ISndPluginMemAlloc* allocator, void* platformSettings, uint8_t player,
                                       uint32_t settingsWord) = 0;
  virtual void Term(ISndPluginMemAlloc* allocator) = 0;
  // A buffer's audio mixed for motion, then its motion mix, then the buffer's end.
  virtual void ConsumeAudio(const void* /*buffer*/) {}
  virtual void ConsumeMotion(const void* /*buffer*/) {}
  virtual void EndOfBuffer() {}
  // Once per audio-thread wake, after its buffers.
  virtual void OnWake() {}
  [[nodiscard]] virtual bool IsStarved() { return false; }
  [[nodiscard]] virtual bool IsActive() { return true; }
  [[nodiscard]] virtual uint32_t GetChannelMask() { return 0x4; }

protected:
  ~ISndFeedbackDevice() = default;
};

using SndCreateFeedbackDeviceCallback = ISndFeedbackDevice* (*)(ISndPluginMemAlloc* allocator);
} // namespace SND
