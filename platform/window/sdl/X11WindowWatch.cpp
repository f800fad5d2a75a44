#include "platform/window/sdl/X11WindowWatch.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace plat::x11 {
namespace {

// GLX's own error numbers, counted from the extension's first error.
constexpr int kGlxBadDrawable = 2;
constexpr int kGlxBadCurrentWindow = 5;
constexpr int kGlxBadCurrentDrawable = 11;
constexpr int kGlxBadWindow = 12;

struct Watched {
  SDL_Window* sdl = nullptr;
  Display* display = nullptr;
  ::Window id = 0;
  int glxErrorBase = -1; // -1: the display has no GLX
  bool lost = false;
};

// Never destroyed, like the list of open windows (SdlWindow.cpp).
std::vector<Watched>& WatchedWindows() {
  static auto* const windows = new std::vector<Watched>;
  return *windows;
}

XErrorHandler g_previous = nullptr;
bool g_installed = false;

bool SaysWindowIsGone(const Watched& w, const XErrorEvent& e) {
  if (e.error_code == BadWindow || e.error_code == BadDrawable) {
    return true;
  }
  if (w.glxErrorBase < 0) {
    return false;
  }
  const int glx = e.error_code - w.glxErrorBase;
  return glx == kGlxBadDrawable || glx == kGlxBadCurrentWindow || glx == kGlxBadCurrentDrawable ||
         glx == kGlxBadWindow;
}

int OnXError(Display* display, XErrorEvent* error) {
  for (Watched& w : WatchedWindows()) {
    if (w.display != display || w.id != error->resourceid) {
      continue;
    }
    if (w.lost) {
      return 0; // what is still sent about a window already gone
    }
    if (SaysWindowIsGone(w, *error)) {
      w.lost = true;
      return 0;
    }
  }
  return g_previous != nullptr ? g_previous(display, error) : 0;
}

Watched* Find(SDL_Window* window) {
  auto& windows = WatchedWindows();
  const auto it =
      std::find_if(windows.begin(), windows.end(), [&](const Watched& w) { return w.sdl == window; });
  return it != windows.end() ? &*it : nullptr;
}

bool Lists(const char* drivers, std::string_view driver) {
  std::string_view rest = drivers;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    if (rest.substr(0, comma) == driver) {
      return true;
    }
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return false;
}

} // namespace

void Watch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11 || Find(window) != nullptr) {
    return;
  }
  Watched w;
  w.sdl = window;
  w.display = info.info.x11.display;
  w.id = info.info.x11.window;
  int opcode = 0;
  int firstEvent = 0;
  int firstError = 0;
  if (XQueryExtension(w.display, "GLX", &opcode, &firstEvent, &firstError)) {
    w.glxErrorBase = firstError;
  }
  WatchedWindows().push_back(w);
  if (!g_installed) {
    g_previous = XSetErrorHandler(OnXError);
    g_installed = true;
  }
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void Unwatch(SDL_Window* window) {
  Watched* const w = Find(window);
  if (w == nullptr) {
    return;
  }
  XSync(w->display, False);
  auto& windows = WatchedWindows();
  std::erase_if(windows, [&](const Watched& each) { return each.sdl == window; });
  if (windows.empty() && g_installed) {
    XSetErrorHandler(g_previous);
    g_previous = nullptr;
    g_installed = false;
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
  }
}

bool IsLost(SDL_Window* window) {
  const Watched* const w = Find(window);
  return w != nullptr && w->lost;
}

void Note(const SDL_SysWMmsg* message) {
  if (message == nullptr || message->subsystem != SDL_SYSWM_X11) {
    return;
  }
  const XEvent& event = message->msg.x11.event;
  if (event.type != DestroyNotify) {
    return;
  }
  for (Watched& w : WatchedWindows()) {
    if (w.id == event.xdestroywindow.window) {
      w.lost = true;
    }
  }
}

std::string UnusedDisplayNote(const char* currentDriver) {
  const char* const display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0' || currentDriver == nullptr) {
    return {};
  }
  const std::string_view driver = currentDriver;
  if (driver == "x11" || driver == "wayland") {
    return {};
  }
  const char* const asked = std::getenv("SDL_VIDEODRIVER");
  if (asked != nullptr && asked[0] != '\0' && !Lists(asked, "x11")) {
    return {};
  }
  return std::string("the X display ") + display + " cannot be opened";
}

} // namespace plat::x11
