#pragma once
// A state object of a bank: the four offsets a node takes while its group is in the
// state. The hierarchy builds it from bank data (sound/hierarchy/objects); the state
// manager reads the offsets.

#include <cstdint>

#include "sound/core/engine/CSndIndexable.h"

class CSndParameterNodeBase;

class CSndState : public CSndIndexable {
public:
  // A new state with its offsets at 0, in the state table with one reference; null when
  // the pool has no room.
  [[nodiscard]] static CSndState* Create(SndUniqueID id);

  // Through the state table, under its lock.
  uint32_t AddRef() override;
  uint32_t Release() override;

  // The item body: the ID, then volume, LFE, pitch and low-pass as f32. SND_Fail for an
  // item cut short (nothing changes then).
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size);

  float GetVolume() const { return m_fVolume; }
  float GetLfe() const { return m_fLfe; }
  float GetPitch() const { return m_fPitch; }
  float GetLpf() const { return m_fLpf; }

  // The node whose state group maps the state, set while it does and cleared when it
  // stops; no reference is held.
  void SetUsingNode(CSndParameterNodeBase* node) { m_pUsingNode = node; }
  CSndParameterNodeBase* GetUsingNode() const { return m_pUsingNode; }

protected:
  using CSndIndexable::CSndIndexable;

  float m_fVolume = 0.0f; // dB
  float m_fLfe = 0.0f;    // dB
  float m_fPitch = 0.0f;  // cents
  float m_fLpf = 0.0f;
  CSndParameterNodeBase* m_pUsingNode = nullptr;
};
