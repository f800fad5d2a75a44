#pragma once
// A deferred hook over files held in memory. Transfers it accepts wait in its list
// until they are completed: by the test (oldest or newest first, one by one), or by its
// own completer thread after a latency, newest first so that they end out of order.
// It copies the data only when it completes a transfer, as a real one would, so a
// buffer given back too early shows up under the sanitizers.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/core/streaming/StreamMgr.h"

namespace quill::test {

class FakeDeferredHook final : public SND::StreamMgr::ISndFileLocationResolver,
                               public SND::StreamMgr::ISndIOHookDeferred {
public:
  struct Call {
    uint32_t fileId;
    uint64_t position;
    uint32_t size;
  };

  ~FakeDeferredHook() override { StopCompleter(); }

  uint32_t deviceId = 0;

  void AddFile(uint32_t fileId, std::vector<uint8_t> bytes) { files_[fileId] = std::move(bytes); }

  // Becomes a deferred device of the stream manager (up to 8 transfers at once) and the
  // resolver of every file; false when the device cannot be made.
  bool ServeEveryFile() {
    SndDeviceSettings device;
    SND::StreamMgr::GetDefaultDeviceSettings(device);
    device.poolAttributes = kSndPoolMallocMemory;
    device.schedulerTypeFlags = kSndSchedulerDeferred;
    device.maxConcurrentIO = 8;
    deviceId = SND::StreamMgr::CreateDevice(device, this);
    if (deviceId == kSndInvalidDeviceId) {
      return false;
    }
    SND::StreamMgr::SetFileLocationResolver(this);
    return true;
  }

  // Transfer number `n` (from 0, over every file) is refused at once.
  void RefuseCall(uint32_t n) {
    std::lock_guard lock(mutex_);
    refuse_.push_back(n);
  }
  // Transfer number `n` completes with a failure.
  void FailCall(uint32_t n) {
    std::lock_guard lock(mutex_);
    fail_.push_back(n);
  }

  // A thread that completes whatever waits, newest first, `latencyMs` after it came.
  void StartCompleter(uint32_t latencyMs) {
    completer_ = std::thread([this, latencyMs] {
      std::unique_lock lock(mutex_);
      while (!stop_) {
        changed_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        if (stop_) {
          break;
        }
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs));
        lock.lock();
        while (!pending_.empty()) {
          CompleteLocked(pending_.size() - 1);
        }
      }
    });
  }
  void StopCompleter() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (completer_.joinable()) {
      completer_.join();
    }
  }

  size_t Pending() {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }
  size_t MostPending() {
    std::lock_guard lock(mutex_);
    return mostPending_;
  }
  // Waits (generously) until `n` transfers wait.
  bool WaitPending(size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return pending_.size() >= n; });
  }
  // Completes the waiting transfer at `index` (0 = oldest).
  void Complete(size_t index) {
    std::lock_guard lock(mutex_);
    ASSERT_LT(index, pending_.size());
    CompleteLocked(index);
  }
  // Completes every waiting transfer of that file, oldest first; how many there were.
  size_t CompleteFile(uint32_t fileId) {
    std::lock_guard lock(mutex_);
    const auto file = files_.find(fileId);
    size_t done = 0;
    for (size_t i = 0; file != files_.end() && i < pending_.size();) {
      if (pending_[i].bytes == &file->second) {
        CompleteLocked(i);
        ++done;
      } else {
        ++i;
      }
    }
    return done;
  }
  // Completes the waiting transfers of that file that start before `position`, oldest
  // first; how many there were.
  size_t CompleteFileBefore(uint32_t fileId, uint64_t position) {
    std::lock_guard lock(mutex_);
    const auto file = files_.find(fileId);
    size_t done = 0;
    for (size_t i = 0; file != files_.end() && i < pending_.size();) {
      if (pending_[i].bytes == &file->second && pending_[i].transfer->info.filePosition < position) {
        CompleteLocked(i);
        ++done;
      } else {
        ++i;
      }
    }
    return done;
  }
  void CompleteNewestFirst() {
    std::lock_guard lock(mutex_);
    while (!pending_.empty()) {
      CompleteLocked(pending_.size() - 1);
    }
  }
  // What a teardown calls before the devices go: every transfer waiting now completes,
  // and so does every one the I/O thread starts from now on, at once, inside Read. A
  // device ends only once the hook has called back for each transfer it took, so a read
  // that comes in after a last CompleteNewestFirst would keep it waiting for ever.
  void CompleteEveryTransferFromNowOn() {
    {
      std::lock_guard lock(mutex_);
      completeAtOnce_ = true;
      while (!pending_.empty()) {
        CompleteLocked(pending_.size() - 1);
      }
    }
    ReleaseReads();
  }

  // Holds the I/O thread inside each Read, before the hook takes the transfer, until
  // ReleaseReads.
  void HoldReads() {
    std::lock_guard lock(gateMutex_);
    readsHeld_ = true;
  }
  void ReleaseReads() {
    {
      std::lock_guard lock(gateMutex_);
      readsHeld_ = false;
    }
    gate_.notify_all();
  }
  // Waits (generously) until the I/O thread is held in a Read.
  bool WaitHeldRead() {
    std::unique_lock lock(gateMutex_);
    return gate_.wait_for(lock, std::chrono::seconds(30), [&] { return readersAtGate_ > 0; });
  }
  std::vector<Call> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int OpenFiles() const { return openFiles_; }
  // Waits (generously) until no file is open: a stream left by its voice is freed by the
  // I/O thread, which closes its file some time after the voice has gone.
  bool WaitEveryFileClosed() const {
    for (int i = 0; i < 3000 && openFiles_ != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return openFiles_ == 0;
  }

  SNDRESULT Open(uint32_t fileId, SndOpenMode, SndFileSystemFlags*, bool& syncOpen,
                 SndFileDesc& out) override {
    out = SndFileDesc{};
    out.deviceId = deviceId;
    const auto it = files_.find(fileId);
    if (it == files_.end()) {
      return SND_FileNotFound;
    }
    out.fileSize = static_cast<int64_t>(it->second.size());
    out.customParam = &it->second;
    syncOpen = true;
    ++openFiles_;
    return SND_Success;
  }
  SNDRESULT Open(const char16_t*, SndOpenMode, SndFileSystemFlags*, bool&, SndFileDesc&) override {
    return SND_FileNotFound;
  }
  SNDRESULT Close(const SndFileDesc&) override {
    --openFiles_;
    return SND_Success;
  }
  uint32_t GetBlockSize(const SndFileDesc&) override { return 1; }
  void GetDeviceDesc(SndDeviceDesc&) override {}
  uint32_t GetDeviceData() override { return 0; }

  SNDRESULT Read(const SndFileDesc& desc, const SndIoHeuristics&,
                 SND::StreamMgr::SndAsyncTransfer& transfer) override {
    {
      std::unique_lock gate(gateMutex_);
      ++readersAtGate_;
      gate_.notify_all();
      gate_.wait(gate, [&] { return !readsHeld_; });
      --readersAtGate_;
    }
    std::lock_guard lock(mutex_);
    const auto* bytes = static_cast<const std::vector<uint8_t>*>(desc.customParam);
    uint32_t fileId = 0;
    for (const auto& [id, content] : files_) {
      if (&content == bytes) {
        fileId = id;
      }
    }
    const auto n = static_cast<uint32_t>(calls_.size());
    calls_.push_back({fileId, transfer.info.filePosition, transfer.info.requestedSize});
    if (std::find(refuse_.begin(), refuse_.end(), n) != refuse_.end()) {
      return SND_Fail;
    }
    const bool fails = std::find(fail_.begin(), fail_.end(), n) != fail_.end();
    pending_.push_back({&transfer, bytes, fails});
    mostPending_ = std::max(mostPending_, pending_.size());
    changed_.notify_all();
    if (completeAtOnce_) {
      CompleteLocked(pending_.size() - 1);
    }
    return SND_Success;
  }
  SNDRESULT Write(const SndFileDesc&, const SndIoHeuristics&, SND::StreamMgr::SndAsyncTransfer&) override {
    return SND_Fail;
  }

private:
  struct Waiting {
    SND::StreamMgr::SndAsyncTransfer* transfer;
    const std::vector<uint8_t>* bytes;
    bool fails;
  };

  void CompleteLocked(size_t index) {
    const Waiting waiting = pending_[index];
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
    SND::StreamMgr::SndAsyncTransfer* const transfer = waiting.transfer;
    SNDRESULT result = SND_Fail;
    if (!waiting.fails &&
        transfer->info.filePosition + transfer->info.requestedSize <= waiting.bytes->size()) {
      std::memcpy(transfer->buffer, waiting.bytes->data() + transfer->info.filePosition,
                  transfer->info.requestedSize);
      result = SND_Success;
    }
    transfer->callback(transfer, result);
  }

  std::map<uint32_t, std::vector<uint8_t>> files_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Waiting> pending_;
  size_t mostPending_ = 0;
  std::vector<Call> calls_;
  std::vector<uint32_t> refuse_;
  std::vector<uint32_t> fail_;
  bool stop_ = false;
  bool completeAtOnce_ = false;
  std::thread completer_;
  std::mutex gateMutex_;
  std::condition_variable gate_;
  bool readsHeld_ = false;
  int readersAtGate_ = 0;
  std::atomic<int> openFiles_{0};
};

} // namespace quill::test
