#pragma once

#include "platform/video/ffmpeg/MediaBytes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plat::media {

// Why a file cannot be played.
enum class MediaOpenError {
  None,
  NotAVideo, // no AVI file, or one without a picture stream
  NoDecoder, // the pictures are in a codec the libraries lack
  Damaged,   // cut short, or its packets or first picture are broken
  TooLarge,  // pictures larger than the limits
  OutOfMemory,
};

// The largest pictures a file may have.
struct MediaLimits {
  std::uint32_t maxWidth = 4096;
  std::uint32_t maxHeight = 4096;
};

// The sound comes out as 16-bit stereo frames at this rate, whatever the file holds.
inline constexpr std::uint32_t kMediaSoundRate = 48000;
inline constexpr std::uint32_t kMediaSoundChannels = 2;
// At most this much sound comes out on the way to one picture: a file whose sound runs
// further ahead of its pictures has the rest of it left out, rather than all of it held.
inline constexpr std::uint32_t kMediaSoundPerPictureSeconds = 60;

struct MediaInfo {
  std::uint32_t width = 0; // the picture stream's size as its header says (0: unknown)
  std::uint32_t height = 0;
  double framesPerSecond = 0.0;
  double duration = 0.0; // seconds, as the file says (0: unknown)
  bool hasSound = false; // a sound stream the libraries decode
};

// One picture: RGBA rows of width * 4 bytes from the top (the buffer holds a little
// more, for the converter's wide writes), and when it shows, in seconds from the start.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  double time = 0.0;
  double duration = 0.0;

  const std::uint8_t* Pixel(std::uint32_t x, std::uint32_t y) const {
    return rgba.data() + (std::size_t{y} * width + x) * 4;
  }
};

// An AVI file's pictures and sound, demuxed and decoded by the system's FFmpeg
// libraries on the calling thread. Opening reads the whole file once to make sure it
// is all there, and decodes its first picture; after that, a damaged picture is
// skipped. Pictures come out converted to RGBA at their own size, in order, their times
// never going back and never jumping more than a few seconds ahead.
class MediaDecoder {
public:
  static MediaOpenError Open(std::unique_ptr<MediaBytes> bytes, const MediaLimits& limits,
                             std::unique_ptr<MediaDecoder>& out);
  ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  const MediaInfo& Info() const;
  // Decodes on until the next picture, into `picture` (its buffer reused). The sound
  // met on the way is added to `sound` (interleaved frames, see kMediaSoundRate) when
  // there is one. False at the end.
  bool NextPicture(Picture& picture, std::vector<std::int16_t>* sound);

private:
  struct Impl;
  explicit MediaDecoder(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

} // namespace plat::media
