#pragma once

#include "platform/input/InputFeed.h"
#include "platform/input/InputWindow.h"
#include "platform/window/VideoBackend.h"
#include "platform/window/WindowMessage.h"
#include "platform/window/WindowTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

class WindowBackend;
class WindowInstanceServer;

// The game's window and its message queue.
//
// A window belongs to a class registered beforehand (its name and its message
// procedure). Messages reach the procedure either at once (Send, and the Create and
// Destroy of the window itself) or through the process's queue: PeekWindowMessage
// removes one message without waiting and DispatchWindowMessage hands it to its window's
// procedure. The queue gives posted messages first, in order, then the quit message once
// PostQuit was called, then a paint for a window that needs one.
//
// The backend (VideoBackend.h) is picked when the window opens: an SDL2 window on a
// desktop, or a headless one whose events a test makes up. On both, SIGINT and SIGTERM
// arrive as a Close message to the window, so that an interrupt ends the game the way
// closing its window does.
//
// A window opened for a class and title can be found from another process of the same
// user on the same desktop (RemoteWindow.h).
//
// Main thread only, except Post. A Window pointer stays valid after Destroy (the window
// then refuses everything) until its class is unregistered.
class Window final : public InputWindow {
public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& ClassName() const { return className_; }
  const std::string& Title() const { return title_; }

  // Returns whether the window was visible before. Showing it (Normal, Restore) brings it
  // to the front and makes it active; minimising or hiding it makes it inactive.
  bool Show(ShowCommand command);
  // Sends a pending paint to the procedure now; false when none was pending.
  bool Update();
  // To the front and active; false for a destroyed window.
  bool BringToFront();
  bool SetFrame(WindowFrame frame);
  // Moves and sizes the outer rectangle (see kPlace* flags). A popup placed at (0, 0)
  // takes the whole screen with a display mode of its size; any other placement ends
  // full screen.
  bool SetPlacement(ZOrder order, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                    std::uint32_t flags);
  // Sends Destroy to the procedure, closes the window, and stops it being found.
  bool Destroy();

  bool IsDestroyed() const override { return destroyed_; }
  bool IsVisible() const { return visible_; }
  bool IsMinimized() const { return minimized_.load(std::memory_order_acquire); }
  bool IsActive() const { return active_; }
  bool IsTopmost() const { return topmost_; }
  bool IsFullScreen() const { return fullScreen_; }
  WindowFrame Frame() const { return frame_; }
  // The outer rectangle in screen coordinates, and the client area's size at (0, 0).
  WindowRect Rect() const { return rect_; }
  WindowRect ClientRect() const;
  // Whether another process can find this window.
  bool IsFindable() const { return server_ != nullptr; }
  // Whether it is not findable because another window of its class and title, of this
  // process or another, held the name when it opened.
  bool NameHeldByAnother() const { return nameHeld_; }
  // What shows the window, in words for the user (WindowBackend::Describe).
  std::string Describe() const;
  // The backend that shows it (null once destroyed): a graphics backend that draws into
  // the window reaches the system's window through it.
  WindowBackend* Backend() const { return backend_.get(); }

  // Queues a message for this window; false for a destroyed window. Any thread.
  bool Post(WindowMessageType type, std::uintptr_t value = 0, std::intptr_t detail = 0);
  // Hands the message to the procedure at once and returns its result (0 when destroyed).
  std::intptr_t Send(WindowMessageType type, std::uintptr_t value = 0, std::intptr_t detail = 0);

  // The keyboard and mouse events the window receives.
  InputFeed& Input() override { return input_; }
  const InputFeed& Input() const { return input_; }

  // For backends, and for tests standing in for the user.
  //
  // The window went to the front (active) or to the back: queues ActivateApp and then
  // Activate with the new state, and tells the input; the window active before goes to
  // the back first.
  void SetActivation(bool active);
  // The system minimised or restored the window on its own.
  void NoteMinimized(bool minimized);
  void InvalidatePaint() { paintPending_ = true; }
  // Exclusive use of the mouse keeps the pointer inside the window and hidden.
  void CaptureMouse(bool on) override;

