#include "sound/music/MusicEngine.h"

// Until the music renderer exists there is nothing to start and no hook to install.

namespace SND::MusicEngine {

SNDRESULT Init(const SndMusicSettings* /*settings*/) {
  return SND_Success;
}

void Term() {}

} // namespace SND::MusicEngine
