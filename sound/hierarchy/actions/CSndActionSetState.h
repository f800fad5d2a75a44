#pragma once
// Sets the state of a state group (0x12000).

#include <cstdint>

#include "sound/core/engine/CSndAction.h"

class CSndActionSetState : public CSndAction {
public:
  CSndActionSetState(SndUniqueID id, uint32_t type) : CSndAction(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id);

  // The state manager's internal set, with neither flag; SND_Success.
  SNDRESULT Execute(SndPendingAction& record) override;
  // u32 state group ID, u32 state ID.
  SNDRESULT SetActionParams(plat::ByteReader& reader) override;

  uint32_t GetStateGroupID() const { return m_groupID; }
  uint32_t GetStateID() const { return m_stateID; }

private:
  uint32_t m_groupID = 0;
  uint32_t m_stateID = 0;
};
