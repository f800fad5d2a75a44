#pragma once

#include "platform/video/FakeVideo.h"
#include "platform/video/VideoResult.h"

#include <cstdint>
#include <memory>

namespace plat {

namespace detail {
struct VideoGraphState;
} // namespace detail

// Where the video shows: full screen, or as a child of the game's window. Every call is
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
  VideoResult Connected() const;
  // The fake's scripted failure first, then InvalidParam unless `valid`; then, when
  // connected, `apply` records the change with the fake.
  template <class Apply> VideoResult Change(FakeVideoCall call, bool valid, Apply apply);

  std::shared_ptr<detail::VideoGraphState> state_;
};

} // namespace plat
