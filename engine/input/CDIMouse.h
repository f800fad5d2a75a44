#pragma once

#include "engine/input/CDIDevice.h"
#include "platform/input/InputRecord.h"

#include <cstdint>

// The mouse: the state of the last two polls (the axes' movement since the poll
// before, the eight buttons) and the cursor, the sum of every movement since creation.
class CDIMouse final : public CDIDevice {
public:
  // The buffered records of a button carry this offset plus the button's number.
  static constexpr std::uint32_t kButtonOffset = plat::kMouseOffsetButton0;

  // Exclusive cooperation is exclusive and foreground; otherwise shared and foreground.
  CDIMouse(plat::InputSystem* system, plat::InputWindow* window, bool exclusive);

  // The previous state becomes the last one read; a successful read moves the cursor,
  // a failed one leaves no movement and no button down.
  bool Poll() override;

  // Bit 7 of the button's byte in the last poll; false for a button the mouse lacks.
  bool IsButtonDown(std::uint32_t button) const {
    return button < plat::kMouseButtonCount && (current_.buttons[button] & plat::kInputPressedBit) != 0;
  }
  void ClearButtons();
  // No movement on any axis in the last poll; the cursor stays where it is.
  void ClearMovement();

  const plat::MouseState& Current() const { return current_; }
  const plat::MouseState& Previous() const { return previous_; }
  // Never clamped: the cursor goes where the movements take it.
  std::int32_t CursorX() const { return cursorX_; }
  std::int32_t CursorY() const { return cursorY_; }
  // The screens keep the cursor on the screen by writing it back.
  void SetCursor(std::int32_t x, std::int32_t y) {
    cursorX_ = x;
    cursorY_ = y;
  }

private:
  plat::MouseState current_;
  plat::MouseState previous_;
  std::int32_t cursorX_ = 0;
  std::int32_t cursorY_ = 0;
};
