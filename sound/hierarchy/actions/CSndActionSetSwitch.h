#pragma once
// Sets the switch of a switch group for the posting game object (0x60000).

#include <cstdint>

#include "sound/core/engine/CSndAction.h"

class CSndActionSetSwitch : public CSndAction {
public:
  CSndActionSetSwitch(SndUniqueID id, uint32_t type) : CSndAction(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id);

  // The game-parameter manager's internal switch set for the game object; SND_Success.
  SNDRESULT Execute(SndPendingAction& record) override;
  // u32 switch group ID, u32 switch state ID.
  SNDRESULT SetActionParams(plat::ByteReader& reader) override;

  uint32_t GetSwitchGroupID() const { return m_groupID; }
  uint32_t GetSwitchStateID() const { return m_stateID; }

private:
  uint32_t m_groupID = 0;
  uint32_t m_stateID = 0;
};
