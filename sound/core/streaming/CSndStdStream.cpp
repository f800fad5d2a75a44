/*
 * Serves one read or write request at a time straight from or into the client's buffer, cut into
 * transfers of at most the device's granularity. Request notes the buffer and marks the stream
 * Pending, PrepareTransfer hands out the next piece, and Update counts it back in until TryFinish
 * can end the request. bytesIssued_, bytesCompleted_ and numInFlight_ carry the progress between
 * these calls, and streamLock_ must be held to change them.
 */
#include "sound/core/streaming/CSndStdStream.h"

#include <algorithm>

#include "sound/core/streaming/SndSchedulerRule.h"

CSndStdStream::CSndStdStream(ISndStreamDevice* device, const SndFileDesc& desc)
    : CSndStmTask(device, desc, false) {}

SNDRESULT CSndStdStream::SetUp(SndOpenRecord* openRecord) {
  const plat::CriticalSectionLock held(streamLock_);
  return SetUpCommon(openRecord);
}

void CSndStdStream::Destroy() {
  streamLock_.Enter();
  if (device_ != nullptr) {
    // The wait in here gives up the lock, so device_ has to be tested again afterwards.
    CancelLocked();
  }
  if (device_ == nullptr) {
    // Its device has gone: nobody else can reach it, the owner frees it.
    streamLock_.Leave();
    Free();
    return;
  }
  // Marked only now, so that the I/O thread cannot free it while this call still runs.
  toBeDestroyed_ = true;
  UpdateSignal();
  streamLock_.Leave();
}

void CSndStdStream::GetInfo(SndStreamInfo& out) {
  FillInfo(out);
}

SNDRESULT CSndStdStream::SetStreamName(const char16_t* name) {
  const plat::CriticalSectionLock held(streamLock_);
  return SetName(name);
}

uint32_t CSndStdStream::GetBlockSize() {
  return blockSize_;
}

SNDRESULT CSndStdStream::Read(void* buffer, uint32_t size, bool wait, int8_t priority, float deadline,
                              uint32_t& outSize) {
  return Request(buffer, size, wait, priority, deadline, outSize, false);
}

SNDRESULT CSndStdStream::Write(void* buffer, uint32_t size, bool wait, int8_t priority, float deadline,
                               uint32_t& outSize) {
  return Request(buffer, size, wait, priority, deadline, outSize, true);
}

SNDRESULT CSndStdStream::Request(void* buffer, uint32_t size, bool wait, int8_t priority, float deadline,
                                 uint32_t& outSize, bool write) {
  outSize = 0;
  // The deadline test is written as a negation so that a NaN is refused too.
  if (buffer == nullptr || priority < kSndMinPriority || priority > kSndMaxPriority || !(deadline >= 0.0f)) {
    return SND_InvalidParameter;
  }
  const plat::CriticalSectionLock held(streamLock_);
  if (device_ == nullptr || toBeDestroyed_ || status_ == SndStmStatus::Pending || size % blockSize_ != 0) {
    return SND_Fail;
  }
  // The whole-block rule applies to the size asked for, not to what the file has left: in a file
  // of 10000 bytes, 4096 wanted at 8192 become 1808.
  if (!write && fileOpen_) {
    const uint64_t fileSize = static_cast<uint64_t>(desc_.fileSize);
    const uint64_t left = position_ < fileSize ? fileSize - position_ : 0;
    if (left == 0) {
      endOfFile_ = true;
      return SND_Success;
    }
    size = static_cast<uint32_t>(std::min<uint64_t>(size, left));
  }
  writeMode_ = write;
  requestBuffer_ = static_cast<uint8_t*>(buffer);
  requestSize_ = size;
  bytesIssued_ = 0;
  bytesCompleted_ = 0;
  failed_ = false;
  if (size == 0) {
    // Nothing to move: no transfer would ever end it.
    status_ = SndStmStatus::Completed;
    return SND_Success;
  }
  priority_ = priority;
  deadline_ = deadline;
  requestAtEnd_ = false;
  status_ = SndStmStatus::Pending;
  Stamp();
  UpdateSignal();
  if (!wait) {
    // Only the size planned so far: if the file turns out shorter once it opens, GetData gives the
    // final one.
    outSize = size;
    return SND_Success;
  }
  // A cancelled request returns only once its transfers are over: until then the hook
  // may still write into the caller's buffer.
  WaitUntil([this]() REQUIRES(streamLock_) { return status_ != SndStmStatus::Pending && numInFlight_ == 0; });
  outSize = requestSize_;
  return status_ == SndStmStatus::Completed ? SND_Success : SND_Fail;
}

