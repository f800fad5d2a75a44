#pragma once

#include "platform/window/WindowBackend.h"
#include "platform/window/WindowTypes.h"

#include <memory>
#include <string>
#include <string_view>

namespace plat {

// Defined in select/, the one folder that knows the backends, which build on this one.
enum class VideoBackend { Headless, Sdl };

// The backend for a `QUILL_VIDEO` value ("sdl" or "headless"; null when the variable is
// not set) and whether a desktop is there to show windows on: with no value, SDL on a
// desktop and headless without one. An unknown value is reported on standard error once
// and treated as no value.
VideoBackend PickVideoBackend(const char* quillVideo, bool hasDisplay);
// The same from the environment (QUILL_VIDEO, and HasDisplay's variables).
VideoBackend CurrentVideoBackend();

// Whether a window would be seen: a desktop is named (DISPLAY or WAYLAND_DISPLAY) and
// SDL_VIDEODRIVER (one driver, or several comma-separated) does not hold SDL to drivers
// that show nothing ("offscreen", "dummy").
bool HasDisplay(const char* display, const char* waylandDisplay, const char* sdlVideoDriver);
// The same from the environment.
bool CurrentHasDisplay();
// Whether SDL's driver of that name shows nothing.
bool IsOffscreenSdlDriver(std::string_view driver);

// The desktop a window of that backend opens on: the display's name for SDL,
// "offscreen" for SDL without a display, "headless" for the headless backend. One
// instance of the game runs per desktop.
std::string DesktopName(VideoBackend backend);

std::unique_ptr<WindowBackend> MakeWindowBackend(VideoBackend backend);
ScreenSize BackendScreenSize(VideoBackend backend);
// How much a frame adds around the client area on each side.
WindowRect BackendFrameInsets(VideoBackend backend, WindowFrame frame);

} // namespace plat
