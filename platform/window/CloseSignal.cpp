/*
 * Turns SIGINT and SIGTERM into a flag for the message loop to poll: the handler stores 1 and
 * TakeCloseSignal swaps it back to 0, so several signals between two polls count as one.
 */
#include "platform/window/CloseSignal.h"

#include <atomic>
#include <csignal>
#include <mutex>

namespace plat {
namespace {

std::atomic<int> g_pending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

std::mutex g_installMutex;
int g_installed = 0;
struct sigaction g_previousInt;
struct sigaction g_previousTerm;

void OnCloseSignal(int) {
  g_pending.store(1, std::memory_order_relaxed);
}

} // namespace

void InstallCloseSignals() {
  const std::lock_guard lock(g_installMutex);
  // Only the step from 0 to 1 installs: a second install would save OnCloseSignal itself as the
  // previous handler, and the last removal would put that back.
  if (g_installed++ > 0) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &g_previousInt);
  sigaction(SIGTERM, &action, &g_previousTerm);
}

void RemoveCloseSignals() {
  const std::lock_guard lock(g_installMutex);
  if (g_installed == 0 || --g_installed > 0) {
    return;
  }
  sigaction(SIGINT, &g_previousInt, nullptr);
  sigaction(SIGTERM, &g_previousTerm, nullptr);
}

bool TakeCloseSignal() {
  return g_pending.exchange(0, std::memory_order_relaxed) != 0;
}

} // namespace plat
