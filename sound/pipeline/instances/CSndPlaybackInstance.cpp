// A playback instance's life: construction, Init and Term, and what the lower engine
// tells of its voice.
#include "sound/pipeline/CSndPlaybackInstance.h"

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/ISndBankUsage.h"
#include "sound/core/engine/SndEngineTypes.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/SndPositioningParams.h"
#include "sound/hierarchy/nodes/CSndParameterNode.h"
#include "sound/hierarchy/nodes/CSndSoundBase.h"
#include "sound/hierarchy/objects/CSndAttenuation.h"
#include "sound/hierarchy/sources/CSndSource.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/instances/ISndLowerEngine.h"
#include "sound/pipeline/instances/SndInstancePath.h"
#include "sound/pipeline/nodes/CSndVoiceContext.h"

namespace {

// Codec words of a plug-in key start here: the codec ID sits in the upper 16 bits.
constexpr uint32_t kCodecKeyFrom = 0x10000;

// The node as the positioning and the virtual-voice settings need it: every node that
// plays is one.
CSndParameterNode* AsParameterNode(CSndParameterNodeBase* node) {
  // Gives null for a null node or one of another type, and the callers have a path for that.
  return dynamic_cast<CSndParameterNode*>(node);
}

} // namespace

// Takes its references and copies what it needs from the parameters, which are not used again. A
// constructor cannot return an error, so a failure to join the node's list shows only as a missing
// kListedInNode, which Init turns into a result.
CSndPlaybackInstance::CSndPlaybackInstance(CSndParameterNodeBase& node, CSndSource* source,
                                           const SndPlaybackParams& params, uint32_t sequenceID,
                                           const SndPriorityRecord& priority)
    : m_pNode(&node), m_pSource(source), m_pGameObj(params.gameObj),
      m_pExternalSources(params.pExternalSources), m_playingID(params.playingID), m_sequenceID(sequenceID),
      m_priorityCurrent(priority.current), m_priorityBase(priority.base),
      m_distanceOffset(priority.distanceOffset) {
  m_pNode->AddRef();
  if (m_pGameObj != nullptr) {
    m_pGameObj->AddRef();
  }
  // Held until the destructor, unlike the node and game object references, which Term gives back.
  if (m_pExternalSources != nullptr) {
    m_pExternalSources->AddRef();
  }
  for (uint32_t i = 0; i < 3; ++i) {
    m_customParams[i] = params.customParams[i];
  }
  m_historyDepth = params.playHistory.depth;
  for (uint32_t i = 0; i < SndPlayHistory::kMaxLevels; ++i) {
    m_historyPositions[i] = params.playHistory.positions[i];
  }
  if (params.motionInstance) {
    m_flagsB = static_cast<uint8_t>(m_flagsB | kMotion);
  }
  // Term takes the instance off the node's list only if this flag was set.
  if (m_pNode->AddPlaybackInstance(*this)) {
    m_flagsB = static_cast<uint8_t>(m_flagsB | kListedInNode);
  }
  if (m_pSource != nullptr) {
    m_sourceInfo.sourceID = m_pSource->GetSourceID();
    m_sourceInfo.fileID = m_pSource->GetFileID();
    m_sourceInfo.size = m_pSource->GetSize();
    m_sourceInfo.flags = m_pSource->GetFlags();
    m_sourceInfo.media = static_cast<const uint8_t*>(m_pSource->GetMemory());
    m_sourceInfo.fileName = m_pSource->GetFileName();
    // A bank's source holds the codec's whole plug-in key, an external source the bare codec
    // ID; shifting a key would leave only its low bits and play every codec as PCM.
    const uint32_t codec = m_pSource->GetCodecID();
    // A bare codec ID of 4 becomes 0x40001, while a key of 0x40001 is already past the limit and
    // is kept.
    m_sourceInfo.codecWord = codec >= kCodecKeyFrom ? codec : codec << 16 | 1;
  }
  ComputeEffectiveVolumes();
}

// Frees only what Term leaves or what may come after it. The references to the node and the game
// object are not given back here, so Term has to run first.
CSndPlaybackInstance::~CSndPlaybackInstance() {
  ReleasePath();
  if (m_pPositions != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pPositions);
    m_pPositions = nullptr;
  }
  if (m_pExternalSources != nullptr) {
    m_pExternalSources->Release();
    m_pExternalSources = nullptr;
  }
}

