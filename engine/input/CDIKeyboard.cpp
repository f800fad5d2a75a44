/*
 * Reads a keyboard in two ways, as a snapshot of all keys and as buffered events, and turns either
 * into a character. GetHeldChar works on the snapshot of the last Poll, GetTypedChar on the
 * records of the last ReadBuffered, so the matching read has to come first.
 */
#include "engine/input/CDIKeyboard.h"

#include "platform/input/InputFeed.h"

CDIKeyboard::CDIKeyboard(plat::InputSystem* system, plat::InputWindow* window, bool exclusive, bool* overflow)
    : overflow_(overflow), layout_(plat::CurrentKeyboardLayout()) {
  const std::uint32_t cooperation =
      exclusive ? plat::kInputExclusive | plat::kInputForeground
                : plat::kInputNonExclusive | plat::kInputForeground | plat::kInputNoSystemKey;
  // The result is not kept: after a failed set-up device_ is null, which the methods test for.
  Create(system, plat::InputDeviceKind::Keyboard, window, cooperation);
}

bool CDIKeyboard::Poll() {
  if (device_ == nullptr) {
    return false;
  }
  // Saved before the read overwrites it. If the read fails, Acquire zeroes both snapshots, so
  // previous_ is then all zero.
  previous_ = current_;
  if (plat::Succeeded(device_->GetState(plat::kKeyboardStateSize, current_.data()))) {
    return true;
  }
  if (!Acquire()) {
    return false;
  }
  return plat::Succeeded(device_->GetState(plat::kKeyboardStateSize, current_.data()));
}

bool CDIKeyboard::ReadBuffered() {
  if (device_ == nullptr) {
    return false;
  }
  const plat::InputResult first = ReadRecords();
  // Handled before FinishRead so that an incomplete set of events is dropped whole; the frame
  // counts as read, with no records. The flag is only ever set here, so its owner has to clear it.
  if (first == plat::InputResult::BufferOverflow) {
    if (overflow_ != nullptr) {
      *overflow_ = true;
    }
    Flush();
    return true;
  }
  return FinishRead(first);
}

bool CDIKeyboard::Acquire() {
  ClearState();
  return CDIDevice::Acquire();
}

bool CDIKeyboard::Unacquire() {
  ClearState();
  return CDIDevice::Unacquire();
}

void CDIKeyboard::ClearState() {
  current_.fill(0);
  previous_.fill(0);
}

bool CDIKeyboard::FillKeyState() {
  const plat::InputFeed* const feed = device_ != nullptr ? device_->Feed() : nullptr;
  if (feed == nullptr) {
    return false;
  }
  keyState_ = plat::VirtualKeyState(*feed);
  return true;
}

// Reads keyState_, so FillKeyState must have run first.
void CDIKeyboard::Translate(std::uint32_t keyCode, char* out) const {
  const std::uint32_t virtualKey = plat::ScanCodeToVirtualKey(keyCode, layout_);
  plat::TranslateToChar(virtualKey, keyCode, keyState_.data(), out, layout_);
}

char CDIKeyboard::GetHeldChar() {
  if (!FillKeyState()) {
    return 0;
  }
  // Each translation that types something overwrites the one before.
  char out[2] = {};
  for (std::uint32_t code = 0; code < plat::kKeyboardStateSize; ++code) {
    if ((current_[code] & plat::kInputPressedBit) != 0) {
      Translate(code, out);
    }
  }
  // The highest held code that types something wins: with 30 and 48 both held, the character of 48
  // is returned. Zero means none.
  return out[0];
}

char CDIKeyboard::GetTypedChar() {
  if (!FillKeyState()) {
    return 0;
  }
  char out[2] = {};
  // Records are walked in stored order, so the last press that types something wins.
  for (const plat::InputRecord& record : Records()) {
    if (plat::IsPressData(record.data)) {
      Translate(record.offset, out);
    }
  }
  return out[0];
}
