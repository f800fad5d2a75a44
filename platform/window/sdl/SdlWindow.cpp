#include "platform/window/sdl/SdlWindow.h"

#include "platform/input/KeyCodes.h"
#include "platform/input/KeyboardLayout.h"
#include "platform/window/VideoBackend.h"
#include "platform/window/Window.h"
#include "platform/window/sdl/GlDriverPin.h"
#include "platform/window/sdl/X11WindowWatch.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace plat {
namespace {

// Every open SDL window, to route the events SDL gathers for all of them at once.
// Never destroyed: a process that ends through exit() with a window open (a library's
// fatal error) closes that window from the window system's destructor, which may run
// after this list's would have.
std::vector<SdlWindow*>& OpenWindows() {
  static auto* const windows = new std::vector<SdlWindow*>;
  return *windows;
}

// On failure SDL_GetError says why.
bool StartVideo() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// SDL's video started for a look at the screen before any window was open, held for
// the window that follows rather than stopped in between. Stopping it closes the
// program's connection to the X server; a server whose last client leaves resets
// (Xvfb does, as xvfb-run starts it) and refuses connections meanwhile, and SDL, not
// reaching the display for the window, would fall back to its offscreen driver.
bool g_videoHeldForWindow = false;

// SDL numbers buttons from 1: left, middle, right, then the two side buttons.
std::uint32_t ButtonIndex(std::uint8_t sdlButton) {
  switch (sdlButton) {
  case SDL_BUTTON_LEFT:
    return 0;
  case SDL_BUTTON_RIGHT:
    return 1;
  case SDL_BUTTON_MIDDLE:
    return 2;
  default:
    return sdlButton - 1u;
  }
}

// The wheel's turn in the wheel's units. A turn past what 32 bits hold is held at
// their end: multiplied out it would wrap into a turn the other way, or none.
std::int32_t WheelDelta(Sint32 notches, bool flipped) {
  const std::int64_t turn = (flipped ? -std::int64_t{notches} : std::int64_t{notches}) * kWheelNotch;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(turn, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// The lock keys as the system has them. A lock turned while another window had the
// keyboard never reaches this window as a key: SDL learns of it when the focus comes
// back, and each key event carries what it learnt.
void TakeLocks(Window& owner, Uint16 mods) {
  owner.Input().SetLocks((mods & KMOD_CAPS) != 0, (mods & KMOD_NUM) != 0);
}

} // namespace

SdlWindow::~SdlWindow() {
  Close();
}

ScreenSize SdlWindow::PrimaryScreenSize() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    if (!StartVideo()) {
      return {}; // the window that cannot open then says why
    }
    g_videoHeldForWindow = true;
  }
  SDL_DisplayMode mode{};
  ScreenSize size;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    size = {mode.w, mode.h};
  }
  return size;
}

