#include "sound/core/api/SoundEngineDll.h"

#include <atomic>

#include "sound/core/api/SndApiQueue.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"

namespace {

// The wrapper's hook forgets its device once the device is gone, so that a second Term
// destroys nothing that another owner made meanwhile.
class CSndWrapperIOHook final : public CSndDefaultIOHookBlocking {
public:
  void DestroyDevice() {
    if (deviceId_ != kSndInvalidDeviceId) {
      SND::StreamMgr::DestroyDevice(deviceId_);
      deviceId_ = kSndInvalidDeviceId;
    }
  }
};

CSndWrapperIOHook s_hook;
// Set for the whole of the wrapper's Term.
std::atomic<bool> s_terming{false};

SNDRESULT Start(SndMemSettings& memSettings, SndStreamMgrSettings& streamSettings,
                SndDeviceSettings& deviceSettings, SndInitSettings* initSettings,
                SndPlatformInitSettings* platformSettings, SndMusicSettings* musicSettings) {
  if (SND::MemoryMgr::Init(&memSettings) != SND_Success) {
    return SND_Fail;
  }
  if (SND::StreamMgr::Create(streamSettings) == nullptr) {
    return SND_Fail;
  }
  if (s_hook.Init(deviceSettings) != SND_Success) {
    return SND_Fail;
  }
  if (SND::SoundEngine::Init(initSettings, platformSettings) != SND_Success) {
    return SND_Fail;
  }
  if (SND::MusicEngine::Init(musicSettings) != SND_Success) {
    return SND_Fail;
  }
  // A codec that does not register leaves its media silent; the engine runs all the same.
  for (const SND::SndBuiltinCodec& codec : SND::kSndBuiltinCodecs) {
    static_cast<void>(SND::SoundEngine::RegisterCodec(codec.uCompanyId, codec.uCodecId, codec.pFileFactory,
                                                      codec.pBankFactory));
  }
  return SND_Success;
}

} // namespace

namespace SND::SOUNDENGINE_DLL {

SNDRESULT Init(SndMemSettings* memSettings, SndStreamMgrSettings* streamSettings,
               SndDeviceSettings* deviceSettings, SndInitSettings* initSettings,
               SndPlatformInitSettings* platformSettings, SndMusicSettings* musicSettings) {
  if (memSettings == nullptr || streamSettings == nullptr || deviceSettings == nullptr) {
    return SND_InvalidParameter;
  }
  try {
    return Start(*memSettings, *streamSettings, *deviceSettings, initSettings, platformSettings,
                 musicSettings);
  } catch (...) {
    return SND_Fail;
  }
}

void Term() {
  // Where the engine's Term does nothing, the managers below it must stay too: the
  // engine still runs on them.
  if (SndApiRefusesTerm()) {
    return;
  }
  SndRunAlone(s_terming, [] {
    SND::MusicEngine::Term();
    SND::SoundEngine::Term();
    if (SND::StreamMgr::GetFileLocationResolver() == &s_hook) {
      SND::StreamMgr::SetFileLocationResolver(nullptr);
    }
    s_hook.DestroyDevice();
    if (SND::ISndStreamMgr::m_pStreamMgr != nullptr) {
      SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    }
    SND::MemoryMgr::Term();
  });
}

void Tick() {
  static_cast<void>(SND::SoundEngine::RenderAudio());
}

SNDRESULT SetBasePath(const char16_t* path) {
  return s_hook.SetBasePath(path);
}

SNDRESULT SetBankPath(const char16_t* path) {
  return s_hook.SetBankPath(path);
}

SNDRESULT SetAudioSrcPath(const char16_t* path) {
  return s_hook.SetAudioSrcPath(path);
}

SNDRESULT SetLangSpecificDirName(const char16_t* dirName) {
  return s_hook.SetLangSpecificDirName(dirName);
}

} // namespace SND::SOUNDENGINE_DLL
