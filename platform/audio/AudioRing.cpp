/*
 * Moves bytes in and out of a fixed-size ring under one mutex. Lock splits the region at the
 * ring's end and loads it into staging; Unlock uses the remembered split to write it back. Until
 * then Read and Snapshot still see the old bytes.
 */
#include "platform/audio/AudioRing.h"

#include <algorithm>
#include <cstring>

namespace plat {

AudioResult AudioRing::Lock(std::uint32_t offset, std::uint32_t bytes, AudioLockRegion& region) {
  region = AudioLockRegion{};
  const std::uint32_t size = Size();
  if (offset >= size || bytes == 0 || bytes > size) {
    return AudioResult::InvalidParam;
  }
  const std::lock_guard lock(mutex_);
  if (locked_) {
    return AudioResult::InvalidCall;
  }
  lockOffset_ = offset;
  // In a ring of 1000 bytes, 300 bytes at 900 split into 100 at the end and 200 from the start.
  lockFirst_ = std::min(bytes, size - offset);
  lockSecond_ = bytes - lockFirst_;
  staging_.resize(bytes);
  // Staging starts with the ring's current bytes, so whatever the caller leaves untouched goes
  // back unchanged.
  std::memcpy(staging_.data(), bytes_.data() + offset, lockFirst_);
  std::memcpy(staging_.data() + lockFirst_, bytes_.data(), lockSecond_);
  locked_ = true;
  region.first = staging_.data();
  region.firstBytes = lockFirst_;
  if (lockSecond_ > 0) {
    region.second = staging_.data() + lockFirst_;
    region.secondBytes = lockSecond_;
  }
  return AudioResult::Ok;
}

AudioResult AudioRing::Unlock(const AudioLockRegion& region, std::vector<Commit>* commits) {
  const std::lock_guard lock(mutex_);
  if (!locked_ || region.first != staging_.data() ||
      (region.secondBytes > 0 && region.second != staging_.data() + lockFirst_)) {
    return AudioResult::NotLocked;
  }
  // Refused before anything is copied, and the lock stays outstanding, so Unlock can be called
  // again with smaller counts.
  if (region.firstBytes > lockFirst_ || region.secondBytes > lockSecond_) {
    return AudioResult::InvalidParam;
  }
  std::memcpy(bytes_.data() + lockOffset_, staging_.data(), region.firstBytes);
  std::memcpy(bytes_.data(), staging_.data() + lockFirst_, region.secondBytes);
  if (commits != nullptr) {
    const auto first = staging_.begin();
    const auto second = staging_.begin() + lockFirst_;
    if (region.firstBytes > 0) {
      commits->push_back({lockOffset_, {first, first + region.firstBytes}});
    }
    if (region.secondBytes > 0) {
      commits->push_back({0, {second, second + region.secondBytes}});
    }
  }
  locked_ = false;
  return AudioResult::Ok;
}

void AudioRing::Read(std::uint32_t offset, std::span<std::uint8_t> out) const {
  const std::lock_guard lock(mutex_);
  const std::size_t size = bytes_.size();
  // The ring must not be empty here. With 1000 bytes, offset 2900 starts at 900, and a read of
  // 1500 copies 100, 1000, then 400.
  std::size_t at = offset % size;
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t n = std::min(out.size() - done, size - at);
    std::memcpy(out.data() + done, bytes_.data() + at, n);
    done += n;
    at = 0;
  }
}

std::vector<std::uint8_t> AudioRing::Snapshot() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

} // namespace plat
