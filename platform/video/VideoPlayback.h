#pragma once

#include "platform/video/VideoPresenter.h"
#include "platform/video/VideoSound.h"
#include "platform/video/ffmpeg/MediaDecoder.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

// Where the graph's window settings put the pictures: into the game's window (its
// handle, an area of its client rectangle), or over the whole screen.
struct VideoTarget {
  std::uintptr_t owner = 0;
  bool fullScreen = false;
  VideoArea area;
};

// How the pictures are paced: at the file's rate, drawn and heard (an SDL window), or
// as fast as they decode, neither drawn nor heard (headless).
enum class VideoPace { FileRate, OwnPace };

// How a wait for the end came out.
enum class VideoWaitEnd {
  Complete,   // the last picture was shown for its time
  UserAbort,  // the game's window, or the full-screen video window, was closed
  TimedOut,   // the wait's time ran out; a later wait goes on
  NotRunning, // never run, or stopped
};

// One rendered file played: the real player behind the graph.
//
// The playback moves on only while a thread waits for its end; between waits its
// clock and its sound are held, so that nothing plays unseen. While it waits it keeps
// the window alive: it takes the window messages and hands them to their procedures,
// as the game's loop does, so a close (or an interrupt) ends the video and then, through
// the quit message, which it leaves in the queue, the game. Keys and clicks do nothing
// to the video. Wait is for the thread that draws (the game's main thread); Run, Stop
// and SetTarget may come from any thread.
class VideoPlayback {
public:
  VideoPlayback(std::unique_ptr<media::MediaDecoder> decoder, VideoPace pace, std::u16string path);
  ~VideoPlayback();
  VideoPlayback(const VideoPlayback&) = delete;
  VideoPlayback& operator=(const VideoPlayback&) = delete;

  const media::MediaInfo& Info() const { return decoder_->Info(); }
  void SetTarget(const VideoTarget& target);
  void Run();
  void Stop();
  // Plays on until the end, a close, a stop or `timeoutMs` (kWaitInfinite: no limit);
  // after the end every wait returns at once with how it ended.
  VideoWaitEnd Wait(std::uint32_t timeoutMs);

  std::uint32_t PicturesShown() const { return shown_; }
  // The end of the last picture shown, in seconds of the video.
  double Position() const { return position_; }
  // The size of the last picture shown; the waiting thread's own.
  std::uint32_t ShownWidth() const { return shownPicture_.width; }
  std::uint32_t ShownHeight() const { return shownPicture_.height; }

private:
  void Begin();
  void Hold();
  void Resume();
  // The next picture shown: counted, drawn when there is where to, the queue topped up.
  void ShowNext(const VideoTarget& target);
  // Decodes one more picture into the queue; false at the end.
  bool DecodeOne();
  // Keeps pictures, and with them sound, decoded a little ahead of the clock.
  void ReadAhead();
  // Hands the output what it takes of the decoded sound.
  void FeedSound();
  // When the sound handed to the output, and what waits for it, has played, in seconds
  // of the video; 0 without sound.
  double SoundEnd() const;
  void PlaceWindows(const VideoTarget& target);
  double Clock() const;
  VideoWaitEnd Finish(VideoWaitEnd how);

  const std::unique_ptr<media::MediaDecoder> decoder_;
  const VideoPace pace_;
  const std::u16string path_;

  mutable std::mutex mutex_; // guards the three below
  VideoTarget target_;
  bool running_ = false;
  bool stopRequested_ = false;

  // The waiting thread's own.
  bool begun_ = false;
  bool ended_ = false;
  VideoWaitEnd endedHow_ = VideoWaitEnd::Complete;
  bool decoderDone_ = false;
  std::deque<media::Picture> queue_;
  std::vector<media::Picture> spare_;
  media::Picture shownPicture_;
  std::vector<std::int16_t> sound_;
  std::unique_ptr<VideoSound> output_;
  std::unique_ptr<VideoPresenter> presenter_;
  VideoTarget presenterFor_;
  bool presenterTried_ = false;
  bool drew_ = false;
  std::int64_t clockStart_ = 0;
  bool clockRunning_ = false;
  // Where in the video's sound (frames at the output's rate) the front of sound_ is.
  std::uint64_t soundStart_ = 0;
  std::int64_t heldAt_ = 0;
  std::atomic<std::uint32_t> shown_{0};
  std::atomic<double> position_{0.0};
};

} // namespace plat