  // For the instance server's thread: asks the main thread to restore the window and
  // bring it to the front at its next look at the queue.
  void RequestRestore() { restoreRequested_.store(true, std::memory_order_release); }
  void RequestFront() { frontRequested_.store(true, std::memory_order_release); }

private:
  friend Window* OpenWindow(std::string_view, std::string_view, WindowFrame, bool, std::int32_t, std::int32_t,
                            std::int32_t, std::int32_t);
  friend bool PeekWindowMessage(WindowMessage&);
  friend bool UnregisterWindowClass(std::string_view);
  friend int ShowMouseCursor(bool);

  Window(std::string className, std::string title, WindowProc proc, VideoBackend kind, WindowFrame frame,
         WindowRect rect);
  WindowRect ClientArea() const; // the client area in screen coordinates
  // Destroy without the Destroy message: closes the backend, stops the window being
  // found, takes it from the front and removes its signal handlers.
  void Close();
  void ApplyRequests();
  bool TakePaint();
  void Pump();

  const std::string className_;
  const std::string title_;
  const WindowProc proc_;
  const VideoBackend kind_;
  WindowFrame frame_;
  WindowRect rect_;
  bool visible_ = false;
  std::atomic<bool> minimized_{false};
  bool active_ = false;
  bool topmost_ = false;
  bool fullScreen_ = false;
  std::atomic<bool> destroyed_{false};
  bool paintPending_ = false;
  std::atomic<bool> restoreRequested_{false};
  std::atomic<bool> frontRequested_{false};
  InputFeed input_;
  std::unique_ptr<WindowBackend> backend_;
  std::unique_ptr<WindowInstanceServer> server_;
  bool nameHeld_ = false;
};

// Registers a class: its name and procedure. Returns a non-zero atom, or 0 for an empty
// name, a null procedure or a name already registered.
std::uint16_t RegisterWindowClass(std::string_view name, WindowProc proc);
// False when the class is unknown or one of its windows is still open; frees its
// destroyed windows.
bool UnregisterWindowClass(std::string_view name);

// The outer rectangle of a window whose client area is `rect`, for the backend a window
// would open on now. False for a null rectangle.
bool AdjustWindowRect(WindowRect* rect, WindowFrame frame);
// The primary screen's size, for the backend a window would open on now.
ScreenSize GetScreenSize();

// Opens a window of a registered class with the outer rectangle (x, y, width, height).
// Sends Create first. Null for an unknown class, a size below 1, a backend that cannot
// open a window, or a procedure that refused Create; WindowOpenError then says which.
Window* OpenWindow(std::string_view className, std::string_view title, WindowFrame frame, bool visible,
                   std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
// Why the last OpenWindow returned null, in a line for the user; empty after one that
// opened its window.
const std::string& WindowOpenError();

// Removes the next message into `out` without waiting; false when there is none. Each
// call first gathers what the system has for the windows (events, signals, requests of
// other instances).
bool PeekWindowMessage(WindowMessage& out);
// A system key that types a character queues a SystemChar after it. True when it did.
bool TranslateWindowMessage(const WindowMessage& message);
// Hands a message to its window's procedure; 0 for a message without a live window.
std::intptr_t DispatchWindowMessage(const WindowMessage& message);
// What a message means when the procedure does not handle it: Close destroys the window,
// Alt+F4 queues Close, EraseBackground reports the background cleared (1); others 0.
std::intptr_t DefaultWindowProc(Window* window, WindowMessageType type, std::uintptr_t value,
                                std::intptr_t detail);
// Asks the message loop to end: a Quit message with the exit code comes once the
// posted messages are out. Any thread.
void PostQuit(int exitCode);

// The pointer is shown while the count is at least 0: each call adds 1 (show) or takes
// 1 (hide) and returns the new count.
int ShowMouseCursor(bool show);
// The window at the front, or null.
Window* ActiveWindow();
// The live window whose handle this is (the game hands its Window pointer around as
// the window's handle), or null: a handle of a destroyed window, or of none, names
// nothing and is never followed.
Window* WindowFromHandle(std::uintptr_t handle);
// Queues Close for the window at the front, else the first live one, as an interrupt
// does: what a close of a window the game does not own (the video's full-screen one)
// asks of the game. False without a live window.
bool PostCloseToFrontWindow();

} // namespace plat
