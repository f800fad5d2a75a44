#pragma once
// The sound engine's public operations, exported by the game's executable. They run on
// the caller's thread: most check their arguments, turn names into IDs and queue one
// record for the audio thread (their result is the queue's, the real outcome is silent);
// bank operations go to the bank thread's queue; a few answer at once. An operation
// that needs a manager of the engine fails while the engine is down (0 for a playing ID,
// else 2), and none lets an exception out.

#include <cstdint>

#include "sound/core/SndIDFromString.h"
#include "sound/core/SndTypes.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/audio/DynamicSequence.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/ISndPipeline.h"
#include "sound/core/engine/SndCallback.h"
#include "sound/core/engine/SndEngineTypes.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/core/engine/SndPlaylist.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/core/syncs/SndMathTables.h"
#include "sound/pipeline/ISndFeedbackDevice.h"
#include "sound/plugins/SndPluginInterfaces.h"

// What the action of ExecuteActionOnEvent does to what the event plays.
enum SndActionOnEventType : uint32_t {
  SndActionOnEvent_Stop = 0,
  SndActionOnEvent_Pause = 1,
  SndActionOnEvent_Resume = 2,
  SndActionOnEvent_Break = 3,
};

// Whether a preparation loads or unloads.
enum PreparationType : uint32_t {
  Preparation_Load = 0,
  Preparation_Unload = 1,
};

// What of a bank PrepareBank prepares.
enum SndBankContent : uint32_t {
  SndBankContent_StructureOnly = 0,
  SndBankContent_All = 1,
};

// A game object's positions heard through no listener in particular.
inline constexpr uint32_t kSndNoListenerBinding = 0xFFFFFFFF;

