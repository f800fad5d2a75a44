/*
 * Stands in for a real audio output with one shared state that holds both the test's script and
 * the records of what happened. FakeAudio creates devices and devices create buffers, and all of
 * them hold that state through a shared pointer and lock its mutex. A call is first recorded and
 * checked against the scripted failures, then against the ordinary rules, and only then changes
 * the state. Secondary buffers also own a ring, which the state lists so that the test can read
 * its bytes. The mutex is not recursive, so it must be released before a device or buffer is
 * constructed or destroyed.
 */
#include "platform/audio/FakeAudio.h"

#include "platform/audio/RingAudioBuffer.h"
#include "platform/audio/WaveFormat.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

namespace plat {

namespace detail {

// The scripted failure of one kind of call.
struct FakeAudioFailure {
  // The defaults describe a call that fails at once and for good. Enter uses up `pass` first and
  // then `fail`, where SIZE_MAX is never counted down.
  AudioResult result = AudioResult::Failed;
  std::size_t pass = 0;
  std::size_t fail = SIZE_MAX; // every later call
};

// One mutex guards all the fields, script and records alike. The play states, flags, volume and
// cursors exist once for all secondary buffers, so with several of them alive the last call
// decides what the test reads.
struct FakeAudioState {
  mutable std::mutex mutex;
  // Script.
  std::map<FakeAudioCall, FakeAudioFailure> failures;
  std::uint16_t refusedChannels = 0;
  std::uint32_t speakerConfig = kSpeakerStereo;
  std::uint32_t play = 0;
  std::uint32_t write = 0;
  // Records.
  std::vector<FakeAudioCall> calls;
  std::vector<FakeAudioBufferRecord> created;
  std::optional<WaveFormat> primaryFormat;
  std::vector<FakeAudioWrite> writes;
  // Plain pointers into live buffers: each secondary buffer adds its ring when constructed and
  // erases it when destroyed, both under the mutex, so an entry found with the mutex held is still
  // alive.
  std::vector<const AudioRing*> liveRings; // oldest first
  bool secondaryPlaying = false;
  bool primaryPlaying = false;
  std::uint32_t lastPlayFlags = 0;
  std::int32_t volume = kAudioVolumeMax;
  std::uint32_t cooperativeLevel = 0;
  std::uintptr_t window = 0;
  int liveDevices = 0;
  int liveBuffers = 0;

  // Records the call and answers the scripted failure, if any; with the mutex held.
  AudioResult Enter(FakeAudioCall call) {
    // Recorded before the script is consulted, so a call that is made to fail is counted too.
    calls.push_back(call);
    const auto it = failures.find(call);
    if (it == failures.end()) {
      return AudioResult::Ok;
    }
    // A reference, because the counts must go down in the map itself. With pass 1 and fail 2, the
    // first call lowers pass to 0 and succeeds, the next two return the result while fail drops to
    // 0, and from the fourth on calls succeed again.
    FakeAudioFailure& failure = it->second;
    if (failure.pass > 0) {
      --failure.pass;
      return AudioResult::Ok;
    }
    if (failure.fail == 0) {
      return AudioResult::Ok;
    }
    if (failure.fail != SIZE_MAX) {
      --failure.fail;
    }
    return failure.result;
  }
};

} // namespace detail

namespace {

using State = detail::FakeAudioState;

// Works on the shared state for everything but the sample bytes, which live in its own ring. Each
// override runs the state's Enter first, so a scripted failure wins over the buffer's own checks.
class FakeAudioBuffer final : public AudioBuffer {
public:
  // `ring_` is declared after `primary_`, so its size may depend on it: a primary buffer gets an
  // empty ring, which is not listed among the live ones.
  FakeAudioBuffer(std::shared_ptr<State> state, const AudioBufferDesc& desc)
      : state_(std::move(state)), primary_((desc.flags & kAudioBufferPrimary) != 0),
        ring_(primary_ ? 0 : desc.bytes) {
    const std::lock_guard lock(state_->mutex);
    ++state_->liveBuffers;
    if (!primary_) {
      state_->liveRings.push_back(&ring_);
    }
  }

  // The body runs before the members are destroyed, so the ring is off the list before it goes.
  // The lock also ends before `state_` lets go of the state, which may be the last reference to
  // the mutex.
  ~FakeAudioBuffer() override {
    const std::lock_guard lock(state_->mutex);
    // Added directly and not through Enter: a release has no result, so a failure scripted for it
    // has no effect.
    state_->calls.push_back(FakeAudioCall::ReleaseBuffer);
    --state_->liveBuffers;
    std::erase(state_->liveRings, &ring_);
  }

