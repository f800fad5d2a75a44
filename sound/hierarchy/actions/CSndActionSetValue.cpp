/*
 * Runs the set and reset actions of node values. Execute splits the type into a scope and a
 * set-or-reset bit, then either works on the one target node or walks the changed nodes through
 * ResetOne. Both paths end in the virtual Exec operations, whose forms here reduce to two hooks,
 * SetNodeValue and ResetNodeValue, that a property class overrides.
 */
#include "sound/hierarchy/actions/CSndActionSetValue.h"

#include <cmath>

#include "platform/system/ByteReader.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/hierarchy/actions/SndActionScopes.h"

SNDRESULT CSndActionSetValue::ReadValueBlock(plat::ByteReader& reader) {
  uint32_t meaning = 0;
  float values[3] = {};
  // Nothing is stored until all four reads succeed, so a short block leaves the earlier values
  // whole.
  if (!reader.U32(meaning) || !reader.F32(values[0]) || !reader.F32(values[1]) || !reader.F32(values[2])) {
    return SND_Fail;
  }
  m_valueMeaning = meaning;
  m_value = values[0];
  m_valueMin = values[1];
  m_valueMax = values[2];
  return SND_Success;
}

void CSndActionSetValue::ExecSetValueObject(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                            float value, uint32_t curve, uint32_t timeMs) {
  SetNodeValue(node, gameObj, m_valueMeaning, value, curve, timeMs);
}

void CSndActionSetValue::ExecSetValueAll(CSndParameterNodeBase& node, float value, uint32_t curve,
                                         uint32_t timeMs) {
  // The null game object stands for all of them.
  SetNodeValue(node, nullptr, m_valueMeaning, value, curve, timeMs);
}

void CSndActionSetValue::ExecResetValueObject(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                              uint32_t curve, uint32_t timeMs) {
  // The reset hook takes no game object, so one object is reset through the setter: meaning 0
  // returns it to the default, and the 0.0 is only a filler.
  SetNodeValue(node, gameObj, 0, 0.0f, curve, timeMs);
}

void CSndActionSetValue::ExecResetValueAll(CSndParameterNodeBase& node, uint32_t curve, uint32_t timeMs) {
  ResetNodeValue(node, curve, timeMs);
}

// Does the same as ExecResetValueAll here, but is a separate virtual so that a derived class can
// treat the walk over changed nodes differently from a single target.
void CSndActionSetValue::ExecResetValueAllScope(CSndParameterNodeBase& node, uint32_t curve,
                                                uint32_t timeMs) {
  ResetNodeValue(node, curve, timeMs);
}

void CSndActionSetValue::ExecResetValueExceptObject(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                                    uint32_t curve, uint32_t timeMs) {
  if (!GetExceptions().Contains(node.GetID())) {
    ExecResetValueObject(node, gameObj, curve, timeMs);
  }
}

void CSndActionSetValue::ExecResetValueExcept(CSndParameterNodeBase& node, uint32_t curve, uint32_t timeMs) {
  if (!GetExceptions().Contains(node.GetID())) {
    ExecResetValueAllScope(node, curve, timeMs);
  }
}

namespace {

// Carries one reset through the walk's void pointer. It lives on Execute's stack, which is enough
// because the visits finish before Execute returns.
struct ResetRun {
  CSndActionSetValue* action;
  CSndRegisteredObj* gameObj;
  uint32_t curve;
  uint32_t timeMs;
  uint32_t scope;
};

void ResetOne(CSndParameterNodeBase& node, void* argument) {
  const auto& run = *static_cast<const ResetRun*>(argument);
  switch (run.scope) {
  case 0x20:
    run.action->ExecResetValueAllScope(node, run.curve, run.timeMs);
    break;
  case 0x21:
    run.action->ExecResetValueObject(node, run.gameObj, run.curve, run.timeMs);
    break;
  case 0x40:
    run.action->ExecResetValueExcept(node, run.curve, run.timeMs);
    break;
  // This is 0x41, since Execute lets only four scopes through.
  default:
    run.action->ExecResetValueExceptObject(node, run.gameObj, run.curve, run.timeMs);
    break;
  }
}

} // namespace

SNDRESULT CSndActionSetValue::Execute(SndPendingAction& record) {
  const uint32_t type = GetActionType();
  // For type 0x9041 the scope is 0x41 and bit 12 is set, so it is a reset; 0x8010 has scope 0x10
  // and bit 12 clear, so it is a set.
  const uint32_t scope = type & 0xFF;
  // The reset kinds are the odd ones: 0x7000, 0x9000, 0xB000, 0xD000, 0xF000.
  const bool reset = (type >> 12 & 1) != 0;
  CSndRegisteredObj* const gameObj = record.pGameObj;
  const uint32_t curve = GetCurve();

  if (scope == 0x10 || scope == 0x11) {
    CSndParameterNodeBase* const node = SndActionFindNode(GetElementID());
    if (node == nullptr) {
      return SND_Success;
    }
    const uint32_t timeMs = GetTransitionTime();
    if (reset) {
      if (scope == 0x10) {
        ExecResetValueAll(*node, curve, timeMs);
      } else {
        ExecResetValueObject(*node, gameObj, curve, timeMs);
      }
    } else {
      const float value = SndActionDrawValue(m_value, m_valueMin, m_valueMax);
      // A value that is not finite skips the set but still falls through to the Release below.
      if (std::isfinite(value)) {
        if (scope == 0x10) {
          ExecSetValueAll(*node, value, curve, timeMs);
        } else {
          ExecSetValueObject(*node, gameObj, value, curve, timeMs);
        }
      }
    }
    node->Release();
    return SND_Success;
  }

  // These scopes need a game object. Without this check the null would reach
  // SndActionForEachChangedNode, which takes it as every object and would widen the reset.
  const bool ofOneObject = scope == 0x21 || scope == 0x41;
  if (!reset || (scope != 0x20 && scope != 0x21 && scope != 0x40 && scope != 0x41) ||
      (ofOneObject && gameObj == nullptr)) {
    return SND_Success;
  }
  ResetRun run{this, gameObj, curve, GetTransitionTime(), scope};
  // With null the walk joins the global list and each object's list without removing duplicates,
  // so a node can be reset more than once in one run; the operations must bear that.
  SndActionForEachChangedNode(ofOneObject ? gameObj : nullptr, &ResetOne, &run);
  return SND_Success;
}
