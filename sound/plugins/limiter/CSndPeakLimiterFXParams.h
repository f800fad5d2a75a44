/*
 * Declares the limiter's settings together with the two flags that tell the running limiter how
 * much to recompute.
 */
#pragma once
// The peak limiter's parameters, as a bank's effect share set or a game parameter sets them.

#include <cstdint>

#include "sound/plugins/SndPluginInterfaces.h"

struct SndPeakLimiterFXParams {
  float fThreshold = 0.0f;  // dB
  float fRatio = 0.0f;      // n:1
  float fRelease = 0.0f;    // seconds
  float fOutputGain = 0.0f; // linear
  // Cleared by the limiter's Execute once it has the new release coefficient.
  uint8_t bDynamicsChanged = 0;
  float fLookAhead = 0.0f; // seconds
  uint8_t bProcessLFE = 0;
  uint8_t bLinkChannels = 0;
  // Cleared only when the limiter's setup succeeds, so a failed allocation is tried again at the
  // next Execute.
  uint8_t bSetupNeeded = 0;
};

class CSndPeakLimiterFXParams : public SND::ISndPluginParam, public SndPeakLimiterFXParams {
public:
  enum ParamId : int16_t {
    kThreshold = 0,
    kRatio = 1,
    kLookAhead = 2,
    kRelease = 3,
    kOutputGain = 4,
    kProcessLfe = 5,
    kLinkChannels = 6,
  };
  // Five 4-byte floats and two one-byte switches, packed in ID order: 5 x 4 + 2 = 22.
  static constexpr uint32_t kBlockSize = 22;

  [[nodiscard]] SNDRESULT SetParam(int16_t paramId, const void* value, uint32_t size) override;
  [[nodiscard]] SND::ISndPluginParam* Clone(SND::ISndPluginMemAlloc* allocator) override;
  [[nodiscard]] SNDRESULT Init(SND::ISndPluginMemAlloc* allocator, const void* paramsBlock,
                               uint32_t blockSize) override;
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override;
  [[nodiscard]] SNDRESULT SetParamsBlock(const void* paramsBlock, uint32_t blockSize) override;

private:
  void RaiseAllFlags();
};
