#pragma once

#include "platform/video/VideoControl.h"
#include "platform/video/VideoEvents.h"
#include "platform/video/VideoPosition.h"
#include "platform/video/VideoResult.h"
#include "platform/video/VideoWindow.h"

#include <memory>
#include <string_view>

namespace plat {

namespace detail {
struct VideoGraphState;
} // namespace detail

// The intro-video player's graph: a file is rendered into it, and the control, event,
// position and window interfaces taken from it drive the playback.
//
// Rendering opens an AVI file through the system's FFmpeg libraries (ffmpeg/) and
// fails with the reason: FileNotFound, CannotRender (not a video), NoDecoder (a codec
// the libraries lack), Damaged (cut short or broken). Played (VideoPlayback.h) under
// the SDL backend, the pictures show at the file's rate in the game's window or over
// the screen as the window settings say, and its sound goes to the platform's audio
// output; headless (QUILL_VIDEO=headless) they are decoded as fast as they come,
// neither drawn nor heard. Under a FakeVideo (FakeVideo.h) a file that exists renders
// and plays to its end at once.
//
// Every failure is a negative code. Releasing is destroying; the pieces may be
// released in any order.
class VideoGraph {
public:
  explicit VideoGraph(std::shared_ptr<detail::VideoGraphState> state) : state_(std::move(state)) {}

  VideoResult RenderFile(std::u16string_view path);
  VideoResult QueryControl(std::unique_ptr<VideoControl>& control);
  VideoResult QueryEvents(std::unique_ptr<VideoEvents>& events);
  VideoResult QueryPosition(std::unique_ptr<VideoPosition>& position);
  VideoResult QueryWindow(std::unique_ptr<VideoWindow>& window);

private:
  std::shared_ptr<detail::VideoGraphState> state_;
};

VideoResult CreateVideoGraph(std::unique_ptr<VideoGraph>& graph);

} // namespace plat
