#pragma once
// The modal synth's parameters: levels, randomisation settings and the table of modes
// (resonances) read from the bank's parameter block.

#include <cstdint>

#include "platform/system/ByteReader.h"
#include "sound/plugins/SndPluginInterfaces.h"

struct SndModalMode {
  float fFrequency = 0.0f;  // Hz
  float fSecond = 0.0f;     // carried from the bank, not used by the synthesis
  float fBandwidth = 0.0f;  // Hz
  float fGainOffset = 0.0f; // dB, 0 until randomised
};

class CSndModalSynthParams : public SND::ISndPluginParam {
public:
  enum ParamId : int16_t {
    kDryLevel = 0,
    kFrequencyOffset = 1,
    kFrequencyRange = 2,
    kBandwidthOffset = 3,
    kBandwidthRange = 4,
    kGainRange = 5,
    kRandomiseFrequency = 6,
    kRandomiseBandwidth = 7,
    kRandomiseGain = 8,
    kModePercentage = 9,
    kOutputLevel = 10,
    kModeBlock = 32767,
  };
  static constexpr uint32_t kHeaderSize = 41;
  static constexpr uint32_t kModeSize = 12;

  CSndModalSynthParams() = default;
  CSndModalSynthParams(const CSndModalSynthParams&) = delete;
  CSndModalSynthParams& operator=(const CSndModalSynthParams&) = delete;
  ~CSndModalSynthParams() override;

  [[nodiscard]] SNDRESULT SetParam(int16_t paramId, const void* value, uint32_t size) override;
  [[nodiscard]] SND::ISndPluginParam* Clone(SND::ISndPluginMemAlloc* allocator) override;
  [[nodiscard]] SNDRESULT Init(SND::ISndPluginMemAlloc* allocator, const void* paramsBlock,
                               uint32_t blockSize) override;
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override;
  [[nodiscard]] SNDRESULT SetParamsBlock(const void* paramsBlock, uint32_t blockSize) override;

  // Scales, clamps and offsets the mode table for one instance at this sample rate.
  void RandomiseModes(uint32_t sampleRate);

  SND::ISndPluginMemAlloc* m_pAllocator = nullptr;
  float m_fDryGain = 1.0f;
  float m_fOutputGain = 1.0f;
  float m_fFrequencyOffset = 0.0f;
  float m_fFrequencyRange = 0.0f;
  float m_fBandwidthOffset = 0.0f;
  float m_fBandwidthRange = 0.0f;
  float m_fGainRange = 0.0f;
  float m_fModePercentage = 100.0f;
  uint8_t m_bRandomiseFrequency = 1;
  uint8_t m_bRandomiseBandwidth = 1;
  uint8_t m_bRandomiseGain = 1;
  SndModalMode* m_pModes = nullptr;
  uint32_t m_uModeCount = 0;
  float m_fNormalisation = 0.0f; // dB

private:
  // Reads normalisation, count and modes; replaces the table only when all of it is there.
  [[nodiscard]] SNDRESULT ReadModeBlock(plat::ByteReader& reader);
  void FreeModes();
};