// Joins the playing ID, then collects positioning, attenuation and path, each step building on the
// one before. After a failure, what was already gathered stays in the members until Term lets it
// go.
SNDRESULT CSndPlaybackInstance::Init(const SndPathHandover& handover) {
  if (m_pNode == nullptr || m_playingID == 0) {
    return SND_Fail;
  }
  // Reports the constructor's failed attempt to join the node's list.
  if ((m_flagsB & kListedInNode) == 0) {
    return SND_InsufficientMemory;
  }
  if (g_pPlayingMgr != nullptr) {
    const SNDRESULT joined = g_pPlayingMgr->AddItemVoice(m_playingID, m_callbackFlags);
    if (joined != SND_Success) {
      return joined;
    }
  }
  if (m_pNode->GetBypassAllFX(m_pGameObj)) {
    m_flagsC = static_cast<uint8_t>(m_flagsC | kBypassAll);
  }
  CSndParameterNode* const node = AsParameterNode(m_pNode);
  if (node != nullptr) {
    SndPositionRTPCValues values;
    bool fromRTPC = false;
    // May leave m_pPositioning null, so each later step tests it. Term deletes the copy.
    const SNDRESULT positioned =
        node->GetPositioningParams(m_pPositioning, m_pGameObj, false, values, fromRTPC);
    if (positioned != SND_Success) {
      return positioned;
    }
  }
  if (m_pPositioning != nullptr && m_pPositioning->attenuationID != 0) {
    CSndIndexable* const object =
        g_pIndex != nullptr
            ? g_pIndex->GetTable(SndIndexTable::Attenuations).GetPtrAndAddRef(m_pPositioning->attenuationID)
            : nullptr;
    // A sound that names an attenuation missing from the index does not start at all, rather than
    // play without its distance behaviour.
    if (object == nullptr) {
      return SND_Fail;
    }
    // The positioning copy keeps the reference and gives it back when it goes.
    if (m_pPositioning->pAttenuation != nullptr) {
      // The new reference was taken before the old one is dropped, so replacing an attenuation
      // with itself cannot free it in between.
      m_pPositioning->pAttenuation->Release();
    }
    m_pPositioning->pAttenuation = object;
    const auto* const attenuation = dynamic_cast<const CSndAttenuation*>(object);
    if (attenuation != nullptr) {
      // Without a cone, the first two values stay as the positioning copy has them.
      if (attenuation->IsConeEnabled()) {
        m_pPositioning->attenuationValues[0] = attenuation->GetConeOutsideVolume();
        m_pPositioning->attenuationValues[1] = attenuation->GetConeLowPass();
      }
      if (g_pRTPCMgr != nullptr) {
        for (uint32_t i = 0; i < attenuation->GetNumRTPC(); ++i) {
          const SndAttenuationRTPC& rtpc = attenuation->GetRTPC(i);
          if (rtpc.pCurve == nullptr) {
            continue;
          }
          // A curve that cannot be followed leaves the value where the bank put it.
          if (g_pRTPCMgr->SubscribeRTPC(this, rtpc.rtpcID, rtpc.paramID, rtpc.curveID, rtpc.pCurve->Scaling(),
                                        rtpc.pCurve->Points(), rtpc.pCurve->Count(), m_pGameObj,
                                        SndRTPCSubscriberKind::PlaybackInstance) == SND_Success) {
            // One successful subscription is enough to make Term unsubscribe the instance.
            m_attenuationSubscribed = true;
          }
        }
      }
    }
  }
  // A path with no items is not set up, and the instance then plays with a null m_pPath.
  if (m_pPositioning != nullptr && m_pPositioning->type == kSndPositioningPath &&
      m_pPositioning->numItems != 0) {
    m_pPath = SndNew<SndInstancePath>(g_DefaultPoolId);
    if (m_pPath == nullptr) {
      return SND_InsufficientMemory;
    }
    const SNDRESULT pathed =
        m_pPath->Init(*m_pPositioning, node, handover.pPath, handover.ownerNodeID, m_playingID);
    if (pathed != SND_Success) {
      // A path that failed to initialise is removed at once, so GetPath and InitLoopCountAndPath
      // do not meet it.
      SndDelete(g_DefaultPoolId, m_pPath);
      m_pPath = nullptr;
      return pathed;
    }
  }
  return SND_Success;
}

