/*
 * Answers the stream manager's file requests with synchronous operations on plat::File. Init makes
 * this object the resolver if there is none and creates the device that calls back into it. Both
 * Open overloads build a path with the base class and meet in OpenPath, which hands a
 * heap-allocated plat::File back in the descriptor. Read and Write then use that handle at the
 * position the transfer names, and Close ends its life. Init must come before the first open,
 * because descriptors carry the device ID it stores.
 */
#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"

#include <cstring>
#include <new>

#include "platform/system/File.h"
#include "sound/core/streaming/StreamMgr.h"

namespace {

// `mode` is written only when the result is true. A value outside the four cases falls out of the
// switch, and OpenPath turns that into SND_InvalidParameter.
bool ModeOf(SndOpenMode openMode, plat::FileMode& mode) {
  switch (openMode) {
  case SndOpenMode::Read:
    mode = plat::FileMode::Read;
    return true;
  case SndOpenMode::Write:
    mode = plat::FileMode::WriteOrCreate;
    return true;
  case SndOpenMode::WriteOverwrite:
    mode = plat::FileMode::Write;
    return true;
  case SndOpenMode::ReadWrite:
    mode = plat::FileMode::ReadWriteOrCreate;
    return true;
  }
  return false;
}

} // namespace

SNDRESULT CSndDefaultIOHookBlocking::Init(const SndDeviceSettings& deviceSettings) {
  // An equality test, not a bit test: the blocking flag combined with any other is refused too.
  if (deviceSettings.schedulerTypeFlags != kSndSchedulerBlocking) {
    return SND_Fail;
  }
  deferredOpen_ = false;
  // A resolver that is already registered stays in place, and this object then serves just as the
  // new device's hook.
  if (SND::StreamMgr::GetFileLocationResolver() == nullptr) {
    SND::StreamMgr::SetFileLocationResolver(this);
  }
  deviceId_ = SND::StreamMgr::CreateDevice(deviceSettings, this);
  return deviceId_ == kSndInvalidDeviceId ? SND_Fail : SND_Success;
}

SNDRESULT CSndDefaultIOHookBlocking::Open(uint32_t fileId, SndOpenMode openMode, SndFileSystemFlags* flags,
                                          bool& syncOpen, SndFileDesc& out) {
  char16_t path[kSndMaxPath];
  // The result is not checked here, because OpenPath must fill the descriptor and may defer first.
  // After a failure `path` can be unwritten, so it may be read only when the result is
  // SND_Success.
  const SNDRESULT pathResult = GetFullFilePath(fileId, flags, path);
  return OpenPath(pathResult, path, openMode, syncOpen, out);
}

SNDRESULT CSndDefaultIOHookBlocking::Open(const char16_t* fileName, SndOpenMode openMode,
                                          SndFileSystemFlags* flags, bool& syncOpen, SndFileDesc& out) {
  char16_t path[kSndMaxPath];
  const SNDRESULT pathResult = GetFullFilePath(fileName, flags, openMode, path);
  return OpenPath(pathResult, path, openMode, syncOpen, out);
}

SNDRESULT CSndDefaultIOHookBlocking::OpenPath(SNDRESULT pathResult, const char16_t* path,
                                              SndOpenMode openMode, bool& syncOpen, SndFileDesc& out) {
  // Reset before the first return, so a failed or deferred open leaves a null handle, which Close,
  // Read and Write reject.
  out = SndFileDesc{};
  out.deviceId = deviceId_;
  // Success with a null handle and `syncOpen` still false means that the file is not open yet.
  if (!syncOpen && deferredOpen_) {
    return SND_Success;
  }
  syncOpen = true;
  if (pathResult != SND_Success) {
    return pathResult;
  }
  plat::FileMode mode;
  if (!ModeOf(openMode, mode)) {
    return SND_InvalidParameter;
  }
  plat::FileError error = plat::FileError::None;
  plat::File file = plat::File::Open(std::u16string_view(path), mode, &error);
  if (!file) {
    return error == plat::FileError::FileNotFound || error == plat::FileError::PathNotFound ? SND_FileNotFound
                                                                                            : SND_Fail;
  }
  // Ownership passes to the descriptor as a raw pointer, and Close is what deletes it.
  auto* const handle = new (std::nothrow) plat::File(std::move(file));
  if (handle == nullptr) {
    return SND_Fail;
  }
  out.fileSize = static_cast<int64_t>(handle->Size());
  out.handle = handle;
  return SND_Success;
}

SNDRESULT CSndDefaultIOHookBlocking::Close(const SndFileDesc& desc) {
  if (desc.handle == nullptr) {
    return SND_Fail;
  }
  const bool closed = desc.handle->Close();
  // The handle goes even when closing failed, so a descriptor must not be used again after Close,
  // whatever the result.
  delete desc.handle;
  return closed ? SND_Success : SND_Fail;
}

uint32_t CSndDefaultIOHookBlocking::GetBlockSize(const SndFileDesc&) {
  return 1;
}

void CSndDefaultIOHookBlocking::GetDeviceDesc(SndDeviceDesc&) {}

uint32_t CSndDefaultIOHookBlocking::GetDeviceData() {
  return deferredOpen_ ? 1 : 0;
}

SNDRESULT CSndDefaultIOHookBlocking::Read(const SndFileDesc& desc, const SndIoHeuristics&, void* buffer,
                                          SndTransferInfo& info) {
  if (desc.handle == nullptr || buffer == nullptr) {
    return SND_Fail;
  }
  size_t done = 0;
  if (!desc.handle->Read(info.filePosition, buffer, info.requestedSize, done)) {
    return SND_Fail;
  }
  // Streams ask only for bytes inside the size the file had when it was opened, so a
  // short read is a file cut since then: its missing bytes are not media, and the
  // stream must end rather than play zeros in their place (a looping sound would play
  // them for ever). The buffer keeps no stale bytes either way.
  std::memset(static_cast<uint8_t*>(buffer) + done, 0, info.requestedSize - done);
  // With 4096 bytes requested and 1000 read, the last 3096 are zeroed and the result is still
  // SND_Fail.
  return done == info.requestedSize ? SND_Success : SND_Fail;
}

SNDRESULT CSndDefaultIOHookBlocking::Write(const SndFileDesc& desc, const SndIoHeuristics&, void* buffer,
                                           SndTransferInfo& info) {
  if (desc.handle == nullptr || buffer == nullptr) {
    return SND_Fail;
  }
  size_t done = 0;
  return desc.handle->Write(info.filePosition, buffer, info.requestedSize, done) ? SND_Success : SND_Fail;
}
