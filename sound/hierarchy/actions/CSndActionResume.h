#pragma once
// Resumes what was paused of its target, of everything, or of everything but its
// exceptions.

#include <cstdint>

#include "sound/hierarchy/actions/CSndActionActive.h"

class CSndActionResume : public CSndActionActive {
public:
  CSndActionResume(SndUniqueID id, uint32_t type) : CSndActionActive(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id);

  // The same scopes as stop, resuming; paused pending actions resume too.
  SNDRESULT Execute(SndPendingAction& record) override;

  // A u32 master-resume flag (non-zero: instances paused several times resume at
  // once), then 12 bytes not read.
  SNDRESULT SetSpecificParams(plat::ByteReader& reader) override;
  bool IsMasterResume() const { return m_bFlag; }
};
