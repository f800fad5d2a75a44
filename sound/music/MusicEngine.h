#pragma once
// The interactive music engine's start and end, as the engine's start-up wrapper calls them.

#include "sound/core/SndTypes.h"

struct SndMusicSettings {
  float streamingLookAheadRatio = 1.0f; // scales every music track's look-ahead time
};

namespace SND::MusicEngine {

// Installs the music engine's hooks into the sound engine; a null record means the defaults.
SNDRESULT Init(const SndMusicSettings* settings);
void Term();

} // namespace SND::MusicEngine
