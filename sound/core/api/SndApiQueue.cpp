/*
 * Gives the API's operations one place that checks the manager pointers before using them.
 */
#include "sound/core/api/SndApiQueue.h"

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/engine/CSndPlayingMgr.h"

SNDRESULT SndApiPost(SndQueuedMsg& record, uint32_t size) {
  CSndAudioMgr* const audio = g_pAudioMgr;
  return audio != nullptr ? audio->GetQueue().Post(record, size) : SND_Fail;
}

void SndApiWithdrawPlayingID(SndPlayingID playingID) {
  if (g_pPlayingMgr != nullptr) {
    g_pPlayingMgr->CancelEventCallback(playingID);
    g_pPlayingMgr->RemoveItemActionCount(playingID);
  }
}

// Each manager pointer is tested before its thread is asked about, so with both null the answer
// rests on InFrameOnThisThread alone.
bool SndApiOnEngineThread() {
  return CSndAudioMgr::InFrameOnThisThread() || (g_pAudioMgr != nullptr && g_pAudioMgr->IsAudioThread()) ||
         (g_pBankMgr != nullptr && g_pBankMgr->IsBankThread());
}
