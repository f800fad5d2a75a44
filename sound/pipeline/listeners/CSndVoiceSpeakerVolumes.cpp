// Per-voice speaker volumes and the volume threshold.
#include "sound/pipeline/listeners/CSndVoiceSpeakerVolumes.h"

#include <algorithm>
#include <cstring>

#include "sound/core/SndSpatialGeneration.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/CSndVolumeThreshold.h"
#include "sound/core/engine/SndCallback.h"
#include "sound/core/math/SndMath.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/pipeline/CSndSpeakerPan.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/listeners/CSndListener.h"

namespace {

constexpr uint32_t kLfeBit = 0x8;

bool AllAtOrBelow(const SndSpeakerVolumes* records, uint32_t count, float threshold) {
  for (uint32_t r = 0; r < count; ++r) {
    for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
      if (records[r].v[s] > threshold) {
        return false;
      }
    }
  }
  return true;
}

} // namespace

bool CSndVoiceSpeakerVolumes::Inputs2D::operator==(const Inputs2D& other) const {
  return pan.panX == other.pan.panX && pan.panY == other.pan.panY &&
         pan.centrePercent == other.pan.centrePercent && pan.panFlag == other.pan.panFlag &&
         volume == other.volume && lfe == other.lfe && dryLevel == other.dryLevel &&
         feedbackVolume == other.feedbackVolume && channelMask == other.channelMask;
}

CSndVoiceSpeakerVolumes::CSndVoiceSpeakerVolumes(SndPan2DFunc pan2D)
    : m_pan2D(pan2D != nullptr ? pan2D : &CSndSpeakerPan::GetSpeakerVolumes2D) {}

bool CSndVoiceSpeakerVolumes::Compute(const SndSpatialVoice& voice, const SndVoicePan2D& pan,
                                      SndAudioParams& params, uint32_t channelMask, bool hostsSends,
                                      SndVoiceGains& dry, SndVoiceGains& wet, float& dryPathLpf) {
  const uint32_t channels = std::min<uint32_t>(SndChannelCount(channelMask), kMaxChannels);
  bool below;
  // Records past the voice's channels, and the wet path of a voice without sends, stay
  // silent rather than keep what an earlier buffer left.
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    if (c >= channels) {
      dry.end[c].Zero();
    }
    if (c >= channels || !hostsSends) {
      wet.end[c].Zero();
    }
  }
  if (voice.positioningType == kSndPositioningUserDefined ||
      voice.positioningType == kSndPositioningGameDefined) {
    // Gains kept from a 2D buffer are no positioned voice's gains.
    m_has2D = false;
    Compute3D(voice, params, channelMask, hostsSends, dry, wet, dryPathLpf);
    const float threshold = CSndVolumeThreshold::GetLinear();
    below = AllAtOrBelow(dry.end, channels, threshold) &&
            (!hostsSends || AllAtOrBelow(wet.end, channels, threshold));
    if (voice.feedback != nullptr) {
      CSndListener::ComputeFeedbackVolumes(*voice.feedback, voice.positioningType, voice.feedbackVolume,
                                           dry.end, channels);
      below = below && voice.feedback->belowThreshold;
    }
  } else {
    // Gains kept from a positioned buffer are no 2D voice's gains.
    m_has3D = false;
    below = Compute2D(voice, pan, params, channelMask, hostsSends, dry, wet, dryPathLpf);
    if ((voice.callbackFlags & SndCallback_SpeakerVolumeMatrix) != 0) {
      CSndListener::DoSpeakerVolumeMatrixCallback(voice.playingID, dry.end, wet.end, channelMask, hostsSends);
    }
  }

  // The gains of the last buffer start this one; the very first buffer starts where it
  // ends (the voice context fades it in from silence).
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    dry.start[c] = dry.end[c];
    wet.start[c] = wet.end[c];
    for (uint32_t s = 0; s < 6; ++s) {
      if (m_updated) {
        dry.start[c].v[s] = m_lastDry[c][s];
        wet.start[c].v[s] = m_lastWet[c][s];
      }
      m_lastDry[c][s] = dry.end[c].v[s];
      m_lastWet[c][s] = wet.end[c].v[s];
    }
  }
  m_updated = true;
  return below;
}

