/*
 * Checks the US keyboard layout in two steps: a key code becomes a virtual key, and the virtual
 * key with a 256-byte key state becomes a character. Type() runs both steps with a state built
 * from modifier bits, and a table of cases compares the results. Other tests cover keys, layouts
 * and arguments that must be refused. The last one builds the state from an InputFeed with
 * VirtualKeyState() and passes it to the same translation.
 */
#include "platform/input/KeyboardLayout.h"
#include "platform/input/InputFeed.h"
#include "platform/input/KeyCodes.h"

#include <gtest/gtest.h>

#include <array>

namespace {

namespace keys = plat::keys;
namespace vkeys = plat::vkeys;

// Separate bits, so that a case can combine them, as in kShift | kCaps.
enum Mods : unsigned { kNone = 0, kShift = 1, kCaps = 2, kCtrl = 4, kAlt = 8, kNum = 16 };

// The character a press of `code` types on the US layout with those keys and locks; 0
// when it types nothing.
char Type(std::uint8_t code, unsigned mods) {
  // In an entry the high bit, 0x80, means the key is held, and the low bit, 0x01, means a lock is
  // switched on.
  std::array<std::uint8_t, 256> state{};
  if (mods & kShift) {
    // Sets the side-less entry as well as the left one, as VirtualKeyState() does for a real Shift
    // key.
    state[vkeys::Shift] = state[vkeys::LeftShift] = 0x80;
  }
  if (mods & kCtrl) {
    state[vkeys::Control] = 0x80;
  }
  if (mods & kAlt) {
    state[vkeys::Alt] = 0x80;
  }
  if (mods & kCaps) {
    state[vkeys::CapsLock] = 0x01;
  }
  if (mods & kNum) {
    state[vkeys::NumLock] = 0x01;
  }
  const plat::KeyboardLayoutId layout = plat::CurrentKeyboardLayout();
  char out = 0;
  const int n =
      plat::TranslateToChar(plat::ScanCodeToVirtualKey(code, layout), code, state.data(), &out, layout);
  // `out` starts as 0, so a call that reports no character must leave it alone, and one that
  // reports a character must write something other than 0.
  EXPECT_EQ(n == 1, out != 0);
  return out;
}

TEST(KeyboardLayout, TypesTheUsCharacters) {
  struct Case {
    std::uint8_t code;
    unsigned mods;
    char expected;
  };
  // Shift and Caps Lock cancel out for letters. Ctrl turns a letter into its place in the
  // alphabet, so C gives 3, while Ctrl with Alt gives nothing. Keypad digits need Num Lock; the
  // keypad's * and / do not.
  const Case cases[] = {
      {keys::A, kNone, 'a'},
      {keys::A, kShift, 'A'},
      {keys::A, kCaps, 'A'},
      {keys::A, kShift | kCaps, 'a'},
      {keys::Z, kAlt, 'z'}, // Alt alone still types (the system character)
      {keys::C, kCtrl, '\x03'},
      {keys::C, kCtrl | kAlt, 0},
      {keys::Digit1, kNone, '1'},
      {keys::Digit1, kShift, '!'},
      {keys::Digit2, kShift, '@'},
      {keys::Digit0, kShift, ')'},
      {keys::Digit5, kCaps, '5'}, // Caps Lock is for letters only
      {keys::Minus, kShift, '_'},
      {keys::Equals, kNone, '='},
      {keys::LeftBracket, kShift, '{'},
      {keys::Backslash, kShift, '|'},
      {keys::Semicolon, kShift, ':'},
      {keys::Apostrophe, kShift, '"'},
      {keys::Grave, kShift, '~'},
      {keys::Comma, kShift, '<'},
      {keys::Slash, kNone, '/'},
      {keys::Space, kShift, ' '},
      {keys::Enter, kNone, '\r'},
      {keys::NumpadEnter, kNone, '\r'},
      {keys::Enter, kCtrl, '\n'},
      {keys::Backspace, kNone, '\b'},
      {keys::Tab, kNone, '\t'},
      {keys::Escape, kNone, '\x1b'},
      {keys::Digit1, kCtrl, 0},
      {keys::Numpad7, kNone, 0},
      {keys::Numpad7, kNum, '7'},
      {keys::NumpadPeriod, kNum, '.'},
      {keys::NumpadMultiply, kNone, '*'},
      {keys::NumpadDivide, kNone, '/'},
      {keys::F1, kNone, 0},
      {keys::Up, kNone, 0},
      {keys::LeftShift, kShift, 0},
      {keys::LeftAlt, kAlt, 0},
  };
  for (const Case& c : cases) {
    // The cast keeps the code from being printed as a character. std::hex stays in force, so the
    // modifier bits come out in hexadecimal too.
    EXPECT_EQ(Type(c.code, c.mods), c.expected) << "key 0x" << std::hex << int(c.code) << " mods " << c.mods;
  }
}

TEST(KeyboardLayout, KeyCodesMapToVirtualKeysWithoutSides) {
  const plat::KeyboardLayoutId us = plat::kKeyboardLayoutUs;
  EXPECT_EQ(plat::ScanCodeToVirtualKey(keys::A, us), static_cast<std::uint32_t>('A'));
  EXPECT_EQ(plat::ScanCodeToVirtualKey(keys::Digit0, us), static_cast<std::uint32_t>('0'));
  // Both Shift keys map to the same side-less key; which side was pressed shows in the key state,
  // not here.
  EXPECT_EQ(plat::ScanCodeToVirtualKey(keys::LeftShift, us), vkeys::Shift);
  EXPECT_EQ(plat::ScanCodeToVirtualKey(keys::RightShift, us), vkeys::Shift);
  EXPECT_EQ(plat::ScanCodeToVirtualKey(keys::RightAlt, us), vkeys::Alt);
  EXPECT_EQ(plat::ScanCodeToVirtualKey(keys::Left, us), vkeys::Left);
  // 0 is the answer for codes that have no key, including one wider than a byte.
  EXPECT_EQ(plat::ScanCodeToVirtualKey(0x00, us), 0u);
  EXPECT_EQ(plat::ScanCodeToVirtualKey(0x7F, us), 0u);
  EXPECT_EQ(plat::ScanCodeToVirtualKey(0x1000, us), 0u);
  EXPECT_EQ(plat::ScanCodeToVirtualKey(keys::A, 0x0407), 0u) << "no other layout";
}

TEST(KeyboardLayout, RefusesWhatItCannotTranslate) {
  std::array<std::uint8_t, 256> state{};
  // A marker value: after all five refused calls the last check finds it unchanged.
  char out = 'x';
  const plat::KeyboardLayoutId us = plat::kKeyboardLayoutUs;
  EXPECT_EQ(plat::TranslateToChar('A', keys::A | 0x8000, state.data(), &out, us), 0) << "a release";
  EXPECT_EQ(plat::TranslateToChar('A', keys::A, nullptr, &out, us), 0);
  EXPECT_EQ(plat::TranslateToChar('A', keys::A, state.data(), nullptr, us), 0);
  EXPECT_EQ(plat::TranslateToChar('A', keys::A, state.data(), &out, 0x0407), 0);
  // The low byte of 0x1041 is 'A', so cutting the value down to a byte would wrongly type a
  // letter.
  EXPECT_EQ(plat::TranslateToChar(0x1041, keys::A, state.data(), &out, us), 0) << "beyond the table";
  EXPECT_EQ(out, 'x') << "nothing typed, nothing written";
}

TEST(KeyboardLayout, KeyStateFollowsTheFeedAndItsLocks) {
  plat::InputFeed feed;
  feed.Key(keys::RightShift, true);
  feed.Key(keys::Q, true);
  // The lock flips on the press, and the release leaves it on. The entry therefore ends with the
  // low bit set and the high bit clear.
  feed.Key(keys::CapsLock, true);
  feed.Key(keys::CapsLock, false);
  auto state = plat::VirtualKeyState(feed);
  EXPECT_EQ(state[vkeys::Shift], 0x80);
  EXPECT_EQ(state[vkeys::RightShift], 0x80);
  EXPECT_EQ(state[vkeys::LeftShift], 0);
  EXPECT_EQ(state['Q'], 0x80);
  EXPECT_EQ(state[vkeys::CapsLock], 0x01) << "on, and no longer held";
  char out = 0;
  ASSERT_EQ(plat::TranslateToChar('Q', keys::Q, state.data(), &out, plat::kKeyboardLayoutUs), 1);
  EXPECT_EQ(out, 'q') << "Shift with Caps Lock on";

  feed.Key(keys::CapsLock, true);
  // The state is a snapshot and has to be taken again after new events. The key is still down
  // here, so the held bit is set while the lock bit is clear.
  state = plat::VirtualKeyState(feed);
  EXPECT_EQ(state[vkeys::CapsLock], 0x80) << "a second press turns it off";
}

} // namespace
