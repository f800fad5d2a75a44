// The engine-wide settings and hooks, the plug-in registries, the motion engine and the
// monitor.
#include "platform/system/CriticalSection.h"
#include "sound/core/api/SndApiQueue.h"
#include "sound/core/api/SndEngineNeighbours.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/CSndVolumeThreshold.h"
#include "sound/core/engine/SndFrameGlobals.h"

namespace SND::SoundEngine {

// The audio thread calls the extensions and the state manager asks its hook under the
// main lock, and the bank reader asks its hook under it: changed under it too, a hook
// never changes while it is read.
void AddBehavioralExtension(SndBehavioralExtension extension) {
  // The null test is made after the lock is taken, so the pointer tested is the one used. With no
  // audio manager the extension is dropped and, as nothing is returned, the caller is not told: an
  // extension added too early has to be added again.
  const plat::CriticalSectionLock lock(g_SndMainLock);
  if (g_pAudioMgr != nullptr) {
    g_pAudioMgr->AddBehavioralExtension(extension);
  }
}

void RemoveBehavioralExtension(SndBehavioralExtension extension) {
  // The audio thread calls extensions under this same lock, so the removal waits for a round of
  // calls in progress and cannot change the set in the middle of one.
  const plat::CriticalSectionLock lock(g_SndMainLock);
  if (g_pAudioMgr != nullptr) {
    g_pAudioMgr->RemoveBehavioralExtension(extension);
  }
}

SNDRESULT AddExternalStateHandler(SndExternalStateHandler handler) {
  const plat::CriticalSectionLock lock(g_SndMainLock);
  // Unlike the extensions above, a missing manager is reported. The handler is not kept for later,
  // so after SND_Fail the caller has to set it again once the manager exists.
  if (g_pStateMgr == nullptr) {
    return SND_Fail;
  }
  g_pStateMgr->SetExternalStateHandler(handler);
  return SND_Success;
}

SNDRESULT AddExternalBankHandler(SndExternalBankHandler handler) {
  const plat::CriticalSectionLock lock(g_SndMainLock);
  if (g_pBankMgr == nullptr) {
    return SND_Fail;
  }
  g_pBankMgr->SetExternalBankHandler(handler);
  return SND_Success;
}

// Goes straight to the threshold class, with no record queued and no main lock taken here. The
// priority passed along marks the value as coming from this API.
SNDRESULT SetVolumeThreshold(float thresholdDb) {
  return CSndVolumeThreshold::Set(thresholdDb, kSndThresholdPriorityApi);
}

uint32_t GetSpeakerConfiguration() {
  // Copied once, so that the null test and the call use the same pointer. A result of 0 means that
  // there is no renderer to ask.
  ISndUpperRenderer* const renderer = g_pUpperRenderer;
  return renderer != nullptr ? renderer->GetSpeakerConfiguration() : 0;
}

// The registries have no lock of their own: the threads that make plug-ins read them
// under the main lock.
SNDRESULT RegisterPlugin(SndPluginType type, uint32_t companyID, uint32_t pluginID,
                         SND::SndCreatePluginCallback createFunc,
                         SND::SndCreateParamCallback createParamFunc) {
  // The registry is reached through a static call, so no manager pointer is tested here, unlike in
  // the hook setters above.
  const plat::CriticalSectionLock lock(g_SndMainLock);
  return CSndEffectsMgr::RegisterPlugin(type, companyID, pluginID, createFunc, createParamFunc);
}

SNDRESULT RegisterCodec(uint32_t companyID, uint32_t codecID, SndCreateCodecCallback fileFactory,
                        SndCreateCodecCallback bankFactory) {
  const plat::CriticalSectionLock lock(g_SndMainLock);
  return CSndEffectsMgr::RegisterCodec(companyID, codecID, fileFactory, bankFactory);
}

} // namespace SND::SoundEngine

namespace SND::MotionEngine {

void RegisterMotionDevice(uint32_t companyID, uint32_t deviceID,
                          SND::SndCreateFeedbackDeviceCallback createFunc) {
  const plat::CriticalSectionLock lock(g_SndMainLock);
  CSndEffectsMgr::RegisterMotionDevice(companyID, deviceID, createFunc);
}

namespace {

// Adding and removing share one record type and differ in the add flag. Each ID is cut to its low
// 16 bits: 0x10002 would travel as 2, so callers must keep both IDs below 65536.
SNDRESULT PostDevice(uint8_t player, uint32_t companyID, uint32_t deviceID, void* params, bool add) {
  SndMsgMotionDevice msg{};
  msg.type = SndMsgType::MotionDevice;
  msg.player = player;
  msg.companyID = static_cast<uint16_t>(companyID);
  msg.deviceID = static_cast<uint16_t>(deviceID);
  // Only the pointer goes into the record; what it points to is not copied here.
  msg.pDeviceParams = params;
  msg.add = add ? 1 : 0;
  return SndApiPost(msg);
}

} // namespace

SNDRESULT AddPlayerMotionDevice(uint8_t player, uint32_t companyID, uint32_t deviceID,
                                void* devicePlayerParams) {
  return PostDevice(player, companyID, deviceID, devicePlayerParams, true);
}

void RemovePlayerMotionDevice(uint8_t player, uint32_t companyID, uint32_t deviceID) {
  // A removal needs no parameters, hence the null. The result is dropped on purpose, since this
  // function has no way to return it.
  static_cast<void>(PostDevice(player, companyID, deviceID, nullptr, false));
}

void SetPlayerListener(uint8_t player, uint8_t listener) {
  SndMsgMotionPlayerListener msg{};
  msg.type = SndMsgType::MotionPlayerListener;
  msg.player = player;
  msg.listener = listener;
  static_cast<void>(SndApiPost(msg));
}

void SetPlayerVolume(uint8_t player, float volume) {
  SndMsgMotionPlayerVolume msg{};
  msg.type = SndMsgType::MotionPlayerVolume;
  msg.player = player;
  msg.volume = volume;
  static_cast<void>(SndApiPost(msg));
}

} // namespace SND::MotionEngine

namespace SND::Monitor {

// None of the monitor calls reads its arguments, so null strings and callbacks make no difference,
// and no state changes between a start and a stop.
SNDRESULT PostCode(uint32_t, uint32_t) {
  return SND_NotImplemented;
}

SNDRESULT PostString(const char*, uint32_t) {
  return SND_NotImplemented;
}

SNDRESULT PostString(const char16_t*, uint32_t) {
  return SND_NotImplemented;
}

SNDRESULT SetLocalOutput(uint32_t, LocalOutputFunc) {
  return SND_NotImplemented;
}

SNDRESULT StartOutputCapture(const char16_t*) {
  return SND_NotImplemented;
}

SNDRESULT StopOutputCapture() {
  return SND_NotImplemented;
}

} // namespace SND::Monitor
