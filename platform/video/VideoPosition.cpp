#include "platform/video/VideoPosition.h"

#include "platform/video/VideoGraphState.h"

namespace plat {

VideoResult VideoPosition::Duration(double& seconds) {
  seconds = 0.0;
  if (const auto failure = state_->Enter(FakeVideoCall::Duration)) {
    return *failure;
  }
  {
    const std::lock_guard lock(state_->mutex);
    if (!state_->rendered) {
      return VideoResult::NotConnected;
    }
  }
  if (state_->fake) {
    const std::lock_guard lock(state_->fake->mutex);
    seconds = state_->fake->duration;
  }
  return VideoResult::Ok;
}

} // namespace plat
