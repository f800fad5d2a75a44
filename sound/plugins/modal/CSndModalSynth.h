#pragma once
// Makes a mono input resonate through a bank of tuned two-pole resonators (modes),
// mixed with the dry input, and rings out after the input ends until its output falls
// below a power threshold.

#include <cstdint>

#include "sound/plugins/SndPluginInterfaces.h"
#include "sound/plugins/base/SndFxCommon.h"

class CSndModalSynthParams;

class CSndModalSynth : public SND::ISndInPlaceEffectPlugin {
public:
  static constexpr uint32_t kLanes = 4;

  ~CSndModalSynth() override;

  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override;
  SNDRESULT Reset() override;
  [[nodiscard]] SNDRESULT GetPluginInfo(SndPluginInfo& info) override;
  // SND_UnsupportedChannelConfig for any layout but the centre channel alone.
  [[nodiscard]] SNDRESULT Init(SND::ISndPluginMemAlloc* allocator, SND::ISndEffectContext* context,
                               SND::ISndPluginParam* params, const SndAudioFormat& format) override;
  void Execute(SndAudioBuffer* buffer) override;
  [[nodiscard]] SNDRESULT TimeSkip(uint32_t frames) override { return SND::SndFxTimeSkip(frames); }

  uint32_t GetActiveModes() const { return m_uActiveModes; }
  // Gain, first- and second-order coefficient of an active mode.
  void GetModeCoefs(uint32_t mode, float& gain, float& a1, float& a2) const;

  // The pole radius actually used for a mode at angle w with natural radius r.
  static float LimitRadius(float r, float w);

private:
  uint32_t PaddedModes() const { return (m_uActiveModes + kLanes - 1) / kLanes * kLanes; }
  void ComputeCoefs();

  CSndModalSynthParams* m_pParams = nullptr;
  uint32_t m_uChannels = 0;
  uint32_t m_uSampleRate = 0;
  float* m_pState = nullptr; // per channel: y[n-1] for every mode, then y[n-2] for every mode
  float* m_pCoefs = nullptr; // per group of 4 modes: 4 gains, 4 first-order, 4 second-order
  uint32_t m_uActiveModes = 0;
  float m_fHpX1 = 0.0f;
  float m_fHpY1 = 0.0f;
  float m_fHpCoef = 0.0f;
  float m_fPrevDryGain = 1.0f;
  float m_fPrevOutputGain = 1.0f;
  SND::ISndPluginMemAlloc* m_pAllocator = nullptr;
};
