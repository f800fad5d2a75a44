#include "platform/video/VideoEvents.h"

#include "platform/video/VideoGraphState.h"

namespace plat {

VideoResult VideoEvents::WaitForCompletion(std::uint32_t, std::int32_t& eventCode) {
  eventCode = 0;
  if (const auto failure = state_->Enter(FakeVideoCall::WaitForCompletion)) {
    return *failure;
  }
  const std::lock_guard lock(state_->mutex);
  if (!state_->running) {
    return VideoResult::WrongState;
  }
  if (!state_->fake) {
    // A running graph needs a backend that plays; none exists, so none can be running.
    return VideoResult::Failed;
  }
  // The fake plays the whole video in no time.
  eventCode = kVideoEventComplete;
  return VideoResult::Ok;
}

} // namespace plat
