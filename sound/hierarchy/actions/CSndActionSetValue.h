#pragma once
// The base of the actions that set or reset a value of a node with a fade: pitch,
// volume, LFE, low-pass and mute. The property classes read their value from the
// specific block; mute has none.

#include <cstdint>

#include "sound/hierarchy/actions/CSndActionActive.h"

class CSndActionSetValue : public CSndActionActive {
public:
  // How the node takes the value (passed through to it: 0 back to the default, 1
  // absolute, 2 relative), and the value with the range each execution draws from.
  uint32_t GetValueMeaning() const { return m_valueMeaning; }
  float GetValue() const { return m_value; }
  float GetValueMin() const { return m_valueMin; }
  float GetValueMax() const { return m_valueMax; }

protected:
  using CSndActionActive::CSndActionActive;

  // The property classes' specific block: u32 value meaning, then the value, its random
  // minimum and maximum as f32.
  SNDRESULT ReadValueBlock(plat::ByteReader& reader);

private:
  uint32_t m_valueMeaning = 2;
  float m_value = 0.0f;
  float m_valueMin = 0.0f;
  float m_valueMax = 0.0f;
};