// The node pointer doubles as the mark of a living instance: it is cleared last, and a second call
// returns at once. The steps before that still need the node, for the play count and for its list
// of instances.
void CSndPlaybackInstance::Term(uint32_t /*reason*/) {
  if (m_pNode == nullptr) {
    return; // ended already
  }
  // The flag keeps the count from being given back twice. This has to come before the game object
  // is released, because the count is taken down for that object.
  if ((m_flagsB & kPlayCountGivenBack) == 0) {
    m_flagsB = static_cast<uint8_t>(m_flagsB | kPlayCountGivenBack);
    m_pNode->DecrementPlayCount(m_pGameObj, kSndCountAllRoutes);
  }
  // The path was set up from the positioning copy, so it goes before the copy is deleted below.
  ReleasePath();
  LeaveTransitions();
  m_flagsA = static_cast<uint8_t>(m_flagsA & ~kVoiceStarted);
  if (g_pPlayingMgr != nullptr && m_playingID != 0) {
    g_pPlayingMgr->RemoveItemVoice(m_playingID);
    // Cleared so that the voice leaves its playing ID only once.
    m_playingID = 0;
  }
  if (m_pGameObj != nullptr) {
    m_pGameObj->Release();
    m_pGameObj = nullptr;
  }
  // Done before the positioning copy goes, so that the subscriptions do not outlive the values
  // they were made for.
  if (m_attenuationSubscribed && g_pRTPCMgr != nullptr) {
    g_pRTPCMgr->UnSubscribeAll(this);
  }
  m_attenuationSubscribed = false;
  if (m_pPositioning != nullptr) {
    SndDelete(g_DefaultPoolId, m_pPositioning);
    m_pPositioning = nullptr;
  }
  m_muteMap.Term();
  if ((m_flagsB & kListedInNode) != 0) {
    m_flagsB = static_cast<uint8_t>(m_flagsB & ~kListedInNode);
    static_cast<void>(m_pNode->RemovePlaybackInstance(*this));
  }
  if (m_pBankSlot != nullptr) {
    m_pBankSlot->Release(false);
    m_pBankSlot = nullptr;
  }
  // A source the instance does not own is left alone.
  if (m_ownsSource) {
    SndDelete(g_DefaultPoolId, m_pSource);
    m_pSource = nullptr;
    m_ownsSource = false;
  }
  // Comes last because this may be the last reference to the node.
  m_pNode->Release();
  m_pNode = nullptr;
}

void CSndPlaybackInstance::InitLoopCountAndPath() {
  if (const auto* const sound = dynamic_cast<const CSndSoundBase*>(m_pNode)) {
    const int16_t count = sound->GetLoopCount();
    // A negative count becomes 1 and others are kept: -1 gives 1 and 3 gives 3. The count is read
    // again on every call, whereas the path below is started only on the first.
    m_loopCount = count < 0 ? 1 : static_cast<uint16_t>(count);
  }
  if ((m_flagsB & kLoopAndPathInitialised) == 0 && m_pPath != nullptr) {
    m_pPath->Start(AsParameterNode(m_pNode));
  }
  m_flagsB = static_cast<uint8_t>(m_flagsB | kLoopAndPathInitialised);
}

void CSndPlaybackInstance::ReleasePath() {
  // Clearing the pointer lets both Term and the destructor call this.
  if (m_pPath != nullptr) {
    m_pPath->Term();
    SndDelete(g_DefaultPoolId, m_pPath);
    m_pPath = nullptr;
  }
}

void CSndPlaybackInstance::ForgetStepSequencePlace() {
  // Applies only to paths that are neither random nor continuous, the ones that take one step
  // through the list per play. It resets the place saved with the node, not this instance's own
  // path, so the next play begins at the first entry.
  if (m_pPath == nullptr || m_pPositioning == nullptr ||
      (m_pPositioning->pathMode & (kSndPathRandom | kSndPathContinuous)) != 0) {
    return;
  }
  if (CSndParameterNode* const node = AsParameterNode(m_pNode)) {
    if (SndPathState* const saved = node->GetPathState()) {
      saved->playlistIndex = 0;
    }
  }
}

CSndPath* CSndPlaybackInstance::GetPath() const {
  return m_pPath != nullptr ? m_pPath->GetPath() : nullptr;
}

SndPlayHistory CSndPlaybackInstance::GetPlayHistory() const {
  SndPlayHistory history;
  history.depth = m_historyDepth;
  for (uint32_t i = 0; i < SndPlayHistory::kMaxLevels; ++i) {
    history.positions[i] = m_historyPositions[i];
  }
  return history;
}

SndUniqueID CSndPlaybackInstance::GetSoundID() const {
  // 0 once Term has let go of the node.
  return m_pNode != nullptr ? m_pNode->GetID() : 0;
}

uint32_t CSndPlaybackInstance::GetVirtualBehavior(uint32_t& resume) const {
  const CSndParameterNode* const node = AsParameterNode(m_pNode);
  // An instance without a usable node keeps playing when it falls below the threshold and would
  // resume from the start.
  if (node == nullptr) {
    resume = kSndResumeFromStart;
    return kSndVirtualKeepPlaying;
  }
  uint16_t virtualBehavior = 0;
  // The node gives two answers: the return value says what to do below the threshold, the out
  // value how to resume.
  const uint16_t below = node->GetVirtualBehavior(virtualBehavior);
  resume = virtualBehavior;
  return below;
}

