// The one place that knows every window backend. It lives in a folder of its own
// because the backends build on platform/window, which therefore never includes them.

#include "platform/window/VideoBackend.h"

#include "platform/window/headless/HeadlessWindow.h"
#include "platform/window/sdl/SdlWindow.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

// Chooses between the SDL window and the headless one from environment variables, then builds the
// chosen backend or asks it for sizes. CurrentVideoBackend reads the environment and leaves the
// decision to PickVideoBackend, which, like HasDisplay, works on its arguments alone. A variable
// set to the empty string counts as unset throughout. The one state kept between calls is the flag
// that holds the complaint about a bad QUILL_VIDEO to a single line.
bool HasValue(const char* s) {
  return s != nullptr && s[0] != '\0';
}

// SDL falls back along its list, so one driver that shows something is enough.
bool OnlyOffscreenDrivers(const char* sdlVideoDriver) {
  if (sdlVideoDriver == nullptr) {
    return false;
  }
  // Stays false for "" or ",", so a list naming no driver is not taken for an offscreen one.
  // "dummy,,offscreen" gives true; "dummy,x11" returns false at x11.
  bool named = false;
  std::string_view rest = sdlVideoDriver;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view driver = rest.substr(0, comma);
    if (!driver.empty()) {
      if (!IsOffscreenSdlDriver(driver)) {
        return false;
      }
      named = true;
    }
    // After the last name find gives npos, and npos + 1 wraps to 0: without this test rest would
    // never shrink and the loop would not end.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return named;
}

} // namespace

VideoBackend PickVideoBackend(const char* quillVideo, bool hasDisplay) {
  if (HasValue(quillVideo)) {
    if (std::strcmp(quillVideo, "sdl") == 0) {
      return VideoBackend::Sdl;
    }
    if (std::strcmp(quillVideo, "headless") == 0) {
      return VideoBackend::Headless;
    }
    static std::atomic<bool> reported{false};
    // exchange hands back the old value, so one caller alone prints, even among several threads; a
    // different bad value later is not reported.
    if (!reported.exchange(true)) {
      std::fprintf(stderr, "QUILL_VIDEO=%s is not a video backend (sdl, headless); choosing by the display\n",
                   quillVideo);
    }
  }
  return hasDisplay ? VideoBackend::Sdl : VideoBackend::Headless;
}

VideoBackend CurrentVideoBackend() {
  return PickVideoBackend(std::getenv("QUILL_VIDEO"), CurrentHasDisplay());
}

bool IsOffscreenSdlDriver(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy";
}

bool HasDisplay(const char* display, const char* waylandDisplay, const char* sdlVideoDriver) {
  return (HasValue(display) || HasValue(waylandDisplay)) && !OnlyOffscreenDrivers(sdlVideoDriver);
}

bool CurrentHasDisplay() {
  return HasDisplay(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("SDL_VIDEODRIVER"));
}

std::string DesktopName(VideoBackend backend) {
  if (backend == VideoBackend::Headless) {
    return "headless";
  }
  // An offscreen window must not stand for the game on the user's real desktop.
  if (OnlyOffscreenDrivers(std::getenv("SDL_VIDEODRIVER"))) {
    return "offscreen";
  }
  // Wayland comes before X: where both variables are set, the name is built from WAYLAND_DISPLAY.
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); HasValue(wayland)) {
    return std::string("wayland:") + wayland;
  }
  if (const char* x = std::getenv("DISPLAY"); HasValue(x)) {
    return std::string("x:") + x;
  }
  return "sdl";
}

std::unique_ptr<WindowBackend> MakeWindowBackend(VideoBackend backend) {
  if (backend == VideoBackend::Sdl) {
    return std::make_unique<SdlWindow>();
  }
  return std::make_unique<HeadlessWindow>();
}

ScreenSize BackendScreenSize(VideoBackend backend) {
  return backend == VideoBackend::Sdl ? SdlWindow::PrimaryScreenSize() : HeadlessWindow::PrimaryScreenSize();
}

WindowRect BackendFrameInsets(VideoBackend backend, WindowFrame frame) {
  return backend == VideoBackend::Sdl ? SdlWindow::FrameInsets(frame) : HeadlessWindow::FrameInsets(frame);
}

} // namespace plat
