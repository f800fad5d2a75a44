#pragma once

#include "platform/video/VideoResult.h"

#include <memory>

namespace plat {

namespace detail {
struct VideoGraphState;
} // namespace detail

// Runs and stops a graph.
class VideoControl {
public:
  explicit VideoControl(std::shared_ptr<detail::VideoGraphState> state) : state_(std::move(state)) {}

  // NotConnected while nothing is rendered.
  VideoResult Run();
  VideoResult Stop();

private:
  std::shared_ptr<detail::VideoGraphState> state_;
};

} // namespace plat
