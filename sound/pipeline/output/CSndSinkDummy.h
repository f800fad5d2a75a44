#pragma once
// The sink when no device opens: it plays nothing and only paces the audio thread by
// the tick count, one buffer per buffer duration gone by.

#include <cstdint>

#include "sound/pipeline/output/CSndSink.h"

struct SndPlatformInitSettings;

class CSndSinkDummy final : public CSndSink {
public:
  // A sink in the lower engine's pool, initialised; null when out of memory.
  [[nodiscard]] static CSndSinkDummy* Create(const SndPlatformInitSettings& settings);

  explicit CSndSinkDummy(const SndPlatformInitSettings& settings);

  // Counts from now on.
  [[nodiscard]] SNDRESULT Init() override;
  [[nodiscard]] SNDRESULT Start() override { return SND_Success; }
  void Term() override {}
  uint32_t GetRefillTime() const override { return m_halfBufferMs; }
  bool IsStarved() const override { return false; }
  void ResetStarved() override {}
  // Whole buffer durations since the last count that reported any; the remainder is
  // dropped. At most the refill-buffer count: after a stall the lost time is dropped
  // rather than rendered all at once under the main lock. One buffer when the tick
  // count wrapped.
  [[nodiscard]] SNDRESULT GetNumBuffersToRefill(uint32_t& buffers) override;
  [[nodiscard]] SNDRESULT PassData(const SndAudioBuffer&) override { return SND_Success; }
  [[nodiscard]] SNDRESULT PassSilence(uint32_t) override { return SND_Success; }
  plat::AudioDevice* GetDirectSoundInstance() const override { return nullptr; }

  uint32_t BufferMs() const { return m_bufferMs; }

private:
  const uint32_t m_refillBuffers;
  const uint32_t m_sampleRate;
  uint32_t m_lastTicks = 0;
  uint32_t m_bufferMs = 1;
  uint32_t m_halfBufferMs = 0;
};
