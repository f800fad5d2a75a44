#pragma once

namespace plat {

class InputFeed;

// What an input device needs of the window it cooperates with. The window implements it:
// platform/window builds on the input (it feeds it), so the input never includes the
// window.
class InputWindow {
public:
  virtual bool IsDestroyed() const = 0;
  // The keyboard and mouse events the window receives.
  virtual InputFeed& Input() = 0;
  // Exclusive use of the mouse keeps the pointer inside the window and hidden.
  virtual void CaptureMouse(bool on) = 0;

protected:
  ~InputWindow() = default;
};

} // namespace plat