uint64_t CSndStdStream::GetPosition(bool* endOfFile) {
  const plat::CriticalSectionLock held(streamLock_);
  if (endOfFile != nullptr) {
    *endOfFile = endOfFile_;
  }
  return position_;
}

SNDRESULT CSndStdStream::SetPosition(int64_t offset, SndMoveMethod method, int64_t* realOffset) {
  const plat::CriticalSectionLock held(streamLock_);
  // PrepareTransfer and TryFinish reckon from position_, so it must stay put while a request runs.
  if (status_ == SndStmStatus::Pending) {
    return SND_Fail;
  }
  const SNDRESULT moved = MovedPosition(offset, method, position_, position_, realOffset);
  if (moved != SND_Success) {
    return moved;
  }
  endOfFile_ = false;
  return SND_Success;
}

void CSndStdStream::Cancel() {
  const plat::CriticalSectionLock held(streamLock_);
  CancelLocked();
}

void CSndStdStream::CancelLocked() {
  // Set before the wait: PrepareTransfer then issues nothing more, so the transfers in flight can
  // only run out.
  status_ = SndStmStatus::Cancelled;
  UpdateSignal();
  // A client blocked in Read or Write with wait on this request is released too.
  WakeWaiters();
  WaitUntil([this]() REQUIRES(streamLock_) { return numInFlight_ == 0 && !busy_; });
}

void* CSndStdStream::GetData(uint32_t& outSize) {
  const plat::CriticalSectionLock held(streamLock_);
  outSize = requestSize_;
  return requestBuffer_;
}

SndStmStatus CSndStdStream::GetStatus() {
  const plat::CriticalSectionLock held(streamLock_);
  return status_;
}

// Spreads the deadline over the transfers still to issue, less the time since the last stamp. With
// 80000 bytes left at a granularity of 32768 that is 3 transfers, so 100 ms gives 33.3 ms, and
// 23.3 once 10 ms have passed. An overdue stream gets 0.
float CSndStdStream::EffectiveDeadline(int64_t now) const {
  const uint32_t granularity = device_->Granularity();
  const uint32_t left = requestSize_ - bytesIssued_;
  const uint32_t transfers = left / granularity + (left % granularity != 0 ? 1 : 0);
  if (transfers == 0) {
    return 0.0f;
  }
  const float deadline = deadline_ / static_cast<float>(transfers) - SndElapsedMs(lastStamp_, now);
  return std::max(deadline, 0.0f);
}

