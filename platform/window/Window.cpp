/*
 * Keeps the process's window classes, windows and single message queue in one static WindowSystem.
 * A class is registered first; OpenWindow then builds a window on a backend and lets the class's
 * procedure accept or refuse it. The message loop calls PeekWindowMessage, which gathers backend
 * events and outside requests before it hands out a message, and DispatchWindowMessage passes that
 * message to the procedure. Destroying a window only marks it: the object stays in the list until
 * its class is unregistered, so pointers held by the queue and by callers can still be checked.
 */
#include "platform/window/Window.h"

#include "platform/input/KeyCodes.h"
#include "platform/input/KeyboardLayout.h"
#include "platform/window/CloseSignal.h"
#include "platform/window/VideoBackend.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowInstanceServer.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace plat {
namespace {

struct WindowClassEntry {
  WindowProc proc;
  std::uint16_t atom;
};

// Everything the windows of the process share. Classes and windows are touched on the
// main thread only; the queue and the quit request by any thread, under the mutex.
struct WindowSystem {
  std::mutex mutex;
  // The transparent comparator lets find() take a string_view without building a string.
  std::map<std::string, WindowClassEntry, std::less<>> classes;
  std::uint16_t nextAtom = 0xC000;
  // Owns the windows in the order they opened, destroyed ones included.
  std::vector<std::unique_ptr<Window>> windows;
  std::deque<WindowMessage> queue;
  bool quitPosted = false;
  int quitCode = 0;
  int cursorCount = 0;
  Window* active = nullptr;
  std::string openError;
};

// Built on first use, and the language makes that first use thread-safe.
WindowSystem& System() {
  static WindowSystem system;
  return system;
}

// Returns a separate list, so a caller can loop over it while the window list itself grows.
std::vector<Window*> LiveWindows() {
  std::vector<Window*> live;
  for (const auto& w : System().windows) {
    if (!w->IsDestroyed()) {
      live.push_back(w.get());
    }
  }
  return live;
}

} // namespace

Window::Window(std::string className, std::string title, WindowProc proc, VideoBackend kind,
               WindowFrame frame, WindowRect rect)
    : className_(std::move(className)), title_(std::move(title)), proc_(proc), kind_(kind), frame_(frame),
      rect_(rect) {}

// Defaulted here because the header only forward-declares WindowInstanceServer, and unique_ptr
// needs the complete type to delete it.
Window::~Window() = default;

// With insets of 4, 24, 4 and 4 (left, top, right, bottom), an outer rectangle {0, 0, 800, 600}
// gives {4, 24, 796, 596}. A window smaller than its frame gives a negative size, which ClientRect
// reports as 0.
WindowRect Window::ClientArea() const {
  const WindowRect insets = BackendFrameInsets(kind_, frame_);
  return {rect_.left + insets.left, rect_.top + insets.top, rect_.right - insets.right,
          rect_.bottom - insets.bottom};
}

WindowRect Window::ClientRect() const {
  const WindowRect area = ClientArea();
  return {0, 0, std::max(0, area.Width()), std::max(0, area.Height())};
}

bool Window::Show(ShowCommand command) {
  const bool wasVisible = visible_;
  if (destroyed_) {
    return false;
  }
  backend_->Show(command);
  switch (command) {
  case ShowCommand::Hide:
    visible_ = false;
    SetActivation(false);
    break;
  case ShowCommand::Minimize:
    // A minimised window still counts as visible; TakePaint tests the two states separately.
    visible_ = true;
    minimized_.store(true, std::memory_order_release);
    SetActivation(false);
    break;
  case ShowCommand::Normal:
  case ShowCommand::Restore:
    visible_ = true;
    minimized_.store(false, std::memory_order_release);
    paintPending_ = true;
    SetActivation(true);
    break;
  }
  return wasVisible;
}

bool Window::Update() {
  if (destroyed_ || !paintPending_) {
    return false;
  }
  // Cleared before the procedure runs, so that an InvalidatePaint made while it paints stays
  // pending for another round.
  paintPending_ = false;
  Send(WindowMessageType::Paint);
  return true;
}

bool Window::BringToFront() {
  if (destroyed_) {
    return false;
  }
  backend_->Raise();
  SetActivation(true);
  return true;
}

bool Window::SetFrame(WindowFrame frame) {
  if (destroyed_) {
    return false;
  }
  // The outer rectangle stays as it is, so the client area changes by the difference in insets.
  // fullScreen_ is only worked out again by the next SetPlacement.
  frame_ = frame;
  backend_->SetFrame(frame);
  return true;
}