  AudioResult SetFormat(const WaveFormat& format) override {
    const std::lock_guard lock(state_->mutex);
    if (const AudioResult r = state_->Enter(FakeAudioCall::SetFormat); !Succeeded(r)) {
      return r;
    }
    if (!primary_) {
      return AudioResult::InvalidCall;
    }
    // The refused channel count gives the same BadFormat as an invalid format, and in both cases
    // the format recorded earlier stays.
    if (!Succeeded(CheckPcm16Format(format)) || format.channels == state_->refusedChannels) {
      return AudioResult::BadFormat;
    }
    state_->primaryFormat = format;
    return AudioResult::Ok;
  }

  AudioResult Play(std::uint32_t flags) override {
    const std::lock_guard lock(state_->mutex);
    if (const AudioResult r = state_->Enter(FakeAudioCall::Play); !Succeeded(r)) {
      return r;
    }
    // A secondary buffer may play once (0) or loop; a primary one must have the looping flag and
    // nothing else.
    if ((flags & ~kAudioPlayLooping) != 0 || (primary_ && flags != kAudioPlayLooping)) {
      return AudioResult::InvalidParam;
    }
    state_->lastPlayFlags = flags;
    (primary_ ? state_->primaryPlaying : state_->secondaryPlaying) = true;
    return AudioResult::Ok;
  }

  AudioResult Stop() override {
    const std::lock_guard lock(state_->mutex);
    if (const AudioResult r = state_->Enter(FakeAudioCall::Stop); !Succeeded(r)) {
      return r;
    }
    (primary_ ? state_->primaryPlaying : state_->secondaryPlaying) = false;
    return AudioResult::Ok;
  }

  AudioResult Lock(std::uint32_t offset, std::uint32_t bytes, AudioLockRegion& region,
                   std::uint32_t flags) override {
    // Emptied before any check, so a failed call leaves the caller no pointers from an earlier
    // lock.
    region = AudioLockRegion{};
    {
      const std::lock_guard lock(state_->mutex);
      if (const AudioResult r = state_->Enter(FakeAudioCall::Lock); !Succeeded(r)) {
        return r;
      }
      if (primary_) {
        return AudioResult::InvalidCall;
      }
      if ((flags & ~(kAudioLockFromWriteCursor | kAudioLockEntireBuffer)) != 0) {
        return AudioResult::InvalidParam;
      }
      if ((flags & kAudioLockFromWriteCursor) != 0) {
        // The scripted write cursor replaces the caller's offset, which is then ignored.
        offset = state_->write;
      }
    }
    // Only the byte count is replaced. The offset still decides where the region begins, so the
    // two flags can be combined.
    if ((flags & kAudioLockEntireBuffer) != 0) {
      bytes = ring_.Size();
    }
    return ring_.Lock(offset, bytes, region);
  }

  AudioResult Unlock(const AudioLockRegion& region) override {
    // The ring's lock nests inside the state's, as in FakeAudio::Ring.
    const std::lock_guard lock(state_->mutex);
    if (const AudioResult r = state_->Enter(FakeAudioCall::Unlock); !Succeeded(r)) {
      return r;
    }
    // The ring appends the committed pieces straight to the shared list, which is why the state's
    // mutex stays held here, while Lock releases it before calling the ring.
    return ring_.Unlock(region, &state_->writes);
  }

  AudioResult SetVolume(std::int32_t volume) override {
    const std::lock_guard lock(state_->mutex);
    if (const AudioResult r = state_->Enter(FakeAudioCall::SetVolume); !Succeeded(r)) {
      return r;
    }
    if (volume < kAudioVolumeMin || volume > kAudioVolumeMax) {
      return AudioResult::InvalidParam;
    }
    // A primary buffer's volume is checked for range but not kept, so that it can't overwrite the
    // one SecondaryVolume reports.
    if (!primary_) {
      state_->volume = volume;
    }
    return AudioResult::Ok;
  }

  AudioResult GetCurrentPosition(std::uint32_t& play, std::uint32_t& write) override {
    const std::lock_guard lock(state_->mutex);
    // Set first, so a failed call and a primary buffer both report 0 for the two cursors.
    play = 0;
    write = 0;
    if (const AudioResult r = state_->Enter(FakeAudioCall::GetCurrentPosition); !Succeeded(r)) {
      return r;
    }
    if (!primary_) {
      play = state_->play;
      write = state_->write;
    }
    return AudioResult::Ok;
  }

private:
  const std::shared_ptr<State> state_;
  const bool primary_;
  AudioRing ring_;
};

// Keeps only its own initialized flag; the rest goes to the shared state. Initialize calls the
// state's Enter directly, since it must work before the flag is set, and the other calls go
// through the device's own Enter.
class FakeAudioDevice final : public AudioDevice {
public:
  explicit FakeAudioDevice(std::shared_ptr<State> state) : state_(std::move(state)) {
    const std::lock_guard lock(state_->mutex);
    ++state_->liveDevices;
  }

