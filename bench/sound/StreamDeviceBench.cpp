// What the deferred device's completion queue costs: one standard read of a file held
// in memory through a blocking device (the reference) and through a deferred device
// whose hook completes each transfer from a thread of its own, in the same run.
#include "sound/core/streaming/StreamMgr.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Serves as file size, target buffer size and read length alike, so one Read call asks for the
// whole file.
constexpr uint32_t kFileSize = 1 << 20;

// Resolves file ID 1 to bytes in memory; the read hooks below copy from them.
class MemoryFile : public SND::StreamMgr::ISndFileLocationResolver {
public:
  // Keeps a reference to the caller's device ID, not its value: the hook has to exist before
  // CreateDevice can return the ID, and Open reads it only when a stream is opened.
  explicit MemoryFile(uint32_t& deviceId) : deviceId_(deviceId), bytes_(kFileSize, 0x5A) {}
  SNDRESULT Open(uint32_t, SndOpenMode, SndFileSystemFlags*, bool& syncOpen, SndFileDesc& out) override {
    out = SndFileDesc{};
    out.fileSize = kFileSize;
    out.deviceId = deviceId_;
    syncOpen = true;
    return SND_Success;
  }
  SNDRESULT Open(const char16_t*, SndOpenMode, SndFileSystemFlags*, bool&, SndFileDesc&) override {
    return SND_FileNotFound;
  }
  // Does no range check: filePosition plus requestedSize must stay within kFileSize.
  void Copy(void* buffer, const SndTransferInfo& info) const {
    std::memcpy(buffer, bytes_.data() + info.filePosition, info.requestedSize);
  }

private:
  uint32_t& deviceId_;
  std::vector<uint8_t> bytes_;
};

class BlockingHook final : public MemoryFile, public SND::StreamMgr::ISndIOHookBlocking {
public:
  using MemoryFile::MemoryFile;
  SNDRESULT Close(const SndFileDesc&) override { return SND_Success; }
  uint32_t GetBlockSize(const SndFileDesc&) override { return 1; }
  void GetDeviceDesc(SndDeviceDesc&) override {}
  uint32_t GetDeviceData() override { return 0; }
  // The bytes are in the buffer before this returns, so the return value itself reports the
  // finished transfer.
  SNDRESULT Read(const SndFileDesc&, const SndIoHeuristics&, void* buffer, SndTransferInfo& info) override {
    Copy(buffer, info);
    return SND_Success;
  }
  SNDRESULT Write(const SndFileDesc&, const SndIoHeuristics&, void*, SndTransferInfo&) override {
    return SND_Fail;
  }
};

class DeferredHook final : public MemoryFile, public SND::StreamMgr::ISndIOHookDeferred {
public:
  explicit DeferredHook(uint32_t& deviceId) : MemoryFile(deviceId), worker_([this] { Run(); }) {}
  // Setting stop_ under the lock keeps the worker from missing it between testing its predicate
  // and going to sleep, and the join ends the thread before the members it uses are destroyed.
  // Transfers still queued are dropped without a callback, so the device must be destroyed first.
  ~DeferredHook() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    ready_.notify_one();
    worker_.join();
  }
  SNDRESULT Close(const SndFileDesc&) override { return SND_Success; }
  uint32_t GetBlockSize(const SndFileDesc&) override { return 1; }
  void GetDeviceDesc(SndDeviceDesc&) override {}
  uint32_t GetDeviceData() override { return 0; }
  // Success only means queued; the worker reports the outcome through the transfer's callback. The
  // queue holds a bare pointer, so the transfer must stay valid until then.
  SNDRESULT Read(const SndFileDesc&, const SndIoHeuristics&,
                 SND::StreamMgr::SndAsyncTransfer& transfer) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&transfer);
    }
    ready_.notify_one();
    return SND_Success;
  }
  SNDRESULT Write(const SndFileDesc&, const SndIoHeuristics&, SND::StreamMgr::SndAsyncTransfer&) override {
    return SND_Fail;
  }

private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) {
        return;
      }
      SND::StreamMgr::SndAsyncTransfer* const transfer = queue_.front();
      queue_.pop_front();
      // Copying and calling back without the lock lets Read queue more transfers meanwhile, even
      // from inside the callback, where locking the non-recursive mutex again would deadlock. The
      // transfer is not touched after its callback.
      lock.unlock();
      Copy(transfer->buffer, transfer->info);
      transfer->callback(transfer, SND_Success);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<SND::StreamMgr::SndAsyncTransfer*> queue_;
  bool stop_ = false;
  // Declared last because members are built in declaration order: the thread starts running at
  // once and needs the mutex, condition variable, queue and stop flag to exist.
  std::thread worker_;
};

template <class Hook> void ReadWholeFile(benchmark::State& state, uint32_t schedulerFlags) {
  const SndMemSettings memory{8};
  if (SND::MemoryMgr::Init(&memory) != SND_Success) {
    state.SkipWithError("memory manager");
    return;
  }
  SndStreamMgrSettings managerSettings;
  SND::StreamMgr::GetDefaultSettings(managerSettings);
  SND::ISndStreamMgr* const manager = SND::StreamMgr::Create(managerSettings);
  SndDeviceSettings settings;
  SND::StreamMgr::GetDefaultDeviceSettings(settings);
  settings.poolAttributes = kSndPoolMallocMemory;
  settings.schedulerTypeFlags = schedulerFlags;
  uint32_t deviceId = kSndInvalidDeviceId;
  {
    // The inner scope sets the teardown order: stream, device, hook, then manager and memory. The
    // hook thus outlives the device that calls it.
    Hook hook(deviceId);
    deviceId = SND::StreamMgr::CreateDevice(settings, &hook);
    SND::StreamMgr::SetFileLocationResolver(&hook);
    SND::ISndStdStream* stream = nullptr;
    if (manager == nullptr || deviceId == kSndInvalidDeviceId ||
        manager->CreateStd(1u, nullptr, SndOpenMode::Read, stream, true) != SND_Success) {
      state.SkipWithError("stream");
    } else {
      std::vector<uint8_t> target(kFileSize);
      for (auto _ : state) {
        uint32_t out = 0;
        // Each iteration rewinds, since the previous read left the position at the end of the
        // file.
        stream->SetPosition(0, SndMoveMethod::Begin, nullptr);
        stream->Read(target.data(), kFileSize, true, 50, 0.0f, out);
        benchmark::DoNotOptimize(target.data());
      }
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
      stream->Destroy();
    }
    if (deviceId != kSndInvalidDeviceId) {
      SND::StreamMgr::DestroyDevice(deviceId);
    }
  }
  if (manager != nullptr) {
    manager->Destroy();
  }
  SND::MemoryMgr::Term();
}

void BM_ReferenceBlockingDeviceRead(benchmark::State& state) {
  ReadWholeFile<BlockingHook>(state, kSndSchedulerBlocking);
}

void BM_DeferredDeviceRead(benchmark::State& state) {
  ReadWholeFile<DeferredHook>(state, kSndSchedulerDeferred);
}

// Wall-clock time is needed here: the deferred copy runs on the worker thread, whose processor
// time the benchmark's default main-thread measure would leave out.
BENCHMARK(BM_ReferenceBlockingDeviceRead)->UseRealTime();
BENCHMARK(BM_DeferredDeviceRead)->UseRealTime();

} // namespace
