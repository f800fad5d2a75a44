#pragma once

#include <array>
#include <cstdint>

namespace plat {

class InputFeed;

// Turning keys into the characters the player types. Two numberings meet here: the key
// codes of the keyboard device (KeyCodes.h), which name a place on the board, and the
// virtual keys below, which name what the layout puts there. A key-state table is 256
// bytes indexed by virtual key: bit 7 set while the key is down, bit 0 set while a lock
// key (Caps Lock, Num Lock) is on.

using KeyboardLayoutId = std::uint32_t;
// The US English layout, the only one there is: every key code means what it means on
// a US board, whatever the system's own layout.
inline constexpr KeyboardLayoutId kKeyboardLayoutUs = 0x0409;

namespace vkeys {
inline constexpr std::uint8_t Backspace = 0x08;
inline constexpr std::uint8_t Tab = 0x09;
inline constexpr std::uint8_t Return = 0x0D;
inline constexpr std::uint8_t Shift = 0x10;
inline constexpr std::uint8_t Control = 0x11;
inline constexpr std::uint8_t Alt = 0x12;
inline constexpr std::uint8_t Pause = 0x13;
inline constexpr std::uint8_t CapsLock = 0x14;
inline constexpr std::uint8_t Escape = 0x1B;
inline constexpr std::uint8_t Space = 0x20;
inline constexpr std::uint8_t PageUp = 0x21;
inline constexpr std::uint8_t PageDown = 0x22;
inline constexpr std::uint8_t End = 0x23;
inline constexpr std::uint8_t Home = 0x24;
inline constexpr std::uint8_t Left = 0x25;
inline constexpr std::uint8_t Up = 0x26;
inline constexpr std::uint8_t Right = 0x27;
inline constexpr std::uint8_t Down = 0x28;
inline constexpr std::uint8_t Insert = 0x2D;
inline constexpr std::uint8_t Delete = 0x2E;
// Digits are '0'..'9' (0x30..0x39) and letters 'A'..'Z' (0x41..0x5A).
inline constexpr std::uint8_t Numpad0 = 0x60; // .. Numpad9 = 0x69
inline constexpr std::uint8_t Multiply = 0x6A;
inline constexpr std::uint8_t Add = 0x6B;
inline constexpr std::uint8_t Subtract = 0x6D;
inline constexpr std::uint8_t Decimal = 0x6E;
inline constexpr std::uint8_t Divide = 0x6F;
inline constexpr std::uint8_t F1 = 0x70; // .. F12 = 0x7B
inline constexpr std::uint8_t NumLock = 0x90;
inline constexpr std::uint8_t ScrollLock = 0x91;
inline constexpr std::uint8_t LeftShift = 0xA0;
inline constexpr std::uint8_t RightShift = 0xA1;
inline constexpr std::uint8_t LeftControl = 0xA2;
inline constexpr std::uint8_t RightControl = 0xA3;
inline constexpr std::uint8_t LeftAlt = 0xA4;
inline constexpr std::uint8_t RightAlt = 0xA5;
inline constexpr std::uint8_t Semicolon = 0xBA;
inline constexpr std::uint8_t Equals = 0xBB;
inline constexpr std::uint8_t Comma = 0xBC;
inline constexpr std::uint8_t Minus = 0xBD;
inline constexpr std::uint8_t Period = 0xBE;
inline constexpr std::uint8_t Slash = 0xBF;
inline constexpr std::uint8_t Grave = 0xC0;
inline constexpr std::uint8_t LeftBracket = 0xDB;
inline constexpr std::uint8_t Backslash = 0xDC;
inline constexpr std::uint8_t RightBracket = 0xDD;
inline constexpr std::uint8_t Apostrophe = 0xDE;
inline constexpr std::uint8_t ExtraBackslash = 0xE2;
} // namespace vkeys

// The layout of the calling thread.
KeyboardLayoutId CurrentKeyboardLayout();

// The virtual key at a key code, not telling left from right (both Shift keys give
// vkeys::Shift). 0 for a code the layout has no key for, or an unknown layout.
std::uint32_t ScanCodeToVirtualKey(std::uint32_t keyCode, KeyboardLayoutId layout);

// The character that a press of `virtualKey` types with the keys and locks of
// `keyState` (256 bytes): 1 with the character in out[0], or 0 with `out` untouched
// when the press types nothing (no character on the key, Ctrl and Alt together, an
// unknown layout, null arguments). Shift and Caps Lock choose the upper case of letters;
// Shift alone the upper row of the other keys; Ctrl with a letter gives its control
// character. `keyCode` is the key's code as the device numbers it; a code with bit 15
// set is a release, which types nothing.
int TranslateToChar(std::uint32_t virtualKey, std::uint32_t keyCode, const std::uint8_t* keyState, char* out,
                    KeyboardLayoutId layout);

// The key-state table of what `feed` holds down and which locks it has on.
std::array<std::uint8_t, 256> VirtualKeyState(const InputFeed& feed);

} // namespace plat
