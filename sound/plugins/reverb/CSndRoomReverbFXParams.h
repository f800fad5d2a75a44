#pragma once
// The room reverb's parameters in three groups: values the effect applies at the next
// buffer (run-time), values that size or shape its memory (set-up), and tuning values
// of its delay network read at the next set-up of the part that uses them.

#include <cstdint>

#include "sound/plugins/SndPluginInterfaces.h"

inline constexpr uint32_t kSndReverbToneFilters = 3;

struct SndReverbToneFilterValues {
  float fGain = 0.0f; // dB
  float fFrequency = 0.0f;
  float fQ = 0.0f;
};

struct SndReverbRunTimeValues {
  float fDecayTime = 0.0f; // seconds
  float fHFDamping = 0.0f;
  float fDiffusion = 0.0f;   // percent
  float fStereoWidth = 0.0f; // degrees
  SndReverbToneFilterValues filters[kSndReverbToneFilters];
  float fFrontLevel = 0.0f; // every level linear
  float fRearLevel = 0.0f;
  float fCenterLevel = 0.0f;
  float fLfeLevel = 0.0f;
  float fDryLevel = 0.0f;
  float fERLevel = 0.0f;
  float fReverbLevel = 0.0f;
};

struct SndReverbSetupValues {
  uint32_t uPatternIndex = 0;
  float fPreDelay = 0.0f;  // ms
  float fTimeScale = 0.0f; // hundredths of an octave
  float fRearDelay = 0.0f; // ms
  float fRoomSize = 0.0f;  // percent
  float fRoomShape = 0.0f; // percent
  uint32_t uDelayUnits = 0;
  uint32_t uFilterPosition[kSndReverbToneFilters] = {};
  uint32_t uFilterCurve[kSndReverbToneFilters] = {};
  uint8_t bFiltersEnabled = 0;
  uint8_t bEREnabled = 0;
};

struct SndReverbTuningValues {
  float fShortestLongestDelay = 0.0f; // ms
  float fLongestLongestDelay = 0.0f;  // ms
  float fDelayJitter = 0.0f;          // percent
  float fSmallestDelayRatio = 0.0f;
  float fLargestDelayRatio = 0.0f;
  float fDiffuserDelayRatio = 0.0f;   // percent
  float fFirstDiffuserDelay = 0.0f;   // ms
  float fDiffuserJitter = 0.0f;       // percent
  float fDCBlockerFrequency = 0.0f;   // Hz
  float fUnitInputDelayTotal = 0.0f;  // ms
  float fUnitInputDelayJitter = 0.0f; // percent
};

struct SndRoomReverbFXParams {
  SndReverbRunTimeValues runTime;
  uint8_t bRunTimeChanged = 0;
  SndReverbSetupValues setup;
  float fInputCenterLevel = 0.0f; // linear
  float fInputLfeLevel = 0.0f;    // linear
  uint8_t bSetupChanged = 0;
  SndReverbTuningValues tuning;
};

class CSndRoomReverbFXParams : public SND::ISndPluginParam, public SndRoomReverbFXParams {
public:
  static constexpr uint32_t kBlockSize = 186;

  [[nodiscard]] SNDRESULT SetParam(int16_t paramId, const void* value, uint32_t size) override;
  [[nodiscard]] SND::ISndPluginParam* Clone(SND::ISndPluginMemAlloc* allocator) override;
  [[nodiscard]] SNDRESULT Init(SND::ISndPluginMemAlloc* allocator, const void* paramsBlock,
                               uint32_t blockSize) override;
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override;
  [[nodiscard]] SNDRESULT SetParamsBlock(const void* paramsBlock, uint32_t blockSize) override;

  static float ReverbLevelFromDb(float db);

private:
  [[nodiscard]] SNDRESULT SetU32Param(int16_t paramId, uint32_t value);
  [[nodiscard]] SNDRESULT SetFloatParam(int16_t paramId, float value);
};
