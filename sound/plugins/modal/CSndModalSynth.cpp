#include "sound/plugins/modal/CSndModalSynth.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "sound/plugins/base/SndFxCommon.h"
#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/plugins/modal/CSndModalSynthParams.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// -72 dB of power: below it a ringing voice may end.
constexpr float kRingOutPower = 6.309573e-8f;

} // namespace

CSndModalSynth::~CSndModalSynth() {
  if (m_pAllocator != nullptr) {
    SND::SndPluginFreeArray(m_pAllocator, m_pState);
    SND::SndPluginFreeArray(m_pAllocator, m_pCoefs);
  }
}

SNDRESULT CSndModalSynth::Term(SND::ISndPluginMemAlloc* allocator) {
  SND::SndPluginDelete(allocator, this);
  return SND_Success;
}

SNDRESULT CSndModalSynth::Reset() {
  if (m_pState != nullptr) {
    std::memset(m_pState, 0, static_cast<size_t>(m_uChannels) * 2 * PaddedModes() * sizeof(float));
  }
  m_fHpX1 = 0.0f;
  m_fHpY1 = 0.0f;
  return SND_Success;
}

SNDRESULT CSndModalSynth::GetPluginInfo(SndPluginInfo& info) {
  info = {SndPluginTypeEffect, 1, 0};
  return SND_Success;
}

float CSndModalSynth::LimitRadius(float r, float w) {
  static const float t1 = static_cast<float>(std::acos(0.96));
  static const float t2 = static_cast<float>(kPi) - t1;
  constexpr float pi = static_cast<float>(kPi);
  r = std::min(r, 1.0f);
  float m;
  if (w < t1) {
    m = 1.0f - 0.25f * w / t1;
  } else if (w <= t2) {
    m = std::max(0.75f, r);
  } else {
    const float slope = 0.25f / (pi - t2);
    m = slope * w + (1.0f - slope * pi);
  }
  return std::max(m, r);
}

SNDRESULT CSndModalSynth::Init(SND::ISndPluginMemAlloc* allocator, SND::ISndEffectContext* /*context*/,
                               SND::ISndPluginParam* params, const SndAudioFormat& format) {
  if (allocator == nullptr || params == nullptr) {
    return SND_InvalidParameter;
  }
  const uint32_t mask = format.ChannelMask();
  if (mask != 0x4) {
    return SND_UnsupportedChannelConfig;
  }
  m_pAllocator = allocator;
  m_pParams = static_cast<CSndModalSynthParams*>(params);
  m_uChannels = static_cast<uint32_t>(std::popcount(mask));
  m_uSampleRate = format.sampleRate;
  m_pParams->RandomiseModes(m_uSampleRate);

  const uint32_t count = m_pParams->m_uModeCount;
  const float wanted = static_cast<float>(count) * m_pParams->m_fModePercentage * 0.01f + 0.5f;
  m_uActiveModes = wanted > 0.0f ? static_cast<uint32_t>(std::min(wanted, static_cast<float>(count))) : 0u;

  if (m_uChannels != 0 && m_uActiveModes != 0) {
    const uint32_t padded = PaddedModes();
    m_pState = SND::SndPluginAllocFloats(allocator, 2ull * padded * m_uChannels);
    m_pCoefs = SND::SndPluginAllocFloats(allocator, 3ull * padded);
    if (m_pState == nullptr || m_pCoefs == nullptr) {
      return SND_InsufficientMemory;
    }
    std::memset(m_pState, 0, static_cast<size_t>(2) * padded * m_uChannels * sizeof(float));
    ComputeCoefs();
  }
  m_fPrevDryGain = m_pParams->m_fDryGain;
  m_fPrevOutputGain = m_pParams->m_fOutputGain;
  // The ring-out's 20 Hz corner lies past half of any rate below 40 pi Hz, which a bank's
  // media may carry: the coefficient fell below -1 there (minus infinity at a rate of 0)
  // and the ring-out grew without bound, to infinity and NaN, and never ended. It is
  // held at 0 or above, where at worst the high-pass passes the difference of two
  // samples.
  m_fHpCoef =
      std::max(1.0f - static_cast<float>(125.66370614359172 / static_cast<double>(m_uSampleRate)), 0.0f);
  return SND_Success;
}

void CSndModalSynth::ComputeCoefs() {
  const uint32_t padded = PaddedModes();
  std::memset(m_pCoefs, 0, static_cast<size_t>(3) * padded * sizeof(float));
  const float period = 1.0f / static_cast<float>(m_uSampleRate);
  // The normalisation and each mode's gain offset are levels in dB from the bank and
  // its randomisation: like every other level, NaN counts as 0 dB and a boost stops at
  // +96 dB. A mode's gain of infinity, or NaN, turned every sample it rang into
  // infinity, and silence into NaN, for every bus after it.
  const float normalisation = SND::SndFxDbToLin(-m_pParams->m_fNormalisation);
  const float nyquist = 0.5f * static_cast<float>(m_uSampleRate);
  for (uint32_t m = 0; m < m_uActiveModes; ++m) {
    const SndModalMode& mode = m_pParams->m_pModes[m];
    // Outside (0, Nyquist) the radius rule gives a radius of 1 or more: the resonator
    // would grow without bound. Such a mode keeps a silent lane, as randomisation
    // would have removed it.
    if (!(mode.fFrequency > 0.0f && mode.fFrequency < nyquist)) {
      continue;
    }
    const float w = 2.0f * static_cast<float>(kPi) * mode.fFrequency * period;
    const float r = LimitRadius(std::exp(-static_cast<float>(kPi) * mode.fBandwidth * period), w);
    // A bandwidth of 0 or less, or one too narrow for the radius to fall below 1 in a
    // float, leaves the resonator undamped: it would ring at full strength for ever and
    // keep its voice alive with it. Such a mode keeps a silent lane too.
    if (!(r < 1.0f)) {
      continue;
    }
    float* group = m_pCoefs + (m / kLanes) * kLanes * 3;
    const uint32_t lane = m % kLanes;
    group[lane] = 0.5f * normalisation * SND::SndFxDbToLin(mode.fGainOffset);
    group[kLanes + lane] = 2.0f * r * std::cos(w);
    group[2 * kLanes + lane] = -r * r;
  }
}

