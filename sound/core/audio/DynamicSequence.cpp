/*
 * Finds a dynamic sequence by playing ID and lets the game lock and unlock its playlist. Unlocking
 * also posts a playlist-changed command to the audio manager's queue when the sequence is waiting
 * for items.
 */
#include "sound/core/audio/DynamicSequence.h"

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/audio/CSndDynamicSequence.h"
#include "sound/core/engine/CSndIndex.h"

namespace SND::SoundEngine::DynamicSequence {

namespace {

// A non-null result carries a reference that the caller must release.
CSndDynamicSequence* Find(SndPlayingID playingID) {
  if (g_pIndex == nullptr) {
    return nullptr;
  }
  return static_cast<CSndDynamicSequence*>(
      g_pIndex->GetTable(SndIndexTable::DynamicSequences).GetPtrAndAddRef(playingID));
}

} // namespace

// The game holds the playlist's lock past this call, until UnlockPlaylist.
Playlist* LockPlaylist(SndPlayingID playingID) NO_THREAD_SAFETY_ANALYSIS {
  CSndDynamicSequence* const sequence = Find(playingID);
  if (sequence == nullptr) {
    return nullptr;
  }
  Playlist* const playlist = &sequence->LockPlaylist(); // holds a reference of its own
  sequence->Release();
  return playlist;
}

SNDRESULT UnlockPlaylist(SndPlayingID playingID) {
  CSndDynamicSequence* const sequence = Find(playingID);
  if (sequence == nullptr) {
    return SND_Fail;
  }
  // Find's reference keeps the sequence valid for the state check below, whatever the unlocking
  // lets go of.
  if (!sequence->UnlockPlaylist()) {
    sequence->Release();
    return SND_Fail;
  }
  if (sequence->GetState() == CSndDynamicSequence::State::Waiting && g_pAudioMgr != nullptr) {
    SndMsgDynamicSequenceCmd msg{};
    msg.type = SndMsgType::DynamicSequenceCmd;
    msg.pSequence = sequence;
    msg.command = CSndDynamicSequence::kCmdPlaylistChanged;
    msg.curve = 4;
    // Taken before posting, so that the queued message never points at a sequence it holds no
    // reference on; a failed post gives it back.
    sequence->AddRef(); // the command's own
    if (g_pAudioMgr->GetQueue().Post(msg, sizeof msg) != SND_Success) {
      sequence->Release();
    }
  }
  sequence->Release();
  return SND_Success;
}

} // namespace SND::SoundEngine::DynamicSequence