  ~FakeAudioDevice() override {
    const std::lock_guard lock(state_->mutex);
    state_->calls.push_back(FakeAudioCall::ReleaseDevice);
    --state_->liveDevices;
  }

  AudioResult Initialize() override {
    const std::lock_guard lock(state_->mutex);
    if (const AudioResult r = state_->Enter(FakeAudioCall::Initialize); !Succeeded(r)) {
      return r;
    }
    // Tested after the script, so a scripted failure leaves the flag as it was and a later
    // Initialize can still succeed.
    if (initialized_) {
      return AudioResult::AlreadyInitialized;
    }
    initialized_ = true;
    return AudioResult::Ok;
  }

  AudioResult SetCooperativeLevel(std::uintptr_t window, std::uint32_t level) override {
    const std::lock_guard lock(state_->mutex);
    if (const AudioResult r = Enter(FakeAudioCall::SetCooperativeLevel); !Succeeded(r)) {
      return r;
    }
    if (level < kAudioCoopNormal || level > kAudioCoopWritePrimary) {
      return AudioResult::InvalidParam;
    }
    state_->cooperativeLevel = level;
    state_->window = window;
    return AudioResult::Ok;
  }

  AudioResult CreateSoundBuffer(const AudioBufferDesc& desc, std::unique_ptr<AudioBuffer>& buffer) override {
    buffer.reset();
    {
      // This block ends the lock before the buffer is made below: its constructor takes the same
      // mutex and would otherwise deadlock.
      const std::lock_guard lock(state_->mutex);
      if (const AudioResult r = Enter(FakeAudioCall::CreateSoundBuffer); !Succeeded(r)) {
        return r;
      }
      if (const AudioResult r = CheckAudioBufferDesc(desc); !Succeeded(r)) {
        return r;
      }
      if (desc.format != nullptr && desc.format->channels == state_->refusedChannels) {
        return AudioResult::BadFormat;
      }
      // The format is copied into the record because the description only points to it and the
      // caller's object may be gone when the test looks.
      FakeAudioBufferRecord record{desc.flags, desc.bytes, std::nullopt};
      if (desc.format != nullptr) {
        record.format = *desc.format;
      }
      // Reached only when every check has passed, so a refused creation shows among the calls but
      // not among the created buffers.
      state_->created.push_back(std::move(record));
    }
    buffer = std::make_unique<FakeAudioBuffer>(state_, desc);
    return AudioResult::Ok;
  }

  AudioResult GetCaps(AudioDeviceCaps& caps) override {
    const std::lock_guard lock(state_->mutex);
    if (const AudioResult r = Enter(FakeAudioCall::GetCaps); !Succeeded(r)) {
      return r;
    }
    caps = {8000, 192000, 8};
    return AudioResult::Ok;
  }

  AudioResult GetSpeakerConfig(std::uint32_t& config) override {
    const std::lock_guard lock(state_->mutex);
    if (const AudioResult r = Enter(FakeAudioCall::GetSpeakerConfig); !Succeeded(r)) {
      return r;
    }
    config = state_->speakerConfig;
    return AudioResult::Ok;
  }

private:
  // The scripted failure first, then the order of calls; with the mutex held.
  AudioResult Enter(FakeAudioCall call) {
    // The script answers first, so on an uninitialized device a scripted result is returned in
    // place of NotInitialized.
    const AudioResult scripted = state_->Enter(call);
    if (!Succeeded(scripted)) {
      return scripted;
    }
    return initialized_ ? AudioResult::Ok : AudioResult::NotInitialized;
  }

