#include "platform/audio/WavAudioDevice.h"

#include "platform/audio/RingAudioBuffer.h"
#include "platform/audio/WavFileWriter.h"
#include "platform/system/Clock.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace plat {

namespace {

constexpr std::uint32_t kMarginMsDivisor = 100; // 10 ms
constexpr std::uint64_t kChunkFrames = 4096;

class WavAudioBuffer final : public RingAudioBuffer {
public:
  WavAudioBuffer(const AudioBufferDesc& desc, std::string path)
      : RingAudioBuffer(desc, std::max<std::uint32_t>(1, desc.format->samplesPerSec / kMarginMsDivisor) *
                                  desc.format->blockAlign),
        path_(std::move(path)) {}

  ~WavAudioBuffer() override { Stop(); }

protected:
  void CatchUp() override {
    const std::lock_guard lock(mutex_);
    if (!running_) {
      return;
    }
    const std::uint64_t due = DueFrames();
    const std::uint32_t blockAlign = Format().blockAlign;
    while (consumed_ < due && running_) {
      const std::uint64_t n = std::min(due - consumed_, kChunkFrames);
      chunk_.resize(n * blockAlign);
      const std::size_t played = Consume(chunk_);
      writer_.Append({chunk_.data(), played});
      consumed_ += n;
      running_ = played == chunk_.size(); // a one-shot buffer came to its end
    }
  }

  AudioResult OnStarted() override {
    const std::lock_guard lock(mutex_);
    if (!writer_.IsOpen() && !writer_.Open(path_, Format())) {
      return AudioResult::Failed;
    }
    startCounter_ = QueryCounter();
    framesAtStart_ = consumed_;
    running_ = true;
    return AudioResult::Ok;
  }

  void OnStopped() override {
    const std::lock_guard lock(mutex_);
    running_ = false;
  }

private:
  std::uint64_t DueFrames() const {
    const std::int64_t elapsed = std::max<std::int64_t>(0, QueryCounter() - startCounter_);
    const std::int64_t frequency = std::max<std::int64_t>(1, CounterFrequency());
    const unsigned __int128 frames = static_cast<unsigned __int128>(elapsed) * Format().samplesPerSec /
                                     static_cast<unsigned __int128>(frequency);
    return framesAtStart_ + static_cast<std::uint64_t>(frames);
  }

  const std::string path_;
  std::mutex mutex_;
  WavFileWriter writer_;
  bool running_ = false;
  std::int64_t startCounter_ = 0;
  std::uint64_t framesAtStart_ = 0;
  std::uint64_t consumed_ = 0;
  std::vector<std::uint8_t> chunk_;
};

} // namespace

AudioResult WavAudioDevice::OnInitialize() {
  return path_.empty() ? AudioResult::NoDevice : AudioResult::Ok;
}

AudioResult WavAudioDevice::CreateSecondary(const AudioBufferDesc& desc,
                                            std::unique_ptr<AudioBuffer>& buffer) {
  buffer = std::make_unique<WavAudioBuffer>(desc, path_);
  return AudioResult::Ok;
}

} // namespace plat
