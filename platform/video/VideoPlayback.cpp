#include "platform/video/VideoPlayback.h"

#include "platform/system/Clock.h"
#include "platform/system/Wait.h"
#include "platform/video/VideoEvents.h"
#include "platform/video/VideoPlaybackWatch.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plat {

namespace {

// Decoded ahead of the clock: at most this many pictures, and sound enough to keep the
// output fed between two looks.
constexpr std::size_t kPicturesAhead = 8;
constexpr std::size_t kSoundAheadFrames = media::kMediaSoundRate * 3 / 10 * media::kMediaSoundChannels;
// Sound whose time has passed while the output could not take it is kept this long at
// most; past it the oldest goes.
constexpr std::size_t kSoundKeptFrames = media::kMediaSoundRate * 4 * media::kMediaSoundChannels;
// Sound not yet due is kept this far ahead: an encoder may write much of a clip's sound
// before its first pictures, but a file whose sound runs on far past its pictures must
// not have all of it held. Past it, what comes is left out.
constexpr std::size_t kSoundAheadKeptFrames =
    std::size_t{media::kMediaSoundRate} * media::kMediaSoundPerPictureSeconds * media::kMediaSoundChannels;
// The longest the paced loop sleeps between two looks at the window and the clock.
constexpr std::uint32_t kMaxNapMs = 10;

// Takes the waiting window messages and hands them to their procedures; false once the
// quit message came, which goes back into the queue for the game's loop.
bool PumpWindowMessages() {
  WindowMessage message{};
  while (PeekWindowMessage(message)) {
    if (message.type == WindowMessageType::Quit) {
      PostQuit(static_cast<int>(message.value));
      return false;
    }
    TranslateWindowMessage(message);
    DispatchWindowMessage(message);
  }
  return true;
}

std::int32_t EventCodeOf(VideoWaitEnd how) {
  return how == VideoWaitEnd::UserAbort ? kVideoEventUserAbort : kVideoEventComplete;
}

} // namespace

VideoPlayback::VideoPlayback(std::unique_ptr<media::MediaDecoder> decoder, VideoPace pace,
                             std::u16string path)
    : decoder_(std::move(decoder)), pace_(pace), path_(std::move(path)) {}

VideoPlayback::~VideoPlayback() = default;

void VideoPlayback::SetTarget(const VideoTarget& target) {
  const std::lock_guard lock(mutex_);
  target_ = target;
}

void VideoPlayback::Run() {
  const std::lock_guard lock(mutex_);
  running_ = true;
  stopRequested_ = false;
}

void VideoPlayback::Stop() {
  const std::lock_guard lock(mutex_);
  running_ = false;
  stopRequested_ = true;
}

double VideoPlayback::Clock() const {
  const double ticks = static_cast<double>(QueryCounter() - clockStart_);
  return ticks / static_cast<double>(std::max<std::int64_t>(1, CounterFrequency()));
}

bool VideoPlayback::DecodeOne() {
  if (decoderDone_) {
    return false;
  }
  media::Picture picture;
  if (!spare_.empty()) {
    picture = std::move(spare_.back());
    spare_.pop_back();
  }
  if (!decoder_->NextPicture(picture, &sound_)) {
    decoderDone_ = true;
    spare_.push_back(std::move(picture));
    return false;
  }
  queue_.push_back(std::move(picture));
  if (pace_ == VideoPace::OwnPace || !output_) {
    sound_.clear(); // decoded, but nothing plays it
  } else if (sound_.size() > kSoundKeptFrames) {
    // Only what is late goes from the front: sound decoded early is the sound to come.
    const std::uint64_t due =
        clockRunning_ ? static_cast<std::uint64_t>(std::max(0.0, Clock()) * media::kMediaSoundRate) : 0;
    const std::size_t late =
        due > soundStart_
            ? static_cast<std::size_t>(std::min<std::uint64_t>(due - soundStart_, SIZE_MAX / 4)) *
                  media::kMediaSoundChannels
            : 0;
    const std::size_t dropped = std::min(sound_.size() - kSoundKeptFrames, late);
    sound_.erase(sound_.begin(), sound_.begin() + static_cast<std::ptrdiff_t>(dropped));
    soundStart_ += dropped / media::kMediaSoundChannels;
    if (sound_.size() > kSoundAheadKeptFrames) {
      sound_.resize(kSoundAheadKeptFrames);
    }
  }
  return true;
}

double VideoPlayback::SoundEnd() const {
  if (!output_) {
    return 0.0;
  }
  const std::uint64_t frames = soundStart_ + sound_.size() / media::kMediaSoundChannels;
  return static_cast<double>(frames) / media::kMediaSoundRate;
}

void VideoPlayback::FeedSound() {
  const std::size_t before = sound_.size();
  output_->Feed(sound_);
  soundStart_ += (before - sound_.size()) / media::kMediaSoundChannels;
}

void VideoPlayback::ReadAhead() {
  while (queue_.size() < kPicturesAhead &&
         (queue_.empty() || (output_ && sound_.size() < kSoundAheadFrames))) {
    if (!DecodeOne()) {
      return;
    }
  }
}

