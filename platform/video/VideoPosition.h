#pragma once

#include "platform/video/VideoResult.h"

#include <memory>

namespace plat {

namespace detail {
struct VideoGraphState;
} // namespace detail

// The graph's playback position. The intro only takes and releases it.
class VideoPosition {
public:
  explicit VideoPosition(std::shared_ptr<detail::VideoGraphState> state) : state_(std::move(state)) {}

  // Seconds; NotConnected while nothing is rendered.
  VideoResult Duration(double& seconds);

private:
  std::shared_ptr<detail::VideoGraphState> state_;
};

} // namespace plat
