#include "platform/video/VideoEvents.h"

#include "platform/video/VideoGraphState.h"

namespace plat {

VideoResult VideoEvents::WaitForCompletion(std::uint32_t timeoutMs, std::int32_t& eventCode) {
  eventCode = 0;
  if (const auto failure = state_->Enter(FakeVideoCall::WaitForCompletion)) {
    return *failure;
  }
  std::shared_ptr<VideoPlayback> playback;
  {
    const std::lock_guard lock(state_->mutex);
    if (!state_->running) {
      return VideoResult::WrongState;
    }
    if (state_->fake) {
      // The fake plays the whole video in no time.
      eventCode = kVideoEventComplete;
      return VideoResult::Ok;
    }
    playback = state_->playback;
  }
  if (!playback) {
    return VideoResult::WrongState;
  }
  // Not under the lock: a Stop from another thread must reach the playback.
  switch (playback->Wait(timeoutMs)) {
  case VideoWaitEnd::Complete:
    eventCode = kVideoEventComplete;
    return VideoResult::Ok;
  case VideoWaitEnd::UserAbort:
    eventCode = kVideoEventUserAbort;
    return VideoResult::Ok;
  case VideoWaitEnd::TimedOut:
    return VideoResult::Timeout;
  case VideoWaitEnd::NotRunning:
    break;
  }
  return VideoResult::WrongState;
}

} // namespace plat