void CSndPlaybackInstance::SetSeekDone(uint32_t framesToDrop) {
  m_flagsC = static_cast<uint8_t>(m_flagsC & ~kSndSeekFlags);
  // The field changes meaning here: while a seek is pending it holds the target, and once the seek
  // is done it holds the frames still to be dropped.
  m_seekPosition = framesToDrop;
}

void CSndPlaybackInstance::MarkBeingKilled(bool global) {
  // Bits are only added, so a later call that is not global leaves an earlier global mark in
  // place.
  m_flagsB = static_cast<uint8_t>(m_flagsB | kBeingKilled | (global ? kKilledGlobal : 0));
}

bool CSndPlaybackInstance::IsGameDefined3D() const {
  return m_pPositioning != nullptr && m_pPositioning->type == kSndPositioningGame;
}

// ---- the lower engine's side --------------------------------------------------------

void CSndPlaybackInstance::SendCommand(uint32_t command) {
  // With no lower engine the command is dropped without a sign to the caller.
  if (g_pLowerEngine != nullptr) {
    // A command that finds no record waits in the lower engine for one; only a play
    // without one fails, and the instance set its records aside for that.
    static_cast<void>(g_pLowerEngine->AddCommand(static_cast<SndVoiceCommand>(command), *this));
  }
}

void CSndPlaybackInstance::PostNotification(uint32_t code, uint32_t reason, float value) {
  // The codes passed by the methods below are the numeric values of SndInstanceCommand: 1 paused,
  // 2 resumed, 3 started, 4 destroyed. With no renderer the notice is lost, but the state bits
  // have been changed already.
  if (CSndUpperRenderer* const renderer = CSndUpperRenderer::Current()) {
    renderer->AddCommand(*this, static_cast<SndInstanceCommand>(code), reason, value);
  }
}

void CSndPlaybackInstance::NotifyVoiceStarted(float estimatedDurationMs) {
  m_voiceState = static_cast<uint8_t>(m_voiceState | kVoiceExists | kVoicePlaying);
  PostNotification(3, 0, estimatedDurationMs);
}

void CSndPlaybackInstance::NotifyVoicePaused() {
  // A paused voice still exists; only the playing bit is cleared.
  m_voiceState = static_cast<uint8_t>((m_voiceState | kVoiceExists) & ~kVoicePlaying);
  PostNotification(1, 0, 0.0f);
}

void CSndPlaybackInstance::NotifyVoiceResumed() {
  m_voiceState = static_cast<uint8_t>(m_voiceState | kVoiceExists | kVoicePlaying);
  PostNotification(2, 0, 0.0f);
}

void CSndPlaybackInstance::NotifyDestroyed(uint32_t reason) {
  // Cleared before the notice goes out, so SetEffectBypass and UpdateFx no longer reach for the
  // voice. The state bits are left to ClearVoiceState.
  m_pVoice = nullptr;
  PostNotification(4, reason, 0.0f);
}

void CSndPlaybackInstance::ClearVoiceState() {
  m_voiceState = static_cast<uint8_t>(m_voiceState & ~(kVoiceExists | kVoicePlaying));
}

void CSndPlaybackInstance::PlayToEnd(CSndParameterNodeBase* /*target*/) {
  // Leaves the current pass as the last; the command tells a voice that is already looping.
  m_loopCount = 1;
  SendCommand(static_cast<uint32_t>(SndVoiceCommand::StopLooping));
}

void CSndPlaybackInstance::SeekTimeAbsolute(uint32_t ms, bool snapToMarker) {
  // At 48000 samples per second, 2500 ms becomes 2500 * 48 = 120000 samples.
  const double samples = static_cast<double>(ms) * (g_SndOutputTiming.sampleRate / 1000.0);
  // Converting a double too large for 32 bits is undefined, so long times stop at the highest
  // position; at 48 kHz that is reached after nearly 25 hours.
  m_seekPosition = samples < 4294967295.0 ? static_cast<uint32_t>(samples) : 0xFFFFFFFFu;
  // The old seek flags are cleared first, so a fraction or marker request from an earlier seek
  // does not carry over. Position and flags are set before the command is sent, as the voice's
  // side reads them from the instance.
  m_flagsC = static_cast<uint8_t>((m_flagsC & ~kSndSeekFlags) | kSndSeekPending |
                                  (snapToMarker ? kSndSeekSnapToMarker : 0));
  SendCommand(static_cast<uint32_t>(SndVoiceCommand::Seek));
}

