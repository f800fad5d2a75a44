#include "platform/window/sdl/X11WindowWatch.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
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

// Displays whose connection broke. Kept to the end: Xlib's display record stays, and
// nothing may be asked of it again.
std::vector<Display*>& GoneDisplays() {
  static auto* const displays = new std::vector<Display*>;
  return *displays;
}

bool IsGone(const Display* display) {
  const auto& gone = GoneDisplays();
  return std::find(gone.begin(), gone.end(), display) != gone.end();
}

XErrorHandler g_previous = nullptr;
XIOErrorHandler g_previousIo = nullptr;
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

// Xlib calls this first when a connection breaks, then the display's exit handler, which
// by default ends the process. On a watched display both return, and the X call that
// found the break returns as if the server had answered nothing; Xlib then refuses
// further requests on that display, except the waits for an event that never comes,
// which the window's close keeps away from.
int OnXIoError(Display* display) {
  if (IsGone(display)) {
    return 0;
  }
  bool watched = false;
  for (Watched& w : WatchedWindows()) {
    if (w.display == display) {
      w.lost = true;
      watched = true;
    }
  }
  if (!watched) {
    return g_previousIo != nullptr ? g_previousIo(display) : 0;
  }
  GoneDisplays().push_back(display);
  const char* const name = DisplayString(display);
  std::fprintf(stderr, "quillmere: the X display %s is gone; the game ends\n",
               name != nullptr && name[0] != '\0' ? name : "(unnamed)");
  std::fflush(stderr);
  return 0;
}

void StayAfterIoError(Display* /*display*/, void* /*data*/) {}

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
    g_previousIo = XSetIOErrorHandler(OnXIoError);
    g_installed = true;
  }
  XSetIOErrorExitHandler(w.display, StayAfterIoError, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void Unwatch(SDL_Window* window) {
  Watched* const w = Find(window);
  if (w == nullptr) {
    return;
  }
  Display* const display = w->display;
  if (!IsGone(display)) {
    XSync(display, False);
  }
  auto& windows = WatchedWindows();
  std::erase_if(windows, [&](const Watched& each) { return each.sdl == window; });
  const bool displayInUse = std::any_of(windows.begin(), windows.end(),
                                        [&](const Watched& each) { return each.display == display; });
  if (!displayInUse && !IsGone(display)) {
    XSetIOErrorExitHandler(display, nullptr, nullptr); // Xlib's own again
  }
  // Handlers stay while a broken display is about: SDL's video, never stopped on it,
  // may still reach it when the process ends.
  if (windows.empty() && g_installed && GoneDisplays().empty()) {
    XSetErrorHandler(g_previous);
    XSetIOErrorHandler(g_previousIo);
    g_previous = nullptr;
    g_previousIo = nullptr;
    g_installed = false;
  }
  if (windows.empty()) {
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
  }
}

bool IsLost(SDL_Window* window) {
  const Watched* const w = Find(window);
  return w != nullptr && w->lost;
}

// Looks at each event waiting without taking any: they stay for SDL.
Bool NoteDestroyOf(Display* /*display*/, XEvent* event, XPointer arg) {
  auto* const w = reinterpret_cast<Watched*>(arg);
  if (event->type == DestroyNotify && event->xdestroywindow.window == w->id) {
    w->lost = true;
  }
  return False;
}

bool IsLostNow(SDL_Window* window) {
  Watched* const w = Find(window);
  if (w == nullptr) {
    return false;
  }
  // Finding no match, the look flushes and reads what the server sent: a broken
  // connection is found here, in the I/O error handler, and a window another program
  // destroyed by its DestroyNotify, rather than inside the driver's next request.
  if (!w->lost && !IsGone(w->display)) {
    XEvent unused;
    XCheckIfEvent(w->display, &unused, NoteDestroyOf, reinterpret_cast<XPointer>(w));
  }
  return w->lost;
}

bool DisplayIsGone(SDL_Window* window) {
  const Watched* const w = Find(window);
  return w != nullptr && IsGone(w->display);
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
