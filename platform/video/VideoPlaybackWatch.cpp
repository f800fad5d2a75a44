/*
 * Keeps a process-wide pointer to the newest watch's record list. A playback that ends copies that
 * pointer under the global lock, then appends under the list's own lock, so the two locks are
 * never held together.
 */
#include "platform/video/VideoPlaybackWatch.h"

#include <mutex>

namespace plat {

namespace detail {

struct VideoPlaybackWatchState {
  mutable std::mutex mutex;
  std::vector<VideoPlaybackRecord> records;
};

} // namespace detail

namespace {

std::mutex g_watchMutex;
std::shared_ptr<detail::VideoPlaybackWatchState> g_watch;

} // namespace

VideoPlaybackWatch::VideoPlaybackWatch() : state_(std::make_shared<detail::VideoPlaybackWatchState>()) {
  const std::lock_guard lock(g_watchMutex);
  g_watch = state_;
}

VideoPlaybackWatch::~VideoPlaybackWatch() {
  const std::lock_guard lock(g_watchMutex);
  // A newer watch may have taken the place of this one, and its registration must survive.
  if (g_watch == state_) {
    g_watch.reset();
  }
}

std::vector<VideoPlaybackRecord> VideoPlaybackWatch::Records() const {
  const std::lock_guard lock(state_->mutex);
  return state_->records;
}

namespace detail {

void NoteVideoPlayback(const VideoPlaybackRecord& record) {
  std::shared_ptr<VideoPlaybackWatchState> watch;
  {
    const std::lock_guard lock(g_watchMutex);
    watch = g_watch;
  }
  if (watch) {
    const std::lock_guard lock(watch->mutex);
    watch->records.push_back(record);
  }
}

} // namespace detail

} // namespace plat
