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
  // Bypass or reset on the target; the resets also over the nodes changed for every game
  // object and each one (0x80020, 0x80040), or for the posting one (0x80021, 0x80041),
  // sparing the excepted IDs in the 0x40 scopes. Always SND_Success.
  SNDRESULT Execute(SndPendingAction& record) override;

  bool IsBypass() const { return m_bBypass; }
  uint8_t GetEffectMask() const { return m_effectMask; }

private:
  bool m_bBypass = false;
  uint8_t m_effectMask = 0xFF;
};
