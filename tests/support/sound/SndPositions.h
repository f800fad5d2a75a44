#pragma once
// Emitter and listener places as the game hands them to the engine.
#include "sound/core/engine/ISndPipeline.h"
#include "sound/core/engine/SndEngineTypes.h"

namespace quill::test {

inline SndSoundPosition At(float x, float y, float z, SndVector facing = {0.0f, 0.0f, -1.0f}) {
  return SndSoundPosition{{x, y, z}, facing};
}

// A listener's frame: facing `front`, its top `top`, at `at`.
inline SndListenerPosition Facing(SndVector front, SndVector top = {0.0f, 1.0f, 0.0f}, SndVector at = {}) {
  SndListenerPosition p;
  p.front[0] = front.x;
  p.front[1] = front.y;
  p.front[2] = front.z;
  p.top[0] = top.x;
  p.top[1] = top.y;
  p.top[2] = top.z;
  p.position[0] = at.x;
  p.position[1] = at.y;
  p.position[2] = at.z;
  return p;
}

} // namespace quill::test
