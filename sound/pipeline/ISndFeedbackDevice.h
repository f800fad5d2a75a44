#pragma once
// A motion (feedback) device made through the plug-in registry: its start and end, and
// what the feedback device manager hands it each buffer and each wake. A device that
// leaves an operation alone gets the neutral answer.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/SndAudioBuffer.h"

namespace SND {
class ISndPluginMemAlloc;

class ISndFeedbackDevice {
public:
  [[nodiscard]] virtual SNDRESULT Init(ISndPluginMemAlloc* allocator, void* platformSettings, uint8_t player,
                                       uint32_t settingsWord) = 0;
  virtual void Term(ISndPluginMemAlloc* allocator) = 0;
  // A buffer's audio mixed for motion (1024 frames at the output rate), then its motion
  // mix (384000 / output rate frames), each in the device's channel layout and only when
  // something was mixed into it; then the buffer's end.
  virtual void ConsumeAudio(const SndAudioBuffer& /*buffer*/) {}
  virtual void ConsumeMotion(const SndAudioBuffer& /*buffer*/) {}
  virtual void EndOfBuffer() {}
  // Once per audio-thread wake, after its buffers.
  virtual void OnWake() {}
  [[nodiscard]] virtual bool IsStarved() { return false; }
  [[nodiscard]] virtual bool IsActive() { return true; }
  // The volume the game gives the device's player (every device of the player gets
  // it); what level the device makes of it is its own.
  virtual void SetPlayerVolume(float /*volume*/) {}
  // The layout of the mixes the device takes: one centre channel unless it says else.
  [[nodiscard]] virtual uint32_t GetChannelMask() { return 0x4; }

protected:
  ~ISndFeedbackDevice() = default;
};

using SndCreateFeedbackDeviceCallback = ISndFeedbackDevice* (*)(ISndPluginMemAlloc* allocator);
} // namespace SND
