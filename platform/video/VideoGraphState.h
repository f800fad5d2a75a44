#pragma once

#include "platform/video/FakeVideoState.h"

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

  std::mutex mutex;
  bool rendered = false; // a file's streams are in the graph
  bool running = false;
  const std::shared_ptr<FakeVideoState> fake; // null: no backend that plays
};

} // namespace plat::detail
