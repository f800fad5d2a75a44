// A voice's speaker gains and the volume threshold: 2D voices panned, positioned ones
// placed by the listeners, with the ramp from the last buffer's gains. A test may give
// fixed gains instead.
#include <algorithm>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndNodeParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/CSndLPFilter.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/listeners/CSndListener.h"
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"
#include "sound/pipeline/nodes/CSndVoiceContext.h"
#include "sound/pipeline/nodes/ISndVoiceMotion.h"
#include "sound/pipeline/nodes/SndMotionBlock.h"
#include "sound/pipeline/nodes/SndVoiceVolumesSeam.h"

namespace {

// One hook serves the whole process. It is held by value, but its cookie stays the installer's and
// must outlive its use.
SndVoiceVolumesHook s_hook;

// Sends each channel at full level to the speaker of the same index, dry only. The loop covers all
// kSndMaxVoiceChannels, not just the used ones, because the ramp loop in ComputeSpeakerVolumes
// reads the end gains of every channel.
void UnitGains(SndVPLState& state, uint32_t channels) {
  for (uint32_t c = 0; c < kSndMaxVoiceChannels; ++c) {
    state.dry.end[c].Zero();
    state.wet.end[c].Zero();
    if (c < channels && c < kSndVoiceSpeakers) {
      state.dry.end[c].v[c] = 1.0f;
    }
  }
}

bool Is3D(uint32_t type) {
  return type == kSndPositioningUserDefined || type == kSndPositioningGameDefined;
}

} // namespace

// voice.positions is the positioning's own array, not a copy. The centre goes out twice: as a
// clamped fraction in voice (150 percent gives 1.0) and as the raw percentage in pan.
void SndFillSpatialVoice(CSndPlaybackInstance& instance, SndSpatialVoice& voice, SndVoicePan2D& pan) {
  SndInstancePositioning info;
  instance.GetPositioningInfo(info);
  voice = SndSpatialVoice{};
  voice.positioningType = Is3D(info.type) ? info.type : kSndPositioning2D;
  voice.positioningFlags = info.flags;
  voice.centre = std::clamp(static_cast<float>(info.centrePercent) * 0.01f, 0.0f, 1.0f);
  voice.attenuation = info.attenuation;
  voice.coneOutsideVolume = info.coneOutsideVolume;
  voice.coneLowPass = info.coneLowPass;
  voice.positions = info.pPositions;
  // Capped before the cast: 65536 positions would otherwise wrap to 0 in 16 bits.
  voice.numPositions = static_cast<uint16_t>(std::min<uint32_t>(info.numPositions, 0xFFFF));
  voice.listenerMask = info.listenerMask;
  voice.gameObj = instance.GetGameObj();
  voice.isFeedbackVoice = instance.IsMotion();
  voice.feedbackVolume = instance.GetMotionVolume();
  voice.playingID = instance.GetPlayingID();
  voice.callbackFlags = instance.GetCallbackFlags();
  pan.panX = info.panX;
  pan.panY = info.panY;
  pan.centrePercent = info.centrePercent;
  pan.panFlag = info.panFlag;
}

// The two functions are tested separately, so a hook may set just one; a default-constructed hook
// brings the voice's own computation back.
void SndSetVoiceVolumesHook(const SndVoiceVolumesHook& hook) {
  s_hook = hook;
}

const SndVoiceVolumesHook& SndGetVoiceVolumesHook() {
  return s_hook;
}

