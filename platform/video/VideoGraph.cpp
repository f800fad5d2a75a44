#include "platform/video/VideoGraph.h"

#include "platform/system/File.h"
#include "platform/video/VideoGraphState.h"

#include <new>

namespace plat {

namespace {

template <class Interface>
VideoResult Make(const std::shared_ptr<detail::VideoGraphState>& state, FakeVideoCall call,
                 std::unique_ptr<Interface>& out) {
  out.reset();
  if (const auto failure = state->Enter(call)) {
    return *failure;
  }
  out.reset(new (std::nothrow) Interface(state));
  return out ? VideoResult::Ok : VideoResult::OutOfMemory;
}

} // namespace

VideoResult CreateVideoGraph(std::unique_ptr<VideoGraph>& graph) {
  graph.reset();
  const std::shared_ptr<detail::FakeVideoState> fake = detail::CurrentFakeVideo();
  if (fake) {
    if (const auto failure = fake->Enter(FakeVideoCall::CreateGraph)) {
      return *failure;
    }
  }
  std::shared_ptr<detail::VideoGraphState> state(new (std::nothrow) detail::VideoGraphState(fake));
  if (!state) {
    return VideoResult::OutOfMemory;
  }
  graph.reset(new (std::nothrow) VideoGraph(state));
  return graph ? VideoResult::Ok : VideoResult::OutOfMemory;
}

VideoResult VideoGraph::RenderFile(std::u16string_view path) {
  if (state_->fake) {
    const std::lock_guard lock(state_->fake->mutex);
    state_->fake->renderedPaths.emplace_back(path);
  }
  if (const auto failure = state_->Enter(FakeVideoCall::RenderFile)) {
    return *failure;
  }
  if (path.empty()) {
    return VideoResult::InvalidParam;
  }
  if (!File::Open(path, FileMode::Read)) {
    return VideoResult::FileNotFound;
  }
  if (!state_->fake) {
    // There is no video decoder and no video output: a file that is there still cannot
    // be played.
    return VideoResult::CannotRender;
  }
  const std::lock_guard lock(state_->mutex);
  state_->rendered = true;
  return VideoResult::Ok;
}

VideoResult VideoGraph::QueryControl(std::unique_ptr<VideoControl>& control) {
  return Make(state_, FakeVideoCall::QueryControl, control);
}
VideoResult VideoGraph::QueryEvents(std::unique_ptr<VideoEvents>& events) {
  return Make(state_, FakeVideoCall::QueryEvents, events);
}
VideoResult VideoGraph::QueryPosition(std::unique_ptr<VideoPosition>& position) {
  return Make(state_, FakeVideoCall::QueryPosition, position);
}
VideoResult VideoGraph::QueryWindow(std::unique_ptr<VideoWindow>& window) {
  return Make(state_, FakeVideoCall::QueryWindow, window);
}

} // namespace plat
