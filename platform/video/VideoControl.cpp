/*
 * Starts and stops a graph's playback: a scripted failure returns before anything changes;
 * otherwise the playback and the running flag change under one lock.
 */
#include "platform/video/VideoControl.h"

#include "platform/video/VideoGraphState.h"

namespace plat {

VideoResult VideoControl::Run() {
  if (const auto failure = state_->Enter(FakeVideoCall::Run)) {
    return *failure;
  }
  const std::lock_guard lock(state_->mutex);
  if (!state_->rendered) {
    return VideoResult::NotConnected;
  }
  // A graph rendered under a fake has no playback; the running flag alone lets WaitForCompletion
  // succeed.
  if (state_->playback) {
    state_->playback->Run();
  }
  state_->running = true;
  return VideoResult::Ok;
}

VideoResult VideoControl::Stop() {
  if (const auto failure = state_->Enter(FakeVideoCall::Stop)) {
    return *failure;
  }
  const std::lock_guard lock(state_->mutex);
  if (state_->playback) {
    state_->playback->Stop();
  }
  state_->running = false;
  return VideoResult::Ok;
}

} // namespace plat
