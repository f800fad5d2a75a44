#pragma once
// A device without a thread, for testing one stream at a time: it counts the stream's
// signals, hands out records and buffers from small fixed sets (never from a cache),
// and lets the test play its I/O thread one transfer at a time over bytes in memory.
// Everything runs on the test's thread.

#include <cstring>
#include <new>
#include <vector>

#include "platform/system/Clock.h"
#include "platform/system/CriticalSection.h"
#include "sound/core/streaming/CSndStmTask.h"
#include "sound/core/streaming/ISndStreamDevice.h"
#include "sound/core/streaming/SndStreamMemory.h"
#include "sound/core/streaming/StreamMgr.h"

namespace quill::test {

class FakeStreamDevice final : public ISndStreamDevice {
public:
  FakeStreamDevice(uint32_t granularity, uint32_t numBuffers, float targetBufferingLength)
      : granularity_(granularity), target_(targetBufferingLength),
        memory_(std::size_t{granularity} * numBuffers), buffers_(numBuffers), bufferOut_(numBuffers, false),
        records_(numBuffers + 1), recordOut_(numBuffers + 1, false) {
    for (uint32_t i = 0; i < numBuffers; ++i) {
      buffers_[i].address = memory_.data() + std::size_t{i} * granularity;
    }
  }

  uint32_t blockSize = 1;
  int stdSignalled = 0;
  int autoSignalled = 0;
  bool autoHeld = false;
  int closes = 0;
  // What the stream asked of each transfer it prepared, in order.
  std::vector<SndTransferInfo> transfers;

  uint32_t Granularity() const override { return granularity_; }
  float TargetBufferingLength() const override { return target_; }
  uint32_t BlockSize(const SndFileDesc&) override { return blockSize; }
  void CloseFile(const SndFileDesc&) override { ++closes; }
  void SignalStd(int delta) override { stdSignalled += delta; }
  void SignalAuto(int delta) override { autoSignalled += delta; }
  void ReleaseHeldAuto() override { autoHeld = false; }
  bool AutoStreamsHeld() override { return autoHeld; }

  SndTransferRecord* TakeRecord() override {
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (!recordOut_[i]) {
        recordOut_[i] = true;
        records_[i] = SndTransferRecord{};
        return &records_[i];
      }
    }
    return nullptr;
  }

  SndTransferRecord* AcquireAutoTransfer(const SndBufferRequest& request, bool& cached) override {
    cached = false;
    std::size_t free = 0;
    while (free < buffers_.size() && bufferOut_[free]) {
      ++free;
    }
    SndTransferRecord* const record = free < buffers_.size() ? TakeRecord() : nullptr;
    if (record == nullptr) {
      autoHeld = true;
      return nullptr;
    }
    bufferOut_[free] = true;
    buffers_[free].position = request.position;
    buffers_[free].dataSize = 0;
    record->buffer = &buffers_[free];
    record->position = request.position;
    record->size = request.transferSize;
    return record;
  }

  void CompleteBuffer(SndIOBuffer* buffer, uint32_t size) override { buffer->dataSize = size; }

  void ReleaseTransfer(SndTransferRecord* record) override {
    if (record->buffer != nullptr) {
      bufferOut_[static_cast<std::size_t>(record->buffer - buffers_.data())] = false;
    }
    recordOut_[static_cast<std::size_t>(record - records_.data())] = false;
    autoHeld = false;
  }

  int RecordsOut() const { return Count(recordOut_); }
  int BuffersOut() const { return Count(bufferOut_); }

  // One turn of the I/O thread for `task`, as a blocking device runs it: when the
  // scheduler would pick the stream, it prepares one transfer, which copies its bytes
  // from `file` (or ends with `result`), and is told how the transfer ended. False when
  // there was nothing to transfer.
  bool Serve(CSndStmTask& task, const std::vector<uint8_t>& file, SNDRESULT result = SND_Success) {
    SndTransferInfo info;
    void* buffer = nullptr;
    bool needsTransfer = false;
    SndTransferRecord* record = nullptr;
    {
      const plat::CriticalSectionLock held(task.Lock());
      if (task.IsToBeDestroyed() || !task.NeedsScheduling()) {
        return false;
      }
      task.SetBusy(true);
      record = task.PrepareTransfer(info, buffer, needsTransfer);
    }
    if (record == nullptr) {
      task.Update(nullptr, SND_TransferCancelled, false);
      return false;
    }
    transfers.push_back(info);
    if (needsTransfer && result == SND_Success) {
      if (info.filePosition + info.requestedSize > file.size()) {
        result = SND_Fail;
      } else {
        std::memcpy(buffer, file.data() + info.filePosition, info.requestedSize);
      }
    }
    task.Update(record, result, needsTransfer);
    return true;
  }

  // What the scheduler would rank the stream by now, in milliseconds.
  float Deadline(CSndStmTask& task) {
    const plat::CriticalSectionLock held(task.Lock());
    return task.EffectiveDeadline(plat::QueryCounter());
  }

  // Frees the stream once its owner destroyed it and nothing holds it, as the I/O
  // thread would; true when it went.
  bool FreeIfGone(CSndStmTask& task) {
    bool canGo = false;
    {
      const plat::CriticalSectionLock held(task.Lock());
      canGo = task.IsToBeDestroyed() && task.CanGo();
    }
    if (canGo) {
      task.Free();
    }
    return canGo;
  }

private:
  static int Count(const std::vector<bool>& out) {
    int n = 0;
    for (const bool taken : out) {
      n += taken ? 1 : 0;
    }
    return n;
  }

  const uint32_t granularity_;
  const float target_;
  std::vector<uint8_t> memory_;
  std::vector<SndIOBuffer> buffers_;
  std::vector<bool> bufferOut_;
  std::vector<SndTransferRecord> records_;
  std::vector<bool> recordOut_;
};

// A stream over `device` in the stream-manager pool, where the stream gives its memory
// back when it is freed; null when the pool is full.
template <class Stream, class... Args> Stream* NewStreamOver(ISndStreamDevice& device, const Args&... args) {
  void* const memory = SndStreamMemory::Alloc();
  return memory != nullptr ? new (memory) Stream(&device, args...) : nullptr;
}

} // namespace quill::test
