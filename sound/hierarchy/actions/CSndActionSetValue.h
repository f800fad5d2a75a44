#pragma once
// The base of the actions that set or reset a value of a node with a fade: pitch,
// volume, LFE, low-pass and mute. The property classes read their value from the
// specific block; mute has none. One executor dispatches on the scope to the seven
// operations below; the classes differ only in the node operations they call.

#include <cstdint>

#include "sound/hierarchy/actions/CSndActionActive.h"

class CSndParameterNodeBase;

class CSndActionSetValue : public CSndActionActive {
public:
  // How the node takes the value (passed through to it: 0 back to the default, 1
  // absolute, 2 relative), and the value with the range each execution draws from.
  uint32_t GetValueMeaning() const { return m_valueMeaning; }
  float GetValue() const { return m_value; }
  float GetValueMin() const { return m_valueMin; }
  float GetValueMax() const { return m_valueMax; }

  // By scope: 0x10 and 0x11 on the target; the resets also over the nodes changed for
  // every game object and each one (0x20, 0x40), or for the posting one (0x21, 0x41).
  // Sets of those scopes do nothing, as does a set whose drawn value is not finite.
  // Always SND_Success.
  SNDRESULT Execute(SndPendingAction& record) override;

  // The seven operations (the property classes' forms here; mute has its own). V is the
  // value drawn for this execution, c and t the curve and the drawn fade time.
  virtual void ExecSetValueObject(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, float value,
                                  uint32_t curve, uint32_t timeMs);
  virtual void ExecSetValueAll(CSndParameterNodeBase& node, float value, uint32_t curve, uint32_t timeMs);
  virtual void ExecResetValueObject(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, uint32_t curve,
                                    uint32_t timeMs);
  virtual void ExecResetValueAll(CSndParameterNodeBase& node, uint32_t curve, uint32_t timeMs);
  virtual void ExecResetValueAllScope(CSndParameterNodeBase& node, uint32_t curve, uint32_t timeMs);
  // Nothing for an excepted node (its own ID only: its children are not spared).
  virtual void ExecResetValueExceptObject(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                          uint32_t curve, uint32_t timeMs);
  virtual void ExecResetValueExcept(CSndParameterNodeBase& node, uint32_t curve, uint32_t timeMs);

protected:
  using CSndActionActive::CSndActionActive;

  // The property classes' specific block: u32 value meaning, then the value, its random
  // minimum and maximum as f32.
  SNDRESULT ReadValueBlock(plat::ByteReader& reader);

  // The node operations of a property class: its setter and its reset.
  virtual void SetNodeValue(CSndParameterNodeBase& /*node*/, CSndRegisteredObj* /*gameObj*/,
                            uint32_t /*meaning*/, float /*value*/, uint32_t /*curve*/, uint32_t /*timeMs*/) {}
  virtual void ResetNodeValue(CSndParameterNodeBase& /*node*/, uint32_t /*curve*/, uint32_t /*timeMs*/) {}

private:
  uint32_t m_valueMeaning = 2;
  float m_value = 0.0f;
  float m_valueMin = 0.0f;
  float m_valueMax = 0.0f;
};
