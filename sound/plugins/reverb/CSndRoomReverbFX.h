#pragma once
// A room reverb: the input becomes a mono send, early reflections come from a stored
// pattern, and the late reverberation from four diffusers feeding a network of damped
// four-line delay units; tone filters, DC blockers, a width control and per-speaker
// levels shape the result, which is added to the dry signal.

#include <cstdint>

#include "sound/plugins/SndPluginInterfaces.h"
#include "sound/plugins/base/SndFxCommon.h"
#include "sound/plugins/reverb/CSndRoomReverbFXParams.h"
#include "sound/plugins/reverb/SndReverbParts.h"

class CSndRoomReverbFX : public SND::ISndInPlaceEffectPlugin {
public:
  static constexpr uint32_t kBlockFrames = 256;
  // Each delay unit costs the audio thread four damped lines at every frame and takes
  // its lines from the lower engine's pool, which every voice shares: a count from a
  // bank far past any room's (it is a 32-bit number) would take that pool from the
  // voices and the buffer's time from the mix. Counts above this one are held to it.
  static constexpr uint32_t kMaxDelayUnits = 32;

  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override;
  SNDRESULT Reset() override;
  [[nodiscard]] SNDRESULT GetPluginInfo(SndPluginInfo& info) override;
  [[nodiscard]] SNDRESULT Init(SND::ISndPluginMemAlloc* allocator, SND::ISndEffectContext* context,
                               SND::ISndPluginParam* params, const SndAudioFormat& format) override;
  void Execute(SndAudioBuffer* buffer) override;
  [[nodiscard]] SNDRESULT TimeSkip(uint32_t frames) override { return SND::SndFxTimeSkip(frames); }

  uint32_t GetTailLength() const { return m_uTailLength; }
  uint32_t GetReflectionChannels() const { return m_uReflectionChannels; }
  uint32_t GetDelayUnitCount() const { return m_uDelayUnitCount; }
  const SND::SndReverbDelayUnit* GetDelayUnits() const { return m_pDelayUnits; }
  const SND::SndReverbDiffuser& GetDiffuser(uint32_t k) const { return m_diffusers[k]; }
  const SND::SndReverbDelayLine& GetReflectionDelay() const { return m_reflectionDelay; }
  const SND::SndReverbDelayLine& GetPreDelay() const { return m_preDelay; }
  const SND::SndReverbReflectionUnit* GetReflectionUnit() const { return m_pReflectionUnit; }
  uint32_t GetToneFilterCount() const { return m_uToneFilterCount; }
  const SND::SndReverbToneFilter* GetToneFilters() const { return m_pToneFilters; }

private:
  enum Line { kReflectionDelay, kPreDelay, kRearLeftDelay, kRearRightDelay };
  // Parts a set-up change rebuilds; one whose rebuild failed stays marked until it is
  // built, whatever its values do meanwhile.
  enum Part : uint32_t {
    kPartNetwork = 1u << 0,
    kPartRearDelays = 1u << 1,
    kPartReflections = 1u << 2,
    kPartPreDelay = 1u << 3,
    kPartToneFilters = 1u << 4,
  };

  struct MixGains {
    float fDry, fLate, fEarly, fFront, fRear, fCenter, fLfe, fWidthC, fWidthS;
  };

  // Set-up of each part; every Build frees what the part held and leaves it cleared.
  [[nodiscard]] SNDRESULT BuildNetwork();
  void FreeNetwork();
  void SetNetworkDamping();
  void SetDiffuserCoefs();
  [[nodiscard]] SNDRESULT BuildDiffusers();
  [[nodiscard]] SNDRESULT BuildReflections();
  [[nodiscard]] SNDRESULT BuildRearDelays();
  [[nodiscard]] SNDRESULT BuildPreDelay();
  [[nodiscard]] SNDRESULT BuildToneFilters();
  void ComputeToneFilter(uint32_t filter);
  void ComputeTailLength();
  uint32_t ComputeReflectionChannels() const;

  [[nodiscard]] SNDRESULT ApplySetupChanges();
  void ApplyRunTimeChanges();

  // Processing.
  void ProcessBuffer(SndAudioBuffer& buffer);
  void ProcessBlock(SndAudioBuffer& buffer, uint32_t start, uint32_t frames, float* scratch,
                    uint32_t lateOutputs, bool rearEarly, const MixGains& from, const MixGains& to);
  void DownMix(const SndAudioBuffer& buffer, uint32_t start, uint32_t frames, float* mono) const;
  void RunToneFilters(uint32_t position, uint32_t instance, float* samples, uint32_t frames);
  static MixGains GainsOf(const SndReverbRunTimeValues& values);

  SND::SndReverbDiffuser m_diffusers[4];
  SND::SndReverbDCBlocker m_dcBlockers[6];
  SND::SndReverbDelayLine m_preDelay;
  SND::SndReverbDelayLine m_reflectionDelay;
  SND::SndReverbDelayLine m_rearDelays[2];
  SND::SndFxTail m_tail;
  uint32_t m_uTailLength = 0;
  float m_fNetworkGain = 1.0f;
  uint32_t m_uDelayUnitCount = 0;
  uint32_t m_uSampleRate = 0;
  uint32_t m_uChannelMask = 0;
  uint8_t m_uToneFilterCount = 0;
  uint8_t m_uFirstToneFilter[kSndReverbToneFilters] = {};
  uint8_t m_uToneFilterInstances[kSndReverbToneFilters] = {};
  uint32_t m_uReflectionChannels = 0;
  bool m_bEnvironmental = false;
  SND::SndReverbDelayUnit* m_pDelayUnits = nullptr;
  SND::SndReverbToneFilter* m_pToneFilters = nullptr;
  SND::SndReverbReflectionUnit* m_pReflectionUnit = nullptr;
  CSndRoomReverbFXParams* m_pParams = nullptr;
  SND::ISndPluginMemAlloc* m_pAllocator = nullptr;
  SndReverbRunTimeValues m_prevRunTime;
  SndReverbSetupValues m_prevSetup;
  uint32_t m_uUnbuiltParts = 0;
};
