#pragma once
// The game's side of file access: at once the stream manager's file-location resolver
// (names and IDs become open files under the four folders) and the blocking hook of
// the device that reads them.

#include "sound/core/streaming/CSndFileLocationBase.h"
#include "sound/core/streaming/ISndLowLevelIOHook.h"

class CSndDefaultIOHookBlocking : public SND::StreamMgr::ISndFileLocationResolver,
                                  public SND::StreamMgr::ISndIOHookBlocking,
                                  public CSndFileLocationBase {
public:
  CSndDefaultIOHookBlocking() = default;
  ~CSndDefaultIOHookBlocking() override = default;

  // Creates the blocking device over this hook, registering the hook as resolver when
  // none is; SND_Fail unless the settings ask for exactly a blocking device.
  [[nodiscard]] SNDRESULT Init(const SndDeviceSettings& deviceSettings);
  uint32_t DeviceId() const { return deviceId_; }

  [[nodiscard]] SNDRESULT Open(uint32_t fileId, SndOpenMode openMode, SndFileSystemFlags* flags,
                               bool& syncOpen, SndFileDesc& out) override;
  [[nodiscard]] SNDRESULT Open(const char16_t* fileName, SndOpenMode openMode, SndFileSystemFlags* flags,
                               bool& syncOpen, SndFileDesc& out) override;

  SNDRESULT Close(const SndFileDesc& desc) override;
  uint32_t GetBlockSize(const SndFileDesc& desc) override;
  void GetDeviceDesc(SndDeviceDesc& out) override;
  uint32_t GetDeviceData() override;
  [[nodiscard]] SNDRESULT Read(const SndFileDesc& desc, const SndIoHeuristics& heuristics, void* buffer,
                               SndTransferInfo& info) override;
  [[nodiscard]] SNDRESULT Write(const SndFileDesc& desc, const SndIoHeuristics& heuristics, void* buffer,
                                SndTransferInfo& info) override;

protected:
  // Leaves the open to the device when the caller does not need it now and deferred
  // opens are on; otherwise opens `path` (built by the caller into `path`, or failed
  // with `pathResult`).
  [[nodiscard]] SNDRESULT OpenPath(SNDRESULT pathResult, const char16_t* path, SndOpenMode openMode,
                                   bool& syncOpen, SndFileDesc& out);

  uint32_t deviceId_ = kSndInvalidDeviceId;
  bool deferredOpen_ = false;
};
