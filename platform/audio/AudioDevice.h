#pragma once

#include "platform/audio/AudioTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

// A buffer of the audio output. The primary buffer stands for the device's own mix: it
// takes a format, plays and stops, and refuses locks. A secondary buffer is a ring of
// samples in one fixed format that the output plays from its play cursor on, looping or
// once; the caller writes into it through Lock and Unlock, at or past the write cursor.
//
// A locked region may be written until its Unlock; one lock may be outstanding at a
// time. Every call is safe from any thread, including while the output plays.
// Releasing the buffer is destroying it.
class AudioBuffer {
public:
  virtual ~AudioBuffer() = default;

  virtual AudioResult SetFormat(const WaveFormat& format) = 0;
  virtual AudioResult Play(std::uint32_t flags) = 0;
  virtual AudioResult Stop() = 0;
  // `bytes` at `offset`, wrapping past the end into the second piece. Flags may take
  // the offset from the write cursor and the size from the buffer.
  virtual AudioResult Lock(std::uint32_t offset, std::uint32_t bytes, AudioLockRegion& region,
                           std::uint32_t flags) = 0;
  // The pointers of the outstanding lock; the byte counts say how much was written
  // (no more than was locked).
  virtual AudioResult Unlock(const AudioLockRegion& region) = 0;
  virtual AudioResult SetVolume(std::int32_t volume) = 0;
  // Byte offsets: `play` is where the output reads next, `write` the first byte that is
  // safe to write (the bytes between them are already on their way out).
  virtual AudioResult GetCurrentPosition(std::uint32_t& play, std::uint32_t& write) = 0;
};

// The audio output device. Buffers it creates may outlive it.
class AudioDevice {
public:
  virtual ~AudioDevice() = default;

  // Opens the default output.
  virtual AudioResult Initialize() = 0;
  // `window` is the owner's window, which backends here only record.
  virtual AudioResult SetCooperativeLevel(std::uintptr_t window, std::uint32_t level) = 0;
  virtual AudioResult CreateSoundBuffer(const AudioBufferDesc& desc,
                                        std::unique_ptr<AudioBuffer>& buffer) = 0;
  virtual AudioResult GetCaps(AudioDeviceCaps& caps) = 0;
  virtual AudioResult GetSpeakerConfig(std::uint32_t& config) = 0;
};

// Where devices come from.
class AudioBackend {
public:
  virtual ~AudioBackend() = default;
  virtual AudioResult CreateDevice(std::unique_ptr<AudioDevice>& device) = 0;
};

// Creates a device of the backend installed by SetAudioBackend, else of the one that
// QUILL_AUDIO names: "sdl", "wav:FILE" (records what plays into FILE) or "null" (no
// output: creation fails with NoDevice). Without the variable: SDL when it finds an
// output, else null. An unknown value is reported on standard error and taken as null.
AudioResult CreateAudioDevice(std::unique_ptr<AudioDevice>& device);

// What the last CreateAudioDevice gave, in words for the user: "sdl (driver pulseaudio)"
// (the driver once SDL's audio runs), "wav:FILE", "a backend of the program's own",
// "none (QUILL_AUDIO=null)", "none (no output found)", "none (QUILL_AUDIO=VALUE is
// unknown)", "none (the device could not be made)", or "none (WHY)" from a device that
// could not play (see NoteAudioOutputUnusable); "not opened" before any call.
std::string AudioOutputDescription();

// What a device made by CreateAudioDevice says once it tried its output: one that cannot
// play after all (no file to record into, no output SDL can open) makes the description
// "none (WHY)", one that opens its output names it again, until the next creation.
void NoteAudioOutputUnusable(std::string why);
void NoteAudioOutputOpened(std::string text, bool sdl = false);

// Installs the backend that CreateAudioDevice uses (tests install a fake); null goes
// back to the environment's choice. The backend must outlive every device creation.
void SetAudioBackend(AudioBackend* backend);

} // namespace plat
