/*
 * Gives the base class's set and reset logic its pitch operations; scope, random draw and fade
 * time are settled before either hook runs, so the hooks only pass them to the node.
 */
#pragma once
// Sets (0x8000) or resets (0x9000) the pitch (cents) of a node, for one game
// object or for all.

#include <cstdint>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/hierarchy/actions/CSndActionSetValue.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

class CSndActionSetPitch : public CSndActionSetValue {
public:
  CSndActionSetPitch(SndUniqueID id, uint32_t type) : CSndActionSetValue(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id) {
    return SndCreateAction<CSndActionSetPitch>(type, id);
  }

  SNDRESULT SetSpecificParams(plat::ByteReader& reader) override { return ReadValueBlock(reader); }

protected:
  // A null gameObj means the value is set for all game objects, and meaning 0 with value 0 is how
  // the base resets a single one.
  void SetNodeValue(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, uint32_t meaning, float value,
                    uint32_t curve, uint32_t timeMs) override {
    node.SetPitch(gameObj, meaning, value, curve, timeMs);
  }
  void ResetNodeValue(CSndParameterNodeBase& node, uint32_t curve, uint32_t timeMs) override {
    node.ResetPitch(curve, timeMs);
  }
};
