#pragma once

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioRing.h"

#include <mutex>
#include <span>

namespace plat {

// A secondary buffer whose output reads the ring at the play cursor. The backends feed
// an output from Consume (the SDL callback, the WAV writer's catch-up) and say how far
// ahead of the play cursor the write cursor lies.
class RingAudioBuffer : public AudioBuffer {
public:
  // `desc` must have passed CheckAudioBufferDesc as a secondary buffer.
  RingAudioBuffer(const AudioBufferDesc& desc, std::uint32_t writeMarginBytes);

  AudioResult SetFormat(const WaveFormat& format) override;
  AudioResult Play(std::uint32_t flags) override;
  AudioResult Stop() override;
  AudioResult Lock(std::uint32_t offset, std::uint32_t bytes, AudioLockRegion& region,
                   std::uint32_t flags) override;
  AudioResult Unlock(const AudioLockRegion& region) override;
  AudioResult SetVolume(std::int32_t volume) override;
  AudioResult GetCurrentPosition(std::uint32_t& play, std::uint32_t& write) override;

  const WaveFormat& Format() const { return format_; }
  std::uint32_t Size() const { return ring_.Size(); }

protected:
  // Hands out.size() bytes (whole frames) to the output as it plays them: the ring's
  // bytes from the play cursor on at the buffer's volume while playing, silence when
  // stopped or once a one-shot buffer has reached its end, which stops it. Returns how
  // many bytes came from the ring.
  std::size_t Consume(std::span<std::uint8_t> out);

  // Called before the cursors are read and before a play state changes, so a backend
  // that plays on demand can bring its output up to the present.
  virtual void CatchUp() {}
  // Called after Play started a stopped buffer and after Stop stopped a playing one,
  // outside the buffer's lock. A failed start stops the buffer again.
  virtual AudioResult OnStarted() { return AudioResult::Ok; }
  virtual void OnStopped() {}

private:
  const WaveFormat format_;
  const std::uint32_t margin_;
  AudioRing ring_;
  std::mutex mutex_;
  bool playing_ = false;
  bool looping_ = false;
  std::uint32_t playCursor_ = 0;
  std::int32_t volume_ = kAudioVolumeMax;
};

// InvalidParam unless a primary buffer comes without size and format, and a secondary
// one with a size of whole frames within the bounds; BadFormat for a format that is not
// 16-bit PCM.
AudioResult CheckAudioBufferDesc(const AudioBufferDesc& desc);

// Scales 16-bit samples by a volume in hundredths of a decibel.
void ApplyAudioVolume(std::span<std::uint8_t> pcm16, std::int32_t volume);

} // namespace plat
