#pragma once
// Three second-order filter bands in series, each with its own shape, frequency, gain,
// Q and switch, followed by an output level. Adds no tail.

#include <cstdint>

#include "sound/plugins/SndPluginInterfaces.h"
#include "sound/plugins/base/SndBiquad.h"
#include "sound/plugins/base/SndFxCommon.h"
#include "sound/plugins/eq/CSndParameterEQFXParams.h"

class CSndParametricEQFX : public SND::ISndInPlaceEffectPlugin {
public:
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override;
  SNDRESULT Reset() override;
  [[nodiscard]] SNDRESULT GetPluginInfo(SndPluginInfo& info) override;
  [[nodiscard]] SNDRESULT Init(SND::ISndPluginMemAlloc* allocator, SND::ISndEffectContext* context,
                               SND::ISndPluginParam* params, const SndAudioFormat& format) override;
  void Execute(SndAudioBuffer* buffer) override;
  [[nodiscard]] SNDRESULT TimeSkip(uint32_t frames) override { return SND::SndFxTimeSkip(frames); }

  uint32_t GetFilteredChannels() const { return m_uFilteredChannels; }

private:
  static constexpr uint32_t kNumBands = CSndParameterEQFXParams::kNumBands;

  SND::SndBiquadCoefs m_coefs[kNumBands];
  // A band whose values give no filter is left out until they change.
  bool m_bBandUsable[kNumBands] = {};
  CSndParameterEQFXParams* m_pParams = nullptr;
  uint32_t m_uFilteredChannels = 0;
  uint32_t m_uSampleRate = 0;
  SND::SndBiquadState* m_pFilterMem = nullptr;
  float m_fCurrentGain = 1.0f;
};
