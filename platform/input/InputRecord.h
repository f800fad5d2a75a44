#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// One buffered event of an input device. For the keyboard the offset is the key code
// (KeyCodes.h) and bit 7 of the data is set for a press; for the mouse the offset names
// the field of MouseState that changed (kMouseOffset*) and the data is the movement
// (a signed value in the 32 bits) or, for a button, bit 7 set for a press.
struct InputRecord {
  std::uint32_t offset = 0;
  std::uint32_t data = 0;
  std::uint32_t timeStamp = 0; // TickCount() when the event arrived
  std::uint32_t sequence = 0;  // grows by one per event, across every device
  std::uintptr_t appData = 0;
};

inline constexpr std::uint32_t kInputPressedBit = 0x80;

inline constexpr bool IsPressData(std::uint32_t data) {
  return (data & kInputPressedBit) != 0;
}

// The immediate state of the mouse: the movement of each axis since the previous read
// of the state, and the buttons (bit 7 set while down). Its field offsets are the
// offsets of the mouse's buffered records.
struct MouseState {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t wheel = 0;
  std::uint8_t buttons[8] = {};
};

inline constexpr std::uint32_t kMouseButtonCount = 8;
inline constexpr std::uint32_t kMouseOffsetX = offsetof(MouseState, x);
inline constexpr std::uint32_t kMouseOffsetY = offsetof(MouseState, y);
inline constexpr std::uint32_t kMouseOffsetWheel = offsetof(MouseState, wheel);
inline constexpr std::uint32_t kMouseOffsetButton0 = offsetof(MouseState, buttons);
inline constexpr std::uint32_t MouseButtonOffset(std::uint32_t button) {
  return kMouseOffsetButton0 + button;
}

static_assert(kMouseOffsetX == 0 && kMouseOffsetY == 4 && kMouseOffsetWheel == 8 &&
              kMouseOffsetButton0 == 12);
static_assert(sizeof(MouseState) == 20);

// One notch of a mouse wheel, in the wheel's units.
inline constexpr std::int32_t kWheelNotch = 120;

inline constexpr std::uint32_t kKeyboardStateSize = 256;

} // namespace plat