bool CSndVoiceSpeakerVolumes::Capture3D(const SndSpatialVoice& voice, const SndAudioParams& params,
                                        uint32_t channelMask, bool hostsSends, Inputs3D& inputs) {
  // The listeners may call the game, and a motion block's players may change, whatever
  // else holds still.
  if (voice.feedback != nullptr || (voice.callbackFlags & SndCallback_SpeakerVolumeMatrix) != 0 ||
      voice.numPositions > Inputs3D::kMaxPositions) {
    return false;
  }
  // Zeroed padding, so that the inputs compare as bytes.
  std::memset(&inputs, 0, sizeof(inputs));
  // Taken first: a change made while the gains are worked out leaves them stale.
  inputs.generation = SndSpatialGeneration();
  inputs.positioningType = voice.positioningType;
  inputs.channelMask = channelMask;
  inputs.attenuation = voice.attenuation;
  inputs.environments = g_pEnvironmentMgr;
  inputs.centre = voice.centre;
  inputs.coneOutsideVolume = voice.coneOutsideVolume;
  inputs.coneLowPass = voice.coneLowPass;
  inputs.volume = params.volume;
  inputs.lfe = params.lfe;
  inputs.lpf = params.lpf;
  inputs.numPositions = voice.numPositions;
  inputs.positioningFlags = voice.positioningFlags;
  inputs.listenerMask = voice.listenerMask;
  inputs.hostsSends = hostsSends ? 1 : 0;
  inputs.isFeedbackVoice = voice.isFeedbackVoice ? 1 : 0;
  inputs.hasPositions = voice.positions != nullptr ? 1 : 0;
  if (voice.positions != nullptr) {
    std::memcpy(inputs.positions, voice.positions, sizeof(SndSoundPosition) * voice.numPositions);
  }
  const CSndRegisteredObj* const obj = voice.gameObj;
  inputs.gameObj = obj;
  if (obj != nullptr) {
    inputs.mode = static_cast<uint32_t>(obj->GetMultiPositionType());
    inputs.dryLevel = obj->GetDryLevel();
    inputs.scaling = obj->GetAttenuationScalingFactor();
    for (uint32_t i = 0; i < kSndMaxListeners; ++i) {
      inputs.obstruction[i] = obj->GetObstruction(i);
      inputs.occlusion[i] = obj->GetOcclusion(i);
    }
  }
  return true;
}

void CSndVoiceSpeakerVolumes::Compute3D(const SndSpatialVoice& voice, SndAudioParams& params,
                                        uint32_t channelMask, bool hostsSends, SndVoiceGains& dry,
                                        SndVoiceGains& wet, float& dryPathLpf) {
  // The records the listeners write: one per main channel (five at most), then the LFE.
  const uint32_t mains = std::min<uint32_t>(SndChannelCount(channelMask & ~kLfeBit), kMaxChannels - 1);
  const uint32_t records = mains + ((channelMask & kLfeBit) != 0 ? 1 : 0);
  Inputs3D inputs;
  const bool keep = Capture3D(voice, params, channelMask, hostsSends, inputs);
  if (keep && m_has3D && std::memcmp(&inputs, &m_last3D, sizeof(inputs)) == 0) {
    for (uint32_t r = 0; r < records; ++r) {
      dry.end[r] = m_3DDry[r];
      if (hostsSends) {
        wet.end[r] = m_3DWet[r];
      }
    }
    params.lpf = m_3DLpf;
    dryPathLpf = m_3DDryPathLpf;
    return;
  }
  // The listeners call the game back themselves when the post asked for it.
  CSndListener::ComputeSpeakerVolumes3D(voice, params, channelMask, wet.end, dry.end, dryPathLpf, hostsSends);
  m_has3D = keep;
  if (!keep) {
    return;
  }
  std::memcpy(&m_last3D, &inputs, sizeof(inputs));
  for (uint32_t r = 0; r < records; ++r) {
    m_3DDry[r] = dry.end[r];
    m_3DWet[r] = wet.end[r];
  }
  m_3DLpf = params.lpf;
  m_3DDryPathLpf = dryPathLpf;
}

