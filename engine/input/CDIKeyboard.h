#pragma once

#include "engine/input/CDIDevice.h"
#include "platform/input/KeyboardLayout.h"

#include <array>
#include <cstdint>

// The keyboard: the key states of the last two polls (256 bytes each, indexed by key
// code, bit 7 set while the key is down) and the translation of keys into characters.
class CDIKeyboard final : public CDIDevice {
public:
  // `overflow` is the input manager's flag, set when a read finds that events were lost
  // (may be null). Exclusive cooperation is exclusive and foreground; otherwise the
  // keyboard is shared, foreground and keeps the system keys.
  CDIKeyboard(plat::InputSystem* system, plat::InputWindow* window, bool exclusive, bool* overflow);

  // The previous state becomes the last one read.
  bool Poll() override;
  // A first read that finds lost events sets the overflow flag and drops the frame's
  // records (none of those events counts as a press or a release); it still succeeds.
  bool ReadBuffered() override;
  // Both zero the key states first.
  bool Acquire() override;
  bool Unacquire() override;

  // The character typed by the keys held now (the one of the highest key code that
  // types one), with the Shift and lock keys as they stand; 0 when none.
  char GetHeldChar();
  // The character of the last key of this frame's records that went down and types
  // one; 0 when none.
  char GetTypedChar();

  bool IsKeyDown(std::uint8_t key) const { return (current_[key] & plat::kInputPressedBit) != 0; }
  void ClearState();

  const std::array<std::uint8_t, plat::kKeyboardStateSize>& Current() const { return current_; }
  const std::array<std::uint8_t, plat::kKeyboardStateSize>& Previous() const { return previous_; }

private:
  // The key-state table of the window's input (held keys and locks); false when the
  // keyboard has no window any more.
  bool FillKeyState();
  // Translates one key into `out` when it types a character.
  void Translate(std::uint32_t keyCode, char* out) const;

  bool* const overflow_;
  std::array<std::uint8_t, plat::kKeyboardStateSize> current_{};
  std::array<std::uint8_t, plat::kKeyboardStateSize> previous_{};
  std::array<std::uint8_t, 256> keyState_{};
  const plat::KeyboardLayoutId layout_;
};
