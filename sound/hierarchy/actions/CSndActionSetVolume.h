/*
 * Ties the base class's set and reset logic to a node's volume; the base decides whether and for
 * whom a call is made, and the two hooks only forward it.
 */
#pragma once
// Sets (0xA000) or resets (0xB000) the volume (dB) of a node, for one game
// object or for all.

#include <cstdint>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/hierarchy/actions/CSndActionSetValue.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

class CSndActionSetVolume : public CSndActionSetValue {
public:
  CSndActionSetVolume(SndUniqueID id, uint32_t type) : CSndActionSetValue(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id) {
    return SndCreateAction<CSndActionSetVolume>(type, id);
  }

  SNDRESULT SetSpecificParams(plat::ByteReader& reader) override { return ReadValueBlock(reader); }

protected:
  // The value is already drawn from its range: a base of -6 with minimum -2 and maximum 2 arrives
  // between -8 and -4.
  void SetNodeValue(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, uint32_t meaning, float value,
                    uint32_t curve, uint32_t timeMs) override {
    node.SetVolume(gameObj, meaning, value, curve, timeMs);
  }
  void ResetNodeValue(CSndParameterNodeBase& node, uint32_t curve, uint32_t timeMs) override {
    node.ResetVolume(curve, timeMs);
  }
};
