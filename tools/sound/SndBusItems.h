#pragma once
// Body writers of buses (type 8) and motion buses (16): the parent bus, the bus's
// values and flags, the recovery time and ducking rules, the effects, then the game-
// parameter curves, the state groups and, in banks that declare motion data, the motion
// part. Damage on request: counts larger than their data.

#include <cstdint>
#include <vector>

#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndNodeBaseWriter.h"

namespace quill::tools {

struct SndDuckRuleDesc {
  uint32_t targetBusID = 0;
  float duckVolume = 0.0f; // dB
  uint32_t fadeOutMs = 0;  // towards the duck volume
  uint32_t fadeInMs = 0;   // back
  uint8_t curve = 4;
};

struct SndBusDesc {
  uint32_t parentBusID = 0;
  float volume = 0.0f; // dB
  float lfe = 0.0f;    // dB
  float pitch = 0.0f;  // cents
  float lpf = 0.0f;
  uint8_t killNewest = 0;
  uint16_t maxInstances = 0;
  uint8_t limitHere = 0;
  uint16_t channelMask = 0x3F;
  uint8_t submix = 0;
  uint32_t recoveryMs = 0;
  float maxDuckVolume = -96.3f;
  std::vector<SndDuckRuleDesc> duckRules;
  uint32_t extraDuckRules = 0; // damage
  uint8_t bypassBits = 0;      // written with effects or the submix flag
  std::vector<SndNodeEffectDesc> effects;
  uint8_t extraEffects = 0; // damage
  std::vector<SndNodeCurveDesc> curves;
  uint16_t extraCurves = 0;
  // As the caller composes it; by default no state group.
  std::vector<uint8_t> stateGroups = {0, 0, 0, 0};
  SndNodeFeedbackDesc feedback; // written only when the bank declares motion data
};

SndBankItemDesc BusItem(uint32_t id, const SndBusDesc& desc, bool feedback = false);
SndBankItemDesc FeedbackBusItem(uint32_t id, const SndBusDesc& desc, bool feedback = false);

} // namespace quill::tools