namespace SND::SoundEngine {

// Start-up and shut-down.
bool IsInitialized();
void GetDefaultInitSettings(SndInitSettings& settings);
// Clears the record, then fills in the defaults.
void GetDefaultPlatformInitSettings(SndPlatformInitSettings& settings);
// Either record may be null (the defaults); what was given is written back with the
// values in force. 1 started; 2 already running (nothing changes) or a thread, event or
// manager failed; 52 out of memory; 74 no memory manager; 75 no stream manager; 76 no
// SSE; else the result of the first manager that failed. A failed start leaves nothing.
SNDRESULT Init(SndInitSettings* settings, SndPlatformInitSettings* platformSettings);
// Safe at any point of a partial start, and when nothing was started. Nothing on the
// engine's own threads (from a callback there) nor inside a running Term (from a callback
// it calls). Once the audio thread has stopped, every queued call fails (a post gives 0).
void Term();

// Per-buffer callbacks, called on the audio thread under the main lock (the last added
// first), and once more with true at Term. Nothing while the engine is down.
void AddBehavioralExtension(SndBehavioralExtension extension);
void RemoveBehavioralExtension(SndBehavioralExtension extension);
// The music engine's hooks, changed under the main lock. 2 while the engine is down.
SNDRESULT AddExternalStateHandler(SndExternalStateHandler handler);
SNDRESULT AddExternalBankHandler(SndExternalBankHandler handler);

// 31 outside -96.3 to 0 dB (NaN too); else 1, even when a value set with a lower
// priority number stays.
SNDRESULT SetVolumeThreshold(float thresholdDb);

// Closes the game's frame (an end-of-frame record) and wakes the audio thread, when the
// queue holds records. 1, or 2 while the engine is down.
SNDRESULT RenderAudio();
// The output's channel mask; 0 without an output.
uint32_t GetSpeakerConfiguration();

// Plug-ins and codecs: 2 when the key is taken or the table cannot grow, 31 for a null
// factory.
SNDRESULT RegisterPlugin(SndPluginType type, uint32_t companyID, uint32_t pluginID,
                         SND::SndCreatePluginCallback createFunc,
                         SND::SndCreateParamCallback createParamFunc);
SNDRESULT RegisterCodec(uint32_t companyID, uint32_t codecID, SndCreateCodecCallback fileFactory,
                        SndCreateCodecCallback bankFactory);

// Events. A playing ID, or 0 when the event is not loaded or the post fails.
SndPlayingID PostEvent(SndUniqueID eventID, SndGameObjectID gameObj, uint32_t flags = 0,
                       SndCallbackFunc callback = nullptr, void* cookie = nullptr, uint32_t numExternals = 0,
                       const SndExternalSourceInfo* externalSources = nullptr);
SndPlayingID PostEvent(const char* eventName, SndGameObjectID gameObj, uint32_t flags = 0,
                       SndCallbackFunc callback = nullptr, void* cookie = nullptr, uint32_t numExternals = 0,
                       const SndExternalSourceInfo* externalSources = nullptr);
SndPlayingID PostEvent(const char16_t* eventName, SndGameObjectID gameObj, uint32_t flags = 0,
                       SndCallbackFunc callback = nullptr, void* cookie = nullptr, uint32_t numExternals = 0,
                       const SndExternalSourceInfo* externalSources = nullptr);
// 31 for a negative transition time; 2 when the event is not loaded.
SNDRESULT ExecuteActionOnEvent(SndUniqueID eventID, SndActionOnEventType actionType,
                               SndGameObjectID gameObj = kSndAllGameObjects, int32_t transitionMs = 0,
                               SndCurveInterpolation curve = SndCurve_Linear);
SNDRESULT ExecuteActionOnEvent(const char* eventName, SndActionOnEventType actionType,
                               SndGameObjectID gameObj = kSndAllGameObjects, int32_t transitionMs = 0,
                               SndCurveInterpolation curve = SndCurve_Linear);
SNDRESULT ExecuteActionOnEvent(const char16_t* eventName, SndActionOnEventType actionType,
                               SndGameObjectID gameObj = kSndAllGameObjects, int32_t transitionMs = 0,
                               SndCurveInterpolation curve = SndCurve_Linear);
// To a position in ms, or to a fraction of the duration. 2 when the event is not loaded.
SNDRESULT SeekOnEvent(SndUniqueID eventID, SndGameObjectID gameObj, int32_t positionMs,
                      bool seekToNearestMarker = false);
SNDRESULT SeekOnEvent(const char* eventName, SndGameObjectID gameObj, int32_t positionMs,
                      bool seekToNearestMarker = false);
SNDRESULT SeekOnEvent(const char16_t* eventName, SndGameObjectID gameObj, int32_t positionMs,
                      bool seekToNearestMarker = false);
SNDRESULT SeekOnEvent(SndUniqueID eventID, SndGameObjectID gameObj, float percent,
                      bool seekToNearestMarker = false);
SNDRESULT SeekOnEvent(const char* eventName, SndGameObjectID gameObj, float percent,
                      bool seekToNearestMarker = false);
SNDRESULT SeekOnEvent(const char16_t* eventName, SndGameObjectID gameObj, float percent,
                      bool seekToNearestMarker = false);
// -1: every game object, and the frame is closed at once.
void StopAll(SndGameObjectID gameObj = kSndAllGameObjects);
// A negative transition time stops at once. Playing ID 0 (a failed post's) stops nothing.
void StopPlayingID(SndPlayingID playingID, int32_t transitionMs = 0,
                   SndCurveInterpolation curve = SndCurve_Linear);
void CancelEventCallback(SndPlayingID playingID);
void CancelEventCallbackCookie(void* cookie);
// 31 for a null out pointer.
SNDRESULT GetSourcePlayPosition(SndPlayingID playingID, int32_t* positionMs, bool extrapolate = true);
// A new playing ID, or 0 when the play could not be queued.
SndPlayingID PlaySourcePlugin(uint32_t pluginID, uint32_t companyID, SndGameObjectID gameObj);
// 31 for playing ID 0.
SNDRESULT StopSourcePlugin(uint32_t pluginID, uint32_t companyID, SndPlayingID playingID);

// Game objects. The name is not kept.
SNDRESULT RegisterGameObj(SndGameObjectID gameObj);
SNDRESULT RegisterGameObj(SndGameObjectID gameObj, const char* name);
SNDRESULT UnregisterGameObj(SndGameObjectID gameObj); // -1: every one
SNDRESULT UnregisterAllGameObj();
// 2 for game object 0. A listener index other than -1 (none) and those of the
// listeners makes the audio thread drop the record.
SNDRESULT SetPosition(SndGameObjectID gameObj, const SndSoundPosition& position,
                      uint32_t listenerIndex = kSndNoListenerBinding);
SNDRESULT SetPositionInternal(SndGameObjectID gameObj, const SndSoundPosition& position,
                              uint32_t listenerIndex = kSndNoListenerBinding);
SNDRESULT SetMultiplePositions(SndGameObjectID gameObj, const SndSoundPosition* positions,
                               uint16_t numPositions,
                               MultiPositionType type = MultiPositionType_MultiDirections);
SNDRESULT SetActiveListeners(SndGameObjectID gameObj, uint32_t listenerMask);
// 31 for a factor not above 0 (NaN too).
SNDRESULT SetAttenuationScalingFactor(SndGameObjectID gameObj, float factor);
// 31 for more than four values or one environment given twice.
SNDRESULT SetGameObjectEnvironmentsValues(SndGameObjectID gameObj, const SndEnvironmentValue* values,
                                          uint32_t numValues);
SNDRESULT SetGameObjectDryLevelValue(SndGameObjectID gameObj, float level);
SNDRESULT SetObjectObstructionAndOcclusion(SndGameObjectID gameObj, uint32_t listenerIndex, float obstruction,
                                           float occlusion);

// Listeners.
SNDRESULT SetListenerPosition(const SndListenerPosition& position, uint32_t listenerIndex = 0);
// Null volumes: none are given.
SNDRESULT SetListenerSpatialization(uint32_t listenerIndex, bool spatialized,
                                    const SndGameSpeakerVolumes* volumes = nullptr);
SNDRESULT SetListenerPipeline(uint32_t listenerIndex, bool audio, bool feedback);
// 31 for a factor not above 0 (NaN too).
SNDRESULT SetListenerScalingFactor(uint32_t listenerIndex, float factor);

// Game syncs. The by-name forms return 15 when a name gives no ID. A game parameter's
// value of no number is refused (31).
SNDRESULT SetRTPCValue(SndUniqueID rtpcID, float value, SndGameObjectID gameObj = kSndAllGameObjects);
SNDRESULT SetRTPCValue(const char* rtpcName, float value, SndGameObjectID gameObj = kSndAllGameObjects);
SNDRESULT SetRTPCValue(const char16_t* rtpcName, float value, SndGameObjectID gameObj = kSndAllGameObjects);
SNDRESULT ResetRTPCValue(SndUniqueID rtpcID, SndGameObjectID gameObj = kSndAllGameObjects);
SNDRESULT ResetRTPCValue(const char* rtpcName, SndGameObjectID gameObj = kSndAllGameObjects);
SNDRESULT ResetRTPCValue(const char16_t* rtpcName, SndGameObjectID gameObj = kSndAllGameObjects);
SNDRESULT SetSwitch(SndUniqueID switchGroup, SndUniqueID switchState, SndGameObjectID gameObj);
SNDRESULT SetSwitch(const char* switchGroup, const char* switchState, SndGameObjectID gameObj);
SNDRESULT SetSwitch(const char16_t* switchGroup, const char16_t* switchState, SndGameObjectID gameObj);
SNDRESULT PostTrigger(SndUniqueID trigger, SndGameObjectID gameObj);
SNDRESULT PostTrigger(const char* trigger, SndGameObjectID gameObj);
SNDRESULT PostTrigger(const char16_t* trigger, SndGameObjectID gameObj);
// The state named "none" is stored as state 0.
SNDRESULT SetState(SndUniqueID stateGroup, SndUniqueID state);
SNDRESULT SetState(const char* stateGroup, const char* state);
SNDRESULT SetState(const char16_t* stateGroup, const char16_t* state);
// The music engine's form: the state as given, with its two flags.
SNDRESULT SetStateInternal(SndUniqueID stateGroup, SndUniqueID state, bool skipTransition,
                           bool skipNotification);

// Environments and effects.
SNDRESULT SetEnvironmentVolumes(SndUniqueID environmentID, const SndGameSpeakerVolumes& volumes);
// The one volume for all six speakers.
SNDRESULT SetEnvironmentVolume(SndUniqueID environmentID, float volume);
SNDRESULT BypassEnvironment(SndUniqueID environmentID, bool bypass);
SNDRESULT SetEffect(SndUniqueID audioNodeID, uint32_t effectIndex, SndUniqueID effectID);

// Banks. The by-name forms cut the extension off the name (after the last '.' of its
// last path element), take the ID of the rest and register the rest as the bank's name
// (the file is the rest and ".bnk"). The synchronous forms wait for the bank thread and
// return the command's result; they return 2 at once on the audio thread and on the bank
// thread, where waiting would never end. The forms with a callback return whether the
// command was queued.
SNDRESULT LoadBank(const char* name, SndMemPoolId poolId, SndUniqueID& bankID);
SNDRESULT LoadBank(const char16_t* name, SndMemPoolId poolId, SndUniqueID& bankID);
SNDRESULT LoadBank(SndUniqueID bankID, SndMemPoolId poolId);
// A bank image in memory, 16-byte aligned and at least 24 bytes long (else 31); its ID
// is read from its header.
SNDRESULT LoadBank(const void* memory, uint32_t size, SndUniqueID& bankID);
SNDRESULT LoadBank(const char* name, SndBankCallbackFunc callback, void* cookie, SndMemPoolId poolId,
                   SndUniqueID& bankID);
SNDRESULT LoadBank(const char16_t* name, SndBankCallbackFunc callback, void* cookie, SndMemPoolId poolId,
                   SndUniqueID& bankID);
SNDRESULT LoadBank(SndUniqueID bankID, SndBankCallbackFunc callback, void* cookie, SndMemPoolId poolId);
SNDRESULT LoadBank(const void* memory, uint32_t size, SndBankCallbackFunc callback, void* cookie,
                   SndUniqueID& bankID);
// An unload ends once the audio thread has stopped what plays from the bank and the last
// source has given its media back: its callback, or a synchronous form's return, comes
// then. A bank that preparations hold stays prepared. The synchronous forms write the
// pool the bank's memory came from, when asked.
SNDRESULT UnloadBank(const char* name, SndMemPoolId* poolId = nullptr);
SNDRESULT UnloadBank(const char16_t* name, SndMemPoolId* poolId = nullptr);
SNDRESULT UnloadBank(SndUniqueID bankID, SndMemPoolId* poolId = nullptr);
SNDRESULT UnloadBank(const char* name, SndBankCallbackFunc callback, void* cookie);
SNDRESULT UnloadBank(const char16_t* name, SndBankCallbackFunc callback, void* cookie);
SNDRESULT UnloadBank(SndUniqueID bankID, SndBankCallbackFunc callback, void* cookie);
// Each preparation form returns 31 for a type other than load and unload.
SNDRESULT PrepareBank(PreparationType type, const char* name, SndBankContent content = SndBankContent_All);
SNDRESULT PrepareBank(PreparationType type, const char16_t* name,
                      SndBankContent content = SndBankContent_All);
SNDRESULT PrepareBank(PreparationType type, SndUniqueID bankID, SndBankContent content = SndBankContent_All);
SNDRESULT PrepareBank(PreparationType type, const char* name, SndBankCallbackFunc callback, void* cookie,
                      SndBankContent content = SndBankContent_All);
SNDRESULT PrepareBank(PreparationType type, const char16_t* name, SndBankCallbackFunc callback, void* cookie,
                      SndBankContent content = SndBankContent_All);
SNDRESULT PrepareBank(PreparationType type, SndUniqueID bankID, SndBankCallbackFunc callback, void* cookie,
                      SndBankContent content = SndBankContent_All);
// 31 for no event (count 0 or a null array); 52 when the array cannot be copied.
SNDRESULT PrepareEvent(PreparationType type, const char** eventNames, uint32_t numEvents);
SNDRESULT PrepareEvent(PreparationType type, const char16_t** eventNames, uint32_t numEvents);
SNDRESULT PrepareEvent(PreparationType type, const SndUniqueID* eventIDs, uint32_t numEvents);
SNDRESULT PrepareEvent(PreparationType type, const char** eventNames, uint32_t numEvents,
                       SndBankCallbackFunc callback, void* cookie);
SNDRESULT PrepareEvent(PreparationType type, const char16_t** eventNames, uint32_t numEvents,
                       SndBankCallbackFunc callback, void* cookie);
SNDRESULT PrepareEvent(PreparationType type, const SndUniqueID* eventIDs, uint32_t numEvents,
                       SndBankCallbackFunc callback, void* cookie);
// 31 for no value (count 0 or a null array) or a group neither of switches nor of states;
// 52 when the array cannot be copied.
SNDRESULT PrepareGameSyncs(PreparationType type, SndGroupType groupType, const char* groupName,
                           const char** gameSyncNames, uint32_t numGameSyncs);
SNDRESULT PrepareGameSyncs(PreparationType type, SndGroupType groupType, const char16_t* groupName,
                           const char16_t** gameSyncNames, uint32_t numGameSyncs);
SNDRESULT PrepareGameSyncs(PreparationType type, SndGroupType groupType, SndUniqueID groupID,
                           const SndUniqueID* gameSyncIDs, uint32_t numGameSyncs);
SNDRESULT PrepareGameSyncs(PreparationType type, SndGroupType groupType, const char* groupName,
                           const char** gameSyncNames, uint32_t numGameSyncs, SndBankCallbackFunc callback,
                           void* cookie);
SNDRESULT PrepareGameSyncs(PreparationType type, SndGroupType groupType, const char16_t* groupName,
                           const char16_t** gameSyncNames, uint32_t numGameSyncs,
                           SndBankCallbackFunc callback, void* cookie);
SNDRESULT PrepareGameSyncs(PreparationType type, SndGroupType groupType, SndUniqueID groupID,
                           const SndUniqueID* gameSyncIDs, uint32_t numGameSyncs,
                           SndBankCallbackFunc callback, void* cookie);
SNDRESULT ClearPreparedEvents();
// Clears the prepared events, then unloads every bank.
SNDRESULT ClearBanks();
void CancelBankCallbackCookie(void* cookie);
// 31 for a throughput not above 0 or a priority above 100.
SNDRESULT SetBankLoadIOSettings(float throughput, uint8_t priority);

// Dynamic sequences: a playlist of audio nodes played one after the other on one game
// object. Commands return 2 for a sequence that is not open, 31 for a negative
// transition time.
namespace DynamicSequence {
SndPlayingID Open(SndGameObjectID gameObj, uint32_t flags = 0, SndCallbackFunc callback = nullptr,
                  void* cookie = nullptr, DynamicSequenceType type = DynamicSequenceType_SampleAccurate);
SNDRESULT Close(SndPlayingID playingID);
SNDRESULT Play(SndPlayingID playingID, int32_t transitionMs = 0,
               SndCurveInterpolation curve = SndCurve_Linear);
SNDRESULT Pause(SndPlayingID playingID, int32_t transitionMs = 0,
                SndCurveInterpolation curve = SndCurve_Linear);
SNDRESULT Resume(SndPlayingID playingID, int32_t transitionMs = 0,
                 SndCurveInterpolation curve = SndCurve_Linear);
SNDRESULT Stop(SndPlayingID playingID, int32_t transitionMs = 0,
               SndCurveInterpolation curve = SndCurve_Linear);
SNDRESULT Break(SndPlayingID playingID);
} // namespace DynamicSequence

// The audio node a dialogue event resolves to for the argument values, 0 when the
// dialogue event is not loaded or a name gives no ID.
namespace DynamicDialogue {
SndUniqueID ResolveDialogueEvent(SndUniqueID eventID, const SndUniqueID* argumentValues,
                                 uint32_t numArguments, uint32_t reserved = 0);
SndUniqueID ResolveDialogueEvent(const char* eventName, const char** argumentValueNames,
                                 uint32_t numArguments, uint32_t reserved = 0);
SndUniqueID ResolveDialogueEvent(const char16_t* eventName, const char16_t** argumentValueNames,
                                 uint32_t numArguments, uint32_t reserved = 0);
} // namespace DynamicDialogue

} // namespace SND::SoundEngine