// There are three sources of gains: the voice's own computation when no compute hook is set and
// there is an instance, else the hook, else unit gains. The first returns early, so the ramp loop
// at the end and m_prevDry and m_prevWet serve the other two alone.
void CSndVoiceContext::ComputeSpeakerVolumes(SndVPLState& state, bool hostsSends, bool& belowThreshold) {
  CSndPlaybackInstance* const instance = m_pSource != nullptr ? m_pSource->GetInstance() : nullptr;
  if (s_hook.compute == nullptr && instance != nullptr) {
    SndSpatialVoice voice;
    SndVoicePan2D pan;
    SndFillSpatialVoice(*instance, voice, pan);
    // This comes before Compute because voice.feedback points into the motion block, whose levels
    // have to be this buffer's by then.
    SndMotionBlock* const motion = PrepareMotion(*instance, voice.positioningType);
    voice.feedback = motion != nullptr ? &motion->volumes : nullptr;
    // Compute works on a copy; of its changes, only the low-pass value is taken back into
    // m_params.
    SndAudioParams params{m_params.volume, m_params.lfe, m_params.pitch, m_params.lpf};
    belowThreshold = m_volumes.Compute(voice, pan, params, state.buffer.channelMask, hostsSends, state.dry,
                                       state.wet, state.dryPathLPF);
    // Distance, cone and occlusion raise the voice's low-pass value.
    m_params.lpf = params.lpf;
    m_updated = true;
    return;
  }
  const uint32_t channels = SndChannelCount(state.buffer.channelMask);
  if (s_hook.compute != nullptr) {
    belowThreshold = s_hook.compute(s_hook.cookie, *this, state, hostsSends);
  } else {
    UnitGains(state, channels);
    belowThreshold = false;
  }
  // Until m_updated is set, a buffer starts at its own end gains and so does not ramp. With end
  // gains of 0.8 and then 0.5, the first buffer holds 0.8 and the second goes from 0.8 to 0.5.
  for (uint32_t c = 0; c < kSndMaxVoiceChannels; ++c) {
    state.dry.start[c] = state.dry.end[c];
    state.wet.start[c] = state.wet.end[c];
    for (uint32_t s = 0; s < kSndVoiceSpeakers; ++s) {
      if (m_updated) {
        state.dry.start[c].v[s] = m_prevDry[c][s];
        state.wet.start[c].v[s] = m_prevWet[c][s];
      }
      // Stored after the old value has gone into start; the other way round, start would equal end
      // and the ramp would be lost.
      m_prevDry[c][s] = state.dry.end[c].v[s];
      m_prevWet[c][s] = state.wet.end[c].v[s];
    }
  }
  // Set after the loop, since every channel and speaker of the first buffer has to see it false.
  m_updated = true;
}

void SndDestroyMotionBlock(SndMotionBlock* block) {
  if (block == nullptr) {
    return;
  }
  // The filter and the block belong to different pools, and the filter goes first because only the
  // block points to it.
  SndDelete(g_LEngineDefaultPoolId, block->filter);
  SndDelete(g_DefaultPoolId, block);
}

// Null means that this buffer sends nothing to motion. A block made earlier still stays in
// m_pMotion, and a later call refreshes only the fields assigned below.
SndMotionBlock* CSndVoiceContext::PrepareMotion(CSndPlaybackInstance& instance, uint32_t positioningType) {
  const ISndVoiceMotion* const devices = g_pVoiceMotion;
  CSndParameterNodeBase* const node = instance.GetNode();
  const uint32_t mask = instance.GetMediaFormat().ChannelMask();
  // A voice of the LFE channel alone has nothing for motion: it is told before the walk
  // up the hierarchy, which runs every buffer.
  if (devices == nullptr || !devices->HasDevices() || node == nullptr || (mask & ~0x8u) == 0) {
    // An empty mask ends here too, while 5.1 (0x3F) leaves 0x37 and goes on.
    return nullptr;
  }
  SndFeedbackParams gathered;
  node->GetFeedbackParameters(gathered, instance.GetGameObj(), true);
  // An ordinary voice needs a motion bus to go on; a motion voice goes on without one and gets bus
  // ID 0.
  if (!instance.IsMotion() && gathered.pFeedbackBus == nullptr) {
    return nullptr;
  }
  if (m_pMotion == nullptr) {
    m_pMotion = SndNew<SndMotionBlock>(g_DefaultPoolId);
    if (m_pMotion == nullptr) {
      return nullptr;
    }
  }
  SndMotionBlock& block = *m_pMotion;
  block.busID = gathered.pFeedbackBus != nullptr ? gathered.pFeedbackBus->GetID() : 0;
  block.volumes.volume = gathered.volume;
  block.volumes.busVolume = gathered.busVolume;
  block.lpf = gathered.lpf;
  block.channelMask = mask;
  block.positioningType = positioningType;
  // The game object's active listeners stand for the listeners the voice moves: a
  // player's devices get it when the player's listener is among them.
  const CSndRegisteredObj* const gameObj = instance.GetGameObj();
  // Without a game object the mask is 1, the lowest listener bit alone.
  devices->PrepareVoice(block, gameObj != nullptr ? gameObj->GetActiveListeners() : 1u);
  return &block;
}

// The hook is asked first, even for a null instance. Otherwise the levels come from the instance's
// effective parameters, as no voice context takes part here.
bool SndVoiceStartsBelowThreshold(CSndPlaybackInstance* instance) {
  if (s_hook.startsBelow != nullptr) {
    return s_hook.startsBelow(s_hook.cookie, instance);
  }
  if (instance == nullptr) {
    return false;
  }
  SndSpatialVoice voice;
  SndVoicePan2D pan;
  SndFillSpatialVoice(*instance, voice, pan);
  SndEffectiveParams effective;
  instance->GetEffectiveParams(effective);
  const SndAudioParams params{effective.volume, effective.lfe, effective.pitch, effective.lpf};
  return CSndListener::IsBelowThreshold(voice, params, instance->GetMediaFormat().ChannelMask(), false);
}
