#pragma once

#include <string>

struct SDL_Window;
struct SDL_SysWMmsg;

namespace plat {

// SDL's x11 driver leaves X errors to Xlib's default handler, which ends the process
// with exit(1). A window destroyed by another program (a window manager that crashed,
// `xdotool windowclose`) makes the next request about it fail, and the program would
// end there, in the middle of a frame, with the sound engine's threads still mixing
// while the exit destroys what they use.
//
// While one of its windows is watched, an error handler of ours stands before SDL's:
// an error saying that a watched window (or its OpenGL drawable) does not exist marks
// that window lost, and later errors about a lost window are dropped; every other error
// goes on to the handler that was there before. The window's DestroyNotify, read from
// SDL's system events, marks it lost too. The window's owner then ends it as a close
// would. Main thread only, like SDL's video.
//
// A connection to the X server that breaks (the server ended or was killed) makes Xlib
// call exit(1) from inside whatever X call found it: static destructors then run while
// the sound engine still mixes, and closing the window there waits in Xlib for an event
// a dead server never sends. While a window is watched, a broken connection to its
// display is said once on standard error, marks every window on that display lost and
// returns to the game instead, which then ends as a close would; nothing is asked of
// that display again (see DisplayIsGone).
namespace x11 {

// Watches an SDL window; nothing for a window of another driver. SDL's system events
// are turned on, so that the window's DestroyNotify reaches Note.
void Watch(SDL_Window* window);
// After SDL destroyed the window: waits for X to answer what was sent about it, so that
// its errors come while it is still watched, then stops watching it.
void Unwatch(SDL_Window* window);
// Whether X said the window is gone, or its display is.
bool IsLost(SDL_Window* window);
// Whether the connection to the window's display broke: the window can then be neither
// destroyed nor hidden (SDL waits for the server's answer), nor SDL's video stopped.
bool DisplayIsGone(SDL_Window* window);
// Whether the window is lost, after asking the connection to its display whether it
// still stands (a flush and a read of what waits, no round trip). Called before a
// frame reaches the window: once the server is gone, the software rasteriser asks it
// for the window's size, gets no answer, and fills a buffer of whatever size it read.
bool IsLostNow(SDL_Window* window);
// A system event of SDL's: notes the DestroyNotify of a watched window.
void Note(const SDL_SysWMmsg* message);

// Why SDL runs on a driver that shows nothing although DISPLAY names an X display it
// could have used: empty when SDL runs on x11 or wayland, was held to its current
// driver by SDL_VIDEODRIVER, or no display is named; otherwise "the X display :0
// cannot be opened", with the reason where X gives one.
std::string UnusedDisplayNote(const char* currentDriver);

} // namespace x11
} // namespace plat