  const std::shared_ptr<State> state_;
  bool initialized_ = false;
};

} // namespace

FakeAudio::FakeAudio() : state_(std::make_shared<State>()) {}
FakeAudio::~FakeAudio() = default;

AudioResult FakeAudio::CreateDevice(std::unique_ptr<AudioDevice>& device) {
  device.reset();
  {
    // Released before the device is made, whose constructor locks the mutex again.
    const std::lock_guard lock(state_->mutex);
    if (const AudioResult r = state_->Enter(FakeAudioCall::CreateDevice); !Succeeded(r)) {
      return r;
    }
  }
  device = std::make_unique<FakeAudioDevice>(state_);
  return AudioResult::Ok;
}

void FakeAudio::FailCall(FakeAudioCall call, AudioResult result) {
  const std::lock_guard lock(state_->mutex);
  // The counts left out keep their defaults, pass 0 and fail SIZE_MAX. The assignment replaces any
  // earlier script for this call.
  state_->failures[call] = {result};
}

void FakeAudio::FailCalls(FakeAudioCall call, AudioResult result, std::size_t pass, std::size_t fail) {
  const std::lock_guard lock(state_->mutex);
  // Replaces an earlier script for this call along with whatever was left of its counts.
  state_->failures[call] = {result, pass, fail};
}

void FakeAudio::ClearFailures() {
  const std::lock_guard lock(state_->mutex);
  state_->failures.clear();
}

void FakeAudio::RefuseChannels(std::uint16_t channels) {
  const std::lock_guard lock(state_->mutex);
  state_->refusedChannels = channels;
}

void FakeAudio::SetSpeakerConfig(std::uint32_t config) {
  const std::lock_guard lock(state_->mutex);
  state_->speakerConfig = config;
}

// The values are stored as given, without comparing them with a buffer's size.
void FakeAudio::SetCursors(std::uint32_t play, std::uint32_t write) {
  const std::lock_guard lock(state_->mutex);
  state_->play = play;
  state_->write = write;
}

void FakeAudio::AdvanceCursors(std::uint32_t bytes) {
  const std::lock_guard lock(state_->mutex);
  const std::uint64_t size = state_->liveRings.empty() ? 0 : state_->liveRings.back()->Size();
  // Without a live secondary buffer there is no size to wrap at, so the cursors stay put.
  if (size == 0) {
    return;
  }
  // The sum is taken in 64 bits so that it can't overflow before the remainder. With size 1000, a
  // cursor at 900 moved by 200 gives 1100 and ends at 100.
  state_->play = static_cast<std::uint32_t>((state_->play + std::uint64_t{bytes}) % size);
  state_->write = static_cast<std::uint32_t>((state_->write + std::uint64_t{bytes}) % size);
}

// Returns a copy made under the mutex, so the caller can walk it while other threads go on
// recording. The other list readers do the same.
std::vector<FakeAudioCall> FakeAudio::Calls() const {
  const std::lock_guard lock(state_->mutex);
  return state_->calls;
}

std::size_t FakeAudio::CountCalls(FakeAudioCall call) const {
  const std::lock_guard lock(state_->mutex);
  return static_cast<std::size_t>(std::count(state_->calls.begin(), state_->calls.end(), call));
}

std::vector<FakeAudioBufferRecord> FakeAudio::CreatedBuffers() const {
  const std::lock_guard lock(state_->mutex);
  return state_->created;
}

std::optional<WaveFormat> FakeAudio::PrimaryFormat() const {
  const std::lock_guard lock(state_->mutex);
  return state_->primaryFormat;
}

std::vector<FakeAudioWrite> FakeAudio::Writes() const {
  const std::lock_guard lock(state_->mutex);
  return state_->writes;
}

std::vector<std::uint8_t> FakeAudio::Ring() const {
  const std::lock_guard lock(state_->mutex);
  // The mutex is held during the snapshot, which keeps the buffer's destructor from removing the
  // ring meanwhile.
  return state_->liveRings.empty() ? std::vector<std::uint8_t>{} : state_->liveRings.back()->Snapshot();
}

bool FakeAudio::SecondaryPlaying() const {
  const std::lock_guard lock(state_->mutex);
  return state_->secondaryPlaying;
}

bool FakeAudio::PrimaryPlaying() const {
  const std::lock_guard lock(state_->mutex);
  return state_->primaryPlaying;
}

std::uint32_t FakeAudio::LastPlayFlags() const {
  const std::lock_guard lock(state_->mutex);
  return state_->lastPlayFlags;
}

std::int32_t FakeAudio::SecondaryVolume() const {
  const std::lock_guard lock(state_->mutex);
  return state_->volume;
}

std::uint32_t FakeAudio::CooperativeLevel() const {
  const std::lock_guard lock(state_->mutex);
  return state_->cooperativeLevel;
}

std::uintptr_t FakeAudio::Window() const {
  const std::lock_guard lock(state_->mutex);
  return state_->window;
}

int FakeAudio::LiveDevices() const {
  const std::lock_guard lock(state_->mutex);
  return state_->liveDevices;
}

int FakeAudio::LiveBuffers() const {
  const std::lock_guard lock(state_->mutex);
  return state_->liveBuffers;
}

// The live counts, play states, cooperative level, window, volume, last play flags and primary
// format also stay, as they describe the present state.
void FakeAudio::ClearRecords() {
  const std::lock_guard lock(state_->mutex);
  state_->calls.clear();
  state_->writes.clear();
  state_->created.clear();
}

} // namespace plat
