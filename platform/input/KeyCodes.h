/*
 * Names the byte-sized codes by which keys travel through the input code: InputFeed indexes its
 * 256-byte key array with them and sends them as the offset of keyboard records, and
 * KeyboardLayout.cpp looks them up to find the virtual key. A code stands for a place on the
 * board, not for a character. Bit 7 here is part of the code and tells an extended key from its
 * plain twin; the press bit of the same value lives in a record's data, so the two must not be
 * mixed.
 */
#pragma once

#include <cstdint>

// Key codes of the keyboard device: the set-1 scan code of each key, with 0x80 added
// for the keys whose scan code carries the extended prefix. The game keeps these
// numbers in its bindings, so they are fixed here once for every backend.
namespace plat::keys {

inline constexpr std::uint8_t Escape = 0x01;
// The digits follow the row on the board, so 1 to 9 are the digit plus 1 (7 is 0x08), while 0
// comes after 9 at 0x0B and breaks that sum.
inline constexpr std::uint8_t Digit1 = 0x02;
inline constexpr std::uint8_t Digit2 = 0x03;
inline constexpr std::uint8_t Digit3 = 0x04;
inline constexpr std::uint8_t Digit4 = 0x05;
inline constexpr std::uint8_t Digit5 = 0x06;
inline constexpr std::uint8_t Digit6 = 0x07;
inline constexpr std::uint8_t Digit7 = 0x08;
inline constexpr std::uint8_t Digit8 = 0x09;
inline constexpr std::uint8_t Digit9 = 0x0A;
inline constexpr std::uint8_t Digit0 = 0x0B;
inline constexpr std::uint8_t Minus = 0x0C;
inline constexpr std::uint8_t Equals = 0x0D;
inline constexpr std::uint8_t Backspace = 0x0E;
inline constexpr std::uint8_t Tab = 0x0F;
// Letters are numbered along the rows, Q to P, A to L and Z to M, so a letter's code cannot be
// worked out from its place in the alphabet; a table is needed.
inline constexpr std::uint8_t Q = 0x10;
inline constexpr std::uint8_t W = 0x11;
inline constexpr std::uint8_t E = 0x12;
inline constexpr std::uint8_t R = 0x13;
inline constexpr std::uint8_t T = 0x14;
inline constexpr std::uint8_t Y = 0x15;
inline constexpr std::uint8_t U = 0x16;
inline constexpr std::uint8_t I = 0x17;
inline constexpr std::uint8_t O = 0x18;
inline constexpr std::uint8_t P = 0x19;
inline constexpr std::uint8_t LeftBracket = 0x1A;
inline constexpr std::uint8_t RightBracket = 0x1B;
inline constexpr std::uint8_t Enter = 0x1C;
inline constexpr std::uint8_t LeftControl = 0x1D;
inline constexpr std::uint8_t A = 0x1E;
inline constexpr std::uint8_t S = 0x1F;
inline constexpr std::uint8_t D = 0x20;
inline constexpr std::uint8_t F = 0x21;
inline constexpr std::uint8_t G = 0x22;
inline constexpr std::uint8_t H = 0x23;
inline constexpr std::uint8_t J = 0x24;
inline constexpr std::uint8_t K = 0x25;
inline constexpr std::uint8_t L = 0x26;
inline constexpr std::uint8_t Semicolon = 0x27;
inline constexpr std::uint8_t Apostrophe = 0x28;
inline constexpr std::uint8_t Grave = 0x29;
inline constexpr std::uint8_t LeftShift = 0x2A;
inline constexpr std::uint8_t Backslash = 0x2B;
inline constexpr std::uint8_t Z = 0x2C;
inline constexpr std::uint8_t X = 0x2D;
inline constexpr std::uint8_t C = 0x2E;
inline constexpr std::uint8_t V = 0x2F;
inline constexpr std::uint8_t B = 0x30;
inline constexpr std::uint8_t N = 0x31;
inline constexpr std::uint8_t M = 0x32;
inline constexpr std::uint8_t Comma = 0x33;
inline constexpr std::uint8_t Period = 0x34;
inline constexpr std::uint8_t Slash = 0x35;
inline constexpr std::uint8_t RightShift = 0x36;
inline constexpr std::uint8_t NumpadMultiply = 0x37;
inline constexpr std::uint8_t LeftAlt = 0x38;
inline constexpr std::uint8_t Space = 0x39;
inline constexpr std::uint8_t CapsLock = 0x3A;
// F1 to F10 are consecutive, but F11 and F12 lie apart at 0x57 and 0x58, so F1 + 10 gives NumLock,
// not F11.
inline constexpr std::uint8_t F1 = 0x3B;
inline constexpr std::uint8_t F2 = 0x3C;
inline constexpr std::uint8_t F3 = 0x3D;
inline constexpr std::uint8_t F4 = 0x3E;
inline constexpr std::uint8_t F5 = 0x3F;
inline constexpr std::uint8_t F6 = 0x40;
inline constexpr std::uint8_t F7 = 0x41;
inline constexpr std::uint8_t F8 = 0x42;
inline constexpr std::uint8_t F9 = 0x43;
inline constexpr std::uint8_t F10 = 0x44;
inline constexpr std::uint8_t NumLock = 0x45;
inline constexpr std::uint8_t ScrollLock = 0x46;
// The pad is numbered by rows from the top, 7 8 9, 4 5 6, 1 2 3, with minus and plus in between at
// 0x4A and 0x4E; the digit cannot be computed from the code.
inline constexpr std::uint8_t Numpad7 = 0x47;
inline constexpr std::uint8_t Numpad8 = 0x48;
inline constexpr std::uint8_t Numpad9 = 0x49;
inline constexpr std::uint8_t NumpadMinus = 0x4A;
inline constexpr std::uint8_t Numpad4 = 0x4B;
inline constexpr std::uint8_t Numpad5 = 0x4C;
inline constexpr std::uint8_t Numpad6 = 0x4D;
inline constexpr std::uint8_t NumpadPlus = 0x4E;
inline constexpr std::uint8_t Numpad1 = 0x4F;
inline constexpr std::uint8_t Numpad2 = 0x50;
inline constexpr std::uint8_t Numpad3 = 0x51;
inline constexpr std::uint8_t Numpad0 = 0x52;
inline constexpr std::uint8_t NumpadPeriod = 0x53;
inline constexpr std::uint8_t ExtraBackslash = 0x56; // the key beside the left Shift on 102-key boards
inline constexpr std::uint8_t F11 = 0x57;
inline constexpr std::uint8_t F12 = 0x58;
// From here on the codes have 0x80 added: this one is Enter's 0x1C + 0x80 = 0x9C, which keeps the
// two Enter keys apart.
inline constexpr std::uint8_t NumpadEnter = 0x9C;
inline constexpr std::uint8_t RightControl = 0x9D;
inline constexpr std::uint8_t NumpadDivide = 0xB5;
// 0x37 + 0x80, the extended twin of NumpadMultiply.
inline constexpr std::uint8_t PrintScreen = 0xB7;
inline constexpr std::uint8_t RightAlt = 0xB8;
// 0x45 + 0x80, so it differs from NumLock in bit 7 alone; masking that bit off would confuse the
// two.
inline constexpr std::uint8_t Pause = 0xC5;
// The navigation keys are the numeric pad's codes plus 0x80: Home is 0x47 + 0x80 = 0xC7, the twin
// of Numpad7. The gaps at 0xCA, 0xCC and 0xCE fall where the pad has minus, 5 and plus, which have
// no twin here.
inline constexpr std::uint8_t Home = 0xC7;
inline constexpr std::uint8_t Up = 0xC8;
inline constexpr std::uint8_t PageUp = 0xC9;
inline constexpr std::uint8_t Left = 0xCB;
inline constexpr std::uint8_t Right = 0xCD;
inline constexpr std::uint8_t End = 0xCF;
inline constexpr std::uint8_t Down = 0xD0;
inline constexpr std::uint8_t PageDown = 0xD1;
inline constexpr std::uint8_t Insert = 0xD2;
inline constexpr std::uint8_t Delete = 0xD3;
// These three have no plain twin in this list: 0x5B, 0x5C and 0x5D are not used.
inline constexpr std::uint8_t LeftSuper = 0xDB;
inline constexpr std::uint8_t RightSuper = 0xDC;
inline constexpr std::uint8_t Menu = 0xDD;

} // namespace plat::keys
