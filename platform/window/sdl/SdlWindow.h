#pragma once

#include "platform/window/WindowBackend.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace plat {

// A real window through SDL2. SDL positions and sizes windows by their client area and
// the desktop draws the frame, so the frame adds nothing here. SDL's own signal handlers
// are turned off: the Window turns SIGINT and SIGTERM into Close itself. A window that
// another program destroys is a Close too, its close hooks run as soon as the loss is
// seen (X11WindowWatch.h).
//
// The video subsystem is started with the first window and stopped with the last.
// Windows are opened for OpenGL (3.3 core, 24-bit depth and 8-bit stencil), so the
// graphics device can draw into them; where the system has no OpenGL the window still
// opens and the device then says it is not available.
class SdlWindow final : public WindowBackend {
public:
  SdlWindow() = default;
  ~SdlWindow() override;

  static ScreenSize PrimaryScreenSize();
  static WindowRect FrameInsets(WindowFrame) { return {}; }

  bool Open(Window& owner, const std::string& title, WindowFrame frame, const WindowRect& client,
            bool visible, std::string& error) override;
  void Close() override;
  void Show(ShowCommand command) override;
  void Raise() override;
  void SetFrame(WindowFrame frame) override;
  void Place(const WindowRect& client, bool fullScreen, bool topmost) override;
  void CaptureMouse(bool on) override;
  void ShowCursor(bool show) override;
  void Pump() override;
  // "sdl (driver x11, display :0)"; "no display" for the drivers that show nothing,
  // with why SDL did not use the X display that DISPLAY names when it fell back to one
  // of them on its own.
  std::string Describe() const override;

  // Whether SDL has the window in full screen now (for tests).
  bool SystemFullScreen() const;
  // Whether X said the window, or the connection to its display, is gone: nothing may
  // be shown in it any more, even before its close hooks run.
  bool SystemWindowLost() const;
  // SDL's window, for the OpenGL device that draws into it; null while closed.
  SDL_Window* Handle() const { return window_; }
  // Runs `hook` once, just before SDL's window goes (the window closes or ends) while
  // SDL still runs: a device that draws into it takes its OpenGL context down then.
  // A later AddCloseHook of the same owner replaces the hook; RemoveCloseHook drops it.
  void AddCloseHook(const void* owner, std::function<void()> hook);
  void RemoveCloseHook(const void* owner);

private:
  void Handle(const SDL_Event& event);
  void RunCloseHooks();

  Window* owner_ = nullptr;
  SDL_Window* window_ = nullptr;
  std::uint32_t id_ = 0;
  // Whether the loss of the system's window (X11WindowWatch.h) was taken in.
  bool lostSeen_ = false;
  std::string displayNote_;
  std::vector<std::pair<const void*, std::function<void()>>> closeHooks_;
};

// The key code (KeyCodes.h) of an SDL scancode; 0 for a key the game cannot name.
std::uint8_t KeyCodeFromSdlScancode(int scancode);

} // namespace plat