bool Window::SetPlacement(ZOrder order, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height, std::uint32_t flags) {
  if (destroyed_ || ((flags & kPlaceNoSize) == 0 && (width < 1 || height < 1))) {
    return false;
  }
  if ((flags & kPlaceNoMove) == 0) {
    // Moving keeps the size, and sizing then works from the new corner: {10, 10, 110, 60} placed
    // at (0, 0) with 800 x 600 becomes {0, 0, 100, 50}, then {0, 0, 800, 600}.
    rect_ = {x, y, x + rect_.Width(), y + rect_.Height()};
  }
  if ((flags & kPlaceNoSize) == 0) {
    rect_.right = rect_.left + width;
    rect_.bottom = rect_.top + height;
  }
  if ((flags & kPlaceNoZOrder) == 0) {
    topmost_ = order == ZOrder::Topmost;
  }
  // Judged from the resulting rectangle, not from the arguments: a popup already at (0, 0) stays
  // full screen when it is only resized.
  fullScreen_ = frame_ == WindowFrame::Popup && rect_.left == 0 && rect_.top == 0;
  backend_->Place(ClientArea(), fullScreen_, topmost_);
  paintPending_ = true;
  if ((flags & kPlaceShow) != 0 && !visible_) {
    Show(ShowCommand::Normal);
  }
  return true;
}

bool Window::Destroy() {
  if (destroyed_) {
    return false;
  }
  // Must come before Close, since Send does nothing once destroyed_ is set.
  Send(WindowMessageType::Destroy);
  Close();
  return true;
}

void Window::Close() {
  // Set first, so that the activation messages SetActivation posts below are refused instead of
  // being queued for a closed window.
  destroyed_ = true;
  server_.reset();
  SetActivation(false); // which lets go of the input as well
  backend_->Close();
  // Balances the InstallCloseSignals in OpenWindow; each opened window holds one count.
  RemoveCloseSignals();
}

bool Window::Post(WindowMessageType type, std::uintptr_t value, std::intptr_t detail) {
  if (destroyed_) {
    return false;
  }
  WindowSystem& system = System();
  const std::lock_guard lock(system.mutex);
  system.queue.push_back({this, type, value, detail});
  return true;
}

std::intptr_t Window::Send(WindowMessageType type, std::uintptr_t value, std::intptr_t detail) {
  if (destroyed_) {
    return 0;
  }
  // Runs on the caller's thread without the queue's mutex held, so the procedure may post messages
  // itself.
  return proc_(this, type, value, detail);
}

void Window::SetActivation(bool active) {
  WindowSystem& system = System();
  if (active && destroyed_) {
    return;
  }
  // A repeated report of the same state queues nothing, for instance when a window already active
  // is brought to the front.
  if (active_ == active) {
    return;
  }
  // The other window steps back first, so its messages come out first. Going from A to B queues
  // ActivateApp 0 and Activate 0 for A, then ActivateApp 1 and Activate 1 for B.
  if (active && system.active != nullptr && system.active != this) {
    system.active->SetActivation(false);
  }
  active_ = active;
  // A window going inactive clears the shared pointer only if it still points to that window.
  system.active = active ? this : (system.active == this ? nullptr : system.active);
  input_.SetActive(active);
  Post(WindowMessageType::ActivateApp, active ? 1 : 0);
  Post(WindowMessageType::Activate, active ? 1 : 0);
}

// Only records what already happened: unlike Show, it neither calls the backend nor changes the
// activation.
void Window::NoteMinimized(bool minimized) {
  minimized_.store(minimized, std::memory_order_release);
  if (!minimized) {
    paintPending_ = true;
  }
}

void Window::CaptureMouse(bool on) {
  if (!destroyed_) {
    backend_->CaptureMouse(on);
  }
}

void Window::ApplyRequests() {
  // The exchange takes and clears the flag in one step, so requests made between two polls merge
  // into one and a later one is kept for the next poll.
  if (restoreRequested_.exchange(false, std::memory_order_acq_rel)) {
    Show(ShowCommand::Restore);
  }
  if (frontRequested_.exchange(false, std::memory_order_acq_rel)) {
    BringToFront();
  }
}

bool Window::TakePaint() {
  // The flag stays set while the window is hidden or minimised, so the paint comes out once it can
  // be seen again.
  if (destroyed_ || !paintPending_ || !visible_ || IsMinimized()) {
    return false;
  }
  paintPending_ = false;
  return true;
}

std::string Window::Describe() const {
  return backend_->Describe();
}

void Window::Pump() {
  if (!destroyed_) {
    backend_->Pump();
  }
}

