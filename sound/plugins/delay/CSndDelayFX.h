#pragma once
// Adds to each channel a copy of itself delayed by a fixed time, with optional
// feedback, a wet/dry mix and an output level, each changed smoothly across a buffer.

#include <cstdint>

#include "sound/plugins/SndPluginInterfaces.h"
#include "sound/plugins/base/SndFxCommon.h"

class CSndDelayFXParams;

class CSndDelayFX : public SND::ISndInPlaceEffectPlugin {
public:
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override;
  SNDRESULT Reset() override;
  [[nodiscard]] SNDRESULT GetPluginInfo(SndPluginInfo& info) override;
  [[nodiscard]] SNDRESULT Init(SND::ISndPluginMemAlloc* allocator, SND::ISndEffectContext* context,
                               SND::ISndPluginParam* params, const SndAudioFormat& format) override;
  void Execute(SndAudioBuffer* buffer) override;
  [[nodiscard]] SNDRESULT TimeSkip(uint32_t frames) override { return SND::SndFxTimeSkip(frames); }

  uint32_t GetDelayLength() const { return m_uDelayLength; }
  uint32_t GetTailLength() const { return m_uTailLength; }

private:
  [[nodiscard]] SNDRESULT Setup();
  void ComputeTailLength();

  CSndDelayFXParams* m_pParams = nullptr;
  float* m_pDelayMem = nullptr;
  SND::ISndPluginMemAlloc* m_pAllocator = nullptr;
  uint32_t m_uSampleRate = 0;
  uint32_t m_uChannelMask = 0;
  uint32_t m_uDelayedChannels = 0;
  uint32_t m_uWritePos = 0;
  uint32_t m_uDelayLength = 0;
  SND::SndFxTail m_tail;
  uint32_t m_uTailLength = 0;
  float m_fPrevOutputLevel = 0.0f;
  float m_fPrevWetDry = 0.0f;
  float m_fPrevFeedback = 0.0f;
  bool m_bClearLfe = false;
  bool m_bEnvironmental = false;
};
