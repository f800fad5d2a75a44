/*
 * Creates video graphs, renders files into them and hands out their interfaces. Graph and
 * interfaces hold the same VideoGraphState, so a file rendered through one is what the others
 * control, and the state lives until the last of them is destroyed. RenderFile either just marks
 * the state as rendered, under a fake, or opens a decoder and stores a playback in it.
 */
#include "platform/video/VideoGraph.h"

#include "platform/system/File.h"
#include "platform/video/VideoGraphState.h"
#include "platform/video/ffmpeg/MediaDecoder.h"
#include "platform/window/VideoBackend.h"

#include <new>

namespace plat {

namespace {

template <class Interface>
VideoResult Make(const std::shared_ptr<detail::VideoGraphState>& state, FakeVideoCall call,
                 std::unique_ptr<Interface>& out) {
  // Emptied first, so that a failed query leaves the caller with null and not with an earlier
  // interface.
  out.reset();
  if (const auto failure = state->Enter(call)) {
    return *failure;
  }
  out.reset(new (std::nothrow) Interface(state));
  return out ? VideoResult::Ok : VideoResult::OutOfMemory;
}

VideoResult ResultOf(media::MediaOpenError error) {
  switch (error) {
  case media::MediaOpenError::None:
    return VideoResult::Ok;
  case media::MediaOpenError::NotAVideo:
  case media::MediaOpenError::TooLarge:
    return VideoResult::CannotRender;
  case media::MediaOpenError::NoDecoder:
    return VideoResult::NoDecoder;
  case media::MediaOpenError::Damaged:
    return VideoResult::Damaged;
  case media::MediaOpenError::OutOfMemory:
    return VideoResult::OutOfMemory;
  }
  // Reached only by a value outside the enumerators listed above.
  return VideoResult::Failed;
}

} // namespace

VideoResult CreateVideoGraph(std::unique_ptr<VideoGraph>& graph) {
  graph.reset();
  // Read once, here: the graph keeps this fake, or none, for its whole life, whatever is installed
  // later.
  const std::shared_ptr<detail::FakeVideoState> fake = detail::CurrentFakeVideo();
  if (fake) {
    // There is no graph state yet, so the call is recorded on the fake directly.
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
    // Stored before the scripted failure is looked up, so refused paths are listed too. The lock
    // must end with this block, because FakeVideoState::Enter locks the same non-recursive mutex.
    const std::lock_guard lock(state_->fake->mutex);
    state_->fake->renderedPaths.emplace_back(path);
  }
  if (const auto failure = state_->Enter(FakeVideoCall::RenderFile)) {
    return *failure;
  }
  if (path.empty()) {
    return VideoResult::InvalidParam;
  }
  // Opened under a fake as well, so a missing file gives FileNotFound there too.
  File file = File::Open(path, FileMode::Read);
  if (!file) {
    return VideoResult::FileNotFound;
  }
  if (state_->fake) {
    const std::lock_guard lock(state_->mutex);
    state_->rendered = true;
    return VideoResult::Ok;
  }
  std::unique_ptr<media::MediaDecoder> decoder;
  const VideoResult opened = ResultOf(
      media::MediaDecoder::Open(media::FileMediaBytes(std::move(file)), media::MediaLimits{}, decoder));
  if (!Succeeded(opened)) {
    return opened;
  }
  const VideoPace pace =
      CurrentVideoBackend() == VideoBackend::Sdl ? VideoPace::FileRate : VideoPace::OwnPace;
  std::shared_ptr<VideoPlayback> playback(new (std::nothrow)
                                              VideoPlayback(std::move(decoder), pace, std::u16string(path)));
  if (!playback) {
    return VideoResult::OutOfMemory;
  }
  // Decoder and playback are built before the lock is taken, and the state changes only from here
  // on, so a failed render leaves an earlier one as it was.
  const std::lock_guard lock(state_->mutex);
  // Set before the playback is stored, so no other thread can reach it without its target.
  playback->SetTarget(state_->target);
  state_->playback = std::move(playback);
  state_->rendered = true;
  // The new playback has not been started; until Run is called, WaitForCompletion answers
  // WrongState.
  state_->running = false;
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
