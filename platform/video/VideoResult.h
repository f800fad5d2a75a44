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
  CannotRender = -4, // the file is there, but nothing here can play it
  NotConnected = -5, // the graph holds no rendered stream to run or show
  WrongState = -6,   // waiting for the end of a graph that does not run
  OutOfMemory = -7,
};

inline constexpr bool Succeeded(VideoResult result) {
  return static_cast<std::int32_t>(result) >= 0;
}

} // namespace plat
