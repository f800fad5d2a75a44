#pragma once
// A state object of a bank: the four offsets a node takes while its group is in the
// state. The hierarchy builds it from bank data; the state manager reads the offsets.

#include "sound/core/engine/CSndIndexable.h"

class CSndState : public CSndIndexable {
public:
  float GetVolume() const { return m_fVolume; }
  float GetLfe() const { return m_fLfe; }
  float GetPitch() const { return m_fPitch; }
  float GetLpf() const { return m_fLpf; }

protected:
  using CSndIndexable::CSndIndexable;

  float m_fVolume = 0.0f; // dB
  float m_fLfe = 0.0f;    // dB
  float m_fPitch = 0.0f;  // cents
  float m_fLpf = 0.0f;
};
