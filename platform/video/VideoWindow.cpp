#include "platform/video/VideoWindow.h"

#include "platform/video/VideoGraphState.h"

namespace plat {

VideoResult VideoWindow::Connected() const {
  const std::lock_guard lock(state_->mutex);
  return state_->rendered ? VideoResult::Ok : VideoResult::NotConnected;
}

VideoResult VideoWindow::SetFullScreenMode(bool) {
  return Connected();
}
VideoResult VideoWindow::SetOwner(std::uintptr_t) {
  return Connected();
}
VideoResult VideoWindow::SetWindowStyle(std::uint32_t) {
  return Connected();
}

VideoResult VideoWindow::SetWindowPosition(std::int32_t, std::int32_t, std::int32_t width,
                                           std::int32_t height) {
  if (width < 0 || height < 0) {
    return VideoResult::InvalidParam;
  }
  return Connected();
}

} // namespace plat
