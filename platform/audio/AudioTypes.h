#pragma once

#include <array>
#include <cstdint>

namespace plat {

// What every call of the audio output returns: 0 for success, a negative code for each
// kind of failure, so that a caller may test the sign alone.
enum class AudioResult : std::int32_t {
  Ok = 0,
  Failed = -1,
  NoDevice = -2,       // no output of this backend: the device cannot be created
  NotInitialized = -3, // the device was used before Initialize
  AlreadyInitialized = -4,
  InvalidParam = -5, // a size, offset, flag, level or volume out of range
  BadFormat = -6,    // a format the output cannot take
  InvalidCall = -7,  // not allowed on this kind of buffer, or in this state
  OutOfMemory = -8,
  NotLocked = -9, // an unlock that matches no outstanding lock
};

inline constexpr bool Succeeded(AudioResult result) {
  return static_cast<std::int32_t>(result) >= 0;
}

// Cooperative levels. Only priority matters here: it allows setting the primary format.
inline constexpr std::uint32_t kAudioCoopNormal = 1;
inline constexpr std::uint32_t kAudioCoopPriority = 2;
inline constexpr std::uint32_t kAudioCoopWritePrimary = 3;

// Speaker configurations, as the low byte of GetSpeakerConfig's answer.
inline constexpr std::uint32_t kSpeakerHeadphone = 1;
inline constexpr std::uint32_t kSpeakerMono = 2;
inline constexpr std::uint32_t kSpeakerQuad = 3;
inline constexpr std::uint32_t kSpeakerStereo = 4;
inline constexpr std::uint32_t kSpeakerSurround = 5;
inline constexpr std::uint32_t kSpeaker51 = 6;
inline constexpr std::uint32_t kSpeaker71 = 7;

// Buffer creation flags. Their values are the ones the sound engine's settings carry.
inline constexpr std::uint32_t kAudioBufferPrimary = 0x1;
inline constexpr std::uint32_t kAudioBufferCtrlVolume = 0x80;
inline constexpr std::uint32_t kAudioBufferGlobalFocus = 0x8000;
inline constexpr std::uint32_t kAudioBufferPreciseCursor = 0x10000;

// Play flags.
inline constexpr std::uint32_t kAudioPlayLooping = 0x1;

// Lock flags: take the offset from the write cursor, and/or lock the whole buffer.
inline constexpr std::uint32_t kAudioLockFromWriteCursor = 0x1;
inline constexpr std::uint32_t kAudioLockEntireBuffer = 0x2;

// Volume in hundredths of a decibel of attenuation: 0 is the full level.
inline constexpr std::int32_t kAudioVolumeMax = 0;
inline constexpr std::int32_t kAudioVolumeMin = -10000;

// A buffer's size bounds: enough for any block the engine writes, and small enough
// that byte counts stay far from overflow.
inline constexpr std::uint32_t kAudioBufferMinBytes = 4;
inline constexpr std::uint32_t kAudioBufferMaxBytes = 0x0FFFFFFF;

// WAVE format tags and the PCM sub-format of the extensible form.
inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;
inline constexpr std::array<std::uint8_t, 16> kWaveSubFormatPcm = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A sample format in the layout of a WAVE file's extensible format chunk.
struct WaveFormat {
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samplesPerSec = 0;
  std::uint32_t avgBytesPerSec = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t extraSize = 0; // 0 for plain PCM, 22 for the extensible form
  std::uint16_t validBitsPerSample = 0;
  std::uint32_t channelMask = 0;
  std::array<std::uint8_t, 16> subFormat{};

  bool operator==(const WaveFormat&) const = default;
};

// What a buffer is made of. A primary buffer takes no size and no format.
struct AudioBufferDesc {
  std::uint32_t flags = 0;
  std::uint32_t bytes = 0;
  const WaveFormat* format = nullptr;
};

// The one or two pieces of a locked region: the second is there when the region wraps
// past the end of the buffer.
struct AudioLockRegion {
  void* first = nullptr;
  std::uint32_t firstBytes = 0;
  void* second = nullptr;
  std::uint32_t secondBytes = 0;
};

// What a device can do. The sound engine asks for it and uses none of it.
struct AudioDeviceCaps {
  std::uint32_t minSampleRate = 0;
  std::uint32_t maxSampleRate = 0;
  std::uint32_t maxChannels = 0;
};

} // namespace plat
