#include "sound/plugins/delay/CSndDelayFX.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/plugins/delay/CSndDelayFXParams.h"

SNDRESULT CSndDelayFX::Term(SND::ISndPluginMemAlloc* allocator) {
  SND::SndPluginFreeArray(allocator, m_pDelayMem);
  SND::SndPluginDelete(allocator, this);
  return SND_Success;
}

SNDRESULT CSndDelayFX::Reset() {
  if (m_pDelayMem != nullptr) {
    std::memset(m_pDelayMem, 0, static_cast<size_t>(m_uDelayedChannels) * m_uDelayLength * sizeof(float));
  }
  return SND_Success;
}

SNDRESULT CSndDelayFX::GetPluginInfo(SndPluginInfo& info) {
  info = {SndPluginTypeEffect, 1, 0};
  return SND_Success;
}

SNDRESULT CSndDelayFX::Init(SND::ISndPluginMemAlloc* allocator, SND::ISndEffectContext* context,
                            SND::ISndPluginParam* params, const SndAudioFormat& format) {
  if (allocator == nullptr || params == nullptr) {
    return SND_InvalidParameter;
  }
  m_pAllocator = allocator;
  m_pParams = static_cast<CSndDelayFXParams*>(params);
  m_uSampleRate = format.sampleRate;
  m_uChannelMask = format.ChannelMask();
  m_bEnvironmental = context != nullptr && context->IsEnvironmentalEffect();
  m_fPrevOutputLevel = m_pParams->fOutputLevel;
  m_fPrevFeedback = m_pParams->bFeedbackEnabled ? m_pParams->fFeedback : 0.0f;
  m_fPrevWetDry = m_bEnvironmental ? 1.0f : m_pParams->fWetDryMix;
  return Setup();
}

SNDRESULT CSndDelayFX::Setup() {
  const bool processLfe = m_pParams->bProcessLFE != 0;
  m_uDelayedChannels = SND::SndFxProcessedChannels(m_uChannelMask, processLfe);
  m_bClearLfe = m_bEnvironmental && !processLfe && (m_uChannelMask & kSndSpeakerLfe) != 0;
  SND::SndPluginFreeArray(m_pAllocator, m_pDelayMem);
  m_uDelayLength = SND::SndFxToFrames(m_pParams->fDelayTime * static_cast<float>(m_uSampleRate));
  const uint64_t floats = static_cast<uint64_t>(m_uDelayedChannels) * m_uDelayLength;
  if (floats != 0) {
    m_pDelayMem = SND::SndPluginAllocFloats(m_pAllocator, floats);
    if (m_pDelayMem == nullptr) {
      return SND_InsufficientMemory;
    }
  }
  m_uWritePos = 0;
  ComputeTailLength();
  m_pParams->bSetupNeeded = 0;
  return SND_Success;
}

void CSndDelayFX::ComputeTailLength() {
  // An inverted echo falls by the same steps as an upright one: a feedback below 0 was
  // taken for one without decay, and kept its voice alive for 100 delays however soon
  // the echoes had died away (ten times as long at -50 %).
  const float feedback = std::fabs(m_pParams->fFeedback);
  if (m_pParams->bFeedbackEnabled && feedback != 0.0f) {
    const float g = 20.0f * std::log10(feedback);
    // A NaN feedback has no decay to measure; it gets the longest tail.
    const float repeats = g < -0.6f ? -60.0f / g : 100.0f;
    const double frames = static_cast<double>(m_uDelayLength) * repeats;
    m_uTailLength =
        static_cast<uint32_t>(std::clamp(frames, 0.0, static_cast<double>(SND::kSndMaxTailFrames)));
  } else {
    m_uTailLength = m_uDelayLength;
  }
}

void CSndDelayFX::Execute(SndAudioBuffer* buffer) {
  CSndDelayFXParams& params = *m_pParams;
  if (params.bSetupNeeded) {
    if (Setup() != SND_Success) {
      return;
    }
    Reset();
  }
  if (params.bFeedbackChanged) {
    ComputeTailLength();
    params.bFeedbackChanged = 0;
  }
  const bool delaying = m_uDelayedChannels != 0 && m_uDelayLength != 0;
  if (!delaying && !m_bClearLfe) {
    return;
  }
  if (m_bEnvironmental) {
    params.fWetDryMix = 1.0f;
  }
  SND::SndFxApplyTailRule(m_tail, m_uTailLength, *buffer);
  const uint32_t frames = buffer->validFrames;
  if (frames == 0) {
    return;
  }

  const float feedbackTarget = params.bFeedbackEnabled ? params.fFeedback : 0.0f;
  const float wetTarget = params.fWetDryMix;
  const float levelTarget = params.fOutputLevel;
  if (delaying) {
    const float maxFrames = static_cast<float>(buffer->maxFrames);
    const float wetStep = (wetTarget - m_fPrevWetDry) / maxFrames;
    const float feedbackStep = (feedbackTarget - m_fPrevFeedback) / maxFrames;
    const float levelStep = (levelTarget - m_fPrevOutputLevel) / maxFrames;
    uint32_t pos = m_uWritePos;
    for (uint32_t c = 0; c < m_uDelayedChannels; ++c) {
      float* samples = buffer->Channel(c);
      float* line = m_pDelayMem + static_cast<size_t>(c) * m_uDelayLength;
      float wet = m_fPrevWetDry;
      float feedback = m_fPrevFeedback;
      float level = m_fPrevOutputLevel;
      pos = m_uWritePos;
      for (uint32_t i = 0; i < frames; ++i) {
        wet += wetStep;
        feedback += feedbackStep;
        level += levelStep;
        const float x = samples[i];
        const float d = line[pos];
        samples[i] = ((1.0f - wet) * x + wet * d) * level;
        // A sample that is not a finite number passes in its own frame but is not kept:
        // through the feedback it would echo for ever. An echo that has died away far
        // below hearing is kept as silence: fed back, it ended circling in subnormal
        // numbers that never reached zero, which the delay and every stage after it
        // worked through many times slower, at every sample for as long as it lived.
        line[pos] = SND::SndFlushInaudible(d * feedback + (std::isfinite(x) ? x : 0.0f));
        if (++pos == m_uDelayLength) {
          pos = 0;
        }
      }
    }
    m_uWritePos = pos;
  }
  if (m_bClearLfe) {
    std::memset(buffer->Channel(buffer->NumChannels() - 1), 0, frames * sizeof(float));
  }
  m_fPrevOutputLevel = levelTarget;
  m_fPrevWetDry = wetTarget;
  m_fPrevFeedback = feedbackTarget;
}
