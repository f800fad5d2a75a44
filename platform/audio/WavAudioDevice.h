#pragma once

#include "platform/audio/BasicAudioDevice.h"

#include <string>

namespace plat {

// Records what would be heard into a WAVE file instead of playing it. A playing buffer
// is consumed at its sample rate on the replaceable clock (platform/system/Clock.h):
// whenever its cursors are read or its play state changes, the frames due since it
// started go from the ring into the file, exactly as an output device would have taken
// them, stale data and all when the writer falls behind. The write cursor lies 10 ms
// ahead of the play cursor.
//
// A buffer creates (or empties) the file when it first plays and no other buffer
// records into it; stopping and playing again goes on in the same file. Buffers that
// play at the same time into one file (the game's sound and the intro video's, each
// with a device of its own) are mixed into it, each from where the recording stood
// when it started. The file takes the format of the buffer that made it; a buffer of
// another rate or layout is left out, with a line on standard error.
class WavAudioDevice final : public BasicAudioDevice {
public:
  explicit WavAudioDevice(std::string path) : path_(std::move(path)) {}

protected:
  AudioResult OnInitialize() override;
  AudioResult CreateSecondary(const AudioBufferDesc& desc, std::unique_ptr<AudioBuffer>& buffer) override;
  std::uint32_t SpeakerConfig() override { return kSpeakerStereo; }
  AudioDeviceCaps Caps() override { return {1000, 384000, 8}; }

private:
  const std::string path_;
};

} // namespace plat
