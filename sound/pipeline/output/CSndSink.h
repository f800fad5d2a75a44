#pragma once
// The lower engine's output device. Each wake the audio thread asks how many 1024-frame
// buffers fit, renders that many and hands each one (interleaved floats of the final
// mix), or a block of silence, to the sink. Creation and Init run on the thread that
// starts the engine; everything else on the audio thread under the main lock.

#include <cstdint>

#include "sound/core/SndTypes.h"

struct SndAudioBuffer;
struct SndPlatformInitSettings;

namespace plat {
class AudioDevice;
struct WaveFormat;
} // namespace plat

class CSndSink {
public:
  virtual ~CSndSink() = default;

  [[nodiscard]] virtual SNDRESULT Init() = 0;
  [[nodiscard]] virtual SNDRESULT Start() = 0;
  virtual void Term() = 0;
  // How long the audio thread waits for a wake-up, in ms: half a buffer's duration.
  virtual uint32_t GetRefillTime() const = 0;
  // Whether the device ran out of data since the flag was last reset.
  virtual bool IsStarved() const = 0;
  virtual void ResetStarved() = 0;
  // Whole 1024-frame buffers that fit now; anything but SND_Success means the output
  // is gone and the lower engine replaces the sink.
  [[nodiscard]] virtual SNDRESULT GetNumBuffersToRefill(uint32_t& buffers) = 0;
  // 1024 interleaved float frames, in the standard order (the LFE fourth).
  [[nodiscard]] virtual SNDRESULT PassData(const SndAudioBuffer& buffer) = 0;
  [[nodiscard]] virtual SNDRESULT PassSilence(uint32_t frames) = 0;
  // The device the sink plays through; null when it plays through none.
  virtual plat::AudioDevice* GetDirectSoundInstance() const = 0;

  // 0x3 stereo or 0x3F 5.1: the layout the sink takes and the master bus mixes to.
  uint32_t ChannelMask() const { return m_channelMask; }
  bool IsDeviceOpen() const { return m_deviceOpen; }

  // 16-bit PCM of the sink's channels at `sampleRate`: the plain form for stereo, the
  // extensible one with the 5.1 mask otherwise.
  void FillWaveFormat(uint32_t sampleRate, plat::WaveFormat& format) const;

protected:
  // The settings' count of 1024-frame buffers in the output, 4 when below 2.
  static uint32_t RefillBuffers(const SndPlatformInitSettings& settings);

  uint32_t m_channelMask = 0x3;
  bool m_deviceOpen = false;
};