std::uint16_t RegisterWindowClass(std::string_view name, WindowProc proc) {
  WindowSystem& system = System();
  if (name.empty() || proc == nullptr || system.classes.find(name) != system.classes.end()) {
    return 0;
  }
  // The first class gets 0xC000 and the next 0xC001. A refused registration uses up no number.
  const std::uint16_t atom = system.nextAtom++;
  system.classes.emplace(std::string(name), WindowClassEntry{proc, atom});
  return atom;
}

bool UnregisterWindowClass(std::string_view name) {
  WindowSystem& system = System();
  const auto it = system.classes.find(name);
  if (it == system.classes.end()) {
    return false;
  }
  auto& windows = system.windows;
  const auto ofClass = [&](const std::unique_ptr<Window>& w) { return w->ClassName() == name; };
  if (std::any_of(windows.begin(), windows.end(),
                  [&](const std::unique_ptr<Window>& w) { return ofClass(w) && !w->IsDestroyed(); })) {
    return false;
  }
  {
    const std::lock_guard lock(system.mutex);
    // Has to run before the windows are freed below: the test reads each message's window, and so
    // does PeekWindowMessage later.
    std::erase_if(system.queue, [&](const WindowMessage& m) {
      return m.window != nullptr && m.window->ClassName() == name;
    });
  }
  std::erase_if(windows, ofClass);
  system.classes.erase(it);
  return true;
}

bool AdjustWindowRect(WindowRect* rect, WindowFrame frame) {
  if (rect == nullptr) {
    return false;
  }
  const WindowRect insets = BackendFrameInsets(CurrentVideoBackend(), frame);
  // The reverse of ClientArea: with insets of 4, 24, 4 and 4, a client area {4, 24, 796, 596}
  // grows to {0, 0, 800, 600}.
  rect->left -= insets.left;
  rect->top -= insets.top;
  rect->right += insets.right;
  rect->bottom += insets.bottom;
  return true;
}

ScreenSize GetScreenSize() {
  return BackendScreenSize(CurrentVideoBackend());
}

Window* OpenWindow(std::string_view className, std::string_view title, WindowFrame frame, bool visible,
                   std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  WindowSystem& system = System();
  system.openError.clear();
  const auto cls = system.classes.find(className);
  if (cls == system.classes.end()) {
    system.openError = "no window class \"" + std::string(className) + "\" is registered";
    return nullptr;
  }
  const auto emptySize = [&] {
    system.openError = "a window of " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels has no client area";
    return nullptr;
  };
  if (width < 1 || height < 1) {
    return emptySize();
  }
  const VideoBackend kind = CurrentVideoBackend();
  const WindowRect outer{x, y, x + width, y + height};
  // Uses new directly because the constructor is private: this function is a friend,
  // std::make_unique is not.
  std::unique_ptr<Window> window(
      new Window(std::string(className), std::string(title), cls->second.proc, kind, frame, outer));
  // The frame can use up the whole outer size: at 100 x 20 with insets of 24 above and 4 below,
  // the client height is -8 and the open fails.
  const WindowRect client = window->ClientArea();
  if (client.Width() < 1 || client.Height() < 1) {
    return emptySize();
  }
  window->backend_ = MakeWindowBackend(kind);
  if (!window->backend_->Open(*window, window->title_, frame, client, visible, system.openError)) {
    return nullptr;
  }
  // In place before Create, whose procedure may already destroy the window (which
  // removes them again).
  InstallCloseSignals();
  if (window->Send(WindowMessageType::Create) == -1 || window->destroyed_) {
    // The procedure may have made the window active or queued messages for it while
    // handling Create: none of that may outlive it.
    if (!window->destroyed_) {
      // Close rather than Destroy, so a procedure that refused Create gets no Destroy message.
      window->Close();
    }
    const std::lock_guard lock(system.mutex);
    std::erase_if(system.queue, [&](const WindowMessage& m) { return m.window == window.get(); });
    system.openError = "the window's procedure refused to create it";
    return nullptr;
  }
  // Started only after Create succeeded, so other processes cannot find a window that is then
  // refused. A null server does not fail the open; the window is just not findable.
  window->server_ =
      WindowInstanceServer::Start(*window, MakeInstanceAddress(className, title, kind), &window->nameHeld_);
  Window* const handle = window.get();
  // Until here the window is not in the list, so WindowFromHandle does not find it while its
  // procedure handles Create.
  system.windows.push_back(std::move(window));
  if (visible) {
    handle->visible_ = true;
    handle->paintPending_ = true;
    handle->SetActivation(true);
  }
  return handle;
}

const std::string& WindowOpenError() {
  return System().openError;
}

