/*
 * Plays decoded 16-bit sound through a looping ring buffer. Feed works out what has played from
 * how far the play cursor moved since the last call, so while playing it must be called well
 * within the ring's 500 ms: a full lap looks like no movement. Silence is written after the queued
 * sound, so that a late call is heard as a gap and not as old samples.
 */
#include "platform/video/VideoSound.h"

#include "platform/audio/WaveFormat.h"
#include "platform/video/ffmpeg/MediaDecoder.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

constexpr std::uint32_t kFrameBytes = media::kMediaSoundChannels * sizeof(std::int16_t);
constexpr std::uint32_t kRingBytes = media::kMediaSoundRate / 2 * kFrameBytes;          // 500 ms
constexpr std::uint32_t kSilenceAheadBytes = media::kMediaSoundRate / 10 * kFrameBytes; // 100 ms

} // namespace

std::unique_ptr<VideoSound> VideoSound::Open(std::uintptr_t window) {
  std::unique_ptr<AudioDevice> device;
  if (!Succeeded(CreateAudioDevice(device)) || !Succeeded(device->Initialize()) ||
      !Succeeded(device->SetCooperativeLevel(window, kAudioCoopNormal))) {
    return nullptr;
  }
  const WaveFormat format = MakePcm16Format(media::kMediaSoundChannels, media::kMediaSoundRate, 0);
  std::unique_ptr<AudioBuffer> buffer;
  if (!Succeeded(device->CreateSoundBuffer({kAudioBufferGlobalFocus, kRingBytes, &format}, buffer))) {
    return nullptr;
  }
  std::unique_ptr<VideoSound> sound(new VideoSound(std::move(device), std::move(buffer), kRingBytes));
  // A null source writes zeros, so the ring starts silent.
  if (!sound->WriteAt(0, nullptr, kRingBytes)) {
    return nullptr;
  }
  return sound;
}

VideoSound::VideoSound(std::unique_ptr<AudioDevice> device, std::unique_ptr<AudioBuffer> buffer,
                       std::uint32_t bytes)
    : device_(std::move(device)), buffer_(std::move(buffer)), size_(bytes) {}

VideoSound::~VideoSound() {
  Pause();
  buffer_.reset();
  device_.reset();
}

bool VideoSound::WriteAt(std::uint32_t offset, const std::uint8_t* source, std::uint32_t bytes) {
  if (bytes == 0) {
    return true;
  }
  AudioLockRegion region;
  if (!Succeeded(buffer_->Lock(offset % size_, bytes, region, 0))) {
    return false;
  }
  // A range that runs past the ring's end comes back as two regions; the second continues in the
  // source where the first stopped.
  const auto fill = [&](void* to, std::uint32_t n, std::uint32_t from) {
    if (source != nullptr) {
      std::memcpy(to, source + from, n);
    } else {
      std::memset(to, 0, n);
    }
  };
  fill(region.first, region.firstBytes, 0);
  if (region.second != nullptr) {
    fill(region.second, region.secondBytes, region.firstBytes);
  }
  return Succeeded(buffer_->Unlock(region));
}

void VideoSound::Feed(std::vector<std::int16_t>& frames) {
  std::uint32_t play = 0;
  std::uint32_t write = 0;
  if (!Succeeded(buffer_->GetCurrentPosition(play, write)) || play >= size_ || write >= size_) {
    return;
  }
  // Adding the size first keeps the unsigned difference right across the wrap: in a ring of 1000
  // bytes, going from 900 to 100 gives 200.
  const std::uint32_t played = (play + size_ - lastPlay_) % size_;
  lastPlay_ = play;
  queued_ = queued_ > played ? queued_ - played : 0;
  // What lies between the cursors is on its way out already: the sound goes after it,
  // late if it must.
  queued_ = std::max(queued_, (write + size_ - play) % size_);
  writeOffset_ = (play + queued_) % size_;

  // One frame stays free, so a full ring cannot be taken for an empty one.
  const std::uint32_t room = size_ - kFrameBytes - std::min(queued_, size_ - kFrameBytes);
  // Rounded down to whole frames, which keeps the channels in step.
  const auto available = static_cast<std::uint32_t>(
      std::min<std::size_t>(frames.size() * sizeof(std::int16_t), room) / kFrameBytes * kFrameBytes);
  if (available > 0 &&
      WriteAt(writeOffset_, reinterpret_cast<const std::uint8_t*>(frames.data()), available)) {
    // Only what was written leaves the caller's vector; after a failed write it all waits for the
    // next call.
    frames.erase(frames.begin(), frames.begin() + available / sizeof(std::int16_t));
    queued_ += available;
    writeOffset_ = (writeOffset_ + available) % size_;
  }
  // This silence is not counted in queued_, so the next sound overwrites it.
  WriteAt(writeOffset_, nullptr, std::min(room - std::min(room, available), kSilenceAheadBytes));
}

void VideoSound::Play() {
  if (!playing_) {
    // A failed start leaves the flag false, and the next call tries again.
    playing_ = Succeeded(buffer_->Play(kAudioPlayLooping));
  }
}

void VideoSound::Pause() {
  if (playing_ && buffer_ != nullptr) {
    buffer_->Stop();
  }
  playing_ = false;
}

} // namespace plat
