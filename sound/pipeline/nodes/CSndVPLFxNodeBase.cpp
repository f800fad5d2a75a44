/*
 * Keeps what surrounds an insert effect's plug-in: set-up, tear-down, bypass, and the voice going
 * virtual or seeking. The plug-in goes before the parameters and the context, because it was set
 * up with both. The flag m_inputFinished, raised when the derived stages process the end of the
 * input, decides whether waking still reaches the input.
 */
#include "sound/pipeline/nodes/CSndVPLFxNodeBase.h"

#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/nodes/CSndInsertFxContext.h"
#include "sound/pipeline/nodes/ISndVoiceInstance.h"
#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"

SNDRESULT CSndVPLFxNodeBase::InitShared(CSndFxBase* effect, uint32_t slot, CSndPlaybackInstance* instance,
                                        const SndAudioFormat& format) {
  m_pInstance = instance;
  m_slot = slot;
  m_channelMask = format.ChannelMask();
  m_inputFinished = false;
  m_resetDone = false;
  if (effect == nullptr) {
    return SND_Fail;
  }
  SND::ISndPluginParam* const params = effect->GetFXParam();
  if (params == nullptr) {
    return SND_Fail;
  }
  // The voice gets its own copy, so game parameters that follow this voice's object do not change
  // the values of the effect itself.
  m_pParams = params->Clone(SndLEnginePluginAlloc());
  if (m_pParams == nullptr) {
    return SND_Fail;
  }
  m_pluginID = effect->GetFXID();
  m_effectID = effect->GetID();
  m_effectIsShareSet = dynamic_cast<const CSndFxShareSet*>(effect) != nullptr;
  m_pContext = SndNew<CSndInsertFxContext>(g_LEngineDefaultPoolId, instance, slot);
  if (m_pContext == nullptr) {
    return SND_Fail;
  }
  // Subscribed last, so that no failure above leaves a subscription behind.
  effect->SubscribeRTPC(m_pParams, instance != nullptr ? instance->GetGameObj() : nullptr);
  return SND_Success;
}

void CSndVPLFxNodeBase::ReleasePlugin() {
  if (m_pPlugin != nullptr) {
    m_pPlugin->Term(SndLEnginePluginAlloc());
    m_pPlugin = nullptr;
  }
}

void CSndVPLFxNodeBase::Term() {
  ReleasePlugin();
  if (m_pParams != nullptr) {
    if (g_pRTPCMgr != nullptr) {
      // Must come before the copy is destroyed, or the manager would keep a subscriber that no
      // longer exists.
      g_pRTPCMgr->UnSubscribeAll(m_pParams);
    }
    m_pParams->Term(SndLEnginePluginAlloc());
    m_pParams = nullptr;
  }
  SndDelete(g_LEngineDefaultPoolId, m_pContext);
  m_pContext = nullptr;
}

void CSndVPLFxNodeBase::SetInstance(CSndPlaybackInstance* instance) {
  m_pInstance = instance;
  if (m_pContext != nullptr) {
    m_pContext->SetInstance(instance);
  }
}

bool CSndVPLFxNodeBase::UsesBank(const CSndUsageSlot* bank) const {
  return m_pContext != nullptr && m_pContext->UsesBank(bank);
}

bool CSndVPLFxNodeBase::RunsEffect(const CSndFxBase& effect) const {
  // The parameters are tested because the stored ID outlives Term.
  return m_pParams != nullptr && m_effectID == effect.GetID() &&
         m_effectIsShareSet == (dynamic_cast<const CSndFxShareSet*>(&effect) != nullptr);
}

bool CSndVPLFxNodeBase::IsActive() const {
  ISndVoiceInstance* const voice = SndVoiceSide(m_pInstance);
  return !m_bypassed && (voice == nullptr || !voice->IsBypassAllFx());
}

// The flag is cleared by the derived Process once the effect is active again, so each new bypass
// resets the plug-in one time.
void CSndVPLFxNodeBase::ResetOnceForBypass() {
  if (!m_resetDone) {
    if (m_pPlugin != nullptr) {
      m_pPlugin->Reset();
    }
    m_resetDone = true;
  }
}

void CSndVPLFxNodeBase::VirtualOn(uint32_t behavior) {
  if (behavior == kSndResumeFromStart || behavior == kSndResumeFromElapsed) {
    if (m_pPlugin != nullptr) {
      m_pPlugin->Reset();
    }
    // The result is dropped: a stage without an input buffer answers SND_Fail, which is no error
    // here.
    static_cast<void>(ReleaseInputBuffer());
  }
  // Cleared before the test below, so that a voice starting over reaches an input that had already
  // ended.
  if (behavior == kSndResumeFromStart) {
    m_inputFinished = false;
  }
  if (!m_inputFinished && m_pInput != nullptr) {
    m_pInput->VirtualOn(behavior);
  }
}

SNDRESULT CSndVPLFxNodeBase::VirtualOff(uint32_t behavior, bool useSourceOffset) {
  if (m_inputFinished) {
    return SND_Success;
  }
  return m_pInput != nullptr ? m_pInput->VirtualOff(behavior, useSourceOffset) : SND_Success;
}

SNDRESULT CSndVPLFxNodeBase::Seek() {
  if (m_pPlugin != nullptr) {
    m_pPlugin->Reset();
  }
  static_cast<void>(ReleaseInputBuffer());
  // Cleared whatever it was, since a seek can lead back to before the end.
  m_inputFinished = false;
  return m_pInput != nullptr ? m_pInput->Seek() : SND_Success;
}
