/*
 * Holds the delay's settings as plain values next to two change flags, behind the common plugin
 * parameter interface, so that they can be set one at a time by ID or all together from a block.
 */
#pragma once
// The delay's parameters, as a bank's effect share set or a game parameter sets them.

#include <cstdint>

#include "sound/plugins/SndPluginInterfaces.h"

struct SndDelayFXParams {
  float fFeedback = 0.0f;    // fraction
  float fWetDryMix = 0.0f;   // 0 dry only, 1 wet only
  float fOutputLevel = 0.0f; // linear
  uint8_t bFeedbackEnabled = 0;
  uint8_t bFeedbackChanged = 0;
  float fDelayTime = 0.0f; // seconds
  uint8_t bProcessLFE = 0;
  uint8_t bSetupNeeded = 0;
};

class CSndDelayFXParams : public SND::ISndPluginParam, public SndDelayFXParams {
public:
  enum ParamId : int16_t {
    kDelayTime = 0,
    kFeedback = 1,
    kWetDryMix = 2,
    kOutputLevel = 3,
    kFeedbackEnabled = 4,
    kProcessLfe = 5,
  };
  // Matches four 4-byte floats and two one-byte switches packed without gaps (4 x 4 + 2 = 18). The
  // struct above is larger, as it also holds the change flags and padding.
  static constexpr uint32_t kBlockSize = 18;

  [[nodiscard]] SNDRESULT SetParam(int16_t paramId, const void* value, uint32_t size) override;
  [[nodiscard]] SND::ISndPluginParam* Clone(SND::ISndPluginMemAlloc* allocator) override;
  [[nodiscard]] SNDRESULT Init(SND::ISndPluginMemAlloc* allocator, const void* paramsBlock,
                               uint32_t blockSize) override;
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override;
  [[nodiscard]] SNDRESULT SetParamsBlock(const void* paramsBlock, uint32_t blockSize) override;

private:
  void RaiseAllFlags();
};
