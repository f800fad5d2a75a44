#include "platform/video/VideoEvents.h"

#include "platform/video/VideoGraphState.h"

namespace plat {

VideoResult VideoEvents::WaitForCompletion(std::uint32_t, std::int32_t& eventCode) {
  eventCode = 0;
  const std::lock_guard lock(state_->mutex);
  if (!state_->running) {
    return VideoResult::WrongState;
  }
  // A running graph needs a backend that plays; none exists, so none can be running.
  return VideoResult::Failed;
}

} // namespace plat
