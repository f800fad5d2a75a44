#include "sound/core/engine/SndPlaylist.h"

#include "sound/core/engine/SndExternalSourceArray.h"

namespace SND::SoundEngine::DynamicSequence {

bool Playlist::Enqueue(SndUniqueID audioNodeID, uint32_t msDelay, void* customInfo,
                       SndExternalSourceArray* externalSources) {
  if (!Append(PlaylistItem{audioNodeID, msDelay, customInfo, externalSources})) {
    return false;
  }
  if (externalSources != nullptr) {
    externalSources->AddRef();
  }
  return true;
}

void Playlist::Term() {
  for (PlaylistItem& item : *this) {
    if (item.pExternalSources != nullptr) {
      item.pExternalSources->Release();
    }
  }
  SndPoolArray<PlaylistItem>::Term();
}

} // namespace SND::SoundEngine::DynamicSequence
