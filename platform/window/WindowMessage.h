#pragma once

#include <cstdint>

namespace plat {

class Window;

enum class WindowMessageType : std::uint32_t {
  Create,          // sent while the window is being opened; a result of -1 refuses it
  Destroy,         // sent while the window is being destroyed
  Activate,        // value: 1 the window came to the front, 0 it went to the back
  Paint,           // the window needs drawing; removing it from the queue validates it
  Close,           // the user (close button, Alt+F4, SIGINT, SIGTERM) asks the window to close
  EraseBackground, // sent before a paint of a window whose background must be cleared
  ActivateApp,     // value: 1 the program came to the front, 0 another one did
  KeyDown,         // value: the key code (KeyCodes.h); detail: kKeyDetail* bits
  KeyUp,
  SystemKeyDown, // a key pressed while Alt is held (and F10)
  SystemKeyUp,   // a key released while Alt is held, and Alt's own release
  SystemChar,    // value: the character a system key typed
  Quit,          // no window; value: the exit code given to PostQuit
};

// Bits of the detail word of the key messages.
inline constexpr std::intptr_t kKeyDetailAlt = 0x1;    // Alt was down
inline constexpr std::intptr_t kKeyDetailRepeat = 0x2; // the key was already down (key repeat)

struct WindowMessage {
  Window* window = nullptr;
  WindowMessageType type = WindowMessageType::Quit;
  std::uintptr_t value = 0;
  std::intptr_t detail = 0;
};

// A window's message procedure: what it returns goes back to whoever sent the message.
using WindowProc = std::intptr_t (*)(Window* window, WindowMessageType type, std::uintptr_t value,
                                     std::intptr_t detail);

} // namespace plat
