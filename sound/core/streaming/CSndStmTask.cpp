/*
 * Runs the part of a stream's life that does not depend on how it moves data: set-up checks, a
 * late open on the I/O thread, its count in the device's signal, and its end. SetUpCommon either
 * keeps an open record, which OpenDeferred later spends to get the real file, or marks the file as
 * open already. A stream ends through Free; Orphan first cuts it from a device that goes away, and
 * Free then leaves the device out. Shared state is touched under the stream lock, which
 * OpenDeferred leaves while the resolver works.
 */
#include "sound/core/streaming/CSndStmTask.h"

#include <new>

#include "platform/system/Clock.h"
#include "sound/core/streaming/SndStreamMemory.h"
#include "sound/core/streaming/StreamMgr.h"

void SndFreeOpenRecord(SndOpenRecord* record) {
  if (record == nullptr) {
    return;
  }
  SND::MemoryMgr::Free(g_StreamMgrPoolId, record->fileName);
  record->~SndOpenRecord();
  SND::MemoryMgr::Free(g_StreamMgrPoolId, record);
}

CSndStmTask::CSndStmTask(ISndStreamDevice* device, const SndFileDesc& desc, bool isAutomatic)
    : device_(device), desc_(desc), lastStamp_(plat::QueryCounter()), isAutomatic_(isAutomatic) {}

CSndStmTask::~CSndStmTask() = default;

bool CSndStmTask::CanGo() const {
  return toBeDestroyed_ && numInFlight_ == 0 && !busy_ && waiters_ == 0;
}

SNDRESULT CSndStmTask::SetUpCommon(SndOpenRecord* openRecord) {
  fileOpen_ = openRecord == nullptr;
  if (desc_.fileSize < 0) {
    toBeDestroyed_ = true;
    // Free closes the file only while this flag is set. On failure the caller closes it, so
    // leaving the flag up would close it twice.
    fileOpen_ = false;
    return SND_InvalidParameter;
  }
  const uint32_t granularity = device_->Granularity();
  blockSize_ = device_->BlockSize(desc_);
  // The zero test must come first, since the block size is a divisor here and in MovedPosition. A
  // granularity of 32768 takes blocks of 2048, but not of 3000, which leave 2768 over.
  if (blockSize_ == 0 || blockSize_ > granularity || granularity % blockSize_ != 0) {
    toBeDestroyed_ = true;
    fileOpen_ = false;
    return SND_Fail;
  }
  openRecord_ = openRecord;
  return SND_Success;
}

SNDRESULT CSndStmTask::OpenDeferred() {
  SndOpenRecord* record = nullptr;
  {
    plat::CriticalSectionLock held(streamLock_);
    if (fileOpen_) {
      return SND_Success;
    }
    // Taking the record out under the lock makes this call its sole owner, so Free cannot release
    // it again.
    record = openRecord_;
    openRecord_ = nullptr;
  }
  SND::StreamMgr::ISndFileLocationResolver* const resolver = SND::StreamMgr::GetFileLocationResolver();
  if (record == nullptr || resolver == nullptr) {
    SndFreeOpenRecord(record);
    return SND_Fail;
  }
  bool syncOpen = true;
  SndFileDesc opened;
  SndFileSystemFlags* const flags = record->hasFlags ? &record->flags : nullptr;
  const SNDRESULT result = record->fileName != nullptr
                               ? resolver->Open(record->fileName, record->openMode, flags, syncOpen, opened)
                               : resolver->Open(record->fileId, record->openMode, flags, syncOpen, opened);
  SndFreeOpenRecord(record);
  if (result != SND_Success) {
    return SND_Fail;
  }
  plat::CriticalSectionLock held(streamLock_);
  if (!syncOpen) {
    // A resolver that still would not open it leaves nothing to close.
    return SND_Fail;
  }
  if (opened.fileSize < 0) {
    // Refused as at creation; the file it did open is nobody's to close but ours, and
    // would stay open for the rest of the run.
    if (device_ != nullptr) {
      device_->CloseFile(opened);
    }
    return SND_Fail;
  }
  desc_ = opened;
  fileOpen_ = true;
  OnFileOpened();
  return SND_Success;
}

