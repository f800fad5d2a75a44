/*
 * Plays a ring of samples through a cursor that Consume moves on as the output takes bytes. The
 * caller fills the ring with Lock and Unlock, while Play and Stop switch the state that Consume
 * looks at. The mutex guards the play state, cursor and volume, and the hooks are called without
 * it.
 */
#include "platform/audio/RingAudioBuffer.h"

#include "platform/audio/WaveFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

// The margin is capped at half the buffer, rounded down to whole frames: 1002 bytes with 4-byte
// frames give 501, then 500.
RingAudioBuffer::RingAudioBuffer(const AudioBufferDesc& desc, std::uint32_t writeMarginBytes)
    : format_(*desc.format),
      margin_(std::min(writeMarginBytes, desc.bytes / 2 / desc.format->blockAlign * desc.format->blockAlign)),
      ring_(desc.bytes) {}

AudioResult RingAudioBuffer::SetFormat(const WaveFormat&) {
  // A secondary buffer keeps the format it was made with.
  return AudioResult::InvalidCall;
}

AudioResult RingAudioBuffer::Play(std::uint32_t flags) {
  if ((flags & ~kAudioPlayLooping) != 0) {
    return AudioResult::InvalidParam;
  }
  // Called before the mutex is taken, because a backend's CatchUp may use Consume, which locks it.
  CatchUp();
  bool started = false;
  {
    const std::lock_guard lock(mutex_);
    looping_ = (flags & kAudioPlayLooping) != 0;
    // Play on a playing buffer only updates the looping flag; the cursor and output carry on.
    started = !playing_;
    playing_ = true;
  }
  if (!started) {
    return AudioResult::Ok;
  }
  const AudioResult result = OnStarted();
  if (!Succeeded(result)) {
    const std::lock_guard lock(mutex_);
    playing_ = false;
  }
  return result;
}

AudioResult RingAudioBuffer::Stop() {
  CatchUp();
  bool stopped = false;
  {
    const std::lock_guard lock(mutex_);
    stopped = playing_;
    playing_ = false;
  }
  if (stopped) {
    OnStopped();
  }
  return AudioResult::Ok;
}

AudioResult RingAudioBuffer::Lock(std::uint32_t offset, std::uint32_t bytes, AudioLockRegion& region,
                                  std::uint32_t flags) {
  if ((flags & ~(kAudioLockFromWriteCursor | kAudioLockEntireBuffer)) != 0) {
    region = AudioLockRegion{};
    return AudioResult::InvalidParam;
  }
  if ((flags & kAudioLockFromWriteCursor) != 0) {
    std::uint32_t play = 0;
    // Writes the write cursor straight into `offset`, replacing the caller's value.
    GetCurrentPosition(play, offset);
  }
  if ((flags & kAudioLockEntireBuffer) != 0) {
    bytes = ring_.Size();
  }
  return ring_.Lock(offset, bytes, region);
}

AudioResult RingAudioBuffer::Unlock(const AudioLockRegion& region) {
  return ring_.Unlock(region);
}

AudioResult RingAudioBuffer::SetVolume(std::int32_t volume) {
  if (volume < kAudioVolumeMin || volume > kAudioVolumeMax) {
    return AudioResult::InvalidParam;
  }
  const std::lock_guard lock(mutex_);
  volume_ = volume;
  return AudioResult::Ok;
}

AudioResult RingAudioBuffer::GetCurrentPosition(std::uint32_t& play, std::uint32_t& write) {
  CatchUp();
  const std::lock_guard lock(mutex_);
  play = playCursor_;
  // While playing, the margin wraps with the ring: play 900 plus margin 200 in 1000 bytes gives
  // 100. When stopped, both cursors agree.
  write = playing_ ? (playCursor_ + margin_) % ring_.Size() : playCursor_;
  return AudioResult::Ok;
}

std::size_t RingAudioBuffer::Consume(std::span<std::uint8_t> out) {
  const std::lock_guard lock(mutex_);
  std::size_t done = 0;
  if (playing_) {
    const std::uint32_t size = ring_.Size();
    std::size_t n = out.size();
    if (!looping_) {
      // A one-shot buffer may not wrap: at 900 of 1000, at most 100 bytes are left.
      n = std::min<std::size_t>(n, size - playCursor_);
    }
    ring_.Read(playCursor_, out.first(n));
    // Scales the copy in `out`, so the ring keeps its samples at full level.
    ApplyAudioVolume(out.first(n), volume_);
    playCursor_ = static_cast<std::uint32_t>((playCursor_ + n) % size);
    done = n;
    // Reading up to the end wraps the cursor to 0. The test on `n` keeps an empty request at the
    // start from stopping the buffer.
    if (!looping_ && playCursor_ == 0 && n > 0) {
      playing_ = false; // a one-shot buffer ends at its last byte
    }
  }
  std::memset(out.data() + done, 0, out.size() - done);
  return done;
}

AudioResult CheckAudioBufferDesc(const AudioBufferDesc& desc) {
  if ((desc.flags & kAudioBufferPrimary) != 0) {
    return desc.bytes == 0 && desc.format == nullptr ? AudioResult::Ok : AudioResult::InvalidParam;
  }
  if (desc.format == nullptr) {
    return AudioResult::InvalidParam;
  }
  // Comes before the size test, which divides by the format's blockAlign.
  const AudioResult format = CheckPcm16Format(*desc.format);
  if (!Succeeded(format)) {
    return format;
  }
  if (desc.bytes < kAudioBufferMinBytes || desc.bytes > kAudioBufferMaxBytes ||
      desc.bytes % desc.format->blockAlign != 0) {
    return AudioResult::InvalidParam;
  }
  return AudioResult::Ok;
}

void ApplyAudioVolume(std::span<std::uint8_t> pcm16, std::int32_t volume) {
  if (volume >= kAudioVolumeMax) {
    return;
  }
  // Hundredths of a decibel become an amplitude factor: -2000 gives 10^-1, so a sample of 10000
  // becomes 1000. The gain stays below 1 here, so the rounded result fits 16 bits.
  const float gain = volume <= kAudioVolumeMin ? 0.0f : std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
  for (std::size_t i = 0; i + 1 < pcm16.size(); i += 2) {
    std::int16_t sample = 0;
    // Copied because a byte span need not be aligned for 16-bit access.
    std::memcpy(&sample, pcm16.data() + i, 2);
    sample = static_cast<std::int16_t>(std::lround(sample * gain));
    std::memcpy(pcm16.data() + i, &sample, 2);
  }
}

} // namespace plat
