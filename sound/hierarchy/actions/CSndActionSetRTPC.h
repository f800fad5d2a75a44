#pragma once
// Sets a game parameter, for the posting game object when one is given (0x61000).

#include <cstdint>

#include "sound/core/engine/CSndAction.h"

class CSndActionSetRTPC : public CSndAction {
public:
  CSndActionSetRTPC(SndUniqueID id, uint32_t type) : CSndAction(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id);

  // The game-parameter manager's internal set for the game object, and its result.
  SNDRESULT Execute(SndPendingAction& record) override;
  // u32 game-parameter ID, f32 value.
  SNDRESULT SetActionParams(plat::ByteReader& reader) override;

  uint32_t GetRTPCID() const { return m_rtpcID; }
  float GetValue() const { return m_value; }

private:
  uint32_t m_rtpcID = 0;
  float m_value = 0.0f;
};
