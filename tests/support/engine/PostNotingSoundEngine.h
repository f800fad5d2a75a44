/*
 * Stands between the game and a real sound engine and hands each call on with its arguments and
 * result unchanged. PostEvent alone does more: it keeps the event, the game object and the
 * engine's answer in two lists that grow together. A test reads those lists through Posts and
 * PlayingIds, which share one mutex with PostEvent, so posting and reading may happen on different
 * threads. Nothing empties the lists, so they cover the whole life of the object.
 */
#pragma once

#include "engine/sound/ISoundEngineApi.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace quill::test {

// The program's own sound engine, heard as a player hears it, with the events the game
// posts noted on the way: a run can then say both that it played and what it asked for.
class PostNotingSoundEngine final : public ISoundEngineApi {
public:
  // The engine is borrowed, not owned, and must outlive this object.
  explicit PostNotingSoundEngine(ISoundEngineApi& engine) : engine_(engine) {}

  // Each posted event with its game object, in order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Posts() const {
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // posting.
    const std::lock_guard hold(lock_);
    return posts_;
  }
  // The playing ID the engine gave each of those posts, in the same order (0 for a post
  // it refused).
  std::vector<std::uint32_t> PlayingIds() const {
    // The lock covers one call only. A post that arrives between Posts and PlayingIds makes the
    // second list longer than the first, so compare the two once posting has stopped.
    const std::lock_guard hold(lock_);
    return playingIds_;
  }

  // The plain forwards take no lock, because the mutex guards only the two lists; threads meet in
  // the engine here just as they would without the wrapper.
  SNDRESULT MemoryMgrInit(const SndMemSettings& settings) override { return engine_.MemoryMgrInit(settings); }
  void MemoryMgrTerm() override { engine_.MemoryMgrTerm(); }
  void StreamMgrGetDefaultSettings(SndStreamMgrSettings& out) override {
    engine_.StreamMgrGetDefaultSettings(out);
  }
  SND::ISndStreamMgr* StreamMgrCreate(const SndStreamMgrSettings& settings) override {
    return engine_.StreamMgrCreate(settings);
  }
  void StreamMgrGetDefaultDeviceSettings(SndDeviceSettings& out) override {
    engine_.StreamMgrGetDefaultDeviceSettings(out);
  }
  std::uint32_t StreamMgrCreateDevice(const SndDeviceSettings& settings,
                                      SND::StreamMgr::ISndLowLevelIOHook* hook) override {
    return engine_.StreamMgrCreateDevice(settings, hook);
  }
  SNDRESULT StreamMgrDestroyDevice(std::uint32_t deviceId) override {
    return engine_.StreamMgrDestroyDevice(deviceId);
  }
  SND::StreamMgr::ISndFileLocationResolver* GetFileLocationResolver() override {
    return engine_.GetFileLocationResolver();
  }
  void SetFileLocationResolver(SND::StreamMgr::ISndFileLocationResolver* resolver) override {
    engine_.SetFileLocationResolver(resolver);
  }
  void StreamMgrDestroy() override { engine_.StreamMgrDestroy(); }
  void GetDefaultInitSettings(InitSettings& out) override { engine_.GetDefaultInitSettings(out); }
  void GetDefaultPlatformInitSettings(PlatformInitSettings& out) override {
    engine_.GetDefaultPlatformInitSettings(out);
  }
  SNDRESULT Init(InitSettings* settings, PlatformInitSettings* platformSettings) override {
    return engine_.Init(settings, platformSettings);
  }
  bool IsInitialized() override { return engine_.IsInitialized(); }
  // The notes survive this call, so a test can still read them after the engine has been shut
  // down.
  void Term() override { engine_.Term(); }
  void MusicGetDefaultInitSettings(MusicSettings& out) override { engine_.MusicGetDefaultInitSettings(out); }
  SNDRESULT MusicInit(MusicSettings* settings) override { return engine_.MusicInit(settings); }
  void MusicTerm() override { engine_.MusicTerm(); }
  SNDRESULT RegisterPlugin(SndPluginType type, std::uint32_t companyId, std::uint32_t pluginId,
                           SND::SndCreatePluginCallback create,
                           SND::SndCreateParamCallback createParams) override {
    return engine_.RegisterPlugin(type, companyId, pluginId, create, createParams);
  }
  SNDRESULT RegisterCodec(std::uint32_t companyId, std::uint32_t codecId, SndCreateCodecCallback fileFactory,
                          SndCreateCodecCallback bankFactory) override {
    return engine_.RegisterCodec(companyId, codecId, fileFactory, bankFactory);
  }
  SNDRESULT SetListenerPipeline(std::uint32_t listenerIndex, bool audio, bool motion) override {
    return engine_.SetListenerPipeline(listenerIndex, audio, motion);
  }
  SNDRESULT LoadBank(const char* fileName, std::int32_t poolId, std::uint32_t* bankId) override {
    return engine_.LoadBank(fileName, poolId, bankId);
  }
  SNDRESULT UnloadBank(std::uint32_t bankId, std::int32_t* poolId) override {
    return engine_.UnloadBank(bankId, poolId);
  }
  SNDRESULT RegisterGameObj(std::uint32_t gameObjectId) override {
    return engine_.RegisterGameObj(gameObjectId);
  }
  SNDRESULT UnregisterGameObj(std::uint32_t gameObjectId) override {
    return engine_.UnregisterGameObj(gameObjectId);
  }
  SNDRESULT UnregisterAllGameObj() override { return engine_.UnregisterAllGameObj(); }
  bool IsEventLoaded(std::uint32_t eventId) override { return engine_.IsEventLoaded(eventId); }
  bool HasMasterBus() override { return engine_.HasMasterBus(); }
  std::uint32_t PostEvent(std::uint32_t eventId, std::uint32_t gameObjectId) override {
    // Held across the engine's own call so that both lists keep one order. If two threads posted A
    // and B without it, A could be noted first while B's playing ID came back first, and entry 0
    // of each list would belong to different posts. The mutex is not recursive, so nothing the
    // engine runs on this thread during the call may come back into PostEvent, Posts or
    // PlayingIds.
    const std::lock_guard hold(lock_);
    // Noted before the engine answers. The list is then one entry ahead of playingIds_, which
    // readers do not see because the lock is still held.
    posts_.emplace_back(eventId, gameObjectId);
    const std::uint32_t playingId = engine_.PostEvent(eventId, gameObjectId);
    playingIds_.push_back(playingId);
    return playingId;
  }
  SNDRESULT SetRTPCValue(std::uint32_t parameterId, float value, std::uint32_t gameObjectId) override {
    return engine_.SetRTPCValue(parameterId, value, gameObjectId);
  }
  SNDRESULT SetPosition(std::uint32_t gameObjectId, const Position& position,
                        std::uint32_t listenerMask) override {
    return engine_.SetPosition(gameObjectId, position, listenerMask);
  }
  SNDRESULT SetAttenuationScalingFactor(std::uint32_t gameObjectId, float factor) override {
    return engine_.SetAttenuationScalingFactor(gameObjectId, factor);
  }
  SNDRESULT SetListenerPosition(const ListenerPosition& position, std::uint32_t listenerIndex) override {
    return engine_.SetListenerPosition(position, listenerIndex);
  }
  SNDRESULT SetListenerScalingFactor(std::uint32_t listenerIndex, float factor) override {
    return engine_.SetListenerScalingFactor(listenerIndex, factor);
  }
  SNDRESULT RenderAudio() override { return engine_.RenderAudio(); }

private:
  ISoundEngineApi& engine_;
  // Mutable so that the const readers can lock it too.
  mutable std::mutex lock_;
  // Event ID first, game object ID second; entry i belongs with entry i of playingIds_.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> posts_;
  std::vector<std::uint32_t> playingIds_;
};

} // namespace quill::test
