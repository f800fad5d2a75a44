#pragma once
// A switch container that prepares the media of the children that depend on a game
// sync only while that game sync is prepared. It sits on one preparation record's
// member list through a link of its own.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndPreparationAware {
public:
  // Prepares (or with `prepare` false unprepares) the children that depend on the game
  // sync; SND_Success, or a failure having undone what it did.
  [[nodiscard]] virtual SNDRESULT ModifyActiveState(uint32_t gameSyncID, bool prepare) = 0;

  CSndPreparationAware* m_pNextPreparationItem = nullptr;

protected:
  ~CSndPreparationAware() = default;
};
