#pragma once

#include "platform/video/VideoResult.h"

#include <cstdint>
#include <memory>

namespace plat {

namespace detail {
struct VideoGraphState;
} // namespace detail

// The codes WaitForCompletion gives: the playback came to its end, or the window it
// played in was closed.
inline constexpr std::int32_t kVideoEventComplete = 1;
inline constexpr std::int32_t kVideoEventUserAbort = 2;

// The graph's events.
class VideoEvents {
public:
  explicit VideoEvents(std::shared_ptr<detail::VideoGraphState> state) : state_(std::move(state)) {}

  // Waits until the running graph has played to its end (at once under a FakeVideo),
  // playing it meanwhile on the waiting thread (VideoPlayback.h), or until its window
  // was closed (kVideoEventUserAbort), or for `timeoutMs` (kWaitInfinite: no limit;
  // Timeout). A graph that does not run never ends, so the wait is refused at once with
  // WrongState (never hangs).
  VideoResult WaitForCompletion(std::uint32_t timeoutMs, std::int32_t& eventCode);

private:
  std::shared_ptr<detail::VideoGraphState> state_;
};

} // namespace plat
