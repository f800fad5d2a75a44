#pragma once
// What the streaming tests share: the memory and stream managers set up and torn
// down around each test, and a hook over files held in memory that can be slowed,
// held at a gate, or told to fail.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/system/Clock.h"
#include "platform/system/Event.h"
#include "sound/core/streaming/StreamMgr.h"

namespace quill::test {

class FakeIOHook final : public SND::StreamMgr::ISndFileLocationResolver,
                         public SND::StreamMgr::ISndIOHookBlocking {
public:
  struct ReadCall {
    uint32_t fileId;
    uint64_t position;
    uint32_t size;
    float deadline;
  };

  uint32_t deviceId = 0;
  uint32_t blockSize = 1;
  uint32_t latencyMs = 0;
  bool deferOpens = false;
  // A file opened now reports a size below 0 (its handle is open all the same).
  bool negativeSizeWhenOpened = false;

  void AddFile(uint32_t fileId, std::vector<uint8_t> bytes) { files_[fileId] = std::move(bytes); }
  // Reads number `n` (from 0) and later ones of `fileId` fail.
  void FailReadsFrom(uint32_t fileId, uint32_t n) {
    std::lock_guard lock(mutex_);
    failFile_ = fileId;
    failFrom_ = n;
  }
  // Every read waits at the gate until Open() once per read, or OpenForGood().
  void CloseGate() { gated_ = true; }
  void PassOne() { pass_.Set(); }
  void OpenForGood() {
    gated_ = false;
    pass_.Set();
  }
  // Waits until the I/O thread sits in a read (at the gate).
  bool WaitInRead(uint32_t ms = 10000) { return entered_.Wait(ms) == plat::WaitResult::Signaled; }

  std::vector<ReadCall> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int OpenFiles() const { return openFiles_; }
  int opensByName = 0;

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
    if (deferOpens && !syncOpen) {
      out.fileSize = 0;
      return SND_Success;
    }
    syncOpen = true;
    ++openFiles_;
    if (negativeSizeWhenOpened) {
      out.fileSize = -1;
    }
    return SND_Success;
  }
  SNDRESULT Open(const char16_t*, SndOpenMode, SndFileSystemFlags*, bool&, SndFileDesc&) override {
    ++opensByName;
    return SND_FileNotFound;
  }
  SNDRESULT Close(const SndFileDesc&) override {
    --openFiles_;
    return SND_Success;
  }
  uint32_t GetBlockSize(const SndFileDesc&) override { return blockSize; }
  void GetDeviceDesc(SndDeviceDesc&) override {}
  uint32_t GetDeviceData() override { return 0; }

  SNDRESULT Read(const SndFileDesc& desc, const SndIoHeuristics& heuristics, void* buffer,
                 SndTransferInfo& info) override {
    const auto* bytes = static_cast<const std::vector<uint8_t>*>(desc.customParam);
    uint32_t fileId = 0;
    for (const auto& [id, content] : files_) {
      if (&content == bytes) {
        fileId = id;
      }
    }
    uint32_t index = 0;
    {
      std::lock_guard lock(mutex_);
      index = readsOf_[fileId]++;
      calls_.push_back({fileId, info.filePosition, info.requestedSize, heuristics.deadline});
    }
    if (gated_) {
      entered_.Set();
      pass_.Wait(plat::kWaitInfinite);
    }
    if (latencyMs != 0) {
      plat::Sleep(latencyMs);
    }
    {
      std::lock_guard lock(mutex_);
      if (fileId == failFile_ && index >= failFrom_) {
        return SND_Fail;
      }
    }
    if (info.filePosition + info.requestedSize > bytes->size()) {
      return SND_Fail;
    }
    std::memcpy(buffer, bytes->data() + info.filePosition, info.requestedSize);
    return SND_Success;
  }
  SNDRESULT Write(const SndFileDesc&, const SndIoHeuristics&, void*, SndTransferInfo&) override {
    return SND_Fail;
  }

private:
  std::map<uint32_t, std::vector<uint8_t>> files_;
  std::mutex mutex_;
  std::vector<ReadCall> calls_;
  std::map<uint32_t, uint32_t> readsOf_;
  uint32_t failFile_ = 0xFFFFFFFF;
  uint32_t failFrom_ = 0;
  std::atomic<bool> gated_{false};
  plat::Event pass_{plat::EventReset::Auto, false};
  plat::Event entered_{plat::EventReset::Auto, false};
  std::atomic<int> openFiles_{0};
};

// Memory manager and stream manager around each test; devices are the test's.
class StreamingTest : public ::testing::Test {
protected:
  void SetUp() override {
    const SndMemSettings memory{20};
    ASSERT_EQ(SND::MemoryMgr::Init(&memory), SND_Success);
    SndStreamMgrSettings settings;
    SND::StreamMgr::GetDefaultSettings(settings);
    mgr = SND::StreamMgr::Create(settings);
    ASSERT_NE(mgr, nullptr);
  }
  void TearDown() override {
    // A read left waiting at the gate would keep the I/O thread from ever stopping.
    fake.OpenForGood();
    if (SND::ISndStreamMgr::m_pStreamMgr != nullptr) {
      SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    }
    SND::MemoryMgr::Term();
  }

  static SndDeviceSettings DeviceSettings(uint32_t ioMemorySize = 0x200000) {
    SndDeviceSettings settings;
    SND::StreamMgr::GetDefaultDeviceSettings(settings);
    settings.ioMemorySize = ioMemorySize;
    settings.poolAttributes = kSndPoolMallocMemory;
    return settings;
  }

  // A device over the fake hook, which also resolves files.
  void UseFakeHook(const SndDeviceSettings& settings) {
    fake.deviceId = SND::StreamMgr::CreateDevice(settings, &fake);
    ASSERT_NE(fake.deviceId, kSndInvalidDeviceId);
    SND::StreamMgr::SetFileLocationResolver(&fake);
  }

  // Takes every buffer of a started automatic stream until `total` bytes came.
  static std::vector<uint8_t> Drain(SND::ISndAutoStream* stream, size_t total, SNDRESULT* last = nullptr) {
    std::vector<uint8_t> got;
    SNDRESULT result = SND_DataReady;
    while (got.size() < total) {
      void* buffer = nullptr;
      uint32_t size = 0;
      result = stream->GetBuffer(buffer, size, true);
      if (result != SND_DataReady && result != SND_NoMoreData) {
        break;
      }
      if (buffer == nullptr) {
        break;
      }
      const auto* bytes = static_cast<const uint8_t*>(buffer);
      got.insert(got.end(), bytes, bytes + size);
      EXPECT_EQ(stream->ReleaseBuffer(), SND_Success);
      if (result == SND_NoMoreData) {
        break;
      }
    }
    if (last != nullptr) {
      *last = result;
    }
    return got;
  }

  SND::ISndStreamMgr* mgr = nullptr;
  FakeIOHook fake;
};

} // namespace quill::test
