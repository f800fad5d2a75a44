// Posting events and acting on what they play.
#include <algorithm>
#include <cstring>

#include "sound/core/api/SndApiQueue.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/CSndEvent.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingIdCounter.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndPositionRepository.h"
#include "sound/plugins/SndPluginInterfaces.h"

namespace {

// The event with a reference for the record that carries it, or null.
CSndEvent* FindEvent(SndUniqueID eventID) {
  CSndIndex* const index = g_pIndex;
  if (index == nullptr) {
    return nullptr;
  }
  return static_cast<CSndEvent*>(index->GetTable(SndIndexTable::Events).GetPtrAndAddRef(eventID));
}

// Queues a record that carries an event's reference, which goes back when it cannot be
// queued. 2 when the event is not loaded.
template <class Msg> SNDRESULT PostWithEvent(Msg& msg, SndUniqueID eventID) {
  if (g_pAudioMgr == nullptr) {
    return SND_Fail;
  }
  msg.pEvent = FindEvent(eventID);
  if (msg.pEvent == nullptr) {
    return SND_Fail;
  }
  const SNDRESULT result = SndApiPost(msg);
  if (result != SND_Success) {
    msg.pEvent->Release();
  }
  return result;
}

SNDRESULT Seek(SndUniqueID eventID, SndGameObjectID gameObj, uint32_t position, bool percent,
               bool seekToNearestMarker) {
  SndMsgSeekOnEvent msg{};
  msg.type = SndMsgType::SeekOnEvent;
  msg.gameObj = gameObj;
  msg.position = position;
  msg.percent = percent ? 1 : 0;
  msg.snapToMarker = seekToNearestMarker ? 1 : 0;
  return PostWithEvent(msg, eventID);
}

uint32_t FractionBits(float percent) {
  uint32_t bits;
  static_assert(sizeof bits == sizeof percent);
  std::memcpy(&bits, &percent, sizeof bits);
  return bits;
}

void ReleaseSources(SndExternalSourceArray* sources) {
  if (sources != nullptr) {
    sources->Release();
  }
}

} // namespace

