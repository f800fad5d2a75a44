/*
 * Supplies the LFE end of the set and reset actions: the base class picks the scope, draws the
 * value and calls the two hooks here, which forward to the node.
 */
#pragma once
// Sets (0xC000) or resets (0xD000) the LFE (dB) of a node, for one game
// object or for all.

#include <cstdint>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/hierarchy/actions/CSndActionSetValue.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

class CSndActionSetLfe : public CSndActionSetValue {
public:
  CSndActionSetLfe(SndUniqueID id, uint32_t type) : CSndActionSetValue(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id) {
    return SndCreateAction<CSndActionSetLfe>(type, id);
  }

  SNDRESULT SetSpecificParams(plat::ByteReader& reader) override { return ReadValueBlock(reader); }

protected:
  void SetNodeValue(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, uint32_t meaning, float value,
                    uint32_t curve, uint32_t timeMs) override {
    node.SetLFE(gameObj, meaning, value, curve, timeMs);
  }
  // Takes no game object because it serves the resets for all; a reset for one object arrives
  // through SetNodeValue with meaning 0 and value 0.
  void ResetNodeValue(CSndParameterNodeBase& node, uint32_t curve, uint32_t timeMs) override {
    node.ResetLFE(curve, timeMs);
  }
};
