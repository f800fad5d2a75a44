#include "engine/input/CDIMouse.h"

#include <algorithm>

namespace {

// Wrapping sums: a cursor that has travelled far enough wraps, never traps.
std::int32_t Moved(std::int32_t at, std::int32_t by) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(at) + static_cast<std::uint32_t>(by));
}

} // namespace

CDIMouse::CDIMouse(plat::InputSystem* system, plat::InputWindow* window, bool exclusive) {
  const std::uint32_t cooperation = exclusive ? plat::kInputExclusive | plat::kInputForeground
                                              : plat::kInputNonExclusive | plat::kInputForeground;
  Create(system, plat::InputDeviceKind::Mouse, window, cooperation);
}

bool CDIMouse::Poll() {
  if (device_ == nullptr) {
    return false;
  }
  previous_ = current_;
  if (!plat::Succeeded(device_->GetState(sizeof current_, &current_))) {
    if (!Acquire() || !plat::Succeeded(device_->GetState(sizeof current_, &current_))) {
      // A mouse that cannot be read (its window in the back) moves nothing and holds
      // nothing down: the last report left standing would turn the hero, step the
      // items or drag a slider again in every frame until the window came back.
      current_ = plat::MouseState{};
      return false;
    }
  }
  cursorX_ = Moved(cursorX_, current_.x);
  cursorY_ = Moved(cursorY_, current_.y);
  return true;
}

void CDIMouse::ClearButtons() {
  std::fill(std::begin(current_.buttons), std::end(current_.buttons), 0);
  std::fill(std::begin(previous_.buttons), std::end(previous_.buttons), 0);
}

void CDIMouse::ClearMovement() {
  current_.x = 0;
  current_.y = 0;
  current_.wheel = 0;
}
