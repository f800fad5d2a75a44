#pragma once

#include "platform/video/FakeVideoState.h"
#include "platform/video/VideoPlayback.h"

#include <memory>
#include <mutex>
#include <optional>

namespace plat::detail {

// What a graph and the control interfaces taken from it share. Each interface holds it,
// so they may be released in any order.
struct VideoGraphState {
  explicit VideoGraphState(std::shared_ptr<FakeVideoState> fakeState) : fake(std::move(fakeState)) {
    if (fake) {
      const std::lock_guard lock(fake->mutex);
      ++fake->liveGraphs;
    }
  }
  ~VideoGraphState() {
    if (fake) {
      const std::lock_guard lock(fake->mutex);
      --fake->liveGraphs;
    }
  }
  VideoGraphState(const VideoGraphState&) = delete;
  VideoGraphState& operator=(const VideoGraphState&) = delete;

  // Records the call with the fake the graph was created under, and gives its scripted
  // failure; nothing without a fake.
  std::optional<VideoResult> Enter(FakeVideoCall call) const {
    return fake ? fake->Enter(call) : std::nullopt;
  }

  // The real player of the rendered file; null under a fake and before a render.
  std::shared_ptr<VideoPlayback> Playback() {
    const std::lock_guard lock(mutex);
    return playback;
  }

  std::mutex mutex;
  bool rendered = false; // a file's streams are in the graph
  bool running = false;
  const std::shared_ptr<FakeVideoState> fake; // null: the real player
  std::shared_ptr<VideoPlayback> playback;
  VideoTarget target; // where the window settings put the pictures
};

} // namespace plat::detail
