/*
 * Passes the game's sound calls on to the engine's global functions and hands their results back
 * unchanged. Most methods are a single forwarded call; the others install what the engine needs
 * before it starts, convert the listener's vectors, or look into the engine's own tables to answer
 * a question. No state is kept here, so what a call finds depends on what earlier calls did to the
 * engine.
 */
#include "engine/sound/CSoundEngineApi.h"

#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/hierarchy/transitions/SndHierarchyManagerFactories.h"
#include "sound/pipeline/lower/CSndLEngine.h"

namespace {

// The interface's vectors have named members where the engine's listener takes arrays of three;
// the order x, y, z is kept.
void ToArray(const ISoundEngineApi::Vector& vector, float (&out)[3]) {
  out[0] = vector.x;
  out[1] = vector.y;
  out[2] = vector.z;
}

} // namespace

// The settings arrive as a reference, so the pointer the engine receives is never null.
SNDRESULT CSoundEngineApi::MemoryMgrInit(const SndMemSettings& settings) {
  return SND::MemoryMgr::Init(&settings);
}

void CSoundEngineApi::MemoryMgrTerm() {
  SND::MemoryMgr::Term();
}

void CSoundEngineApi::StreamMgrGetDefaultSettings(SndStreamMgrSettings& out) {
  SND::StreamMgr::GetDefaultSettings(out);
}

SND::ISndStreamMgr* CSoundEngineApi::StreamMgrCreate(const SndStreamMgrSettings& settings) {
  return SND::StreamMgr::Create(settings);
}

void CSoundEngineApi::StreamMgrGetDefaultDeviceSettings(SndDeviceSettings& out) {
  SND::StreamMgr::GetDefaultDeviceSettings(out);
}

std::uint32_t CSoundEngineApi::StreamMgrCreateDevice(const SndDeviceSettings& settings,
                                                     SND::StreamMgr::ISndLowLevelIOHook* hook) {
  return SND::StreamMgr::CreateDevice(settings, hook);
}

SNDRESULT CSoundEngineApi::StreamMgrDestroyDevice(std::uint32_t deviceId) {
  return SND::StreamMgr::DestroyDevice(deviceId);
}

SND::StreamMgr::ISndFileLocationResolver* CSoundEngineApi::GetFileLocationResolver() {
  return SND::StreamMgr::GetFileLocationResolver();
}

void CSoundEngineApi::SetFileLocationResolver(SND::StreamMgr::ISndFileLocationResolver* resolver) {
  SND::StreamMgr::SetFileLocationResolver(resolver);
}

void CSoundEngineApi::StreamMgrDestroy() {
  // The manager is reached through the engine's global pointer, so the call does nothing when no
  // stream manager exists. The pointer is not cleared here.
  if (SND::ISndStreamMgr::m_pStreamMgr != nullptr) {
    SND::ISndStreamMgr::m_pStreamMgr->Destroy();
  }
}

void CSoundEngineApi::GetDefaultInitSettings(InitSettings& out) {
  SND::SoundEngine::GetDefaultInitSettings(out);
}

void CSoundEngineApi::GetDefaultPlatformInitSettings(PlatformInitSettings& out) {
  SND::SoundEngine::GetDefaultPlatformInitSettings(out);
}

// Installs the engine's parts and then starts it. The order matters: the factories, the lower
// engine and the item readers must be in place before the engine's own Init runs, and before a
// bank is loaded. The installing steps report nothing, so the result is that of the last call
// alone.
SNDRESULT CSoundEngineApi::Init(InitSettings* settings, PlatformInitSettings* platformSettings) {
  // The managers, the upper renderer and the lower engine behind it are the engine's own.
  SndInstallHierarchyManagerFactories();
  SndInstallLowerEngine();
  // So are the readers of the banks' hierarchy: without them every item is skipped.
  SndHierarchyItemReaders::Register();
  // Sounds have a reader of their own, registered apart from the other hierarchy items.
  SndSoundItemReader::Register();
  return SND::SoundEngine::Init(settings, platformSettings);
}

bool CSoundEngineApi::IsInitialized() {
  return SND::SoundEngine::IsInitialized();
}

void CSoundEngineApi::Term() {
  // Ends the engine only; the factories and readers put in place by Init are not taken back here.
  SND::SoundEngine::Term();
}

void CSoundEngineApi::MusicGetDefaultInitSettings(MusicSettings& out) {
  SND::MusicEngine::GetDefaultInitSettings(out);
}

SNDRESULT CSoundEngineApi::MusicInit(MusicSettings* settings) {
  return SND::MusicEngine::Init(settings);
}

void CSoundEngineApi::MusicTerm() {
  SND::MusicEngine::Term();
}

SNDRESULT CSoundEngineApi::RegisterPlugin(SndPluginType type, std::uint32_t companyId, std::uint32_t pluginId,
                                          SND::SndCreatePluginCallback create,
                                          SND::SndCreateParamCallback createParams) {
  return SND::SoundEngine::RegisterPlugin(type, companyId, pluginId, create, createParams);
}