void CSndStmTask::Orphan() {
  // The steps that need the device come before the pointer is cleared: SetSignalled does nothing
  // without a device, and the device's count would stay one too high.
  ReleaseDeviceResources();
  SetSignalled(false);
  if (fileOpen_) {
    device_->CloseFile(desc_);
    fileOpen_ = false;
  }
  EnterError();
  needsScheduling_ = false;
  device_ = nullptr;
  WakeWaiters();
}

void CSndStmTask::Free() {
  bool gaveWay = false;
  {
    // Nobody else can reach the stream any more; the lock only makes that plain.
    const plat::CriticalSectionLock held(streamLock_);
    gaveWay = killed_;
    if (device_ != nullptr) {
      ReleaseDeviceResources();
      SetSignalled(false);
      if (fileOpen_) {
        device_->CloseFile(desc_);
      }
    }
    SndFreeOpenRecord(openRecord_);
    SND::MemoryMgr::Free(g_StreamMgrPoolId, name_);
  }
  // The cast yields the start of the whole object, which is the address that was allocated, even
  // if this base lies further in. It has to run before the destructor, as does the read of
  // killed_.
  void* const memory = dynamic_cast<void*>(this);
  this->~CSndStmTask();
  // The stream that took the block kept aside when this one gave way is paid back.
  SndStreamMemory::Free(memory, gaveWay);
}

void CSndStmTask::IssueEnded() {
  const plat::CriticalSectionLock held(streamLock_);
  busy_ = false;
  UpdateSignal();
  WakeWaiters();
}

void CSndStmTask::WakeWaiters() {
  if (waiters_ > 0) {
    event_.Set();
  }
}

void CSndStmTask::SetSignalled(bool signalled) {
  // Passing on changes alone keeps a stream's share of the device's count at 0 or 1: true, true,
  // false sends +1 and then -1.
  if (signalled == signalled_ || device_ == nullptr) {
    return;
  }
  signalled_ = signalled;
  const int delta = signalled ? 1 : -1;
  if (isAutomatic_) {
    device_->SignalAuto(delta);
  } else {
    device_->SignalStd(delta);
  }
}

void CSndStmTask::Stamp() {
  lastStamp_ = plat::QueryCounter();
}

SNDRESULT CSndStmTask::SetName(const char16_t* name) {
  // The old name goes first, so a failed allocation leaves the stream without a name.
  SND::MemoryMgr::Free(g_StreamMgrPoolId, name_);
  name_ = nullptr;
  if (name == nullptr) {
    return SND_Success;
  }
  uint32_t length = 0;
  while (name[length] != u'\0' && length < kSndMaxPath * 16) {
    ++length;
  }
  name_ = static_cast<char16_t*>(SND::MemoryMgr::Malloc(g_StreamMgrPoolId, (length + 1) * sizeof(char16_t)));
  if (name_ == nullptr) {
    return SND_InsufficientMemory;
  }
  for (uint32_t i = 0; i < length; ++i) {
    name_[i] = name[i];
  }
  name_[length] = u'\0';
  return SND_Success;
}

void CSndStmTask::FillInfo(SndStreamInfo& out) {
  plat::CriticalSectionLock held(streamLock_);
  out.deviceId = desc_.deviceId;
  out.name = name_;
  out.size = static_cast<uint64_t>(desc_.fileSize);
  out.isOpen = fileOpen_;
}

SNDRESULT CSndStmTask::MovedPosition(int64_t offset, SndMoveMethod method, uint64_t current,
                                     uint64_t& position, int64_t* realOffset) const {
  int64_t reference = 0;
  switch (method) {
  case SndMoveMethod::Begin:
    break;
  case SndMoveMethod::Current:
    reference = static_cast<int64_t>(current);
    break;
  case SndMoveMethod::End:
    reference = desc_.fileSize;
    break;
  default:
    return SND_InvalidParameter;
  }
  if ((offset > 0 && reference > INT64_MAX - offset) || reference + offset < 0) {
    return SND_InvalidParameter;
  }
  const int64_t wanted = reference + offset;
  // With blocks of 2048, a move of 3000 from 4096 wants 7096 and lands on 6144, so the real offset
  // reported is 2048.
  const int64_t aligned = wanted - wanted % blockSize_;
  position = static_cast<uint64_t>(aligned);
  if (realOffset != nullptr) {
    *realOffset = aligned - reference;
  }
  return SND_Success;
}