bool PeekWindowMessage(WindowMessage& out) {
  WindowSystem& system = System();
  const std::vector<Window*> live = LiveWindows();
  for (Window* w : live) {
    w->Pump();
    w->ApplyRequests();
  }
  // Done before the lock below is taken: the call posts a message, which locks the same
  // non-recursive mutex.
  if (TakeCloseSignal()) {
    PostCloseToFrontWindow();
  }
  {
    const std::lock_guard lock(system.mutex);
    while (!system.queue.empty()) {
      const WindowMessage message = system.queue.front();
      system.queue.pop_front();
      // Messages left for a window that was destroyed since are dropped.
      if (message.window == nullptr || !message.window->IsDestroyed()) {
        out = message;
        return true;
      }
    }
    // Reached only with the queue empty. Clearing the flag makes one request give one Quit
    // message.
    if (system.quitPosted) {
      system.quitPosted = false;
      out = {nullptr, WindowMessageType::Quit, static_cast<std::uintptr_t>(system.quitCode), 0};
      return true;
    }
  }
  // Paints are made here on demand instead of being queued, so many invalidations give one
  // message. TakePaint has cleared the flag by then, so the caller must dispatch the message or
  // that paint is lost.
  for (Window* w : LiveWindows()) {
    if (w->TakePaint()) {
      out = {w, WindowMessageType::Paint, 0, 0};
      return true;
    }
  }
  return false;
}

bool TranslateWindowMessage(const WindowMessage& message) {
  if (message.type != WindowMessageType::SystemKeyDown || message.window == nullptr ||
      message.window->IsDestroyed() || message.value > 0xFF) {
    return false;
  }
  const KeyboardLayoutId layout = CurrentKeyboardLayout();
  const std::array<std::uint8_t, 256> state = VirtualKeyState(message.window->Input());
  char c = 0;
  const std::uint32_t code = static_cast<std::uint32_t>(message.value);
  // Any result other than exactly one character queues nothing.
  if (TranslateToChar(ScanCodeToVirtualKey(code, layout), code, state.data(), &c, layout) != 1) {
    return false;
  }
  // The cast keeps a character above 127 from being sign-extended where char is signed: 0xE9 stays
  // 0xE9.
  return message.window->Post(WindowMessageType::SystemChar, static_cast<unsigned char>(c), message.detail);
}

std::intptr_t DispatchWindowMessage(const WindowMessage& message) {
  // Quit carries no window, so it reaches no procedure; the loop has to recognise it by its type.
  if (message.window == nullptr) {
    return 0;
  }
  return message.window->Send(message.type, message.value, message.detail);
}

std::intptr_t DefaultWindowProc(Window* window, WindowMessageType type, std::uintptr_t value,
                                std::intptr_t detail) {
  if (window == nullptr) {
    return 0;
  }
  switch (type) {
  case WindowMessageType::Close:
    window->Destroy();
    return 0;
  case WindowMessageType::SystemKeyDown:
    if (value == keys::F4 && (detail & kKeyDetailAlt) != 0) {
      // Posted rather than destroying the window here, so that the procedure sees Close and can
      // handle it its own way.
      window->Post(WindowMessageType::Close);
    }
    return 0;
  case WindowMessageType::EraseBackground:
    return 1;
  default:
    return 0;
  }
}

void PostQuit(int exitCode) {
  WindowSystem& system = System();
  const std::lock_guard lock(system.mutex);
  // A second call before the Quit message is out replaces the exit code and adds no second
  // message.
  system.quitPosted = true;
  system.quitCode = exitCode;
}

int ShowMouseCursor(bool show) {
  WindowSystem& system = System();
  const int before = system.cursorCount;
  system.cursorCount += show ? 1 : -1;
  // Backends hear of it only when the count crosses between 0 and -1. From 0, two hides give -1
  // (hidden) and -2 (no call); two shows then give -1 (no call) and 0 (shown).
  if ((before >= 0) != (system.cursorCount >= 0)) {
    for (Window* w : LiveWindows()) {
      w->backend_->ShowCursor(system.cursorCount >= 0);
    }
  }
  return system.cursorCount;
}

Window* ActiveWindow() {
  return System().active;
}

Window* WindowFromHandle(std::uintptr_t handle) {
  for (Window* w : LiveWindows()) {
    if (reinterpret_cast<std::uintptr_t>(w) == handle) {
      return w;
    }
  }
  return nullptr;
}

bool PostCloseToFrontWindow() {
  WindowSystem& system = System();
  const std::vector<Window*> live = LiveWindows();
  // Without an active window, the choice falls on the live window that was opened first.
  Window* target = system.active != nullptr && !system.active->IsDestroyed() ? system.active
                   : live.empty()                                            ? nullptr
                                                                             : live.front();
  return target != nullptr && target->Post(WindowMessageType::Close);
}

} // namespace plat