void CSndPlaybackInstance::SeekPercent(float fraction, bool snapToMarker) {
  m_seekFraction = fraction;
  // The fraction flag says that the target is in m_seekFraction; m_seekPosition keeps its old
  // value and does not count for this seek.
  m_flagsC = static_cast<uint8_t>((m_flagsC & ~kSndSeekFlags) | kSndSeekPending | kSndSeekIsFraction |
                                  (snapToMarker ? kSndSeekSnapToMarker : 0));
  SendCommand(static_cast<uint32_t>(SndVoiceCommand::Seek));
}

void CSndPlaybackInstance::SetEffectBypass(uint32_t bits, uint32_t mask) {
  // Bits 0 to 3 stand for the effect slots and go to the voice alone; bit 4 bypasses all effects
  // and is kept in the instance, with or without a voice. With bits 0x10 and mask 0x11, the voice
  // gets a mask of 1 and kBypassAll is set. A bit missing from the mask changes nothing.
  if (m_pVoice != nullptr) {
    m_pVoice->SetFxBypass(bits, mask & 0xF);
  }
  if ((mask & 0x10) != 0) {
    m_flagsC = static_cast<uint8_t>((bits & 0x10) != 0 ? (m_flagsC | kBypassAll) : (m_flagsC & ~kBypassAll));
  }
}

void CSndPlaybackInstance::UpdateFx(uint32_t slot) {
  if (m_pVoice != nullptr) {
    // The bypass is refreshed after the replacement so that it applies to the slot's new effect.
    m_pVoice->ReplaceFx(slot);
    m_pVoice->RefreshFxBypass(slot);
  }
}

// ---- the voice's side -----------------------------------------------------------------

uint32_t CSndPlaybackInstance::GetStopPoint() const {
  // A requested stop is placed at the full length of a buffer, not partway through it.
  return IsStopRequested() ? kSndBufferFrames : kSndNoStopPoint;
}

bool CSndPlaybackInstance::IsStopMarked() const {
  // A stop that is still fading out counts as well.
  return (m_flagsA & (kStopRequested | kStoppingWithFade)) != 0;
}

bool CSndPlaybackInstance::IsPauseMarked() const {
  // A pause fade alone does not mean the instance is going into pause; its flag must say so too.
  return IsPaused() || (m_pPauseFade != nullptr && (m_transitionFlags & kPauseFadeIsPause) != 0);
}

uint32_t CSndPlaybackInstance::GetVirtualReturn(uint32_t resumeBehavior) {
  // A stop wins over any way of resuming, so a stopped instance does not come back from virtual.
  if (IsStopRequested()) {
    return kSndVirtualReturnStop;
  }
  // The offset matters only for resuming from elapsed time, and with an offset of 0 there is
  // nothing to skip.
  if (resumeBehavior == kSndResumeFromElapsed && m_frameOffset != 0) {
    return kSndVirtualReturnFromOffset;
  }
  return kSndVirtualReturnAsIs;
}

void CSndPlaybackInstance::GetFx(uint32_t slot, SndFxLookup& out) {
  if (m_pNode != nullptr) {
    m_pNode->GetFX(slot, out, m_pGameObj);
    return;
  }
  // After Term there is no node to ask. The caller's record may still hold a reference from an
  // earlier look-up, which is released before the record is overwritten, or it would leak.
  if (out.effect != nullptr) {
    out.effect->Release();
  }
  out = SndFxLookup{};
}

uint32_t CSndPlaybackInstance::GetSends(SndEnvSend (&out)[kSndMaxSends]) {
  uint32_t count = 0;
  if (m_pGameObj != nullptr) {
    const SndEnvironmentValue* const values = m_pGameObj->GetEnvironmentValues();
    for (uint32_t i = 0; i < CSndRegisteredObj::kMaxEnvironmentValues && count < kSndMaxSends; ++i) {
      const SndUniqueID id = values[i].environmentID;
      // Empty and bypassed environments are skipped and the rest are packed together: IDs 5, 0 and
      // 9 give 5 and 9 and a count of 2.
      if (id == 0 || (g_pEnvironmentMgr != nullptr && g_pEnvironmentMgr->IsBypassed(id))) {
        continue;
      }
      out[count++] = SndEnvSend{id, values[i].controlValue};
    }
  }
  // An empty record ends the list when there is room. A full array has none, so the returned count
  // is what bounds it.
  if (count < kSndMaxSends) {
    out[count] = SndEnvSend{};
  }
  return count;
}
