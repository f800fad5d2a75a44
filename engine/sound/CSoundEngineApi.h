/*
 * Declares the implementation of the sound interface that drives the real engine. It adds no
 * fields: the state lives in the engine's global objects, so two instances would act on the same
 * engine. The class is final, and a caller works through the interface, which lets another
 * implementation take its place.
 */
#pragma once

#include "engine/sound/ISoundEngineApi.h"

// The game's seam onto the real sound engine: each call is the exported operation of the
// same name (the memory manager's, the stream manager's, the sound and music engines').
class CSoundEngineApi final : public ISoundEngineApi {
public:
  SNDRESULT MemoryMgrInit(const SndMemSettings& settings) override;
  void MemoryMgrTerm() override;

  void StreamMgrGetDefaultSettings(SndStreamMgrSettings& out) override;
  SND::ISndStreamMgr* StreamMgrCreate(const SndStreamMgrSettings& settings) override;
  void StreamMgrGetDefaultDeviceSettings(SndDeviceSettings& out) override;
  std::uint32_t StreamMgrCreateDevice(const SndDeviceSettings& settings,
                                      SND::StreamMgr::ISndLowLevelIOHook* hook) override;
  SNDRESULT StreamMgrDestroyDevice(std::uint32_t deviceId) override;
  SND::StreamMgr::ISndFileLocationResolver* GetFileLocationResolver() override;
  void SetFileLocationResolver(SND::StreamMgr::ISndFileLocationResolver* resolver) override;
  // Does nothing when there is no stream manager.
  void StreamMgrDestroy() override;

  void GetDefaultInitSettings(InitSettings& out) override;
  void GetDefaultPlatformInitSettings(PlatformInitSettings& out) override;
  // Also installs the engine's factories, lower engine and bank item readers first, so it must
  // come before the first LoadBank.
  SNDRESULT Init(InitSettings* settings, PlatformInitSettings* platformSettings) override;
  bool IsInitialized() override;
  void Term() override;
  void MusicGetDefaultInitSettings(MusicSettings& out) override;
  SNDRESULT MusicInit(MusicSettings* settings) override;
  void MusicTerm() override;

  SNDRESULT RegisterPlugin(SndPluginType type, std::uint32_t companyId, std::uint32_t pluginId,
                           SND::SndCreatePluginCallback create,
                           SND::SndCreateParamCallback createParams) override;
  SNDRESULT RegisterCodec(std::uint32_t companyId, std::uint32_t codecId, SndCreateCodecCallback fileFactory,
                          SndCreateCodecCallback bankFactory) override;
  SNDRESULT SetListenerPipeline(std::uint32_t listenerIndex, bool audio, bool motion) override;

  // `bankId` may be null; otherwise it is written whatever the result, so look at the result
  // before using the ID.
  SNDRESULT LoadBank(const char* fileName, std::int32_t poolId, std::uint32_t* bankId) override;
  SNDRESULT UnloadBank(std::uint32_t bankId, std::int32_t* poolId) override;
  SNDRESULT RegisterGameObj(std::uint32_t gameObjectId) override;
  SNDRESULT UnregisterGameObj(std::uint32_t gameObjectId) override;
  SNDRESULT UnregisterAllGameObj() override;
  // Not a forwarded call: it searches the engine's event table, and is false when the engine has
  // no index.
  bool IsEventLoaded(std::uint32_t eventId) override;
  // Also answered from the engine's objects; the reference taken to ask is released before
  // returning.
  bool HasMasterBus() override;
  std::uint32_t PostEvent(std::uint32_t eventId, std::uint32_t gameObjectId) override;
  SNDRESULT SetRTPCValue(std::uint32_t parameterId, float value, std::uint32_t gameObjectId) override;
  SNDRESULT SetPosition(std::uint32_t gameObjectId, const Position& position,
                        std::uint32_t listenerMask) override;
  SNDRESULT SetAttenuationScalingFactor(std::uint32_t gameObjectId, float factor) override;
  // Copies the vectors into the engine's own structure, as its listener layout differs from the
  // interface's.
  SNDRESULT SetListenerPosition(const ListenerPosition& position, std::uint32_t listenerIndex) override;
  SNDRESULT SetListenerScalingFactor(std::uint32_t listenerIndex, float factor) override;
  SNDRESULT RenderAudio() override;
};
