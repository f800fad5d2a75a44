#include "platform/audio/WavAudioDevice.h"

#include "platform/audio/AudioDevice.h"
#include "platform/audio/RingAudioBuffer.h"
#include "platform/audio/WavFileWriter.h"
#include "platform/system/Clock.h"
#include "platform/system/File.h"
#include "platform/system/Path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr std::uint32_t kMarginMsDivisor = 100; // 10 ms
constexpr std::uint64_t kChunkFrames = 4096;

// One file per path, shared by the buffers that play into it at the same time (the
// game's sound and the intro video's each have their own device): what they play is
// mixed, as an output device mixes them. The first to play makes (or empties) the file
// and gives it its format; it closes when the last of them goes.
class WavRecording {
public:
  // The recording of `path`, made for `format` when none is open; null when the file
  // takes not even its header, with `why` in the system's words.
  static std::shared_ptr<WavRecording> Join(const std::string& path, const WaveFormat& format,
                                            std::string& why) {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    std::weak_ptr<WavRecording>& entry = registry.open[path];
    if (std::shared_ptr<WavRecording> open = entry.lock()) {
      return open;
    }
    auto made = std::make_shared<WavRecording>(path, format);
    if (!made->writer_.Open(path, format)) {
      why = std::strerror(made->writer_.LastError());
      // The engine tries its output again now and then: once is enough to say it.
      if (registry.toldUnwritable.insert(path).second) {
        std::fprintf(stderr, "quillmere: wav:%s cannot be written: %s; nothing is recorded\n", path.c_str(),
                     why.c_str());
      }
      return nullptr;
    }
    entry = made;
    return made;
  }

  // Whether `path` can be recorded into, tried without touching what is there: a file
  // that is there opens for writing, one that is not is made and removed again. On
  // failure `why` says why in the system's words.
  static bool CanRecordInto(const std::string& path, std::string& why) {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex); // no Join makes the file meanwhile
    if (const auto it = registry.open.find(path); it != registry.open.end() && !it->second.expired()) {
      return true;
    }
    // Anything at the path is the user's, not only a regular file: a device such as the
    // null one, a pipe another program reads, a link to a file yet to be made.
    struct stat entry {};
    const bool existed = ::lstat(ResolvePath(path).c_str(), &entry) == 0;
    if (!File::Open(path, FileMode::WriteOrCreate)) {
      why = std::strerror(errno);
      return false;
    }
    if (!existed) {
      (void)::unlink(ResolvePath(path).c_str());
    }
    return true;
  }

  WavRecording(std::string path, const WaveFormat& format) : path_(std::move(path)), format_(format) {}

  const WaveFormat& Format() const { return format_; }
  // The frames recorded so far: where a buffer that starts now comes in.
  std::uint64_t Frames() {
    const std::lock_guard lock(mutex_);
    return writer_.DataBytes() / std::max<std::uint16_t>(1, format_.blockAlign);
  }
  // A write that fails (a full disk, the file-size limit) ends the recording there, said
  // once: the file stays whole up to the frames that fitted, and no later buffer of the
  // session tries again.
  void MixAt(std::uint64_t frame, std::span<const std::uint8_t> frames) {
    const std::lock_guard lock(mutex_);
    if (failed_) {
      return;
    }
    if (!writer_.MixAt(frame * format_.blockAlign, frames)) {
      failed_ = true;
      std::fprintf(stderr, "quillmere: wav:%s cannot be written: %s; what plays from here is not recorded\n",
                   path_.c_str(), std::strerror(writer_.LastError()));
    }
  }

private:
  struct Registry {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<WavRecording>> open;
    std::set<std::string> toldUnwritable;
  };
  static Registry& TheRegistry() {
    static Registry registry;
    return registry;
  }

  const std::string path_;
  const WaveFormat format_;
  std::mutex mutex_;
  WavFileWriter writer_;
  bool failed_ = false;
};

bool SameLayout(const WaveFormat& a, const WaveFormat& b) {
  return a.samplesPerSec == b.samplesPerSec && a.channels == b.channels && a.blockAlign == b.blockAlign &&
         a.channelMask == b.channelMask;
}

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
      if (mixed_) {
        recording_->MixAt(fileFrame_, {chunk_.data(), played});
      }
      fileFrame_ += played / blockAlign;
      consumed_ += n;
      running_ = played == chunk_.size(); // a one-shot buffer came to its end
    }
  }

  AudioResult OnStarted() override {
    const std::lock_guard lock(mutex_);
    if (!recording_) {
      std::string why;
      recording_ = WavRecording::Join(path_, Format(), why);
      if (!recording_) {
        // The check at the device's opening found the file writable (a disk full from the
        // start lets a file be made, not written): the output is unusable after all, and
        // is said to be so rather than named as if it recorded.
        NoteAudioOutputUnusable("wav:" + path_ + " cannot be written: " + why);
        return AudioResult::Failed;
      }
      mixed_ = SameLayout(recording_->Format(), Format());
      if (!mixed_) {
        std::fprintf(
            stderr, "wav:%s records %u Hz with %u channels; a buffer of %u Hz with %u channels is left out\n",
            path_.c_str(), recording_->Format().samplesPerSec, recording_->Format().channels,
            Format().samplesPerSec, Format().channels);
      }
    }
    // Stopped and played again, it goes on where the recording stands now.
    fileFrame_ = recording_->Frames();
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
  std::shared_ptr<WavRecording> recording_;
  bool mixed_ = false;          // of the recording's format: its sound goes in
  std::uint64_t fileFrame_ = 0; // where in the recording its next frame goes
  bool running_ = false;
  std::int64_t startCounter_ = 0;
  std::uint64_t framesAtStart_ = 0;
  std::uint64_t consumed_ = 0;
  std::vector<std::uint8_t> chunk_;
};

} // namespace

AudioResult WavAudioDevice::OnInitialize() {
  if (path_.empty()) {
    return AudioResult::NoDevice;
  }
  // Found out now rather than at the first play, so that the engine goes on with its
  // silent output and the start-up line says why nothing is recorded.
  std::string why;
  if (!WavRecording::CanRecordInto(path_, why)) {
    NoteAudioOutputUnusable("wav:" + path_ + " cannot be written: " + why);
    return AudioResult::NoDevice;
  }
  return AudioResult::Ok;
}

AudioResult WavAudioDevice::CreateSecondary(const AudioBufferDesc& desc,
                                            std::unique_ptr<AudioBuffer>& buffer) {
  buffer = std::make_unique<WavAudioBuffer>(desc, path_);
  return AudioResult::Ok;
}

} // namespace plat
