#pragma once
// The voice's low-pass filter arithmetic: the mapping of an LPF value (0 to 100) to a
// cutoff, the second-order Butterworth section, and the six routines that filter a
// planar float buffer in place, settled or ramping to a new value; and the filter
// object that owns the parameters and the channel memories and picks the routine.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/SndAudioBuffer.h"

struct SndLPFilterParams {
  float coefficients[4] = {};
  float currentValue = 0.0f;
  float targetValue = 0.0f;
  uint32_t rampCounter = 8; // 8: settled
  uint32_t channelMask = 0;
  uint8_t feedback = 0; // a motion signal: other cutoff law
  uint8_t bypass = 1;
};

// Previous two inputs and outputs of one channel, kept between buffers.
struct SndLPFilterMemory {
  float x1 = 0.0f;
  float x2 = 0.0f;
  float y1 = 0.0f;
  float y2 = 0.0f;
};

using SndLPFilterRoutine = void (*)(SndAudioBuffer* buffer, SndLPFilterParams* params,
                                    SndLPFilterMemory* memory);

class CSndLPFilter {
public:
  static constexpr uint32_t kRampSteps = 8;

  CSndLPFilter() = default;
  CSndLPFilter(const CSndLPFilter&) = delete;
  CSndLPFilter& operator=(const CSndLPFilter&) = delete;
  virtual ~CSndLPFilter() { Term(); }

  // Memories for the mask's channels from the lower engine's pool, zeroed;
  // SND_InsufficientMemory when there is no room. `motion` filters a motion signal.
  [[nodiscard]] virtual SNDRESULT Init(uint32_t channelMask, bool motion);
  // The value (0 to 100): the first one holds at once, a later different one is ramped
  // to over the next buffer.
  virtual void SetValue(float value);
  // Filters the buffer's valid frames in place; returns them.
  virtual uint32_t Process(SndAudioBuffer* buffer);
  virtual void Term();

  const SndLPFilterParams& GetParams() const { return m_params; }
  bool IsFirstValuePending() const { return m_firstValuePending; }

  struct Cutoff {
    bool bypass = true;
    float frequency = 0.0f;
  };
  static Cutoff ComputeCutoff(float value, bool feedback);
  static void ComputeCoefficients(float cutoff, float coefficients[4]);
  static void FilterChannel(const float coefficients[4], SndLPFilterMemory* memory, float* samples,
                            uint32_t count);

  static void ProcessMono(SndAudioBuffer* buffer, SndLPFilterParams* params, SndLPFilterMemory* memory);
  static void ProcessStereo(SndAudioBuffer* buffer, SndLPFilterParams* params, SndLPFilterMemory* memory);
  static void ProcessMulti(SndAudioBuffer* buffer, SndLPFilterParams* params, SndLPFilterMemory* memory);
  static void ProcessMonoRamp(SndAudioBuffer* buffer, SndLPFilterParams* params, SndLPFilterMemory* memory);
  static void ProcessStereoRamp(SndAudioBuffer* buffer, SndLPFilterParams* params, SndLPFilterMemory* memory);
  static void ProcessMultiRamp(SndAudioBuffer* buffer, SndLPFilterParams* params, SndLPFilterMemory* memory);

  // Layout 0 mono, 1 stereo, 2 three or more channels; the ramp routines follow.
  static SndLPFilterRoutine Routine(uint32_t layout, bool ramping);

  // SetValue's rule on given parameters.
  static void ApplyValue(SndLPFilterParams& params, bool& firstValuePending, float value);
  // The start of a ramping sub-block: the next step of the ramp from `start` by `delta`
  // (the value and the target when the buffer began), while steps are left.
  static void StepRamp(SndLPFilterParams* params, SndLPFilterMemory* memory, float start, float delta);

private:
  friend class SndLPFilterPass;

  SndLPFilterParams m_params;
  SndLPFilterMemory* m_pMemory = nullptr;
  uint8_t m_layout = 0;
  bool m_firstValuePending = true;
};
