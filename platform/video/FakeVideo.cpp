/*
 * Installs a scripted video player and lets a test read back what was done to it. The constructor
 * puts a shared state into a global slot, from which CurrentFakeVideo hands it to new graphs. One
 * mutex guards the slot, and another, inside the state, guards the script and the records, which
 * the getters return as copies.
 */
#include "platform/video/FakeVideo.h"

#include "platform/video/FakeVideoState.h"

#include <algorithm>

namespace plat {

namespace {

std::mutex g_installMutex;
std::shared_ptr<detail::FakeVideoState> g_installed;

} // namespace

namespace detail {

std::shared_ptr<FakeVideoState> CurrentFakeVideo() {
  // The returned shared_ptr is a reference of its own, so the state lives on when the fake is
  // destroyed right after.
  const std::lock_guard lock(g_installMutex);
  return g_installed;
}

} // namespace detail

FakeVideo::FakeVideo() : state_(std::make_shared<detail::FakeVideoState>()) {
  const std::lock_guard lock(g_installMutex);
  g_installed = state_;
}

FakeVideo::~FakeVideo() {
  const std::lock_guard lock(g_installMutex);
  // A fake created later may have taken the slot; destroying the older one must not remove it.
  if (g_installed == state_) {
    g_installed.reset();
  }
}

void FakeVideo::FailCall(FakeVideoCall call, VideoResult result) {
  const std::lock_guard lock(state_->mutex);
  // A second script for the same call replaces the first.
  state_->failures[call] = result;
}

void FakeVideo::SetDuration(double seconds) {
  const std::lock_guard lock(state_->mutex);
  state_->duration = seconds;
}

std::vector<FakeVideoCall> FakeVideo::Calls() const {
  const std::lock_guard lock(state_->mutex);
  return state_->calls;
}

std::size_t FakeVideo::CountCalls(FakeVideoCall call) const {
  const std::lock_guard lock(state_->mutex);
  return static_cast<std::size_t>(std::count(state_->calls.begin(), state_->calls.end(), call));
}

std::vector<std::u16string> FakeVideo::RenderedPaths() const {
  const std::lock_guard lock(state_->mutex);
  return state_->renderedPaths;
}

bool FakeVideo::FullScreen() const {
  const std::lock_guard lock(state_->mutex);
  return state_->fullScreen;
}

std::uintptr_t FakeVideo::Owner() const {
  const std::lock_guard lock(state_->mutex);
  return state_->owner;
}

std::uint32_t FakeVideo::WindowStyle() const {
  const std::lock_guard lock(state_->mutex);
  return state_->windowStyle;
}

FakeVideoPlacement FakeVideo::Placement() const {
  const std::lock_guard lock(state_->mutex);
  return state_->placement;
}

int FakeVideo::LiveGraphs() const {
  const std::lock_guard lock(state_->mutex);
  return state_->liveGraphs;
}

} // namespace plat
