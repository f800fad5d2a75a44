/*
 * Manages the references a pending action's record holds and tells its play-and-continue action
 * when a fade has ended. Setters and destructor share one slot assignment, the destructor
 * assigning null to give the references back.
 */
#include "sound/core/audio/SndPendingAction.h"

#include "sound/core/engine/CSndAction.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndRefSlot.h"

SndPendingAction::~SndPendingAction() {
  SndRefSlotAssign(pGameObj, nullptr);
  SndRefSlotAssign(pExternalSources, nullptr);
}

void SndPendingAction::SetGameObject(CSndRegisteredObj* gameObj) {
  SndRefSlotAssign(pGameObj, gameObj);
}

void SndPendingAction::SetExternalSources(SndExternalSourceArray* sources) {
  SndRefSlotAssign(pExternalSources, sources);
}

void SndPendingAction::TransitionNotification(uint32_t fadeKind) {
  if (pAction == nullptr || !pAction->IsPlayAndContinue()) {
    return;
  }
  if (fadeKind == kSndFadeFirstA || fadeKind == kSndFadeFirstB) {
    pAction->ForgetFade(0);
  } else if (fadeKind == kSndFadeSecondPauses || fadeKind == kSndFadeSecondB) {
    // Both kinds end the fade at index 1, but only kSndFadeSecondPauses then pauses this record as
    // well.
    pAction->ForgetFade(1);
    if (fadeKind == kSndFadeSecondPauses && g_pAudioMgr != nullptr) {
      g_pAudioMgr->PausePendingAction(*this);
    }
  }
}