namespace SND::SoundEngine {

SndPlayingID PostEvent(SndUniqueID eventID, SndGameObjectID gameObj, uint32_t flags, SndCallbackFunc callback,
                       void* cookie, uint32_t numExternals, const SndExternalSourceInfo* externalSources) {
  CSndPlayingMgr* const playing = g_pPlayingMgr;
  if (g_pAudioMgr == nullptr || playing == nullptr) {
    return 0;
  }
  SndExternalSourceArray* sources = nullptr;
  if (numExternals != 0) {
    sources = SndExternalSourceArray::Create(externalSources, numExternals);
    if (sources == nullptr) {
      return 0;
    }
  }
  CSndEvent* const event = FindEvent(eventID);
  if (event == nullptr) {
    ReleaseSources(sources);
    return 0;
  }
  const SndPlayingID playingID = g_PlayingIdCounter.GetNewPlayingID();
  SndPlayingItemParams params;
  params.gameObjID = gameObj;
  params.playingID = playingID;
  params.pExternalSources = sources;
  if (playing->AddItem(params, callback, cookie, flags, eventID) != SND_Success) {
    event->Release();
    ReleaseSources(sources);
    return 0;
  }
  SndMsgPostEvent msg{};
  msg.type = SndMsgType::PostEvent;
  msg.gameObj = gameObj;
  msg.playingID = playingID;
  msg.pExternalSources = sources;
  msg.pEvent = event;
  if (SndApiPost(msg) != SND_Success) {
    // Nothing of a post the game never heard of may stay behind, or call it back.
    SndApiWithdrawPlayingID(playingID);
    event->Release();
    ReleaseSources(sources);
    return 0;
  }
  return playingID;
}

SndPlayingID PostEvent(const char* eventName, SndGameObjectID gameObj, uint32_t flags,
                       SndCallbackFunc callback, void* cookie, uint32_t numExternals,
                       const SndExternalSourceInfo* externalSources) {
  return PostEvent(GetIDFromString(eventName), gameObj, flags, callback, cookie, numExternals,
                   externalSources);
}

SndPlayingID PostEvent(const char16_t* eventName, SndGameObjectID gameObj, uint32_t flags,
                       SndCallbackFunc callback, void* cookie, uint32_t numExternals,
                       const SndExternalSourceInfo* externalSources) {
  return PostEvent(GetIDFromString(eventName), gameObj, flags, callback, cookie, numExternals,
                   externalSources);
}

SNDRESULT ExecuteActionOnEvent(SndUniqueID eventID, SndActionOnEventType actionType, SndGameObjectID gameObj,
                               int32_t transitionMs, SndCurveInterpolation curve) {
  // The record carries the time unsigned: a negative one would fade for some fifty days.
  if (transitionMs < 0) {
    return SND_InvalidParameter;
  }
  SndMsgExecuteActionOnEvent msg{};
  msg.type = SndMsgType::ExecuteActionOnEvent;
  msg.gameObj = gameObj;
  msg.action = actionType;
  msg.transitionMs = static_cast<uint32_t>(transitionMs);
  msg.curve = curve;
  return PostWithEvent(msg, eventID);
}

SNDRESULT ExecuteActionOnEvent(const char* eventName, SndActionOnEventType actionType,
                               SndGameObjectID gameObj, int32_t transitionMs, SndCurveInterpolation curve) {
  return ExecuteActionOnEvent(GetIDFromString(eventName), actionType, gameObj, transitionMs, curve);
}

SNDRESULT ExecuteActionOnEvent(const char16_t* eventName, SndActionOnEventType actionType,
                               SndGameObjectID gameObj, int32_t transitionMs, SndCurveInterpolation curve) {
  return ExecuteActionOnEvent(GetIDFromString(eventName), actionType, gameObj, transitionMs, curve);
}

SNDRESULT SeekOnEvent(SndUniqueID eventID, SndGameObjectID gameObj, int32_t positionMs,
                      bool seekToNearestMarker) {
  return Seek(eventID, gameObj, static_cast<uint32_t>(positionMs), false, seekToNearestMarker);
}

SNDRESULT SeekOnEvent(const char* eventName, SndGameObjectID gameObj, int32_t positionMs,
                      bool seekToNearestMarker) {
  return SeekOnEvent(GetIDFromString(eventName), gameObj, positionMs, seekToNearestMarker);
}

SNDRESULT SeekOnEvent(const char16_t* eventName, SndGameObjectID gameObj, int32_t positionMs,
                      bool seekToNearestMarker) {
  return SeekOnEvent(GetIDFromString(eventName), gameObj, positionMs, seekToNearestMarker);
}

SNDRESULT SeekOnEvent(SndUniqueID eventID, SndGameObjectID gameObj, float percent, bool seekToNearestMarker) {
  return Seek(eventID, gameObj, FractionBits(percent), true, seekToNearestMarker);
}

SNDRESULT SeekOnEvent(const char* eventName, SndGameObjectID gameObj, float percent,
                      bool seekToNearestMarker) {
  return SeekOnEvent(GetIDFromString(eventName), gameObj, percent, seekToNearestMarker);
}

SNDRESULT SeekOnEvent(const char16_t* eventName, SndGameObjectID gameObj, float percent,
                      bool seekToNearestMarker) {
  return SeekOnEvent(GetIDFromString(eventName), gameObj, percent, seekToNearestMarker);
}

void StopAll(SndGameObjectID gameObj) {
  SndMsgGameObj msg{};
  msg.type = SndMsgType::StopAll;
  msg.gameObj = gameObj;
  if (SndApiPost(msg) == SND_Success && gameObj == kSndAllGameObjects) {
    RenderAudio();
  }
}

void StopPlayingID(SndPlayingID playingID, int32_t transitionMs, SndCurveInterpolation curve) {
  // 0 is the playing ID of a post that failed; the stop it reaches on the audio thread
  // would take it for "any playing ID" and stop every sound.
  if (playingID == 0) {
    return;
  }
  SndMsgStopPlayingID msg{};
  msg.type = SndMsgType::StopPlayingID;
  msg.playingID = playingID;
  // Carried unsigned, a negative time would fade for some fifty days; with no result to
  // refuse it, the stop is made at once.
  msg.transitionMs = static_cast<uint32_t>(std::max(transitionMs, int32_t{0}));
  msg.curve = curve;
  static_cast<void>(SndApiPost(msg)); // the game has no result to look at
}

void CancelEventCallback(SndPlayingID playingID) {
  if (g_pPlayingMgr != nullptr) {
    g_pPlayingMgr->CancelEventCallback(playingID);
  }
}

void CancelEventCallbackCookie(void* cookie) {
  if (g_pPlayingMgr != nullptr) {
    g_pPlayingMgr->CancelEventCallbackCookie(cookie);
  }
}

SNDRESULT GetSourcePlayPosition(SndPlayingID playingID, int32_t* positionMs, bool extrapolate) {
  if (positionMs == nullptr) {
    return SND_InvalidParameter;
  }
  CSndPositionRepository* const positions = g_pPositionRepository;
  if (positions == nullptr) {
    *positionMs = 0;
    return SND_Fail;
  }
  return positions->GetSourcePlayPosition(playingID, positionMs, extrapolate);
}

SndPlayingID PlaySourcePlugin(uint32_t pluginID, uint32_t companyID, SndGameObjectID gameObj) {
  // Wider IDs, or a plug-in ID with bit 15 set, would name, and play, another plug-in.
  if (g_pAudioMgr == nullptr || !SndSourcePluginIDsNameOwnObjects(companyID, pluginID)) {
    return 0;
  }
  SndMsgSourcePlugin msg{};
  msg.type = SndMsgType::SourcePlugin;
  msg.gameObj = gameObj;
  msg.playingID = g_PlayingIdCounter.GetNewPlayingID();
  msg.pluginID = pluginID;
  msg.companyID = companyID;
  msg.operation = 0;
  return SndApiPost(msg) == SND_Success ? msg.playingID : 0;
}

SNDRESULT StopSourcePlugin(uint32_t pluginID, uint32_t companyID, SndPlayingID playingID) {
  // As for StopPlayingID: 0 would stop every play of the plug-in. Wider IDs would stop
  // another plug-in's, as would a plug-in ID with bit 15 set.
  if (playingID == 0 || !SndSourcePluginIDsNameOwnObjects(companyID, pluginID)) {
    return SND_InvalidParameter;
  }
  SndMsgSourcePlugin msg{};
  msg.type = SndMsgType::SourcePlugin;
  msg.playingID = playingID;
  msg.pluginID = pluginID;
  msg.companyID = companyID;
  msg.operation = 1;
  return SndApiPost(msg);
}

SNDRESULT RenderAudio() {
  CSndAudioMgr* const audio = g_pAudioMgr;
  return audio != nullptr ? audio->GetQueue().RenderAudio() : SND_Fail;
}

} // namespace SND::SoundEngine