void VideoPlayback::PlaceWindows(const VideoTarget& target) {
  if (pace_ != VideoPace::FileRate) {
    return;
  }
  const bool same = presenterTried_ && target.fullScreen == presenterFor_.fullScreen &&
                    (target.fullScreen || target.owner == presenterFor_.owner);
  if (same) {
    return;
  }
  presenterTried_ = true;
  presenterFor_ = target;
  presenter_.reset();
  if (target.fullScreen) {
    presenter_ = VideoPresenter::FullScreen();
  } else if (Window* const owner = WindowFromHandle(target.owner)) {
    presenter_ = VideoPresenter::InWindow(*owner);
  }
}

void VideoPlayback::ShowNext(const VideoTarget& target) {
  std::swap(shownPicture_, queue_.front());
  spare_.push_back(std::move(queue_.front()));
  queue_.pop_front();
  if (presenter_) {
    presenter_->Show(shownPicture_, target.area);
    drew_ = drew_ || (presenter_->Drawing() && !presenter_->Gone());
  }
  shown_.fetch_add(1);
  position_.store(shownPicture_.time + shownPicture_.duration);
  if (queue_.empty()) {
    DecodeOne();
  }
}

void VideoPlayback::Begin() {
  begun_ = true;
  VideoTarget target;
  {
    const std::lock_guard lock(mutex_);
    target = target_;
  }
  if (pace_ == VideoPace::FileRate) {
    PlaceWindows(target);
    if (Info().hasSound) {
      output_ = VideoSound::Open(target.owner);
    }
  }
  ReadAhead();
  // The first picture is up before the clock starts: making the window's first frame
  // takes time of its own, which would otherwise show as a late start.
  if (pace_ == VideoPace::FileRate && !queue_.empty() && queue_.front().time <= 0.0) {
    ShowNext(target);
    ReadAhead();
  }
  if (output_) {
    FeedSound();
    output_->Play();
  }
  clockStart_ = QueryCounter();
  clockRunning_ = true;
}

void VideoPlayback::Hold() {
  heldAt_ = QueryCounter();
  if (output_) {
    output_->Pause();
  }
}

void VideoPlayback::Resume() {
  clockStart_ += QueryCounter() - heldAt_;
  if (output_) {
    output_->Play();
  }
}

VideoWaitEnd VideoPlayback::Finish(VideoWaitEnd how) {
  ended_ = true;
  endedHow_ = how;
  output_.reset();
  presenter_.reset();
  detail::NoteVideoPlayback({path_, pace_ == VideoPace::FileRate, drew_, EventCodeOf(how), shown_.load(),
                             position_.load(), Info().duration, shownPicture_.width, shownPicture_.height});
  return how;
}

VideoWaitEnd VideoPlayback::Wait(std::uint32_t timeoutMs) {
  if (ended_) {
    return endedHow_;
  }
  {
    const std::lock_guard lock(mutex_);
    if (!running_) {
      return VideoWaitEnd::NotRunning;
    }
  }
  const std::int64_t waitStart = QueryCounter();
  const auto outOfTime = [&] {
    return timeoutMs != kWaitInfinite &&
           (QueryCounter() - waitStart) * 1000 >= std::int64_t{timeoutMs} * CounterFrequency();
  };
  if (!begun_) {
    Begin();
  } else {
    Resume();
  }
  for (;;) {
    if (!PumpWindowMessages()) {
      return Finish(VideoWaitEnd::UserAbort);
    }
    VideoTarget target;
    {
      const std::lock_guard lock(mutex_);
      if (stopRequested_) {
        Hold();
        return VideoWaitEnd::NotRunning;
      }
      target = target_;
    }
    PlaceWindows(target);
    if (presenter_ && presenter_->ClosedByUser()) {
      // The full-screen window is the video's own: its close is the game's window's.
      PostCloseToFrontWindow();
      return Finish(VideoWaitEnd::UserAbort);
    }

    if (pace_ == VideoPace::OwnPace) {
      ReadAhead();
      if (queue_.empty()) {
        return Finish(VideoWaitEnd::Complete);
      }
      ShowNext(target);
      if (outOfTime()) {
        Hold();
        return VideoWaitEnd::TimedOut;
      }
      continue;
    }

    const double now = Clock();
    while (!queue_.empty() && queue_.front().time <= now) {
      ShowNext(target);
    }
    ReadAhead();
    if (output_) {
      FeedSound();
    }
    // The video ends when all it plays has played: its sound may go on past its last
    // picture.
    const double end = std::max(position_.load(), SoundEnd());
    if (queue_.empty() && now >= end) {
      return Finish(VideoWaitEnd::Complete);
    }
    if (outOfTime()) {
      Hold();
      return VideoWaitEnd::TimedOut;
    }
    const double until = queue_.empty() ? end : queue_.front().time;
    const double napMs = std::ceil((until - now) * 1000.0);
    Sleep(static_cast<std::uint32_t>(std::clamp(napMs, 1.0, static_cast<double>(kMaxNapMs))));
  }
}

} // namespace plat
