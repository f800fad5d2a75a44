/*
 * Works out what a key press types on a US board, using fixed tables and no system calls. A key
 * code is first turned into a virtual key, and VirtualKeyState builds the matching table of held
 * keys and locks from an InputFeed; TranslateToChar then combines the two into at most one
 * character. Nothing is remembered between calls, so the result depends on the arguments alone,
 * and the caller must take the key state at the moment that suits the press.
 */
#include "platform/input/KeyboardLayout.h"

#include "platform/input/InputFeed.h"
#include "platform/input/KeyCodes.h"

namespace plat {
namespace {

// Pairs a key code with its virtual key. A code appears once in the table, but a virtual key may
// appear twice: both Enter keys give Return, and both Shift, Control and Alt keys share one each.
// The table therefore cannot be read backwards to a single key. PrintScreen, the Super keys and
// Menu have no entry and translate to 0.
struct KeyEntry {
  std::uint8_t code;
  std::uint8_t vkey;
};

// Where each virtual key sits on a US board.
constexpr KeyEntry kUsKeys[] = {
    {keys::Escape, vkeys::Escape},
    {keys::Digit1, '1'},
    {keys::Digit2, '2'},
    {keys::Digit3, '3'},
    {keys::Digit4, '4'},
    {keys::Digit5, '5'},
    {keys::Digit6, '6'},
    {keys::Digit7, '7'},
    {keys::Digit8, '8'},
    {keys::Digit9, '9'},
    {keys::Digit0, '0'},
    {keys::Minus, vkeys::Minus},
    {keys::Equals, vkeys::Equals},
    {keys::Backspace, vkeys::Backspace},
    {keys::Tab, vkeys::Tab},
    {keys::Q, 'Q'},
    {keys::W, 'W'},
    {keys::E, 'E'},
    {keys::R, 'R'},
    {keys::T, 'T'},
    {keys::Y, 'Y'},
    {keys::U, 'U'},
    {keys::I, 'I'},
    {keys::O, 'O'},
    {keys::P, 'P'},
    {keys::LeftBracket, vkeys::LeftBracket},
    {keys::RightBracket, vkeys::RightBracket},
    {keys::Enter, vkeys::Return},
    {keys::LeftControl, vkeys::Control},
    {keys::A, 'A'},
    {keys::S, 'S'},
    {keys::D, 'D'},
    {keys::F, 'F'},
    {keys::G, 'G'},
    {keys::H, 'H'},
    {keys::J, 'J'},
    {keys::K, 'K'},
    {keys::L, 'L'},
    {keys::Semicolon, vkeys::Semicolon},
    {keys::Apostrophe, vkeys::Apostrophe},
    {keys::Grave, vkeys::Grave},
    {keys::LeftShift, vkeys::Shift},
    {keys::Backslash, vkeys::Backslash},
    {keys::Z, 'Z'},
    {keys::X, 'X'},
    {keys::C, 'C'},
    {keys::V, 'V'},
    {keys::B, 'B'},
    {keys::N, 'N'},
    {keys::M, 'M'},
    {keys::Comma, vkeys::Comma},
    {keys::Period, vkeys::Period},
    {keys::Slash, vkeys::Slash},
    {keys::RightShift, vkeys::Shift},
    {keys::NumpadMultiply, vkeys::Multiply},
    {keys::LeftAlt, vkeys::Alt},
    {keys::Space, vkeys::Space},
    {keys::CapsLock, vkeys::CapsLock},
    {keys::F1, vkeys::F1},
    {keys::F2, vkeys::F1 + 1},
    {keys::F3, vkeys::F1 + 2},
    {keys::F4, vkeys::F1 + 3},
    {keys::F5, vkeys::F1 + 4},
    {keys::F6, vkeys::F1 + 5},
    {keys::F7, vkeys::F1 + 6},
    {keys::F8, vkeys::F1 + 7},
    {keys::F9, vkeys::F1 + 8},
    {keys::F10, vkeys::F1 + 9},
    {keys::NumLock, vkeys::NumLock},
    {keys::ScrollLock, vkeys::ScrollLock},
    {keys::Numpad7, vkeys::Numpad0 + 7},
    {keys::Numpad8, vkeys::Numpad0 + 8},
    {keys::Numpad9, vkeys::Numpad0 + 9},
    {keys::NumpadMinus, vkeys::Subtract},
    {keys::Numpad4, vkeys::Numpad0 + 4},
    {keys::Numpad5, vkeys::Numpad0 + 5},
    {keys::Numpad6, vkeys::Numpad0 + 6},
    {keys::NumpadPlus, vkeys::Add},
    {keys::Numpad1, vkeys::Numpad0 + 1},
    {keys::Numpad2, vkeys::Numpad0 + 2},
    {keys::Numpad3, vkeys::Numpad0 + 3},
    {keys::Numpad0, vkeys::Numpad0},
    {keys::NumpadPeriod, vkeys::Decimal},
    {keys::ExtraBackslash, vkeys::ExtraBackslash},
    {keys::F11, vkeys::F1 + 10},
    {keys::F12, vkeys::F1 + 11},
    {keys::NumpadEnter, vkeys::Return},
    {keys::RightControl, vkeys::Control},
    {keys::NumpadDivide, vkeys::Divide},
    {keys::RightAlt, vkeys::Alt},
    {keys::Pause, vkeys::Pause},
    {keys::Home, vkeys::Home},
    {keys::Up, vkeys::Up},
    {keys::PageUp, vkeys::PageUp},
    {keys::Left, vkeys::Left},
    {keys::Right, vkeys::Right},
    {keys::End, vkeys::End},
    {keys::Down, vkeys::Down},
    {keys::PageDown, vkeys::PageDown},
    {keys::Insert, vkeys::Insert},
    {keys::Delete, vkeys::Delete},
};

// One virtual key with its character without and with Shift. The keypad operators, Space and the
// editing keys carry the same character twice, so Shift makes no difference to them. In the Ctrl
// table only `plain` is read.
struct CharEntry {
  std::uint8_t vkey;
  char plain;
  char shifted;
};

// The characters of the keys that are not letters; letters are worked out.
constexpr CharEntry kUsChars[] = {
    {'1', '1', '!'},
    {'2', '2', '@'},
    {'3', '3', '#'},
    {'4', '4', '$'},
    {'5', '5', '%'},
    {'6', '6', '^'},
    {'7', '7', '&'},
    {'8', '8', '*'},
    {'9', '9', '('},
    {'0', '0', ')'},
    {vkeys::Minus, '-', '_'},
    {vkeys::Equals, '=', '+'},
    {vkeys::LeftBracket, '[', '{'},
    {vkeys::RightBracket, ']', '}'},
    {vkeys::Backslash, '\\', '|'},
    {vkeys::ExtraBackslash, '\\', '|'},
    {vkeys::Semicolon, ';', ':'},
    {vkeys::Apostrophe, '\'', '"'},
    {vkeys::Grave, '`', '~'},
    {vkeys::Comma, ',', '<'},
    {vkeys::Period, '.', '>'},
    {vkeys::Slash, '/', '?'},
    {vkeys::Space, ' ', ' '},
    {vkeys::Return, '\r', '\r'},
    {vkeys::Backspace, '\b', '\b'},
    {vkeys::Tab, '\t', '\t'},
    {vkeys::Escape, '\x1b', '\x1b'},
    {vkeys::Multiply, '*', '*'},
    {vkeys::Add, '+', '+'},
    {vkeys::Subtract, '-', '-'},
    {vkeys::Divide, '/', '/'},
};

// What Ctrl makes of the keys that are not letters; the rest type nothing with it.
constexpr CharEntry kUsControlChars[] = {
    {vkeys::LeftBracket, '\x1b', 0}, {vkeys::Backslash, '\x1c', 0}, {vkeys::RightBracket, '\x1d', 0},
    {vkeys::Space, ' ', 0},          {vkeys::Return, '\n', 0},      {vkeys::Backspace, '\x7f', 0},
    {vkeys::Escape, '\x1b', 0},
};

// Bit 7 means held down; the lock bit is ignored, so a Caps Lock that is on but released is not
// down.
bool Down(const std::uint8_t* state, std::uint8_t vkey) {
  return (state[vkey] & 0x80) != 0;
}
// Bit 0 means the lock is on, whether or not its key is held at the moment.
bool On(const std::uint8_t* state, std::uint8_t vkey) {
  return (state[vkey] & 0x01) != 0;
}

// 0 when the key types nothing.
char CharOf(std::uint32_t vkey, const std::uint8_t* state) {
  const bool shift = Down(state, vkeys::Shift);
  const bool control = Down(state, vkeys::Control);
  // Tested before anything else, so Ctrl and Alt together silence letters too, which the Ctrl
  // branch below would otherwise turn into control characters.
  if (control && Down(state, vkeys::Alt)) {
    return 0;
  }
  if (vkey >= 'A' && vkey <= 'Z') {
    if (control) {
      // Ctrl+C: 0x43 - 0x41 + 1 = 3. The letters give 1 to 26, whatever Shift and Caps Lock say.
      return static_cast<char>(vkey - 'A' + 1);
    }
    // Shift and Caps Lock cancel each other: either one alone gives upper case, both together give
    // lower case.
    const bool upper = shift != On(state, vkeys::CapsLock);
    return static_cast<char>(upper ? vkey : vkey - 'A' + 'a');
  }
  // Settles every remaining key held with Ctrl, so the digits, the pad and the punctuation below
  // are reached only without it. Ctrl+Return gives '\n' where Return alone gives '\r', and Ctrl+1
  // gives nothing.
  if (control) {
    for (const CharEntry& e : kUsControlChars) {
      if (e.vkey == vkey) {
        return e.plain;
      }
    }
    return 0;
  }
  // With Num Lock on, 0x67 gives '0' + 7 = '7'; with it off, the pad digits type nothing. Shift
  // plays no part.
  if (vkey >= vkeys::Numpad0 && vkey <= vkeys::Numpad0 + 9) {
    return On(state, vkeys::NumLock) ? static_cast<char>('0' + (vkey - vkeys::Numpad0)) : 0;
  }
  if (vkey == vkeys::Decimal) {
    return On(state, vkeys::NumLock) ? '.' : 0;
  }
  // Caps Lock is not consulted here, so it leaves the digit row and punctuation alone: with it on,
  // 1 still types '1'.
  for (const CharEntry& e : kUsChars) {
    if (e.vkey == vkey) {
      return shift ? e.shifted : e.plain;
    }
  }
  return 0;
}

} // namespace

// A constant, whatever the system uses; it is the one id that the two translating functions
// accept.
KeyboardLayoutId CurrentKeyboardLayout() {
  return kKeyboardLayoutUs;
}

std::uint32_t ScanCodeToVirtualKey(std::uint32_t keyCode, KeyboardLayoutId layout) {
  if (layout != kKeyboardLayoutUs) {
    return 0;
  }
  // The whole number is compared, so a code above 0xFF, or one with a release bit set, matches
  // nothing and gives 0.
  for (const KeyEntry& e : kUsKeys) {
    if (e.code == keyCode) {
      return e.vkey;
    }
  }
  return 0;
}

int TranslateToChar(std::uint32_t virtualKey, std::uint32_t keyCode, const std::uint8_t* keyState, char* out,
                    KeyboardLayoutId layout) {
  constexpr std::uint32_t kReleaseBit = 0x8000;
  // `virtualKey` is limited to a byte because the key state has 256 entries. `keyCode` is used for
  // its release bit alone; the character comes from `virtualKey`.
  if (keyState == nullptr || out == nullptr || layout != kKeyboardLayoutUs || virtualKey > 0xFF ||
      (keyCode & kReleaseBit) != 0) {
    return 0;
  }
  const char c = CharOf(virtualKey, keyState);
  // Zero marks "no character", so a NUL is never handed out as a typed character.
  if (c == 0) {
    return 0;
  }
  // Writes a single character and no terminator; a caller that wants a string must end it itself.
  out[0] = c;
  return 1;
}

std::array<std::uint8_t, 256> VirtualKeyState(const InputFeed& feed) {
  std::array<std::uint8_t, 256> state{};
  for (const KeyEntry& e : kUsKeys) {
    if (feed.IsKeyDown(e.code)) {
      // Bits are only ever added, so with both Shift keys held, letting one go still leaves Shift
      // down: the other key's entry sets it.
      state[e.vkey] |= 0x80;
    }
  }
  // The sides apart as well as together.
  const auto side = [&](std::uint8_t code, std::uint8_t vkey) {
    if (feed.IsKeyDown(code)) {
      state[vkey] |= 0x80;
    }
  };
  // A held left Shift thus marks two entries, 0x10 from the table loop and 0xA0 here. CharOf reads
  // only the shared one.
  side(keys::LeftShift, vkeys::LeftShift);
  side(keys::RightShift, vkeys::RightShift);
  side(keys::LeftControl, vkeys::LeftControl);
  side(keys::RightControl, vkeys::RightControl);
  side(keys::LeftAlt, vkeys::LeftAlt);
  side(keys::RightAlt, vkeys::RightAlt);
  // Added beside bit 7, not in its place: Caps Lock on and held at once reads 0x81.
  if (feed.CapsLockOn()) {
    state[vkeys::CapsLock] |= 0x01;
  }
  if (feed.NumLockOn()) {
    state[vkeys::NumLock] |= 0x01;
  }
  return state;
}

} // namespace plat
