#pragma once
// Pauses what plays of its target, of everything, or of everything but its exceptions,
// and the pending actions that would start more.

#include <cstdint>

#include "sound/hierarchy/actions/CSndActionActive.h"

class CSndActionPause : public CSndActionActive {
public:
  CSndActionPause(SndUniqueID id, uint32_t type) : CSndActionActive(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id);

  // The same scopes as stop, pausing; the pending actions are paused too.
  SNDRESULT Execute(SndPendingAction& record) override;

  // A u32 flag (non-zero: also pause pending resume actions), then 12 bytes not read.
  SNDRESULT SetSpecificParams(plat::ByteReader& reader) override;
  bool PausesPendingResumes() const { return m_bPausePendingResumes; }

private:
  bool m_bPausePendingResumes = true;
};
