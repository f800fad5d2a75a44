/*
 * Filters each buffer in place, one band after another, then ramps the output level. Init settles
 * the channel count and allocates one filter state per band and channel. Execute takes its
 * settings from the parameter object, recomputes only flagged bands and clears their flags there,
 * so that object must stay alive for as long as Execute is called.
 */
#include "sound/plugins/eq/CSndParametricEQFX.h"

#include <algorithm>

#include "sound/plugins/base/SndFxCommon.h"
#include "sound/plugins/base/SndPluginAlloc.h"

SNDRESULT CSndParametricEQFX::Term(SND::ISndPluginMemAlloc* allocator) {
  SND::SndPluginFreeArray(allocator, m_pFilterMem);
  SND::SndPluginDelete(allocator, this);
  return SND_Success;
}

SNDRESULT CSndParametricEQFX::Reset() {
  if (m_pFilterMem != nullptr) {
    std::fill_n(m_pFilterMem, kNumBands * m_uFilteredChannels, SND::SndBiquadState{});
  }
  return SND_Success;
}

SNDRESULT CSndParametricEQFX::GetPluginInfo(SndPluginInfo& info) {
  info = {SndPluginTypeEffect, 1, 0};
  return SND_Success;
}

SNDRESULT CSndParametricEQFX::Init(SND::ISndPluginMemAlloc* allocator, SND::ISndEffectContext* /*context*/,
                                   SND::ISndPluginParam* params, const SndAudioFormat& format) {
  if (allocator == nullptr || params == nullptr) {
    return SND_InvalidParameter;
  }
  m_pParams = static_cast<CSndParameterEQFXParams*>(params);
  // The count is fixed until another Init, since the filter memory is sized by it; a later change
  // of the LFE switch does not alter it.
  m_uFilteredChannels = SND::SndFxProcessedChannels(format.ChannelMask(), m_pParams->m_bProcessLFE != 0);
  m_uSampleRate = format.sampleRate;
  if (m_uFilteredChannels != 0) {
    m_pFilterMem = static_cast<SND::SndBiquadState*>(
        allocator->Malloc(kNumBands * m_uFilteredChannels * sizeof(SND::SndBiquadState)));
    if (m_pFilterMem == nullptr) {
      return SND_InsufficientMemory;
    }
  }
  for (uint32_t b = 0; b < kNumBands; ++b) {
    m_coefs[b] = SND::SndBiquadCoefs{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    m_bBandUsable[b] = false;
  }
  // The coefficients were just zeroed and the bands marked unusable, so without raised flags
  // Execute would skip them.
  m_pParams->RaiseAllFlags();
  // Starting at the target keeps the first buffer from ramping up or down from another level.
  m_fCurrentGain = SND::SndFxDbToLin(m_pParams->m_fOutputLevel);
  return SND_Success;
}

void CSndParametricEQFX::Execute(SndAudioBuffer* buffer) {
  const uint32_t frames = buffer->validFrames;
  // Returning here leaves flags and gain untouched, so pending changes wait for the next buffer
  // that has frames.
  if (m_uFilteredChannels == 0 || frames == 0) {
    return;
  }
  CSndParameterEQFXParams& params = *m_pParams;
  bool on[kNumBands];
  for (uint32_t b = 0; b < kNumBands; ++b) {
    const SndEQBand& band = params.m_bands[b];
    on[b] = band.bOn != 0;
    if (params.m_bBandChanged[b]) {
      m_bBandUsable[b] = SND::SndComputeBiquad(static_cast<SND::SndBiquadShape>(band.uFilterType),
                                               static_cast<float>(m_uSampleRate), band.fFrequency, band.fGain,
                                               band.fQ, m_coefs[b]);
      params.m_bBandChanged[b] = 0;
    }
  }
  const float target = SND::SndFxDbToLin(params.m_fOutputLevel);
  for (uint32_t b = 0; b < kNumBands; ++b) {
    if (!on[b] || !m_bBandUsable[b]) {
      continue;
    }
    // States are grouped by band: with 6 channels, band 2 starts at state 12.
    SND::SndBiquadState* const memory = m_pFilterMem + b * m_uFilteredChannels;
    uint32_t c = 0;
    // Channels run in pairs, and an odd last one runs alone: 5 channels go as 0-1, 2-3, then 4.
    for (; c + 2 <= m_uFilteredChannels; c += 2) {
      SND::SndRunBiquadPair(m_coefs[b], memory[c], memory[c + 1], buffer->Channel(c), buffer->Channel(c + 1),
                            frames);
    }
    if (c < m_uFilteredChannels) {
      SND::SndRunBiquad(m_coefs[b], memory[c], buffer->Channel(c), frames);
    }
    for (c = 0; c < m_uFilteredChannels; ++c) {
      SND::SndSettleBiquadState(memory[c]);
    }
  }
  SND::SndFxApplyGainRamp(*buffer, m_uFilteredChannels, m_fCurrentGain, target);
  m_fCurrentGain = target;
}
