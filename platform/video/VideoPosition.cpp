/*
 * Answers the duration query from the fake's value or the real player's file information, once a
 * scripted failure has had its chance to end the call.
 */
#include "platform/video/VideoPosition.h"

#include "platform/video/VideoGraphState.h"

namespace plat {

VideoResult VideoPosition::Duration(double& seconds) {
  seconds = 0.0;
  if (const auto failure = state_->Enter(FakeVideoCall::Duration)) {
    return *failure;
  }
  std::shared_ptr<VideoPlayback> playback;
  {
    const std::lock_guard lock(state_->mutex);
    if (!state_->rendered) {
      return VideoResult::NotConnected;
    }
    // Copied so that the player is asked after the lock is released.
    playback = state_->playback;
  }
  if (state_->fake) {
    const std::lock_guard lock(state_->fake->mutex);
    seconds = state_->fake->duration;
  } else if (playback) {
    seconds = playback->Info().duration;
  }
  return VideoResult::Ok;
}

} // namespace plat
