#include "sound/plugins/limiter/CSndPeakLimiterFX.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/plugins/limiter/CSndPeakLimiterFXParams.h"

namespace {

constexpr uint32_t kGainTableSize = 98;

// -97 dB to 0 dB in 1 dB steps, each held to six significant digits as the table was
// authored.
const std::array<float, kGainTableSize>& GainTable() {
  static const std::array<float, kGainTableSize> table = [] {
    std::array<float, kGainTableSize> t{};
    for (uint32_t i = 0; i < kGainTableSize; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "%.5e", std::pow(10.0, (static_cast<double>(i) - 97.0) / 20.0));
      t[i] = std::strtof(text, nullptr);
    }
    return t;
  }();
  return table;
}

// A smoothing coefficient outside [0, 1] would make the envelope run away.
float ClampCoef(float c) {
  return c >= 0.0f ? std::min(c, 1.0f) : 0.0f;
}

// A release of no time, or below it (a tool's or a curve's value past 0, even -0), lets go
// at once. Through the formula a time below 0 gives a coefficient above 1, held at 1: the
// envelope would never fall again, and the first loud peak would keep every later sound
// turned down for as long as the effect lives.
float ReleaseCoef(uint32_t sampleRate, float release) {
  return release > 0.0f ? ClampCoef(std::exp(-2.2f / (static_cast<float>(sampleRate) * release))) : 0.0f;
}

// The level the detector follows. An infinite sample would hold an infinite peak, whose
// envelope turns NaN and stays so, and the limiter would never reduce anything again:
// the detector passes over a sample that is not a finite number.
float DetectedMagnitude(float x) {
  const float magnitude = std::fabs(x);
  return magnitude <= std::numeric_limits<float>::max() ? magnitude : 0.0f;
}

} // namespace

uint32_t CSndPeakLimiterFX::DelayedChannels(const SndAudioBuffer& buffer) const {
  // The delay memory holds the channels of the format the effect was set up for; a
  // buffer that carries more must not run past it.
  return std::min(buffer.NumChannels(), SndChannelCount(m_uChannelMask));
}

float CSndPeakLimiterFX::GainFromDb(float gainDb) {
  if (gainDb >= 0.0f) {
    return 1.0f;
  }
  if (!(gainDb > -96.3f)) {
    return 0.0f;
  }
  const auto& table = GainTable();
  const float u = gainDb + 97.0f;
  const int i =
      std::clamp(static_cast<int>(std::nearbyint(u - 0.5f)), 0, static_cast<int>(kGainTableSize) - 2);
  const float f = u - static_cast<float>(i);
  return f * table[i + 1] + (1.0f - f) * table[i];
}

SNDRESULT CSndPeakLimiterFX::Term(SND::ISndPluginMemAlloc* allocator) {
  SND::SndPluginFreeArray(allocator, m_pDelayMem);
  SND::SndPluginFreeArray(allocator, m_pStates);
  SND::SndPluginDelete(allocator, this);
  return SND_Success;
}

SNDRESULT CSndPeakLimiterFX::Reset() {
  if (m_pDelayMem != nullptr) {
    const uint32_t channels = SndChannelCount(m_uChannelMask);
    std::memset(m_pDelayMem, 0, static_cast<size_t>(m_uLookAhead) * channels * sizeof(float));
  }
  for (uint32_t i = 0; i < m_uNumStates && m_pStates != nullptr; ++i) {
    m_pStates[i] = DetectorState{};
  }
  m_bFirstBuffer = true;
  return SND_Success;
}

SNDRESULT CSndPeakLimiterFX::GetPluginInfo(SndPluginInfo& info) {
  info = {SndPluginTypeEffect, 1, 0};
  return SND_Success;
}

SNDRESULT CSndPeakLimiterFX::Init(SND::ISndPluginMemAlloc* allocator, SND::ISndEffectContext* /*context*/,
                                  SND::ISndPluginParam* params, const SndAudioFormat& format) {
  if (allocator == nullptr || params == nullptr) {
    return SND_InvalidParameter;
  }
  m_pAllocator = allocator;
  m_pParams = static_cast<CSndPeakLimiterFXParams*>(params);
  m_uSampleRate = format.sampleRate;
  m_uChannelMask = format.ChannelMask();
  m_fCurrentOutputGain = m_pParams->fOutputGain;
  return Setup();
}

