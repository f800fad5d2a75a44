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
  virtual SNDRESULT Open(uint32_t fileId, SndOpenMode openMode, SndFileSystemFlags* flags, bool& syncOpen,
                         SndFileDesc& out) = 0;
  virtual SNDRESULT Open(const char16_t* fileName, SndOpenMode openMode, SndFileSystemFlags* flags,
                         bool& syncOpen, SndFileDesc& out) = 0;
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
  virtual SNDRESULT Read(const SndFileDesc& desc, const SndIoHeuristics& heuristics, void* buffer,
                         SndTransferInfo& info) = 0;
  virtual SNDRESULT Write(const SndFileDesc& desc, const SndIoHeuristics& heuristics, void* buffer,
                          SndTransferInfo& info) = 0;
};

} // namespace SND::StreamMgr
