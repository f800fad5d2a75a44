/*
 * Declares the values that the parametric EQ reads while it runs, with one change flag for each
 * band.
 */
#pragma once
// The parametric EQ's parameters: three bands and an output level.

#include <cstdint>

#include "sound/plugins/SndPluginInterfaces.h"

struct SndEQBand {
  uint32_t uFilterType = 0; // SND::SndBiquadShape values; others leave the band out
  float fGain = 0.0f;       // dB
  float fFrequency = 0.0f;  // Hz
  float fQ = 0.0f;
  uint8_t bOn = 0;
};

class CSndParameterEQFXParams : public SND::ISndPluginParam {
public:
  static constexpr uint32_t kNumBands = 3;
  // Follows the band IDs, five fields for each of three bands (0 to 14).
  static constexpr int16_t kOutputLevel = 15;
  static constexpr int16_t kProcessLfe = 16;
  // Packed size: 3 bands x 17 bytes, then a 4-byte level and a 1-byte switch, 56 in all.
  static constexpr uint32_t kBlockSize = 56;

  [[nodiscard]] SNDRESULT SetParam(int16_t paramId, const void* value, uint32_t size) override;
  [[nodiscard]] SND::ISndPluginParam* Clone(SND::ISndPluginMemAlloc* allocator) override;
  [[nodiscard]] SNDRESULT Init(SND::ISndPluginMemAlloc* allocator, const void* paramsBlock,
                               uint32_t blockSize) override;
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override;
  [[nodiscard]] SNDRESULT SetParamsBlock(const void* paramsBlock, uint32_t blockSize) override;

  // Public because the EQ's Init calls it to have each band computed afresh.
  void RaiseAllFlags();

  SndEQBand m_bands[kNumBands];
  float m_fOutputLevel = 0.0f; // dB
  uint8_t m_bProcessLFE = 0;
  // Raised here on a write, cleared by the EQ's Execute.
  uint8_t m_bBandChanged[kNumBands] = {};
};
