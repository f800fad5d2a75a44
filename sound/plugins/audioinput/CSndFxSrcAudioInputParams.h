#pragma once
// The audio-input source's one parameter: its gain in decibels (parameter ID 1). The
// parameter block is exactly that float.

#include <cstdint>

#include "sound/plugins/SndPluginInterfaces.h"

class CSndFxSrcAudioInputParams final : public SND::ISndPluginParam {
public:
  static constexpr int16_t kGainParamId = 1;
  static constexpr uint32_t kBlockSize = 4;

  SNDRESULT SetParam(int16_t paramId, const void* value, uint32_t size) override;
  SND::ISndPluginParam* Clone(SND::ISndPluginMemAlloc* allocator) override;
  SNDRESULT Init(SND::ISndPluginMemAlloc* allocator, const void* paramsBlock, uint32_t blockSize) override;
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override;
  SNDRESULT SetParamsBlock(const void* paramsBlock, uint32_t blockSize) override;

  float m_gainDb = 0.0f;
};
