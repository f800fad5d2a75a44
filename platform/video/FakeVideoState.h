#pragma once

#include "platform/video/FakeVideo.h"

#include <map>
#include <mutex>
#include <optional>

namespace plat::detail {

// What a FakeVideo and the graphs created under it share.
struct FakeVideoState {
  mutable std::mutex mutex;
  std::map<FakeVideoCall, VideoResult> failures;
  double duration = 0.0;
  std::vector<FakeVideoCall> calls;
  std::vector<std::u16string> renderedPaths;
  bool fullScreen = false;
  std::uintptr_t owner = 0;
  std::uint32_t windowStyle = 0;
  FakeVideoPlacement placement;
  int liveGraphs = 0;

  // Records the call and gives its scripted failure, if any.
  std::optional<VideoResult> Enter(FakeVideoCall call) {
    const std::lock_guard lock(mutex);
    calls.push_back(call);
    const auto it = failures.find(call);
    return it != failures.end() ? std::optional<VideoResult>(it->second) : std::nullopt;
  }
};

// The fake that graphs created now play through, or null.
std::shared_ptr<FakeVideoState> CurrentFakeVideo();

} // namespace plat::detail
