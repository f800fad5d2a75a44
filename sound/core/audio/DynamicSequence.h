#pragma once
// The game's hold on a dynamic sequence's playlist.

#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndPlaylist.h"

namespace SND::SoundEngine::DynamicSequence {

// The playlist of the sequence, locked for the calling thread; null when no sequence has
// that playing ID. The sequence stays alive until the matching UnlockPlaylist, even
// when it is closed meanwhile.
Playlist* LockPlaylist(SndPlayingID playingID);
// Unlocks; a sequence waiting for items then plays on. 2 when the sequence does not
// exist or the calling thread holds no lock of it, else 1.
SNDRESULT UnlockPlaylist(SndPlayingID playingID);

} // namespace SND::SoundEngine::DynamicSequence