bool SdlWindow::Open(Window& owner, const std::string& title, WindowFrame frame, const WindowRect& client,
                     bool visible, std::string& error) {
  if (g_videoHeldForWindow) {
    g_videoHeldForWindow = false; // this window stops it with its own close
  } else if (!StartVideo()) {
    error = std::string("SDL video cannot start: ") + SDL_GetError();
    return false;
  }
  Uint32 flags = visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (frame == WindowFrame::Popup) {
    flags |= SDL_WINDOW_BORDERLESS;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  window_ = SDL_CreateWindow(title.c_str(), client.left, client.top, client.Width(), client.Height(),
                             flags | SDL_WINDOW_OPENGL);
  if (window_ != nullptr) {
    PinGlDriverForSanitizers();
  } else {
    window_ =
        SDL_CreateWindow(title.c_str(), client.left, client.top, client.Width(), client.Height(), flags);
  }
  if (window_ == nullptr) {
    error = std::string("SDL cannot open a window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  owner_ = &owner;
  id_ = SDL_GetWindowID(window_);
  lostSeen_ = false;
  displayNote_ = x11::UnusedDisplayNote(SDL_GetCurrentVideoDriver());
  x11::Watch(window_);
  TakeLocks(owner, static_cast<Uint16>(SDL_GetModState()));
  OpenWindows().push_back(this);
  return true;
}

void SdlWindow::AddCloseHook(const void* owner, std::function<void()> hook) {
  RemoveCloseHook(owner);
  closeHooks_.emplace_back(owner, std::move(hook));
}

void SdlWindow::RemoveCloseHook(const void* owner) {
  std::erase_if(closeHooks_, [&](const auto& h) { return h.first == owner; });
}

void SdlWindow::RunCloseHooks() {
  for (auto hooks = std::exchange(closeHooks_, {}); auto& [owner, hook] : hooks) {
    hook();
  }
}

void SdlWindow::Close() {
  if (window_ == nullptr) {
    return;
  }
  RunCloseHooks();
  std::erase(OpenWindows(), this);
  // On a display whose server is gone SDL would hide the window and wait for the
  // server's word that it is unmapped, for ever: the window and SDL's video are left
  // to the end of the process instead.
  const bool displayGone = x11::DisplayIsGone(window_);
  if (!displayGone) {
    SDL_DestroyWindow(window_);
  }
  x11::Unwatch(window_);
  window_ = nullptr;
  owner_ = nullptr;
  if (!displayGone) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

void SdlWindow::Show(ShowCommand command) {
  if (window_ == nullptr) {
    return;
  }
  switch (command) {
  case ShowCommand::Hide:
    SDL_HideWindow(window_);
    break;
  case ShowCommand::Minimize:
    SDL_ShowWindow(window_);
    SDL_MinimizeWindow(window_);
    break;
  case ShowCommand::Normal:
  case ShowCommand::Restore:
    SDL_ShowWindow(window_);
    SDL_RestoreWindow(window_);
    break;
  }
}

void SdlWindow::Raise() {
  if (window_ != nullptr) {
    SDL_RaiseWindow(window_);
  }
}

void SdlWindow::SetFrame(WindowFrame frame) {
  if (window_ != nullptr) {
    SDL_SetWindowBordered(window_, frame == WindowFrame::Framed ? SDL_TRUE : SDL_FALSE);
  }
}

void SdlWindow::Place(const WindowRect& client, bool fullScreen, bool topmost) {
  if (window_ == nullptr) {
    return;
  }
  SDL_SetWindowAlwaysOnTop(window_, topmost ? SDL_TRUE : SDL_FALSE);
  if (fullScreen) {
    SDL_DisplayMode mode{};
    mode.w = client.Width();
    mode.h = client.Height();
    mode.refresh_rate = 60;
    SDL_SetWindowDisplayMode(window_, &mode);
    SDL_SetWindowSize(window_, client.Width(), client.Height());
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) {
      std::fprintf(stderr, "SDL cannot switch to full screen: %s\n", SDL_GetError());
    }
    return;
  }
  SDL_SetWindowFullscreen(window_, 0);
  SDL_SetWindowSize(window_, client.Width(), client.Height());
  SDL_SetWindowPosition(window_, client.left, client.top);
}

void SdlWindow::CaptureMouse(bool on) {
  if (window_ != nullptr) {
    // Not every video driver can; the mouse then still moves, only uncaptured.
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
  }
}

void SdlWindow::ShowCursor(bool show) {
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

std::string SdlWindow::Describe() const {
  const char* const driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) {
    return "sdl (not started)";
  }
  std::string text = std::string("sdl (driver ") + driver;
  const char* const display =
      std::getenv(std::strcmp(driver, "wayland") == 0 ? "WAYLAND_DISPLAY" : "DISPLAY");
  if (IsOffscreenSdlDriver(driver)) {
    text += ", no display";
    if (!displayNote_.empty()) {
      text += ": " + displayNote_;
    }
  } else if (display != nullptr && display[0] != '\0') {
    text += std::string(", display ") + display;
  }
  return text + ")";
}

bool SdlWindow::SystemWindowLost() const {
  return window_ != nullptr && x11::IsLostNow(window_);
}

bool SdlWindow::SystemFullScreen() const {
  return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlWindow::Pump() {
  if (window_ == nullptr) {
    return;
  }
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    Uint32 id = 0;
    switch (event.type) {
    case SDL_WINDOWEVENT:
      id = event.window.windowID;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      id = event.key.windowID;
      break;
    case SDL_MOUSEMOTION:
      id = event.motion.windowID;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      id = event.button.windowID;
      break;
    case SDL_MOUSEWHEEL:
      id = event.wheel.windowID;
      break;
    case SDL_SYSWMEVENT:
      x11::Note(event.syswm.msg);
      continue;
    default:
      continue; // SDL_QUIT follows the last window's close, which arrives on its own
    }
    for (SdlWindow* w : OpenWindows()) {
      // Relative mouse motion may come without a window: it belongs to the focused one.
      if (w->id_ == id || (id == 0 && w->owner_ != nullptr && w->owner_->IsActive())) {
        w->Handle(event);
        break;
      }
    }
  }
  // A window that another program destroyed cannot be drawn into any more: the device
  // lets go of it at once, and the window ends as the window manager's close ends it.
  for (SdlWindow* w : std::vector<SdlWindow*>(OpenWindows())) {
    if (w->owner_ != nullptr && !w->lostSeen_ && x11::IsLost(w->window_)) {
      w->lostSeen_ = true;
      w->RunCloseHooks();
      w->owner_->Post(WindowMessageType::Close);
    }
  }
}

void SdlWindow::Handle(const SDL_Event& event) {
  Window& owner = *owner_;
  switch (event.type) {
  case SDL_WINDOWEVENT:
    switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      owner.Post(WindowMessageType::Close);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      TakeLocks(owner, static_cast<Uint16>(SDL_GetModState()));
      owner.SetActivation(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      owner.SetActivation(false);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      owner.NoteMinimized(true);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      owner.NoteMinimized(false);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      owner.InvalidatePaint();
      break;
    default:
      break;
    }
    break;
  case SDL_KEYDOWN:
  case SDL_KEYUP: {
    const std::uint8_t code = KeyCodeFromSdlScancode(event.key.keysym.scancode);
    if (code == 0) {
      TakeLocks(owner, event.key.keysym.mod);
      break;
    }
    const bool down = event.type == SDL_KEYDOWN;
    const bool isAlt = code == keys::LeftAlt || code == keys::RightAlt;
    const bool altHeld = owner.Input().IsKeyDown(keys::LeftAlt) || owner.Input().IsKeyDown(keys::RightAlt);
    owner.Input().Key(code, down);
    // After the key: the feed turns a lock by its own press, the system's word stands.
    TakeLocks(owner, event.key.keysym.mod);
    std::intptr_t detail = altHeld ? kKeyDetailAlt : 0;
    if (event.key.repeat != 0) {
      detail |= kKeyDetailRepeat;
    }
    WindowMessageType type;
    if (down) {
      type = (altHeld || isAlt || code == keys::F10) ? WindowMessageType::SystemKeyDown
                                                     : WindowMessageType::KeyDown;
    } else {
      type = (altHeld || isAlt) ? WindowMessageType::SystemKeyUp : WindowMessageType::KeyUp;
    }
    owner.Post(type, code, detail);
    break;
  }
  case SDL_MOUSEMOTION:
    owner.Input().MouseMove(event.motion.xrel, event.motion.yrel);
    break;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP:
    owner.Input().MouseButton(ButtonIndex(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
    break;
  case SDL_MOUSEWHEEL:
    owner.Input().MouseWheel(WheelDelta(event.wheel.y, event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED));
    break;
  default:
    break;
  }
}

} // namespace plat
