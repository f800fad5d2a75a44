/*
 * Manages the references a pending action holds on its game object and external sources, and
 * passes fade notifications on to its action. The setters swap references and the destructor gives
 * back the last ones.
 */
#include "sound/core/engine/SndPendingAction.h"

#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndAudioMgr.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndExternalSourceArray.h"

SndPendingAction::~SndPendingAction() {
  if (pGameObj != nullptr) {
    pGameObj->Release();
  }
  if (pExternalSources != nullptr) {
    pExternalSources->Release();
  }
}

void SndPendingAction::SetGameObject(CSndRegisteredObj* gameObj) {
  if (gameObj != nullptr) {
    // Taken before the old one is released, so setting the same object again cannot drop its last
    // reference.
    gameObj->AddRef();
  }
  if (pGameObj != nullptr) {
    pGameObj->Release();
  }
  pGameObj = gameObj;
}

void SndPendingAction::SetExternalSources(SndExternalSourceArray* sources) {
  if (sources != nullptr) {
    sources->AddRef();
  }
  if (pExternalSources != nullptr) {
    pExternalSources->Release();
  }
  pExternalSources = sources;
}

void SndPendingAction::TransitionNotification(uint32_t fadeKind) {
  if (pAction == nullptr || !pAction->IsPlayAndContinue()) {
    return;
  }
  if (fadeKind == kSndFadeFirstA || fadeKind == kSndFadeFirstB) {
    pAction->ForgetFade(0);
  } else if (fadeKind == kSndFadeSecondPauses || fadeKind == kSndFadeSecondB) {
    pAction->ForgetFade(1);
    // Only this kind also pauses the pending action, after its fade is forgotten.
    if (fadeKind == kSndFadeSecondPauses && g_pAudioMgr != nullptr) {
      g_pAudioMgr->PausePendingAction(*this);
    }
  }
}
