// A voice's speaker gains through the hook, with the ramp from the last buffer's gains.
#include "sound/pipeline/nodes/CSndVoiceContext.h"
#include "sound/pipeline/nodes/SndVoiceVolumesSeam.h"

namespace {

SndVoiceVolumesHook s_hook;

void UnitGains(SndVPLState& state, uint32_t channels) {
  for (uint32_t c = 0; c < kSndMaxVoiceChannels; ++c) {
    state.dry.end[c].Zero();
    state.wet.end[c].Zero();
    if (c < channels && c < kSndVoiceSpeakers) {
      state.dry.end[c].v[c] = 1.0f;
    }
  }
}

} // namespace

void SndSetVoiceVolumesHook(const SndVoiceVolumesHook& hook) {
  s_hook = hook;
}

const SndVoiceVolumesHook& SndGetVoiceVolumesHook() {
  return s_hook;
}

void CSndVoiceContext::ComputeSpeakerVolumes(SndVPLState& state, bool hostsSends, bool& belowThreshold) {
  const uint32_t channels = SndChannelCount(state.buffer.channelMask);
  if (s_hook.compute != nullptr) {
    belowThreshold = s_hook.compute(s_hook.cookie, *this, state, hostsSends);
  } else {
    UnitGains(state, channels);
    belowThreshold = false;
  }
  for (uint32_t c = 0; c < kSndMaxVoiceChannels; ++c) {
    state.dry.start[c] = state.dry.end[c];
    state.wet.start[c] = state.wet.end[c];
    for (uint32_t s = 0; s < kSndVoiceSpeakers; ++s) {
      if (m_updated) {
        state.dry.start[c].v[s] = m_prevDry[c][s];
        state.wet.start[c].v[s] = m_prevWet[c][s];
      }
      m_prevDry[c][s] = state.dry.end[c].v[s];
      m_prevWet[c][s] = state.wet.end[c].v[s];
    }
  }
  m_updated = true;
}

bool SndVoiceStartsBelowThreshold(CSndPlaybackInstance* instance) {
  return s_hook.startsBelow != nullptr && s_hook.startsBelow(s_hook.cookie, instance);
}
