/*
 * Turns the raw key and mouse reports of one window into numbered, time-stamped records for the
 * attached devices. Each report first updates the held state, and one that changes nothing stops
 * there; the rest go through Deliver, which passes a record to the devices of the matching kind.
 * Mouse movement takes a second path as well, added straight to each mouse's running sums. Devices
 * are held as plain pointers, so they must detach before they die.
 */
#include "platform/input/InputFeed.h"

#include "platform/input/InputDevice.h"
#include "platform/input/KeyCodes.h"
#include "platform/system/Clock.h"

#include <algorithm>
#include <atomic>

namespace plat {
namespace {

// One sequence for every device, so records of the keyboard and the mouse can be put
// back in the order they happened.
std::atomic<std::uint32_t> g_sequence{0};

} // namespace

InputFeed::~InputFeed() {
  // Devices outliving their window stop reading from it.
  const std::vector<InputDevice*> devices = devices_;
  // Walks a copy, so a device that detaches itself during the call cannot upset the loop.
  for (InputDevice* device : devices) {
    device->OnFeedGone();
  }
}

void InputFeed::Key(std::uint8_t code, bool down) {
  const std::uint8_t state = down ? kInputPressedBit : 0;
  // Also drops a release of a key already up, such as one arriving after SetActive cleared the
  // keys.
  if (keys_[code] == state) {
    return;
  }
  keys_[code] = state;
  // Sits after the repeat check, so holding the key down flips its lock once only.
  if (down && code == keys::CapsLock) {
    capsLock_ = !capsLock_;
  } else if (down && code == keys::NumLock) {
    numLock_ = !numLock_;
  }
  Deliver(true, code, state);
}

void InputFeed::MouseMove(std::int32_t dx, std::int32_t dy) {
  for (InputDevice* device : devices_) {
    if (device->Kind() == InputDeviceKind::Mouse) {
      device->AddMotion(kMouseOffsetX, dx);
      device->AddMotion(kMouseOffsetY, dy);
    }
  }
  // An axis that did not move gets no record: (3, 0) yields a single X record, (3, -5) an X and
  // then a Y with the next sequence number.
  if (dx != 0) {
    Deliver(false, kMouseOffsetX, static_cast<std::uint32_t>(dx));
  }
  if (dy != 0) {
    Deliver(false, kMouseOffsetY, static_cast<std::uint32_t>(dy));
  }
}

void InputFeed::MouseWheel(std::int32_t delta) {
  if (delta == 0) {
    return;
  }
  for (InputDevice* device : devices_) {
    if (device->Kind() == InputDeviceKind::Mouse) {
      device->AddMotion(kMouseOffsetWheel, delta);
    }
  }
  Deliver(false, kMouseOffsetWheel, static_cast<std::uint32_t>(delta));
}

void InputFeed::MouseButton(std::uint32_t button, bool down) {
  if (button >= kMouseButtonCount) {
    return;
  }
  const std::uint8_t state = down ? kInputPressedBit : 0;
  if (buttons_[button] == state) {
    return;
  }
  buttons_[button] = state;
  // Button 1 is reported at offset 12 + 1 = 13, its byte in MouseState.
  Deliver(false, MouseButtonOffset(button), state);
}

void InputFeed::SetActive(bool active) {
  if (active_ == active) {
    return;
  }
  active_ = active;
  if (!active) {
    // Cleared before the devices are told, so none of them sees a held key while handling the
    // loss. The locks keep their state.
    keys_.fill(0);
    buttons_.fill(0);
    const std::vector<InputDevice*> devices = devices_;
    for (InputDevice* device : devices) {
      device->OnDeactivate();
    }
  }
}

void InputFeed::Attach(InputDevice* device) {
  if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) {
    devices_.push_back(device);
  }
}

void InputFeed::Detach(InputDevice* device) {
  std::erase(devices_, device);
}

void InputFeed::Deliver(bool keyboard, std::uint32_t offset, std::uint32_t data) {
  InputRecord record;
  record.offset = offset;
  record.data = data;
  record.timeStamp = TickCount();
  // fetch_add returns the old value, so the first record is number 1. A number is used up even
  // when no device takes the record.
  record.sequence = g_sequence.fetch_add(1, std::memory_order_relaxed) + 1;
  const InputDeviceKind kind = keyboard ? InputDeviceKind::Keyboard : InputDeviceKind::Mouse;
  // Walks devices_ itself, not a copy, so Receive must not attach or detach a device.
  for (InputDevice* device : devices_) {
    if (device->Kind() == kind) {
      device->Receive(record);
    }
  }
}

} // namespace plat
