#pragma once
// The stream manager: the sound engine's gateway to files.

#include "sound/core/SndTypes.h"
#include "sound/core/streaming/ISndLowLevelIOHook.h"
#include "sound/core/streaming/ISndStream.h"
#include "sound/core/streaming/SndStreamTypes.h"

namespace SND {

class ISndStreamMgr {
public:
  virtual ~ISndStreamMgr();
  // Destroys every device, the manager and its pool.
  virtual SNDRESULT Destroy() = 0;
  virtual void* GetStreamMgrProfile() = 0;
  [[nodiscard]] virtual SNDRESULT CreateStd(uint32_t fileId, SndFileSystemFlags* flags, SndOpenMode openMode,
                                            ISndStdStream*& out, bool syncOpen) = 0;
  [[nodiscard]] virtual SNDRESULT CreateStd(const char16_t* fileName, SndFileSystemFlags* flags,
                                            SndOpenMode openMode, ISndStdStream*& out, bool syncOpen) = 0;
  [[nodiscard]] virtual SNDRESULT CreateAuto(uint32_t fileId, SndFileSystemFlags* flags,
                                             const SndAutoStmHeuristics& heuristics,
                                             const SndAutoStmBufSettings* bufferSettings,
                                             ISndAutoStream*& out, bool syncOpen) = 0;
  [[nodiscard]] virtual SNDRESULT CreateAuto(const char16_t* fileName, SndFileSystemFlags* flags,
                                             const SndAutoStmHeuristics& heuristics,
                                             const SndAutoStmBufSettings* bufferSettings,
                                             ISndAutoStream*& out, bool syncOpen) = 0;

  static ISndStreamMgr* m_pStreamMgr;
};

namespace StreamMgr {

void GetDefaultSettings(SndStreamMgrSettings& out);
void GetDefaultDeviceSettings(SndDeviceSettings& out);
[[nodiscard]] ISndStreamMgr* Create(const SndStreamMgrSettings& settings);
// The device's ID, or kSndInvalidDeviceId.
[[nodiscard]] uint32_t CreateDevice(const SndDeviceSettings& settings, ISndLowLevelIOHook* hook);
SNDRESULT DestroyDevice(uint32_t deviceId);
// The size of the device's transfers; 0 when no device has that ID.
[[nodiscard]] uint32_t GetDeviceGranularity(uint32_t deviceId);
void SetFileLocationResolver(ISndFileLocationResolver* resolver);
ISndFileLocationResolver* GetFileLocationResolver();

} // namespace StreamMgr
} // namespace SND

// The stream manager's pool (-1 while there is none).
extern SndMemPoolId g_StreamMgrPoolId;