SNDRESULT CSndPeakLimiterFX::Setup() {
  SND::SndPluginFreeArray(m_pAllocator, m_pDelayMem);
  SND::SndPluginFreeArray(m_pAllocator, m_pStates);
  const CSndPeakLimiterFXParams& params = *m_pParams;
  const uint32_t channels = SndChannelCount(m_uChannelMask);
  const bool hasLfe = (m_uChannelMask & kSndSpeakerLfe) != 0;
  m_uLimitedChannels = SND::SndFxProcessedChannels(m_uChannelMask, params.bProcessLFE != 0);
  m_uNumStates = params.bLinkChannels ? 1u : m_uLimitedChannels;
  m_uLookAhead = SND::SndFxToFrames(params.fLookAhead * static_cast<float>(m_uSampleRate));
  m_fAttackCoef = ClampCoef(std::exp(-2.2f / (0.5f * static_cast<float>(m_uLookAhead))));

  // A look-ahead shorter than one frame leaves nothing to delay by: refused like a
  // failed allocation rather than handed to the allocator as a zero-size request.
  m_pDelayMem = SND::SndPluginAllocFloats(m_pAllocator, static_cast<uint64_t>(m_uLookAhead) * channels);
  if (m_pDelayMem == nullptr) {
    return SND_InsufficientMemory;
  }
  m_uDelayPos = 0;

  if (!params.bLinkChannels || m_uChannelMask == 0x4) {
    m_pRoutine = &CSndPeakLimiterFX::ProcessUnlinked;
  } else if (hasLfe && !params.bProcessLFE) {
    m_pRoutine = &CSndPeakLimiterFX::ProcessLinkedNoLfe;
  } else {
    m_pRoutine = &CSndPeakLimiterFX::ProcessLinked;
  }

  if (m_uNumStates != 0) {
    m_pStates = static_cast<DetectorState*>(m_pAllocator->Malloc(m_uNumStates * sizeof(DetectorState)));
    if (m_pStates == nullptr) {
      return SND_InsufficientMemory;
    }
    std::fill_n(m_pStates, m_uNumStates, DetectorState{});
  }
  m_pParams->bSetupNeeded = 0;
  return SND_Success;
}

float CSndPeakLimiterFX::Step(DetectorState& state, float x) const {
  const float magnitude = DetectedMagnitude(x);
  if (state.uHoldCountdown == 0 || magnitude > state.fHeldPeak) {
    state.fHeldPeak = magnitude;
    state.uHoldCountdown = m_uLookAhead;
  } else {
    --state.uHoldCountdown;
  }
  float target = 20.0f * std::log10(state.fHeldPeak) - m_pParams->fThreshold;
  if (!(target > 0.0f)) {
    target = 0.0f;
  }
  // No finite sample stands more than 770.6 dB above full scale, nor so far over a
  // threshold at silence (-96.3 dB). A threshold below that, minus infinity above all,
  // sent the envelope towards infinity, where its next step (infinity minus infinity)
  // left it NaN for good, and the limiter never reduced anything again; a finite one
  // far below left an envelope that took many seconds of silence to come down.
  constexpr float kMaxOverDb = 770.6f + 96.3f;
  target = std::min(target, kMaxOverDb);
  const float c = target >= state.fEnvelope ? m_fAttackCoef : m_fReleaseCoef;
  state.fEnvelope = (state.fEnvelope - target) * c + target;
  // A ratio that is not above 0 names no compression: nothing is reduced. Without a
  // level above the threshold nothing is reduced either, even when the ratio is so
  // small that its slope is infinite (0 x infinity would silence the signal).
  const float ratio = m_pParams->fRatio;
  const float slope = ratio > 0.0f ? 1.0f / ratio - 1.0f : 0.0f;
  const float gainDb = state.fEnvelope > 0.0f ? state.fEnvelope * slope : 0.0f;
  return GainFromDb(gainDb);
}

void CSndPeakLimiterFX::PrimeUnlinked(const SndAudioBuffer& buffer) {
  const uint32_t scan = std::min<uint32_t>(m_uLookAhead, buffer.validFrames);
  const uint32_t states = std::min(m_uNumStates, DelayedChannels(buffer));
  for (uint32_t c = 0; c < states; ++c) {
    const float* samples = buffer.Channel(c);
    float peak = 0.0f;
    uint32_t at = 0;
    for (uint32_t i = 0; i < scan; ++i) {
      const float magnitude = DetectedMagnitude(samples[i]);
      if (magnitude >= peak) {
        peak = magnitude;
        at = i;
      }
    }
    m_pStates[c].fHeldPeak = peak;
    m_pStates[c].uHoldCountdown = scan - at;
  }
}