bool CSndVoiceSpeakerVolumes::Compute2D(const SndSpatialVoice& voice, const SndVoicePan2D& pan,
                                        const SndAudioParams& params, uint32_t channelMask, bool hostsSends,
                                        SndVoiceGains& dry, SndVoiceGains& wet, float& dryPathLpf) {
  const bool hasLfe = (channelMask & kLfeBit) != 0;
  const float thresholdDb = CSndVolumeThreshold::GetDb();
  bool below = params.volume <= thresholdDb && (!hasLfe || params.lfe <= thresholdDb);
  dryPathLpf = 0.0f;

  Inputs2D inputs;
  inputs.pan = pan;
  inputs.volume = params.volume;
  inputs.lfe = params.lfe;
  inputs.dryLevel =
      hostsSends && voice.gameObj != nullptr ? voice.gameObj->GetDryLevel() : (hostsSends ? 1.0f : 0.0f);
  inputs.feedbackVolume = voice.isFeedbackVoice ? voice.feedbackVolume : 0.0f;
  inputs.channelMask = channelMask;

  // A motion block takes its levels afresh each buffer: its players may change. Gains the
  // game changes from its speaker-volume callback are not the panner's: kept, they were
  // handed back to the game as the voice's own, and whatever it wrote stayed for good.
  if (m_updated && m_has2D && inputs == m_last2D && voice.feedback == nullptr &&
      (voice.callbackFlags & SndCallback_SpeakerVolumeMatrix) == 0) {
    for (uint32_t c = 0; c < kMaxChannels; ++c) {
      dry.end[c].Zero();
      wet.end[c].Zero();
      for (uint32_t s = 0; s < 6; ++s) {
        dry.end[c].v[s] = m_lastDry[c][s];
        wet.end[c].v[s] = m_lastWet[c][s];
      }
    }
    return below;
  }
  m_last2D = inputs;
  m_has2D = true;

  const float volume = SndMath::dBToLin(params.volume);
  const float lfe = SndMath::dBToLin(params.lfe);
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    dry.end[c].Zero();
    wet.end[c].Zero();
  }
  m_pan2D((pan.panX + 100.0f) * 0.005f, (pan.panY + 100.0f) * 0.005f, pan.centrePercent * 0.01f,
          pan.panFlag != 0, channelMask, dry.end);
  const uint32_t mains = std::min<uint32_t>(SndChannelCount(channelMask & ~kLfeBit), kMaxChannels - 1);
  SndFeedbackVolumes* const feedback = voice.feedback;
  if (feedback != nullptr) {
    for (uint32_t c = 0; c < mains; ++c) {
      feedback->current[0][c] = dry.end[c];
    }
  }
  for (uint32_t c = 0; c < mains; ++c) {
    for (float& g : dry.end[c].v) {
      g *= volume;
    }
  }
  if (hasLfe) {
    dry.end[mains].Zero();
    dry.end[mains].v[SndSpeaker::Lfe] = lfe;
  }
  const uint32_t channels = mains + (hasLfe ? 1 : 0);
  if (hostsSends) {
    for (uint32_t c = 0; c < channels; ++c) {
      wet.end[c] = dry.end[c];
      for (float& g : dry.end[c].v) {
        g *= inputs.dryLevel;
      }
    }
  }
  if (feedback != nullptr) {
    CSndListener::ComputeFeedbackVolumes(*feedback, voice.positioningType, voice.feedbackVolume, dry.end,
                                         channels);
    below = below && feedback->belowThreshold;
  }
  return below;
}
