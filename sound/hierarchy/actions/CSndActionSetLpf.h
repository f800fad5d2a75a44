/*
 * Connects the shared set and reset logic of the base class to a node's low-pass value, adding
 * only the parameter block to read and the two node calls to make.
 */
#pragma once
// Sets (0xE000) or resets (0xF000) the low-pass value of a node, for one game
// object or for all.

#include <cstdint>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/hierarchy/actions/CSndActionSetValue.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

class CSndActionSetLpf : public CSndActionSetValue {
public:
  CSndActionSetLpf(SndUniqueID id, uint32_t type) : CSndActionSetValue(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id) {
    return SndCreateAction<CSndActionSetLpf>(type, id);
  }

  // The block is 16 bytes, a u32 and three floats; if it is short the read fails and the meaning,
  // value and range already held stay unchanged.
  SNDRESULT SetSpecificParams(plat::ByteReader& reader) override { return ReadValueBlock(reader); }

protected:
  void SetNodeValue(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, uint32_t meaning, float value,
                    uint32_t curve, uint32_t timeMs) override {
    node.SetLPF(gameObj, meaning, value, curve, timeMs);
  }
  void ResetNodeValue(CSndParameterNodeBase& node, uint32_t curve, uint32_t timeMs) override {
    node.ResetLPF(curve, timeMs);
  }
};
