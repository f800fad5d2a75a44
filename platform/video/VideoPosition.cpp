#include "platform/video/VideoPosition.h"

#include "platform/video/VideoGraphState.h"

namespace plat {

VideoResult VideoPosition::Duration(double& seconds) {
  seconds = 0.0;
  const std::lock_guard lock(state_->mutex);
  return state_->rendered ? VideoResult::Ok : VideoResult::NotConnected;
}

} // namespace plat
