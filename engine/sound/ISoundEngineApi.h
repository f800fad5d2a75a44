#pragma once

#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/SndEngineTypes.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/music/MusicEngine.h"
#include "sound/plugins/SndPluginInterfaces.h"

#include <cstdint>

// The sound engine's public calls that the engine and the game make, all on the main
// thread: the start and stop of the engine, its memory and stream managers, plug-ins
// and codecs; then the per-frame calls, each of which only queues a message for the
// audio thread and returns. The game's calls go through this interface so that a test
// can record them; CSoundEngineApi hands them to the real engine.
class ISoundEngineApi {
public:
  // The engine's own records: the adapter hands them on as they are.
  using Vector = SndVector;
  using Position = SndSoundPosition;
  struct ListenerPosition {
    Vector front;
    Vector top;
    Vector position;
  };
  // The sound and music engines' settings. The game takes their defaults and hands
  // them to Init unchanged, never reading a field.
  using InitSettings = SndInitSettings;
  using PlatformInitSettings = SndPlatformInitSettings;
  using MusicSettings = SndMusicSettings;

  static constexpr std::uint32_t kAllGameObjects = 0xFFFFFFFFu;
  static constexpr std::uint32_t kAllListeners = 0xFFFFFFFFu;

  // The memory manager: the first call of the start and the last of the stop.
  virtual SNDRESULT MemoryMgrInit(const SndMemSettings& settings) = 0;
  virtual void MemoryMgrTerm() = 0;

  // The stream manager and its device.
  virtual void StreamMgrGetDefaultSettings(SndStreamMgrSettings& out) = 0;
  virtual SND::ISndStreamMgr* StreamMgrCreate(const SndStreamMgrSettings& settings) = 0;
  virtual void StreamMgrGetDefaultDeviceSettings(SndDeviceSettings& out) = 0;
  // The device's ID, or kSndInvalidDeviceId.
  virtual std::uint32_t StreamMgrCreateDevice(const SndDeviceSettings& settings,
                                              SND::StreamMgr::ISndLowLevelIOHook* hook) = 0;
  virtual SNDRESULT StreamMgrDestroyDevice(std::uint32_t deviceId) = 0;
  virtual SND::StreamMgr::ISndFileLocationResolver* GetFileLocationResolver() = 0;
  virtual void SetFileLocationResolver(SND::StreamMgr::ISndFileLocationResolver* resolver) = 0;
  // The stream manager's Destroy, when there is a stream manager.
  virtual void StreamMgrDestroy() = 0;

  // The sound engine and the music engine.
  virtual void GetDefaultInitSettings(InitSettings& out) = 0;
  virtual void GetDefaultPlatformInitSettings(PlatformInitSettings& out) = 0;
  virtual SNDRESULT Init(InitSettings* settings, PlatformInitSettings* platformSettings) = 0;
  virtual bool IsInitialized() = 0;
  virtual void Term() = 0;
  virtual void MusicGetDefaultInitSettings(MusicSettings& out) = 0;
  virtual SNDRESULT MusicInit(MusicSettings* settings) = 0;
  virtual void MusicTerm() = 0;

  // The factories the engine creates plug-ins and codecs with when a bank uses them.
  virtual SNDRESULT RegisterPlugin(SndPluginType type, std::uint32_t companyId, std::uint32_t pluginId,
                                   SND::SndCreatePluginCallback create,
                                   SND::SndCreateParamCallback createParams) = 0;
  virtual SNDRESULT RegisterCodec(std::uint32_t companyId, std::uint32_t codecId,
                                  SndCreateCodecCallback fileFactory, SndCreateCodecCallback bankFactory) = 0;
  virtual SNDRESULT SetListenerPipeline(std::uint32_t listenerIndex, bool audio, bool motion) = 0;

  virtual SNDRESULT LoadBank(const char* fileName, std::int32_t poolId, std::uint32_t* bankId) = 0;
  virtual SNDRESULT UnloadBank(std::uint32_t bankId, std::int32_t* poolId) = 0;
  virtual SNDRESULT RegisterGameObj(std::uint32_t gameObjectId) = 0;
  virtual SNDRESULT UnregisterGameObj(std::uint32_t gameObjectId) = 0;
  virtual SNDRESULT UnregisterAllGameObj() = 0;
  // Whether a loaded bank has given the engine this event; asks nothing of the audio
  // thread and plays nothing.
  virtual bool IsEventLoaded(std::uint32_t eventId) = 0;
  // Whether a loaded bank has given the engine its master bus, which every sound of the
  // later banks plays through.
  virtual bool HasMasterBus() = 0;
  // Returns the playing ID, 0 when the posting failed.
  virtual std::uint32_t PostEvent(std::uint32_t eventId, std::uint32_t gameObjectId) = 0;
  virtual SNDRESULT SetRTPCValue(std::uint32_t parameterId, float value, std::uint32_t gameObjectId) = 0;
  virtual SNDRESULT SetPosition(std::uint32_t gameObjectId, const Position& position,
                                std::uint32_t listenerMask) = 0;
  virtual SNDRESULT SetAttenuationScalingFactor(std::uint32_t gameObjectId, float factor) = 0;
  virtual SNDRESULT SetListenerPosition(const ListenerPosition& position, std::uint32_t listenerIndex) = 0;
  virtual SNDRESULT SetListenerScalingFactor(std::uint32_t listenerIndex, float factor) = 0;
  // Closes the frame's queued messages and wakes the audio thread.
  virtual SNDRESULT RenderAudio() = 0;

protected:
  ~ISoundEngineApi() = default;
};