// Motion (feedback) devices of the players.
namespace SND::MotionEngine {
void RegisterMotionDevice(uint32_t companyID, uint32_t deviceID,
                          SND::SndCreateFeedbackDeviceCallback createFunc);
SNDRESULT AddPlayerMotionDevice(uint8_t player, uint32_t companyID, uint32_t deviceID,
                                void* devicePlayerParams = nullptr);
void RemovePlayerMotionDevice(uint8_t player, uint32_t companyID, uint32_t deviceID);
void SetPlayerListener(uint8_t player, uint8_t listener);
void SetPlayerVolume(uint8_t player, float volume);
} // namespace SND::MotionEngine

// Monitoring is not part of this engine: each returns 4.
namespace SND::Monitor {
using LocalOutputFunc = void (*)(uint32_t errorCode, const char16_t* message, uint32_t errorLevel);
SNDRESULT PostCode(uint32_t errorCode, uint32_t errorLevel);
SNDRESULT PostString(const char* message, uint32_t errorLevel);
SNDRESULT PostString(const char16_t* message, uint32_t errorLevel);
SNDRESULT SetLocalOutput(uint32_t errorLevel, LocalOutputFunc callback);
SNDRESULT StartOutputCapture(const char16_t* fileName);
SNDRESULT StopOutputCapture();
} // namespace SND::Monitor
