/*
 * Supplies the mute and unmute operations behind the generic set-value action. The set callbacks
 * lead to Mute and the reset callbacks to Unmute, with curve and time passed through unchanged. A
 * null game object stands for the scope that names none.
 */
#pragma once
// Mutes (0x6000) or unmutes (0x7000) a node, for one game object or for all; its
// specific block carries nothing.

#include <cstdint>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/hierarchy/actions/CSndActionSetValue.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

class CSndActionMute : public CSndActionSetValue {
public:
  CSndActionMute(SndUniqueID id, uint32_t type) : CSndActionSetValue(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id) {
    return SndCreateAction<CSndActionMute>(type, id);
  }

  // The value is ignored, since muting takes no amount from the action.
  void ExecSetValueObject(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, float /*value*/,
                          uint32_t curve, uint32_t timeMs) override {
    node.Mute(gameObj, curve, timeMs);
  }
  void ExecSetValueAll(CSndParameterNodeBase& node, float /*value*/, uint32_t curve,
                       uint32_t timeMs) override {
    node.Mute(nullptr, curve, timeMs);
  }
  void ExecResetValueObject(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, uint32_t curve,
                            uint32_t timeMs) override {
    node.Unmute(gameObj, curve, timeMs);
  }
  void ExecResetValueAll(CSndParameterNodeBase& node, uint32_t curve, uint32_t timeMs) override {
    node.Unmute(nullptr, curve, timeMs);
  }
  // The widest reset calls UnmuteAll rather than Unmute with a null game object, so the node gets
  // a request distinct from ExecResetValueAll's.
  void ExecResetValueAllScope(CSndParameterNodeBase& node, uint32_t curve, uint32_t timeMs) override {
    node.UnmuteAll(curve, timeMs);
  }
};