void CSndModalSynth::GetModeCoefs(uint32_t mode, float& gain, float& a1, float& a2) const {
  const float* group = m_pCoefs + (mode / kLanes) * kLanes * 3;
  const uint32_t lane = mode % kLanes;
  gain = group[lane];
  a1 = group[kLanes + lane];
  a2 = group[2 * kLanes + lane];
}

void CSndModalSynth::Execute(SndAudioBuffer* buffer) {
  if (m_uChannels == 0 || m_uActiveModes == 0 || m_pState == nullptr) {
    return;
  }
  const uint32_t maxFrames = buffer->maxFrames;
  float* scratch = SND::SndPluginAllocFloats(m_pAllocator, static_cast<uint64_t>(m_uChannels) * maxFrames);
  if (scratch == nullptr) {
    return;
  }
  std::memset(scratch, 0, static_cast<size_t>(m_uChannels) * maxFrames * sizeof(float));
  for (uint32_t c = 0; c < m_uChannels; ++c) {
    std::memset(buffer->Channel(c) + buffer->validFrames, 0,
                (maxFrames - buffer->validFrames) * sizeof(float));
  }
  buffer->validFrames = static_cast<uint16_t>(maxFrames);

  const uint32_t padded = PaddedModes();
  const uint32_t groups = padded / kLanes;
  for (uint32_t c = 0; c < m_uChannels; ++c) {
    const float* in = buffer->Channel(c);
    float* out = scratch + static_cast<size_t>(c) * maxFrames;
    float* y1 = m_pState + static_cast<size_t>(c) * 2 * padded;
    float* y2 = y1 + padded;
    for (uint32_t n = 0; n < maxFrames; ++n) {
      // A sample that is not a finite number would ring in every mode for ever: the
      // modes take it as silence, and only its own frame's dry part carries it.
      const float x = std::isfinite(in[n]) ? in[n] : 0.0f;
      float sum = 0.0f;
      for (uint32_t g = 0; g < groups; ++g) {
        const float* k = m_pCoefs + g * kLanes * 3;
        for (uint32_t lane = 0; lane < kLanes; ++lane) {
          const uint32_t m = g * kLanes + lane;
          const float y = x + k[kLanes + lane] * y1[m] + k[2 * kLanes + lane] * y2[m];
          sum += k[lane] * (y - y2[m]);
          y2[m] = y1[m];
          y1[m] = y;
        }
      }
      out[n] = sum;
    }
    // A mode that has died away far below hearing is silence: left to itself it ended
    // circling in subnormal numbers that never reached zero, which the synth and every
    // stage after it worked through many times slower for as long as the input went on.
    for (uint32_t m = 0; m < padded; ++m) {
      if (std::fabs(y1[m]) < SND::kSndInaudible && std::fabs(y2[m]) < SND::kSndInaudible) {
        y1[m] = 0.0f;
        y2[m] = 0.0f;
      }
    }
  }

  const float dryTarget = m_pParams->m_fDryGain;
  const float outTarget = m_pParams->m_fOutputGain;
  const bool ramp = dryTarget != m_fPrevDryGain || outTarget != m_fPrevOutputGain;
  const float dryStep = (dryTarget - m_fPrevDryGain) / static_cast<float>(maxFrames);
  const float outStep = (outTarget - m_fPrevOutputGain) / static_cast<float>(maxFrames);
  for (uint32_t c = 0; c < m_uChannels; ++c) {
    float* samples = buffer->Channel(c);
    const float* wet = scratch + static_cast<size_t>(c) * maxFrames;
    float dry = m_fPrevDryGain;
    float level = m_fPrevOutputGain;
    for (uint32_t n = 0; n < maxFrames; ++n) {
      if (ramp) {
        dry += dryStep;
        level += outStep;
      }
      samples[n] = (dry * samples[n] + wet[n]) * level;
    }
  }
  m_fPrevDryGain = dryTarget;
  m_fPrevOutputGain = outTarget;

  if (buffer->status == SND_NoMoreData) {
    for (uint32_t c = 0; c < m_uChannels; ++c) {
      float* samples = buffer->Channel(c);
      double power = 0.0;
      for (uint32_t n = 0; n < maxFrames; ++n) {
        const float x = std::isfinite(samples[n]) ? samples[n] : 0.0f;
        const float y = m_fHpCoef * m_fHpY1 + x - m_fHpX1;
        m_fHpX1 = x;
        m_fHpY1 = y;
        samples[n] = y;
        power += static_cast<double>(y) * y;
      }
      if (maxFrames != 0 && power / maxFrames >= kRingOutPower) {
        buffer->status = SND_DataReady;
        break;
      }
    }
  }
  m_pAllocator->Free(scratch);
}
