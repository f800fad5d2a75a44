#pragma once
// The sink over the platform's audio output: a looping ring of refill-buffers x 1024
// frames of 16-bit PCM behind the device's own mix, refilled at a write offset that
// follows the device's play cursor.

#include <cstdint>
#include <memory>

#include "sound/pipeline/output/CSndSink.h"

struct SndPlatformInitSettings;

namespace plat {
class AudioBuffer;
} // namespace plat

class CSndSinkDirectSound final : public CSndSink {
public:
  // A sink in the lower engine's pool with its device open and its format chosen; null
  // when out of memory or when the output cannot be opened in any format.
  [[nodiscard]] static CSndSinkDirectSound* Create(const SndPlatformInitSettings& settings);

  // The conversion of buffers that match the sink's layout; chosen once at start-up
  // (the plain one until then).
  static void InitSSE2Kernels();
  static void InitPlainKernels();

  explicit CSndSinkDirectSound(const SndPlatformInitSettings& settings);
  ~CSndSinkDirectSound() override;
  CSndSinkDirectSound(const CSndSinkDirectSound&) = delete;
  CSndSinkDirectSound& operator=(const CSndSinkDirectSound&) = delete;

  // Opens the device for `window` and picks the format from its speaker configuration:
  // 5.1 for quad and the surround kinds, else stereo; 5.1 the device refuses falls back
  // to stereo. SND_FormatNotSupported when it takes neither, SND_Fail for any other
  // failure (what was opened stays until Term).
  [[nodiscard]] SNDRESULT CreateDevice(void* window);

  [[nodiscard]] SNDRESULT Init() override;
  [[nodiscard]] SNDRESULT Start() override;
  void Term() override;
  uint32_t GetRefillTime() const override;
  bool IsStarved() const override { return m_starved; }
  void ResetStarved() override { m_starved = false; }
  [[nodiscard]] SNDRESULT GetNumBuffersToRefill(uint32_t& buffers) override;
  [[nodiscard]] SNDRESULT PassData(const SndAudioBuffer& buffer) override;
  [[nodiscard]] SNDRESULT PassSilence(uint32_t frames) override;
  plat::AudioDevice* GetDirectSoundInstance() const override { return m_device.get(); }

  uint32_t RingBytes() const { return m_ringBytes; }
  uint32_t WriteOffset() const { return m_writeOffset; }

private:
  [[nodiscard]] SNDRESULT SetPrimaryFormat(uint32_t speakerConfig);
  // The ring: created, zeroed whole and at full level.
  bool CreateRing();
  [[nodiscard]] SNDRESULT GetFreeFrames(uint32_t& frames);
  // `frames` frames of the buffer from `firstFrame` on, converted to the sink's layout,
  // into `out`. False when the buffer is not one the sink can convert; `out` is then
  // silent.
  bool WriteFrames(const SndAudioBuffer& buffer, uint32_t firstFrame, uint32_t frames, int16_t* out) const;
  void AdvanceWriteOffset(uint32_t bytes);
  uint32_t SecondaryFlags() const;

  const uint32_t m_refillBuffers;
  const bool m_globalFocus;
  const uint32_t m_sampleRate;
  std::unique_ptr<plat::AudioDevice> m_device;
  std::unique_ptr<plat::AudioBuffer> m_primary;
  std::unique_ptr<plat::AudioBuffer> m_secondary;
  uint32_t m_ringBytes = 0;
  uint32_t m_writeOffset = 0;
  uint32_t m_lastPlayCursor = 0;
  uint16_t m_bytesPerFrame = 0;
  bool m_starved = false;
};
