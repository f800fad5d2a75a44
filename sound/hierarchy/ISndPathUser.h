#pragma once
// Whoever a 3D path moves: playback instances and music contexts. Told the position
// once per audio buffer while the path runs, and when it starts. The call only takes the
// position: it neither joins nor leaves the path.

#include "sound/core/engine/SndEngineTypes.h"

class ISndPathUser {
public:
  virtual void SetPathPosition(const SndVector& position) = 0;

protected:
  ~ISndPathUser() = default;
};
