#pragma once
// Bypasses (0x70000) the insert effects of a node, or resets their bypass to the bank's
// (0x80000), for one game object or for all.

#include <cstdint>

#include "sound/hierarchy/actions/CSndActionExcept.h"

class CSndActionBypassFX : public CSndActionExcept {
public:
  CSndActionBypassFX(SndUniqueID id, uint32_t type) : CSndActionExcept(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id);

  // u8 bypass, u8 effect mask (bit n: insert slot n, bit 4: every effect), then the
  // exception list.
  SNDRESULT SetActionParams(plat::ByteReader& reader) override;

  bool IsBypass() const { return m_bBypass; }
  uint8_t GetEffectMask() const { return m_effectMask; }

private:
  bool m_bBypass = false;
  uint8_t m_effectMask = 0xFF;
};
