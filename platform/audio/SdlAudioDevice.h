#pragma once

#include "platform/audio/BasicAudioDevice.h"

#include <memory>
#include <string>

namespace plat {

namespace detail {
struct SdlAudioSubsystem;
} // namespace detail

// Real sound through SDL's audio output. Each secondary buffer opens an output stream
// of its own format (SDL converts to what the hardware takes); the stream's callback
// drains the ring and moves the play cursor, and the write cursor lies one callback
// block ahead of it.
class SdlAudioDevice final : public BasicAudioDevice {
public:
  // Whether SDL's audio starts and names at least one output (or cannot tell).
  static bool OutputAvailable();
  // SDL's audio driver while its audio runs; empty otherwise.
  static std::string DriverName();

protected:
  AudioResult OnInitialize() override;
  AudioResult CreateSecondary(const AudioBufferDesc& desc, std::unique_ptr<AudioBuffer>& buffer) override;
  std::uint32_t SpeakerConfig() override;
  AudioDeviceCaps Caps() override;

private:
  // Shared with the buffers, so SDL's audio stays up while any of them lives.
  std::shared_ptr<detail::SdlAudioSubsystem> subsystem_;
};

} // namespace plat
