/*
 * Turns SDL's number for a physical key into the 8-bit key code that the input feed and the key
 * messages carry. A constant table pairs the two, and one lookup function searches it from the
 * front. SdlWindow::Handle calls the lookup for each key press and release it is given, then uses
 * the code both to update the owner's input state and to fill the posted message. The table is
 * read-only and the lookup keeps no state, so calls need no order or set-up.
 */
#include "platform/input/KeyCodes.h"
#include "platform/window/sdl/SdlWindow.h"

#include <SDL2/SDL.h>

namespace plat {
namespace {

// One pair of the table. Scancodes name a key's position, not the letter printed on it: the key
// right of Tab gives SDL_SCANCODE_Q, and so keys::Q, even on a French keyboard where it types an
// A.
struct ScancodeEntry {
  SDL_Scancode sdl;
  // Must not be 0, which the lookup returns for a key without an entry.
  std::uint8_t code;
};

// The order of the rows does not affect the result as long as each scancode appears once; of two
// rows with the same scancode, the later would never be reached. Left and right modifiers, and the
// main and keypad Enter, have rows of their own. Handle tests for LeftAlt, RightAlt and F10 by
// code to choose the system key messages, so without those rows such presses would post nothing.
constexpr ScancodeEntry kScancodes[] = {
    {SDL_SCANCODE_ESCAPE, keys::Escape},
    {SDL_SCANCODE_1, keys::Digit1},
    {SDL_SCANCODE_2, keys::Digit2},
    {SDL_SCANCODE_3, keys::Digit3},
    {SDL_SCANCODE_4, keys::Digit4},
    {SDL_SCANCODE_5, keys::Digit5},
    {SDL_SCANCODE_6, keys::Digit6},
    {SDL_SCANCODE_7, keys::Digit7},
    {SDL_SCANCODE_8, keys::Digit8},
    {SDL_SCANCODE_9, keys::Digit9},
    {SDL_SCANCODE_0, keys::Digit0},
    {SDL_SCANCODE_MINUS, keys::Minus},
    {SDL_SCANCODE_EQUALS, keys::Equals},
    {SDL_SCANCODE_BACKSPACE, keys::Backspace},
    {SDL_SCANCODE_TAB, keys::Tab},
    {SDL_SCANCODE_Q, keys::Q},
    {SDL_SCANCODE_W, keys::W},
    {SDL_SCANCODE_E, keys::E},
    {SDL_SCANCODE_R, keys::R},
    {SDL_SCANCODE_T, keys::T},
    {SDL_SCANCODE_Y, keys::Y},
    {SDL_SCANCODE_U, keys::U},
    {SDL_SCANCODE_I, keys::I},
    {SDL_SCANCODE_O, keys::O},
    {SDL_SCANCODE_P, keys::P},
    {SDL_SCANCODE_LEFTBRACKET, keys::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, keys::RightBracket},
    {SDL_SCANCODE_RETURN, keys::Enter},
    {SDL_SCANCODE_LCTRL, keys::LeftControl},
    {SDL_SCANCODE_A, keys::A},
    {SDL_SCANCODE_S, keys::S},
    {SDL_SCANCODE_D, keys::D},
    {SDL_SCANCODE_F, keys::F},
    {SDL_SCANCODE_G, keys::G},
    {SDL_SCANCODE_H, keys::H},
    {SDL_SCANCODE_J, keys::J},
    {SDL_SCANCODE_K, keys::K},
    {SDL_SCANCODE_L, keys::L},
    {SDL_SCANCODE_SEMICOLON, keys::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, keys::Apostrophe},
    {SDL_SCANCODE_GRAVE, keys::Grave},
    {SDL_SCANCODE_LSHIFT, keys::LeftShift},
    {SDL_SCANCODE_BACKSLASH, keys::Backslash},
    {SDL_SCANCODE_Z, keys::Z},
    {SDL_SCANCODE_X, keys::X},
    {SDL_SCANCODE_C, keys::C},
    {SDL_SCANCODE_V, keys::V},
    {SDL_SCANCODE_B, keys::B},
    {SDL_SCANCODE_N, keys::N},
    {SDL_SCANCODE_M, keys::M},
    {SDL_SCANCODE_COMMA, keys::Comma},
    {SDL_SCANCODE_PERIOD, keys::Period},
    {SDL_SCANCODE_SLASH, keys::Slash},
    {SDL_SCANCODE_RSHIFT, keys::RightShift},
    {SDL_SCANCODE_KP_MULTIPLY, keys::NumpadMultiply},
    {SDL_SCANCODE_LALT, keys::LeftAlt},
    {SDL_SCANCODE_SPACE, keys::Space},
    {SDL_SCANCODE_CAPSLOCK, keys::CapsLock},
    {SDL_SCANCODE_F1, keys::F1},
    {SDL_SCANCODE_F2, keys::F2},
    {SDL_SCANCODE_F3, keys::F3},
    {SDL_SCANCODE_F4, keys::F4},
    {SDL_SCANCODE_F5, keys::F5},
    {SDL_SCANCODE_F6, keys::F6},
    {SDL_SCANCODE_F7, keys::F7},
    {SDL_SCANCODE_F8, keys::F8},
    {SDL_SCANCODE_F9, keys::F9},
    {SDL_SCANCODE_F10, keys::F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, keys::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, keys::ScrollLock},
    {SDL_SCANCODE_KP_7, keys::Numpad7},
    {SDL_SCANCODE_KP_8, keys::Numpad8},
    {SDL_SCANCODE_KP_9, keys::Numpad9},
    {SDL_SCANCODE_KP_MINUS, keys::NumpadMinus},
    {SDL_SCANCODE_KP_4, keys::Numpad4},
    {SDL_SCANCODE_KP_5, keys::Numpad5},
    {SDL_SCANCODE_KP_6, keys::Numpad6},
    {SDL_SCANCODE_KP_PLUS, keys::NumpadPlus},
    {SDL_SCANCODE_KP_1, keys::Numpad1},
    {SDL_SCANCODE_KP_2, keys::Numpad2},
    {SDL_SCANCODE_KP_3, keys::Numpad3},
    {SDL_SCANCODE_KP_0, keys::Numpad0},
    {SDL_SCANCODE_KP_PERIOD, keys::NumpadPeriod},
    {SDL_SCANCODE_NONUSBACKSLASH, keys::ExtraBackslash},
    {SDL_SCANCODE_F11, keys::F11},
    {SDL_SCANCODE_F12, keys::F12},
    {SDL_SCANCODE_KP_ENTER, keys::NumpadEnter},
    {SDL_SCANCODE_RCTRL, keys::RightControl},
    {SDL_SCANCODE_KP_DIVIDE, keys::NumpadDivide},
    {SDL_SCANCODE_PRINTSCREEN, keys::PrintScreen},
    {SDL_SCANCODE_RALT, keys::RightAlt},
    {SDL_SCANCODE_PAUSE, keys::Pause},
    {SDL_SCANCODE_HOME, keys::Home},
    {SDL_SCANCODE_UP, keys::Up},
    {SDL_SCANCODE_PAGEUP, keys::PageUp},
    {SDL_SCANCODE_LEFT, keys::Left},
    {SDL_SCANCODE_RIGHT, keys::Right},
    {SDL_SCANCODE_END, keys::End},
    {SDL_SCANCODE_DOWN, keys::Down},
    {SDL_SCANCODE_PAGEDOWN, keys::PageDown},
    {SDL_SCANCODE_INSERT, keys::Insert},
    {SDL_SCANCODE_DELETE, keys::Delete},
    {SDL_SCANCODE_LGUI, keys::LeftSuper},
    {SDL_SCANCODE_RGUI, keys::RightSuper},
    {SDL_SCANCODE_APPLICATION, keys::Menu},
};

} // namespace

// Takes a plain int, so a number SDL has no name for is simply not found.
std::uint8_t KeyCodeFromSdlScancode(int scancode) {
  for (const ScancodeEntry& e : kScancodes) {
    if (e.sdl == scancode) {
      return e.code;
    }
  }
  // F13, for example, has no row and ends here: Handle then only refreshes the lock states and
  // posts no key message.
  return 0;
}

} // namespace plat
