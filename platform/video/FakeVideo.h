#pragma once

#include "platform/video/VideoResult.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

namespace detail {
struct FakeVideoState;
} // namespace detail

// The calls of the video player, as the fake records them.
enum class FakeVideoCall {
  CreateGraph,
  RenderFile,
  QueryControl,
  QueryEvents,
  QueryPosition,
  QueryWindow,
  SetFullScreenMode,
  SetOwner,
  SetWindowStyle,
  SetWindowPosition,
  Run,
  Stop,
  WaitForCompletion,
  Duration,
};

// Where the video window was put, as SetWindowPosition was told.
struct FakeVideoPlacement {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool operator==(const FakeVideoPlacement&) const = default;
};

// A video player for tests, so that the intro's path through a video that plays can be
// followed without a real video file, and every step made to fail. While a FakeVideo
// lives, every graph created plays through it: a file that exists renders, a running
// graph completes at once when waited for, and every call is recorded with what it was
// told. The test may make any call fail.
//
// Graphs created while no fake lives are the real player's (VideoGraph.h); graphs
// created under a fake keep its records alive, so they may outlive it. One fake at a
// time. Every member is safe to call while another thread uses the player.
class FakeVideo {
public:
  FakeVideo();
  ~FakeVideo();
  FakeVideo(const FakeVideo&) = delete;
  FakeVideo& operator=(const FakeVideo&) = delete;

  // Every later call of that kind (still recorded) fails with `result`.
  void FailCall(FakeVideoCall call, VideoResult result);
  // The length a rendered file reports.
  void SetDuration(double seconds);

  std::vector<FakeVideoCall> Calls() const;
  std::size_t CountCalls(FakeVideoCall call) const;
  // The paths RenderFile was given, in order, failed ones included.
  std::vector<std::u16string> RenderedPaths() const;
  bool FullScreen() const;
  std::uintptr_t Owner() const;
  std::uint32_t WindowStyle() const;
  FakeVideoPlacement Placement() const;
  // Graphs (with the interfaces taken from them) not yet released.
  int LiveGraphs() const;

private:
  std::shared_ptr<detail::FakeVideoState> state_;
};

} // namespace plat
