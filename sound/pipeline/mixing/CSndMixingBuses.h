#pragma once
// The buses voices are mixed into: one mixing bus per bus of the hierarchy that needs a
// mix of its own (and one keyed on the master bus node for the voices whose route has
// none), one environmental bus per environment sent to, and the master bus.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/mixing/CSndBusMix.h"
#include "sound/pipeline/nodes/ISndVoiceBus.h"

class CSndMixingBus final : public ISndVoiceBus {
public:
  void MixVoice(const SndAudioBuffer& buffer, const SndVoiceGains& gains) override {
    mix.MixVoice(buffer, gains);
  }
  // The lower engine's environmental bus of that environment, made when missing.
  ISndVoiceBus* GetEnvironmentalBus(uint32_t envID) override;

  CSndBusMix mix;
  CSndMixingBus* parent = nullptr;
  bool feedback = false;
};

class CSndEnvironmentalBus final : public ISndVoiceBus {
public:
  void MixVoice(const SndAudioBuffer& buffer, const SndVoiceGains& gains) override {
    mix.MixVoice(buffer, gains);
  }
  // Sends do not chain.
  ISndVoiceBus* GetEnvironmentalBus(uint32_t /*envID*/) override { return nullptr; }

  CSndBusMix mix;
  SndUniqueID environmentID = 0;
};
