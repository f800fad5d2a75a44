/*
 * Runs each change to where the video shows through one sequence in Change: refuse it, or edit the
 * shared VideoTarget under the state's mutex, note it with the fake if there is one, then hand the
 * new target to the playback if one exists. The setters supply only the two edits, so the checks
 * and the locking stay in one place.
 */
#include "platform/video/VideoWindow.h"

#include "platform/video/VideoGraphState.h"

namespace plat {

template <class Record, class Place>
VideoResult VideoWindow::Change(FakeVideoCall call, bool valid, Record record, Place place) {
  if (const auto failure = state_->Enter(call)) {
    return *failure;
  }
  if (!valid) {
    return VideoResult::InvalidParam;
  }
  std::shared_ptr<VideoPlayback> playback;
  VideoTarget target;
  {
    // The target and the playback pointer are copied out under this lock, so the fake's mutex and
    // SetTarget are reached after it is released; the shared_ptr copy keeps the playback alive
    // through that call.
    const std::lock_guard lock(state_->mutex);
    if (!state_->rendered) {
      return VideoResult::NotConnected;
    }
    place(state_->target);
    target = state_->target;
    playback = state_->playback;
  }
  if (state_->fake) {
    const std::lock_guard lock(state_->fake->mutex);
    record(*state_->fake);
  }
  if (playback) {
    playback->SetTarget(target);
  }
  return VideoResult::Ok;
}

VideoResult VideoWindow::SetFullScreenMode(bool fullScreen) {
  return Change(
      FakeVideoCall::SetFullScreenMode, true,
      [fullScreen](detail::FakeVideoState& fake) { fake.fullScreen = fullScreen; },
      [fullScreen](VideoTarget& target) { target.fullScreen = fullScreen; });
}

VideoResult VideoWindow::SetOwner(std::uintptr_t owner) {
  return Change(
      FakeVideoCall::SetOwner, true, [owner](detail::FakeVideoState& fake) { fake.owner = owner; },
      [owner](VideoTarget& target) { target.owner = owner; });
}

VideoResult VideoWindow::SetWindowStyle(std::uint32_t style) {
  // The style only makes the video window a child of its owner, which the player's
  // drawing into the owner's client area already is.
  return Change(
      FakeVideoCall::SetWindowStyle, true,
      [style](detail::FakeVideoState& fake) { fake.windowStyle = style; }, [](VideoTarget&) {});
}

VideoResult VideoWindow::SetWindowPosition(std::int32_t left, std::int32_t top, std::int32_t width,
                                           std::int32_t height) {
  // A zero size passes, and so do negative left and top; a width of -1 gives InvalidParam,
  // connected or not, unless Enter fails first.
  return Change(
      FakeVideoCall::SetWindowPosition, width >= 0 && height >= 0,
      [&](detail::FakeVideoState& fake) {
        fake.placement = FakeVideoPlacement{left, top, width, height};
      },
      [&](VideoTarget& target) {
        target.area = VideoArea{false, left, top, width, height};
      });
}

} // namespace plat