SNDRESULT CSoundEngineApi::RegisterCodec(std::uint32_t companyId, std::uint32_t codecId,
                                         SndCreateCodecCallback fileFactory,
                                         SndCreateCodecCallback bankFactory) {
  return SND::SoundEngine::RegisterCodec(companyId, codecId, fileFactory, bankFactory);
}

SNDRESULT CSoundEngineApi::SetListenerPipeline(std::uint32_t listenerIndex, bool audio, bool motion) {
  return SND::SoundEngine::SetListenerPipeline(listenerIndex, audio, motion);
}

SNDRESULT CSoundEngineApi::LoadBank(const char* fileName, std::int32_t poolId, std::uint32_t* bankId) {
  // The engine writes the ID through a reference, so a local stands in for a caller who passes
  // null. It starts at zero, which gives the caller a defined value even if a failed load writes
  // none.
  SndUniqueID id = 0;
  const SNDRESULT result = SND::SoundEngine::LoadBank(fileName, poolId, id);
  if (bankId != nullptr) {
    *bankId = id;
  }
  return result;
}

// The pool pointer goes to the engine as it came, without the null check that LoadBank makes for
// its ID.
SNDRESULT CSoundEngineApi::UnloadBank(std::uint32_t bankId, std::int32_t* poolId) {
  return SND::SoundEngine::UnloadBank(SndUniqueID{bankId}, poolId);
}

SNDRESULT CSoundEngineApi::RegisterGameObj(std::uint32_t gameObjectId) {
  return SND::SoundEngine::RegisterGameObj(gameObjectId);
}

SNDRESULT CSoundEngineApi::UnregisterGameObj(std::uint32_t gameObjectId) {
  return SND::SoundEngine::UnregisterGameObj(gameObjectId);
}

SNDRESULT CSoundEngineApi::UnregisterAllGameObj() {
  return SND::SoundEngine::UnregisterAllGameObj();
}

// Answers by looking the ID up in the engine's index of events; nothing is posted or loaded. The
// answer holds for the moment of the call, as a later bank unload may change it.
bool CSoundEngineApi::IsEventLoaded(std::uint32_t eventId) {
  // Without an index there is nothing to look in, so asking while none exists gives false instead
  // of reading through null.
  CSndIndex* const index = g_pIndex;
  if (index == nullptr) {
    return false;
  }
  CSndIndexable* const event = index->GetTable(SndIndexTable::Events).GetPtrAndAddRef(SndUniqueID{eventId});
  if (event == nullptr) {
    return false;
  }
  // The lookup added a reference to the event it found. It must be given back on this path, or
  // each question would leave one more reference on the event.
  event->Release();
  return true;
}

// Tells whether the engine has a master bus at present, by asking for it and dropping it again.
bool CSoundEngineApi::HasMasterBus() {
  CSndBus* const master = CSndBus::GetMasterBusAndAddRef();
  if (master == nullptr) {
    return false;
  }
  // Balances the reference taken by the getter; only the fact that the bus exists is kept.
  master->Release();
  return true;
}

// Returns the engine's own number for the post, not a result code as most calls here do.
std::uint32_t CSoundEngineApi::PostEvent(std::uint32_t eventId, std::uint32_t gameObjectId) {
  return SND::SoundEngine::PostEvent(SndUniqueID{eventId}, gameObjectId);
}

SNDRESULT CSoundEngineApi::SetRTPCValue(std::uint32_t parameterId, float value, std::uint32_t gameObjectId) {
  return SND::SoundEngine::SetRTPCValue(SndUniqueID{parameterId}, value, gameObjectId);
}

SNDRESULT CSoundEngineApi::SetPosition(std::uint32_t gameObjectId, const Position& position,
                                       std::uint32_t listenerMask) {
  // Unlike the listener's, this position goes to the engine without conversion.
  return SND::SoundEngine::SetPosition(gameObjectId, position, listenerMask);
}

SNDRESULT CSoundEngineApi::SetAttenuationScalingFactor(std::uint32_t gameObjectId, float factor) {
  return SND::SoundEngine::SetAttenuationScalingFactor(gameObjectId, factor);
}

SNDRESULT CSoundEngineApi::SetListenerPosition(const ListenerPosition& position,
                                               std::uint32_t listenerIndex) {
  // The three vectors are copied one by one into the engine's layout. They are not normalized or
  // checked on the way, so the caller's front and top reach the engine as given.
  SndListenerPosition engine;
  ToArray(position.front, engine.front);
  ToArray(position.top, engine.top);
  ToArray(position.position, engine.position);
  return SND::SoundEngine::SetListenerPosition(engine, listenerIndex);
}

SNDRESULT CSoundEngineApi::SetListenerScalingFactor(std::uint32_t listenerIndex, float factor) {
  return SND::SoundEngine::SetListenerScalingFactor(listenerIndex, factor);
}

SNDRESULT CSoundEngineApi::RenderAudio() {
  return SND::SoundEngine::RenderAudio();
}
