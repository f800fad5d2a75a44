#pragma once

#include "platform/audio/AudioDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

// The video's sound on the platform's audio output: a device and a looping buffer of
// its own, 16-bit stereo at the decoder's output rate, beside whatever else plays.
// The player writes the sound ahead of the play cursor as it decodes it; the stretch
// after what was written is kept silent, so that a late decoder leaves a gap rather
// than the ring's old sound played again.
class VideoSound {
public:
  // Null when there is no output (QUILL_AUDIO=null, no device, a refused buffer): the
  // video then plays without its sound.
  static std::unique_ptr<VideoSound> Open(std::uintptr_t window);
  ~VideoSound();
  VideoSound(const VideoSound&) = delete;
  VideoSound& operator=(const VideoSound&) = delete;

  // Writes what fits of `frames` (interleaved) into the ring and takes it off their
  // front.
  void Feed(std::vector<std::int16_t>& frames);
  void Play();
  void Pause();

private:
  VideoSound(std::unique_ptr<AudioDevice> device, std::unique_ptr<AudioBuffer> buffer, std::uint32_t bytes);
  // Writes `bytes` at `offset` of the ring, from `source` or silence when null.
  bool WriteAt(std::uint32_t offset, const std::uint8_t* source, std::uint32_t bytes);

  std::unique_ptr<AudioDevice> device_;
  std::unique_ptr<AudioBuffer> buffer_;
  const std::uint32_t size_;
  std::uint32_t writeOffset_ = 0; // where the next sound goes
  std::uint32_t queued_ = 0;      // bytes written ahead of the play cursor
  std::uint32_t lastPlay_ = 0;
  bool playing_ = false;
};

} // namespace plat
