#pragma once
// The seam between the stream manager and the game's file access: the resolver turns
// names and IDs into open files, the hook moves their bytes.

#include "sound/core/SndTypes.h"
#include "sound/core/streaming/SndStreamTypes.h"

struct SndDeviceDesc {
  uint32_t deviceId = kSndInvalidDeviceId;
  bool canRead = false;
  bool canWrite = false;
};

namespace SND::StreamMgr {

class ISndFileLocationResolver {
public:
  virtual ~ISndFileLocationResolver() = default;
  // `syncOpen` comes in as the caller's wish for an open now; the resolver sets it when
  // it opened the file, or leaves it false to have the device open the file later.
  [[nodiscard]] virtual SNDRESULT Open(uint32_t fileId, SndOpenMode openMode, SndFileSystemFlags* flags,
                                       bool& syncOpen, SndFileDesc& out) = 0;
  [[nodiscard]] virtual SNDRESULT Open(const char16_t* fileName, SndOpenMode openMode,
                                       SndFileSystemFlags* flags, bool& syncOpen, SndFileDesc& out) = 0;
};

class ISndLowLevelIOHook {
public:
  virtual ~ISndLowLevelIOHook() = default;
  virtual SNDRESULT Close(const SndFileDesc& desc) = 0;
  // Every transfer's size and position on that file are multiples of it.
  virtual uint32_t GetBlockSize(const SndFileDesc& desc) = 0;
  virtual void GetDeviceDesc(SndDeviceDesc& out) = 0;
  virtual uint32_t GetDeviceData() = 0;
};

// A hook whose transfers are done when the call returns; it runs on the I/O thread.
class ISndIOHookBlocking : public ISndLowLevelIOHook {
public:
  [[nodiscard]] virtual SNDRESULT Read(const SndFileDesc& desc, const SndIoHeuristics& heuristics,
                                       void* buffer, SndTransferInfo& info) = 0;
  [[nodiscard]] virtual SNDRESULT Write(const SndFileDesc& desc, const SndIoHeuristics& heuristics,
                                        void* buffer, SndTransferInfo& info) = 0;
};

// One transfer handed to a deferred hook. The hook fills (or drains) `buffer` as `info`
// says, then calls `callback(this, result)` exactly once, from any thread; once that
// call has begun the record is no longer the hook's to touch. A hook that refuses the
// transfer (returns anything but SND_Success from Read or Write) never calls back.
struct SndAsyncTransfer {
  void* buffer = nullptr;
  SndTransferInfo info;
  void (*callback)(SndAsyncTransfer* transfer, SNDRESULT result) = nullptr;
  void* userData = nullptr; // the hook's own, untouched by the device
};

// A hook whose transfers may end after the call returns: it starts them on the I/O
// thread and completes them later through the transfer's callback.
class ISndIOHookDeferred : public ISndLowLevelIOHook {
public:
  [[nodiscard]] virtual SNDRESULT Read(const SndFileDesc& desc, const SndIoHeuristics& heuristics,
                                       SndAsyncTransfer& transfer) = 0;
  [[nodiscard]] virtual SNDRESULT Write(const SndFileDesc& desc, const SndIoHeuristics& heuristics,
                                        SndAsyncTransfer& transfer) = 0;
};

} // namespace SND::StreamMgr
