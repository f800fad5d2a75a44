#pragma once

#include "platform/audio/AudioTypes.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace plat {

// The bytes of a secondary buffer and its one outstanding lock.
//
// A lock hands out a staging copy of the region rather than the ring itself, and Unlock
// copies the written bytes back under the ring's lock. So the output's reader thread and
// the writer never touch the same memory at once, whatever region the writer picks.
class AudioRing {
public:
  // One piece of what an Unlock wrote: `bytes` from `offset` on.
  struct Commit {
    std::uint32_t offset = 0;
    std::vector<std::uint8_t> bytes;
  };

  explicit AudioRing(std::uint32_t size) : bytes_(size, 0) {}
  AudioRing(const AudioRing&) = delete;
  AudioRing& operator=(const AudioRing&) = delete;

  std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }

  // InvalidParam for an offset past the end or a size of 0 or more than the ring;
  // InvalidCall while another lock is outstanding.
  AudioResult Lock(std::uint32_t offset, std::uint32_t bytes, AudioLockRegion& region);
  // NotLocked when nothing is locked or the pointers are not the lock's; InvalidParam
  // when a piece claims more bytes than it had. `commits`, when given, gets the written
  // pieces appended (none for an unlock that wrote nothing).
  AudioResult Unlock(const AudioLockRegion& region, std::vector<Commit>* commits = nullptr);
  // Copies out.size() bytes from `offset` on, wrapping.
  void Read(std::uint32_t offset, std::span<std::uint8_t> out) const;
  std::vector<std::uint8_t> Snapshot() const;

private:
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
  bool locked_ = false;
  std::uint32_t lockOffset_ = 0;
  std::uint32_t lockFirst_ = 0;
  std::uint32_t lockSecond_ = 0;
  std::vector<std::uint8_t> staging_;
};

} // namespace plat