void CSndPeakLimiterFX::PrimeLinked(const SndAudioBuffer& buffer, uint32_t peakChannels) {
  peakChannels = std::min(peakChannels, DelayedChannels(buffer));
  const uint32_t scan = std::min<uint32_t>(m_uLookAhead, buffer.validFrames);
  float peak = 0.0f;
  uint32_t at = 0;
  for (uint32_t c = 0; c < peakChannels; ++c) {
    const float* samples = buffer.Channel(c);
    for (uint32_t i = 0; i < scan; ++i) {
      const float magnitude = DetectedMagnitude(samples[i]);
      if (magnitude > peak) {
        peak = magnitude;
        at = i;
      }
    }
  }
  m_pStates[0].fHeldPeak = peak;
  m_pStates[0].uHoldCountdown = scan - at;
}

void CSndPeakLimiterFX::ProcessUnlinked(SndAudioBuffer& buffer) {
  if (m_bFirstBuffer) {
    PrimeUnlinked(buffer);
    m_bFirstBuffer = false;
  }
  const uint32_t frames = buffer.validFrames;
  const uint32_t channels = DelayedChannels(buffer);
  uint32_t pos = m_uDelayPos;
  for (uint32_t c = 0; c < channels; ++c) {
    const bool limited = c < m_uLimitedChannels;
    DetectorState* state = limited ? &m_pStates[std::min(c, m_uNumStates - 1)] : nullptr;
    float* samples = buffer.Channel(c);
    float* line = m_pDelayMem + static_cast<size_t>(c) * m_uLookAhead;
    pos = m_uDelayPos;
    for (uint32_t i = 0; i < frames; ++i) {
      const float x = samples[i];
      const float y = line[pos];
      line[pos] = x;
      samples[i] = state != nullptr ? Step(*state, x) * y : y;
      if (++pos == m_uLookAhead) {
        pos = 0;
      }
    }
  }
  m_uDelayPos = pos;
}

void CSndPeakLimiterFX::ProcessLinked(SndAudioBuffer& buffer) {
  ProcessLinkedOver(buffer, buffer.NumChannels());
}

void CSndPeakLimiterFX::ProcessLinkedNoLfe(SndAudioBuffer& buffer) {
  ProcessLinkedOver(buffer, m_uLimitedChannels);
}

void CSndPeakLimiterFX::ProcessLinkedOver(SndAudioBuffer& buffer, uint32_t peakChannels) {
  if (m_bFirstBuffer) {
    PrimeLinked(buffer, peakChannels);
    m_bFirstBuffer = false;
  }
  const uint32_t frames = buffer.validFrames;
  const uint32_t channels = DelayedChannels(buffer);
  peakChannels = std::min(peakChannels, channels);
  uint32_t pos = m_uDelayPos;
  for (uint32_t i = 0; i < frames; ++i) {
    float peak = 0.0f;
    for (uint32_t c = 0; c < peakChannels; ++c) {
      peak = std::max(peak, DetectedMagnitude(buffer.Channel(c)[i]));
    }
    const float gain = Step(m_pStates[0], peak);
    float* frame = m_pDelayMem + static_cast<size_t>(pos) * channels;
    for (uint32_t c = 0; c < channels; ++c) {
      float& sample = buffer.Channel(c)[i];
      const float y = frame[c];
      frame[c] = sample;
      sample = c < peakChannels ? gain * y : y;
    }
    if (++pos == m_uLookAhead) {
      pos = 0;
    }
  }
  m_uDelayPos = pos;
}

void CSndPeakLimiterFX::Execute(SndAudioBuffer* buffer) {
  CSndPeakLimiterFXParams& params = *m_pParams;
  if (params.bDynamicsChanged) {
    m_fReleaseCoef = ReleaseCoef(m_uSampleRate, params.fRelease);
    params.bDynamicsChanged = 0;
  }
  if (params.bSetupNeeded) {
    if (Setup() != SND_Success) {
      return;
    }
    Reset();
  }
  if (m_pDelayMem == nullptr || m_pRoutine == nullptr) {
    return;
  }
  SND::SndFxApplyTailRule(m_tail, m_uLookAhead, *buffer);
  if (buffer->validFrames == 0) {
    return;
  }
  (this->*m_pRoutine)(*buffer);
  const float target = params.fOutputGain;
  SND::SndFxApplyGainRamp(*buffer, std::min(m_uLimitedChannels, DelayedChannels(*buffer)),
                          m_fCurrentOutputGain, target);
  m_fCurrentOutputGain = target;
}
