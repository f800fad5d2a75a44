#include "platform/video/VideoWindow.h"

#include "platform/video/VideoGraphState.h"

namespace plat {

VideoResult VideoWindow::Connected() const {
  const std::lock_guard lock(state_->mutex);
  return state_->rendered ? VideoResult::Ok : VideoResult::NotConnected;
}

template <class Apply> VideoResult VideoWindow::Change(FakeVideoCall call, bool valid, Apply apply) {
  if (const auto failure = state_->Enter(call)) {
    return *failure;
  }
  if (!valid) {
    return VideoResult::InvalidParam;
  }
  const VideoResult connected = Connected();
  if (Succeeded(connected) && state_->fake) {
    const std::lock_guard lock(state_->fake->mutex);
    apply(*state_->fake);
  }
  return connected;
}

VideoResult VideoWindow::SetFullScreenMode(bool fullScreen) {
  return Change(FakeVideoCall::SetFullScreenMode, true,
                [fullScreen](detail::FakeVideoState& fake) { fake.fullScreen = fullScreen; });
}

VideoResult VideoWindow::SetOwner(std::uintptr_t owner) {
  return Change(FakeVideoCall::SetOwner, true, [owner](detail::FakeVideoState& fake) { fake.owner = owner; });
}

VideoResult VideoWindow::SetWindowStyle(std::uint32_t style) {
  return Change(FakeVideoCall::SetWindowStyle, true,
                [style](detail::FakeVideoState& fake) { fake.windowStyle = style; });
}

VideoResult VideoWindow::SetWindowPosition(std::int32_t left, std::int32_t top, std::int32_t width,
                                           std::int32_t height) {
  return Change(FakeVideoCall::SetWindowPosition, width >= 0 && height >= 0,
                [&](detail::FakeVideoState& fake) {
                  fake.placement = FakeVideoPlacement{left, top, width, height};
                });
}

} // namespace plat
