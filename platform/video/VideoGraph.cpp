#include "platform/video/VideoGraph.h"

#include "platform/system/File.h"
#include "platform/video/VideoGraphState.h"

#include <new>

namespace plat {

namespace {

template <class Interface>
VideoResult Make(const std::shared_ptr<detail::VideoGraphState>& state, std::unique_ptr<Interface>& out) {
  out.reset(new (std::nothrow) Interface(state));
  return out ? VideoResult::Ok : VideoResult::OutOfMemory;
}

} // namespace

VideoResult CreateVideoGraph(std::unique_ptr<VideoGraph>& graph) {
  graph.reset();
  std::shared_ptr<detail::VideoGraphState> state(new (std::nothrow) detail::VideoGraphState());
  if (!state) {
    return VideoResult::OutOfMemory;
  }
  return Make(state, graph);
}

VideoResult VideoGraph::RenderFile(std::u16string_view path) {
  if (path.empty()) {
    return VideoResult::InvalidParam;
  }
  if (!File::Open(path, FileMode::Read)) {
    return VideoResult::FileNotFound;
  }
  // There is no video decoder and no video output: a file that is there still cannot
  // be played.
  return VideoResult::CannotRender;
}

VideoResult VideoGraph::QueryControl(std::unique_ptr<VideoControl>& control) {
  return Make(state_, control);
}
VideoResult VideoGraph::QueryEvents(std::unique_ptr<VideoEvents>& events) {
  return Make(state_, events);
}
VideoResult VideoGraph::QueryPosition(std::unique_ptr<VideoPosition>& position) {
  return Make(state_, position);
}
VideoResult VideoGraph::QueryWindow(std::unique_ptr<VideoWindow>& window) {
  return Make(state_, window);
}

} // namespace plat
