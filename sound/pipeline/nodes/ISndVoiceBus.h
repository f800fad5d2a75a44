#pragma once
// Where a voice's rendered buffer goes: its mixing bus, and the environmental buses of
// its sends when the bus hosts them.

#include <cstdint>

#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/nodes/SndVPLState.h"

class ISndVoiceBus {
public:
  // Adds the buffer with the gains ramping from start to end.
  virtual void MixVoice(const SndAudioBuffer& buffer, const SndVoiceGains& gains) = 0;
  // The environmental bus of that environment, made when missing; null when it cannot be.
  virtual ISndVoiceBus* GetEnvironmentalBus(uint32_t envID) = 0;

protected:
  ~ISndVoiceBus() = default;
};
