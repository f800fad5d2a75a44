#pragma once

#include "platform/input/InputRecord.h"

#include <array>
#include <cstdint>
#include <vector>

namespace plat {

class InputDevice;

// The raw keyboard and mouse events of one window, as its backend (or a test) reports
// them, handed on to the input devices attached to the window. It also keeps which keys
// and buttons are down right now, the truth behind every device's immediate state.
//
// Main thread only, like the window it belongs to.
class InputFeed {
public:
  InputFeed() = default;
  ~InputFeed();
  InputFeed(const InputFeed&) = delete;
  InputFeed& operator=(const InputFeed&) = delete;

  // A key went down or up. A press of a key already down (the system's key repeat) is
  // not an event for the devices.
  void Key(std::uint8_t code, bool down);
  void MouseMove(std::int32_t dx, std::int32_t dy);
  void MouseWheel(std::int32_t delta);
  // Buttons 0 (left), 1 (right), 2 (middle), 3 and 4 (side); others are ignored.
  void MouseButton(std::uint32_t button, bool down);

  // The window came to the front or went to the back. Going to the back lets go of
  // every key and button silently (the window will not hear them come up) and takes
  // the foreground devices away from their owners.
  void SetActive(bool active);
  bool Active() const { return active_; }

  bool IsKeyDown(std::uint8_t code) const { return keys_[code] != 0; }
  // 256 bytes, bit 7 set for each key that is down.
  const std::array<std::uint8_t, kKeyboardStateSize>& Keys() const { return keys_; }
  std::uint8_t Button(std::uint32_t button) const {
    return button < kMouseButtonCount ? buttons_[button] : 0;
  }
  // The lock keys: each press turns its lock on or off. A backend that knows the
  // system's locks sets them.
  bool CapsLockOn() const { return capsLock_; }
  bool NumLockOn() const { return numLock_; }
  void SetLocks(bool capsLock, bool numLock) {
    capsLock_ = capsLock;
    numLock_ = numLock;
  }

  // For InputDevice.
  void Attach(InputDevice* device);
  void Detach(InputDevice* device);

private:
  void Deliver(bool keyboard, std::uint32_t offset, std::uint32_t data);

  std::array<std::uint8_t, kKeyboardStateSize> keys_{};
  std::array<std::uint8_t, kMouseButtonCount> buttons_{};
  bool active_ = false;
  bool capsLock_ = false;
  bool numLock_ = false;
  std::vector<InputDevice*> devices_;
};

} // namespace plat
