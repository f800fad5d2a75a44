#pragma once
// Plays its target node for the posting game object: builds the play request and hands
// it to the node's Play.

#include <cstdint>

#include "sound/core/engine/CSndAction.h"

class CSndActionPlay : public CSndAction {
public:
  CSndActionPlay(SndUniqueID id, uint32_t type) : CSndAction(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id);

  // 15 when the target is not loaded; else what the node's Play gave. The node and the
  // request's reference on the external sources are given back whatever happens.
  SNDRESULT Execute(SndPendingAction& record) override;
  // The fade-in with its range and curve, the specific block and the exception list
  // (both stepped over), the bank ID. The parameters count as read afterwards even when
  // a step failed, so that no later bank reads them again.
  SNDRESULT SetActionParams(plat::ByteReader& reader) override;
  SndUniqueID GetBankID() const override { return m_bankID; }

private:
  SndUniqueID m_bankID = kSndNoBankID;
};
