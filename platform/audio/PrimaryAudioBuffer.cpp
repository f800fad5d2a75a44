/*
 * Keeps a format and a play flag under a mutex and produces no sound. Calls that would touch
 * sample data are refused, and those that set something check their argument and otherwise just
 * succeed. Format and Playing let the owner read back what was set.
 */
#include "platform/audio/PrimaryAudioBuffer.h"

#include "platform/audio/WaveFormat.h"

namespace plat {

AudioResult PrimaryAudioBuffer::SetFormat(const WaveFormat& format) {
  const AudioResult result = CheckPcm16Format(format);
  // A refused format leaves the earlier one in place.
  if (Succeeded(result)) {
    const std::lock_guard lock(mutex_);
    format_ = format;
  }
  return result;
}

AudioResult PrimaryAudioBuffer::Play(std::uint32_t flags) {
  if (flags != kAudioPlayLooping) {
    return AudioResult::InvalidParam;
  }
  const std::lock_guard lock(mutex_);
  playing_ = true;
  return AudioResult::Ok;
}

AudioResult PrimaryAudioBuffer::Stop() {
  const std::lock_guard lock(mutex_);
  playing_ = false;
  return AudioResult::Ok;
}

AudioResult PrimaryAudioBuffer::Lock(std::uint32_t, std::uint32_t, AudioLockRegion& region, std::uint32_t) {
  // Cleared so that the caller can't mistake old pointers for a lock.
  region = AudioLockRegion{};
  return AudioResult::InvalidCall;
}

AudioResult PrimaryAudioBuffer::Unlock(const AudioLockRegion&) {
  return AudioResult::NotLocked;
}

AudioResult PrimaryAudioBuffer::SetVolume(std::int32_t volume) {
  // Only the range is checked; the value is not stored.
  return volume < kAudioVolumeMin || volume > kAudioVolumeMax ? AudioResult::InvalidParam : AudioResult::Ok;
}

AudioResult PrimaryAudioBuffer::GetCurrentPosition(std::uint32_t& play, std::uint32_t& write) {
  play = 0;
  write = 0;
  return AudioResult::Ok;
}

std::optional<WaveFormat> PrimaryAudioBuffer::Format() const {
  const std::lock_guard lock(mutex_);
  return format_;
}

bool PrimaryAudioBuffer::Playing() const {
  const std::lock_guard lock(mutex_);
  return playing_;
}

} // namespace plat
