#pragma once

#include "tools/formats/PngWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tools {

enum class ClipCodec { Mjpeg, Mpeg4 };

// A video clip to encode: its pictures come from `picture` (frame number to an image of
// the clip's size), its sound is a sine tone of `toneHz` (none when 0) at a quarter of
// full scale, faded in and out over 10 ms.
struct AviClip {
  std::uint32_t width = 64;
  std::uint32_t height = 48;
  std::uint32_t framesPerSecond = 25;
  std::uint32_t frames = 10;
  ClipCodec codec = ClipCodec::Mjpeg;
  std::uint32_t toneHz = 0;
  std::uint32_t sampleRate = 22050;
  std::uint16_t channels = 1;
  // All of the sound in one chunk ahead of the first picture, as encoders that do not
  // interleave write it, instead of a chunk beside each picture.
  bool soundAhead = false;
  // The sound goes on this long past the last picture, in one chunk after it.
  std::uint32_t soundPastPicturesMs = 0;
  std::function<RgbaImage(std::uint32_t frame)> picture;
};

// The clip encoded by the system's FFmpeg libraries into an AVI file: the pictures in
// MJPEG or MPEG-4 part 2, the sound in 16-bit PCM, one sound chunk beside each picture,
// no room kept for the index of files past 1 GB.
// The bytes are the same on every run. Empty with `error` set when the libraries refuse.
std::vector<std::uint8_t> WriteAviClip(const AviClip& clip, std::string& error);

// The tone's samples for one channel, as the writer puts them in (frames at the clip's
// rate, for the whole clip's length and the sound past its pictures).
std::vector<std::int16_t> AviClipTone(const AviClip& clip);

} // namespace tools
