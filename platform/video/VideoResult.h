#pragma once

#include <cstdint>

namespace plat {

// What every call of the video player returns: 0 for success and a negative code for
// each kind of failure, which the game prints as a number.
enum class VideoResult : std::int32_t {
  Ok = 0,
  Failed = -1,
  InvalidParam = -2,
  FileNotFound = -3,
  CannotRender = -4, // the file is there, but it is no video: no AVI file, no pictures in it
  NotConnected = -5, // the graph holds no rendered stream to run or show
  WrongState = -6,   // waiting for the end of a graph that does not run
  OutOfMemory = -7,
  NoDecoder = -8, // a video whose pictures are in a codec the system's libraries lack
  Damaged = -9,   // a video cut short, or whose data or first picture is broken
  Timeout = -10,  // the wait's time ran out before the video's end
};

inline constexpr bool Succeeded(VideoResult result) {
  return static_cast<std::int32_t>(result) >= 0;
}

} // namespace plat
