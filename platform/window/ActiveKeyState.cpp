/*
 * Copies the active window's 256 key bytes into the caller's buffer, from a zeroed local table
 * that stands in when no window is active.
 */
#include "platform/window/ActiveKeyState.h"

#include "platform/input/KeyboardLayout.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <array>

namespace plat {

bool GetVirtualKeyState(std::uint8_t* out) {
  if (out == nullptr) {
    return false;
  }
  std::array<std::uint8_t, 256> state{};
  if (const Window* window = ActiveWindow()) {
    state = VirtualKeyState(window->Input());
  }
  std::copy(state.begin(), state.end(), out);
  return true;
}

} // namespace plat