SndTransferRecord* CSndStdStream::PrepareTransfer(SndTransferInfo& info, void*& buffer, bool& needsTransfer) {
  needsTransfer = false;
  if (!needsScheduling_ || toBeDestroyed_ || status_ != SndStmStatus::Pending || failed_) {
    return nullptr;
  }
  const uint64_t filePosition = position_ + bytesIssued_;
  uint32_t size = std::min(requestSize_ - bytesIssued_, device_->Granularity());
  if (!writeMode_) {
    // The file may have been opened only now, so the request was not cut yet.
    const uint64_t fileSize = static_cast<uint64_t>(desc_.fileSize);
    const uint64_t left = filePosition < fileSize ? fileSize - filePosition : 0;
    size = static_cast<uint32_t>(std::min<uint64_t>(size, left));
    if (size == 0) {
      ReachEndOfFile();
      return nullptr;
    }
  }
  // Taken before any counter moves, so that running out of records leaves the request as it was
  // for a later try.
  SndTransferRecord* const record = device_->TakeRecord();
  if (record == nullptr) {
    return nullptr;
  }
  record->position = filePosition;
  record->size = size;
  // The record keeps the position within the stream's file, while the transfer needs the start
  // block added: block 3 at 2048 bytes adds 6144.
  info.filePosition = uint64_t{desc_.startBlock} * desc_.blockSize + filePosition;
  info.bufferSize = size;
  info.requestedSize = size;
  buffer = requestBuffer_ + bytesIssued_;
  bytesIssued_ += size;
  ++numInFlight_;
  needsTransfer = true;
  Stamp();
  // Every byte handed out: the stream waits for its transfers, it needs no more.
  UpdateSignal();
  return record;
}

// Shortens a request made before the file size was known. Of 100000 bytes asked from a file of
// 70000, transfers of 32768, 32768 and 4464 go out, then the request is cut to 70000. If some are
// still in flight, the last Update ends it.
void CSndStdStream::ReachEndOfFile() {
  endOfFile_ = true;
  requestAtEnd_ = true;
  requestSize_ = bytesIssued_;
  TryFinish();
  UpdateSignal();
  WakeWaiters();
}

// position_ moves on success alone, so a failed or cancelled request can be repeated from the same
// place.
void CSndStdStream::TryFinish() {
  if (status_ != SndStmStatus::Pending || numInFlight_ != 0) {
    return;
  }
  if (failed_) {
    status_ = SndStmStatus::Error;
    return;
  }
  if (bytesCompleted_ < requestSize_) {
    return;
  }
  if (!writeMode_ && position_ + requestSize_ >= static_cast<uint64_t>(desc_.fileSize)) {
    endOfFile_ = true;
    requestAtEnd_ = true;
  }
  status_ = SndStmStatus::Completed;
  position_ += requestSize_;
}

void CSndStdStream::Update(SndTransferRecord* record, SNDRESULT result, bool) {
  const plat::CriticalSectionLock held(streamLock_);
  busy_ = false;
  uint32_t moved = 0;
  if (record != nullptr) {
    // Read now, because the record goes back to the device below.
    moved = record->size;
    --numInFlight_;
    device_->ReleaseTransfer(record);
  }
  // A cancelled request ignores results, but its transfers still had to be counted out above, as
  // CancelLocked waits for that.
  if (result != SND_TransferCancelled && status_ == SndStmStatus::Pending) {
    if (result != SND_Success) {
      failed_ = true;
    } else {
      bytesCompleted_ += moved;
    }
  }
  TryFinish();
  UpdateSignal();
  WakeWaiters();
}

void CSndStdStream::Kill() {
  const plat::CriticalSectionLock held(streamLock_);
  killed_ = true;
  EnterError();
  UpdateSignal();
  WakeWaiters();
}

// Has to follow a change to the fields it reads, since PrepareTransfer goes by the stored
// needsScheduling_.
void CSndStdStream::UpdateSignal() {
  needsScheduling_ = status_ == SndStmStatus::Pending && !failed_ && bytesIssued_ < requestSize_ &&
                     !toBeDestroyed_ && device_ != nullptr;
  SetSignalled(needsScheduling_ || CanGo());
}

void CSndStdStream::ReleaseDeviceResources() {
  // Records go back as their transfers end; none is held in between.
}

// A request already Cancelled keeps that status.
void CSndStdStream::EnterError() {
  if (status_ == SndStmStatus::Pending) {
    // Transfers still in flight write into the client's buffer: the request ends when
    // the last of them does.
    failed_ = true;
    TryFinish();
  } else if (status_ == SndStmStatus::Idle || status_ == SndStmStatus::Completed) {
    status_ = SndStmStatus::Error;
  }
}
