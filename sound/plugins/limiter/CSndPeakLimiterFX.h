#pragma once
// Delays the signal by a short look-ahead, follows the undelayed input's peak above a
// threshold, and applies the resulting gain reduction to the delayed signal; channels
// are limited each on its own or linked by one common gain.

#include <cstdint>

#include "sound/plugins/SndPluginInterfaces.h"
#include "sound/plugins/base/SndFxCommon.h"

class CSndPeakLimiterFXParams;

class CSndPeakLimiterFX : public SND::ISndInPlaceEffectPlugin {
public:
  struct DetectorState {
    float fEnvelope = 0.0f; // dB above the threshold
    float fHeldPeak = 0.0f; // linear magnitude
    uint32_t uHoldCountdown = 0;
  };

  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override;
  SNDRESULT Reset() override;
  [[nodiscard]] SNDRESULT GetPluginInfo(SndPluginInfo& info) override;
  [[nodiscard]] SNDRESULT Init(SND::ISndPluginMemAlloc* allocator, SND::ISndEffectContext* context,
                               SND::ISndPluginParam* params, const SndAudioFormat& format) override;
  void Execute(SndAudioBuffer* buffer) override;
  [[nodiscard]] SNDRESULT TimeSkip(uint32_t frames) override { return SND::SndFxTimeSkip(frames); }

  uint32_t GetLookAheadLength() const { return m_uLookAhead; }
  float GetAttackCoef() const { return m_fAttackCoef; }
  float GetReleaseCoef() const { return m_fReleaseCoef; }

  // The limiter's gain for a reduction of gainDb (at most 0), read from its 1 dB table.
  static float GainFromDb(float gainDb);

private:
  using Routine = void (CSndPeakLimiterFX::*)(SndAudioBuffer& buffer);

  [[nodiscard]] SNDRESULT Setup();
  uint32_t DelayedChannels(const SndAudioBuffer& buffer) const;
  float Step(DetectorState& state, float x) const;
  void PrimeUnlinked(const SndAudioBuffer& buffer);
  void PrimeLinked(const SndAudioBuffer& buffer, uint32_t peakChannels);
  void ProcessUnlinked(SndAudioBuffer& buffer);
  void ProcessLinked(SndAudioBuffer& buffer);
  void ProcessLinkedNoLfe(SndAudioBuffer& buffer);
  void ProcessLinkedOver(SndAudioBuffer& buffer, uint32_t peakChannels);

  Routine m_pRoutine = nullptr;
  CSndPeakLimiterFXParams* m_pParams = nullptr;
  SND::ISndPluginMemAlloc* m_pAllocator = nullptr;
  float m_fCurrentOutputGain = 1.0f;
  uint32_t m_uSampleRate = 0;
  uint32_t m_uChannelMask = 0;
  uint32_t m_uLimitedChannels = 0;
  uint32_t m_uNumStates = 0;
  uint32_t m_uLookAhead = 0;
  DetectorState* m_pStates = nullptr;
  float* m_pDelayMem = nullptr;
  uint32_t m_uDelayPos = 0;
  SND::SndFxTail m_tail;
  float m_fReleaseCoef = 0.0f;
  float m_fAttackCoef = 0.0f;
  bool m_bFirstBuffer = true;
};
