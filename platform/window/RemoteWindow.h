#pragma once

#include "platform/window/WindowTypes.h"

#include <memory>
#include <string_view>

namespace plat {

// A window of this user's desktop opened by another start of the program (or by this
// one), found by its class and title: enough of it to restore it and bring it to the
// front. Each question goes to the window's process and waits at most a few seconds for
// its answer; a process that does not answer makes them fail.
class RemoteWindow {
public:
  ~RemoteWindow();
  RemoteWindow(const RemoteWindow&) = delete;
  RemoteWindow& operator=(const RemoteWindow&) = delete;

  // False as well when the window's process does not answer.
  bool IsMinimized();
  // Only Normal and Restore can be asked of another process's window; false for the
  // others and when the process does not take the request.
  bool Show(ShowCommand command);
  bool BringToFront();

private:
  friend std::unique_ptr<RemoteWindow> FindWindowInstance(std::string_view, std::string_view);
  explicit RemoteWindow(int fd) : fd_(fd) {}
  // The answer to a one-byte request; 0 when none came.
  char Ask(char request);

  int fd_;
};

// The open window of that class and title on this desktop, or null when none is open
// (a process of another user answering in its place is none).
// The desktop is the one a window of this process would open on (VideoBackend.h).
std::unique_ptr<RemoteWindow> FindWindowInstance(std::string_view className, std::string_view title);

// The same, looked for again and again for up to `timeoutMs`: a window of another start
// that holds the name may not answer yet in the first moments after it opened.
std::unique_ptr<RemoteWindow> WaitForWindowInstance(std::string_view className, std::string_view title,
                                                    int timeoutMs);

} // namespace plat
