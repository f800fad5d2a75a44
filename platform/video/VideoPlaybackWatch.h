#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

namespace detail {
struct VideoPlaybackWatchState;
} // namespace detail

// What one playback of the real player came to, once it ended.
struct VideoPlaybackRecord {
  std::u16string path;        // as RenderFile was given it
  bool paced = false;         // at the file's rate (an SDL window), not headless
  bool drawn = false;         // pictures reached a window
  std::int32_t eventCode = 0; // what WaitForCompletion gave (kVideoEvent*)
  std::uint32_t pictures = 0; // pictures shown
  double position = 0.0;      // seconds: the end of the last picture shown
  double duration = 0.0;      // seconds, as the file says
  std::uint32_t width = 0;    // of the pictures shown
  std::uint32_t height = 0;
};

// For tests: while a watch lives, every playback of the real player that ends is
// written down, so that a test can see what a video that the game played inside its
// own objects came to. One watch at a time; safe from any thread.
class VideoPlaybackWatch {
public:
  VideoPlaybackWatch();
  ~VideoPlaybackWatch();
  VideoPlaybackWatch(const VideoPlaybackWatch&) = delete;
  VideoPlaybackWatch& operator=(const VideoPlaybackWatch&) = delete;

  std::vector<VideoPlaybackRecord> Records() const;

private:
  std::shared_ptr<detail::VideoPlaybackWatchState> state_;
};

namespace detail {
// Hands the record to the live watch, if any.
void NoteVideoPlayback(const VideoPlaybackRecord& record);
} // namespace detail

} // namespace plat
