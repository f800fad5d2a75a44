#pragma once

#include "platform/audio/AudioDevice.h"

namespace plat {

// What the real backends share: the order of the calls (Initialize before anything else),
// the checks on buffer descriptions and the primary buffer. A device is used from one
// thread at a time; its buffers from any.
class BasicAudioDevice : public AudioDevice {
public:
  AudioResult Initialize() final;
  AudioResult SetCooperativeLevel(std::uintptr_t window, std::uint32_t level) final;
  AudioResult CreateSoundBuffer(const AudioBufferDesc& desc, std::unique_ptr<AudioBuffer>& buffer) final;
  AudioResult GetCaps(AudioDeviceCaps& caps) final;
  AudioResult GetSpeakerConfig(std::uint32_t& config) final;

protected:
  virtual AudioResult OnInitialize() = 0;
  // `desc` is a valid secondary buffer's.
  virtual AudioResult CreateSecondary(const AudioBufferDesc& desc, std::unique_ptr<AudioBuffer>& buffer) = 0;
  virtual std::uint32_t SpeakerConfig() = 0;
  virtual AudioDeviceCaps Caps() = 0;

private:
  bool initialized_ = false;
};

} // namespace plat
