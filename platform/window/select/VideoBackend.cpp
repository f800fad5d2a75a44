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

bool HasValue(const char* s) {
  return s != nullptr && s[0] != '\0';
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
    if (!reported.exchange(true)) {
      std::fprintf(stderr, "QUILL_VIDEO=%s is not a video backend (sdl, headless); choosing by the display\n",
                   quillVideo);
    }
  }
  return hasDisplay ? VideoBackend::Sdl : VideoBackend::Headless;
}

VideoBackend CurrentVideoBackend() {
  const bool hasDisplay = HasValue(std::getenv("DISPLAY")) || HasValue(std::getenv("WAYLAND_DISPLAY"));
  return PickVideoBackend(std::getenv("QUILL_VIDEO"), hasDisplay);
}

std::string DesktopName(VideoBackend backend) {
  if (backend == VideoBackend::Headless) {
    return "headless";
  }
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
