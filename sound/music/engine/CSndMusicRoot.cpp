#include "sound/music/engine/CSndMusicRoot.h"

#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/music/engine/CSndMusicCtx.h"

SNDRESULT CSndMusicRoot::Init(const SndPlaybackInstanceUserParams& userParams, CSndRegisteredObj* gameObj) {
  m_userParams = userParams;
  if (m_userParams.pExternalSources != nullptr) {
    m_userParams.pExternalSources->AddRef();
  }
  m_pGameObj = gameObj;
  if (m_pGameObj != nullptr) {
    m_pGameObj->AddRef();
  }
  if (g_pStateMgr != nullptr) {
    if (g_pStateMgr->RegisterTrigger(this, m_pGameObj) != SND_Success) {
      return SND_Fail;
    }
    m_triggersRegistered = true;
  }
  return SND_Success;
}

void CSndMusicRoot::Term() {
  if (m_triggersRegistered && g_pStateMgr != nullptr) {
    g_pStateMgr->UnregisterTrigger(this);
  }
  m_triggersRegistered = false;
  if (m_userParams.pExternalSources != nullptr) {
    m_userParams.pExternalSources->Release();
    m_userParams.pExternalSources = nullptr;
  }
  if (m_pGameObj != nullptr) {
    m_pGameObj->Release();
    m_pGameObj = nullptr;
  }
}

void CSndMusicRoot::ProcessFrame() {
  m_topCtx.AddRef();
  if (m_topCtx.IsPlaying() && !m_topCtx.IsPaused()) {
    m_topCtx.ProcessFrame(kSndMusicFrameSamples);
  }
  m_topCtx.Release();
}

int32_t CSndMusicRoot::GetDelayedStateChange(uint32_t stateGroupID, CSndScheduledItem*& item) {
  return m_topCtx.GetDelayedStateChange(stateGroupID, item);
}

void CSndMusicRoot::Trigger(uint32_t /*triggerID*/) {
  // No stinger is scheduled by this tree: a trigger changes nothing of what it plays.
}
