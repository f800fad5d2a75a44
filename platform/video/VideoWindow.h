#pragma once

#include "platform/video/FakeVideo.h"
#include "platform/video/VideoResult.h"

#include <cstdint>
#include <memory>

namespace plat {

namespace detail {
struct VideoGraphState;
} // namespace detail

// Where the video shows: full screen, or as a child of the game's window (its handle as
// the owner, a rectangle of its client area as the position, the whole of it until one
// is set). The real player follows a change at its next picture. Every call is
// NotConnected while no video stream is rendered.
class VideoWindow {
public:
  explicit VideoWindow(std::shared_ptr<detail::VideoGraphState> state) : state_(std::move(state)) {}

  VideoResult SetFullScreenMode(bool fullScreen);
  // `owner` is the game window's handle.
  VideoResult SetOwner(std::uintptr_t owner);
  VideoResult SetWindowStyle(std::uint32_t style);
  VideoResult SetWindowPosition(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);

private:
  // The fake's scripted failure first, then InvalidParam unless `valid`; then, when
  // connected, `place` makes the change to where the pictures go and `record` writes it
  // down with the fake.
  template <class Record, class Place>
  VideoResult Change(FakeVideoCall call, bool valid, Record record, Place place);

  std::shared_ptr<detail::VideoGraphState> state_;
};

} // namespace plat
