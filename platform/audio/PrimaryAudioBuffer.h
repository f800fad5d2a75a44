#pragma once

#include "platform/audio/AudioDevice.h"

#include <mutex>
#include <optional>

namespace plat {

// The device's own mix. Backends here mix nothing into it: it keeps the format it was
// given (which must be 16-bit PCM) and its play state, and refuses to be locked.
class PrimaryAudioBuffer final : public AudioBuffer {
public:
  AudioResult SetFormat(const WaveFormat& format) override;
  // Only looping: the device's mix never ends.
  AudioResult Play(std::uint32_t flags) override;
  AudioResult Stop() override;
  AudioResult Lock(std::uint32_t offset, std::uint32_t bytes, AudioLockRegion& region,
                   std::uint32_t flags) override;
  AudioResult Unlock(const AudioLockRegion& region) override;
  AudioResult SetVolume(std::int32_t volume) override;
  AudioResult GetCurrentPosition(std::uint32_t& play, std::uint32_t& write) override;

  std::optional<WaveFormat> Format() const;
  bool Playing() const;

private:
  mutable std::mutex mutex_;
  std::optional<WaveFormat> format_;
  bool playing_ = false;
};

} // namespace plat
