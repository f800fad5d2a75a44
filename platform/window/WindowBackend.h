#pragma once

#include "platform/window/WindowTypes.h"

#include <string>

namespace plat {

class Window;

// What a window needs of the system it is shown on. The Window keeps the state and the
// messages; the backend makes the system follow it and reports back through the
// window's backend operations (SetActivation, NoteMinimized, InvalidatePaint, Post,
// Input). Rectangles are client areas in screen coordinates.
class WindowBackend {
public:
  virtual ~WindowBackend() = default;

  // On failure `error` says why, in a line for the user.
  virtual bool Open(Window& owner, const std::string& title, WindowFrame frame, const WindowRect& client,
                    bool visible, std::string& error) = 0;
  virtual void Close() = 0;
  virtual void Show(ShowCommand command) = 0;
  virtual void Raise() = 0;
  virtual void SetFrame(WindowFrame frame) = 0;
  // `fullScreen` switches the display to the client's size.
  virtual void Place(const WindowRect& client, bool fullScreen, bool topmost) = 0;
  virtual void CaptureMouse(bool on) = 0;
  virtual void ShowCursor(bool show) = 0;
  // Reads what the system has for the window.
  virtual void Pump() = 0;
  // What shows the window, for the user: the backend, its driver and display.
  virtual std::string Describe() const = 0;
};

} // namespace plat
