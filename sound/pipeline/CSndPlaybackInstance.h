#pragma once
// A playing sound's link between its node and its voice. The core pushes game-parameter
// changes of its positioning curves to it; nodes list their instances through it and
// hand them the changes of what they gather; the voice's source node reads what it plays
// from it and tells it what became of the voice.

#include <algorithm>
#include <cstdint>

#include "sound/core/ISndTransitionUser.h"
#include "sound/core/SndSourceFlags.h"
#include "sound/core/SndTypes.h"
#include "sound/pipeline/CSndMuteMap.h"
#include "sound/pipeline/ISndVoiceInstance.h"
#include "sound/pipeline/SndAudioFormat.h"

// The sound's source as its source node reads it.
struct SndSourceInfo {
  SndUniqueID sourceID = 0xFFFFFFFF; // the media ID
  uint32_t fileID = 0xFFFFFFFF;
  uint32_t size = 0; // of the media in memory
  uint32_t flags = 0;
  const uint8_t* media = nullptr;     // media given in memory, or null
  const char16_t* fileName = nullptr; // a streamed file given by name, or null
  uint32_t codecWord = 0xFFFFFFFF;    // (codec ID << 16) | (company ID << 4) | 1

  uint32_t Location() const { return (flags & kSndSourceLocationMask) >> kSndSourceLocationShift; }
  uint32_t CodecID() const { return codecWord >> 16; }
};

// The seek request a playing sound carries for its source.
inline constexpr uint8_t kSndSeekPending = 0x2;
inline constexpr uint8_t kSndSeekIsFraction = 0x4;   // of the duration, else samples of the output rate
inline constexpr uint8_t kSndSeekSnapToMarker = 0x8; // to the marker nearest the position
inline constexpr uint8_t kSndSeekFlags = kSndSeekPending | kSndSeekIsFraction | kSndSeekSnapToMarker;

// What the voice does when it falls below the volume threshold, and how it resumes.
inline constexpr uint32_t kSndVirtualKeepPlaying = 0;
inline constexpr uint32_t kSndVirtualKill = 1;
inline constexpr uint32_t kSndVirtualSend = 2;
inline constexpr uint32_t kSndResumeFromStart = 0;
inline constexpr uint32_t kSndResumeFromElapsed = 1;
inline constexpr uint32_t kSndResumeWhereStopped = 2;

class CSndAttenuation;
class CSndParameterNodeBase;
class CSndPath;
class SndInstancePath;
struct SndPlaybackParams;
struct SndPlayHistory;
struct SndPriorityRecord;
struct SndSoundPosition;
class CSndRegisteredObj;
class CSndSource;
class CSndTransition;
class ISndBankUsage;
class SndExternalSourceArray;
class SndPositioningParams;

// A fade's time and shape.
struct SndFadeRequest {
  uint32_t timeMs = 0;
  uint32_t curve = 4; // linear
};

// A 3D path handed from one item of a chain to the next, and the node that owns it.
struct SndPathHandover {
  CSndPath* pPath = nullptr;
  SndUniqueID ownerNodeID = 0;
};

// The instance's positioning as the speaker volumes use it.
struct SndInstancePositioning {
  uint32_t type = 1; // 1 without positioning, else the positioning's type
  uint8_t flags = 0; // the positioning's flag byte
  // The attenuation the positioning names, or null.
  const CSndAttenuation* attenuation = nullptr;
  float spread = 0.0f;
  float focus = 0.0f;
  float coneInnerHalfAngle = 3.14159265f; // a cone that attenuates nothing
  float coneOuterHalfAngle = 3.14159265f;
  float coneOutsideVolume = 0.0f; // dB
  float coneLowPass = 0.0f;
  float positioningPriority = 0.0f; // game parameter 11, 0 to 655.35
  // How a 2D voice is panned: left-right and rear-front in percent (-100 to 100), the
  // centre speaker's share in percent, and whether the panner is on.
  float panX = 0.0f;
  float panY = 0.0f;
  uint16_t centrePercent = 0;
  uint8_t panFlag = 0;
  // The positions heard, and by which listeners.
  const SndSoundPosition* pPositions = nullptr;
  uint32_t numPositions = 0;
  uint8_t listenerMask = 0;
};

// A playing sound's link between its node and its voice. It holds a reference on its
// node and on its game object, keeps the fades of its life and the ratios containers
// impose on it, and computes the parameters its voice reads each buffer. The upper
// renderer makes it, keeps it in its active list and destroys it when the lower engine
// reports its voice gone. Its voice reads it through ISndVoiceInstance. Everything runs
// on the audio thread under the main lock.
class CSndPlaybackInstance : public ISndTransitionUser, public ISndVoiceInstance {
public:
  // Joins the node's list of instances and takes a reference on the node and on the
  // request's game object. `sequenceID` names a continuous chain (0 for a single play).
  CSndPlaybackInstance(CSndParameterNodeBase& node, CSndSource* source, const SndPlaybackParams& params,
                       uint32_t sequenceID, const SndPriorityRecord& priority);
  // Frees the position array and gives back the external sources.
  virtual ~CSndPlaybackInstance();
  CSndPlaybackInstance(const CSndPlaybackInstance&) = delete;
  CSndPlaybackInstance& operator=(const CSndPlaybackInstance&) = delete;

  // ---- life --------------------------------------------------------------------------

  // Once: the voice is told to stop (unless `skipCommand`); for reasons 0 and 2 the
  // fades and the path are left and the instance counts as stopped.
  virtual void StopImmediately(uint32_t reason, bool skipCommand);
  // Joins the playing manager and takes the node's positioning; SND_Fail without a
  // playing ID or for an attenuation that is not loaded, SND_InsufficientMemory when
  // the node cannot list the instance.
  virtual SNDRESULT Init(const SndPathHandover& handover);
  // Gives back everything Init and construction took; the play count once.
  virtual void Term(uint32_t reason);
  virtual void SetEstimatedDuration(float /*ms*/) {}
  virtual void Pause(bool skipCommand);
  virtual void Resume();
  // Stops looping and plays to the end of the current item; a continuous playback
  // stops going on unless its next item lies outside `target` (null: everything).
  virtual void PlayToEnd(CSndParameterNodeBase* target);
  virtual void SeekTimeAbsolute(uint32_t ms, bool snapToMarker);
  virtual void SeekPercent(float fraction, bool snapToMarker);
  virtual void NotifyStarted() {}
  // The parameters gathered up the hierarchy (once until invalidated), with the ratios.
  void GetEffectiveParams(SndEffectiveParams& out) override;
  virtual float GetEffectivePitch() const { return m_pitch; } // cents
  virtual void FadeStarted(uint32_t /*target*/, uint32_t /*timeMs*/) {}

  // The loop count drawn from the node, and once the path's start; before Play.
  void InitLoopCountAndPath();
  // Starts the voice (queues its play) after a fade-in of `fade`.
  void Play(const SndFadeRequest& fade, bool startPaused, bool countPlay);
  // `evenIfNotStarted`: a voice that has not started yet is silenced at once.
  void StopWithFade(const SndFadeRequest& fade, bool evenIfNotStarted);
  void PauseWithFade(const SndFadeRequest& fade);
  // Without `masterResume` an instance paused several times only counts one pause down.
  void ResumeWithFade(const SndFadeRequest& fade, bool masterResume);

  // ISndTransitionUser: a fade moved; `value` in dB.
  void TransitionUpdate(uint32_t target, float value, bool lastStep) override;

  // ---- mute map and parameters -------------------------------------------------------

  // The ratio that `key` imposes; 1.0 takes the entry away. With `exclusive`, an entry of
  // the same owner and the other flag bit 0 is taken away first, unless the key has bit 0
  // set (the entry already there then stands). SND_Fail when the map cannot grow.
  SNDRESULT SetMuteMapEntry(float ratio, const SndMuteKey& key, bool exclusive);
  SNDRESULT SetMuteMapEntryNow(const SndMuteKey& key, float ratio);
  // The volume ratio that `key` (a node muting what plays below it) imposes; a ratio of
  // 1.0 takes the key's entry away. SND_Fail when the map cannot grow.
  virtual SNDRESULT SetMuteMapEntry(float ratio, const void* key);
  const CSndMuteMap& GetMuteMap() const { return m_muteMap; }

  // `value` points to an f32 of `size` 4: the two positioning values the attenuation's
  // game parameters drive. Always SND_Success.
  virtual SNDRESULT SetPositioningRTPC(uint32_t paramID, const float* value, uint32_t size);
  // A change of one property gathered up the hierarchy: a delta for volume (0), LFE (1),
  // pitch (2), low-pass (3) and the motion properties (29 to 31), the new value for the
  // priority (8). `motionOnly` marks a change that concerns motion voices alone.
  virtual void ApplyParamDelta(uint32_t property, bool motionOnly, float delta);
  // A positioning value of a game parameter.
  virtual void SetParam(uint32_t paramID, float value);
  // The voice's insert effects take `bits` where `mask` says; mask bit 4 sets the
  // bypass of all of them from bit 4.
  virtual void SetEffectBypass(uint32_t bits, uint32_t mask);
  // The voice, when it exists, rebuilds the effect of one slot and refreshes its bypass.
  virtual void UpdateFx(uint32_t slot);
  // The next buffer gathers the parameters afresh.
  virtual void InvalidateParams();
  // The owner's offsets (music): volume and LFE in dB, pitch in cents, low-pass.
  void SetOwnerOffsets(float volume, float lfe, float pitch, float lpf);

  // The positioning the speaker volumes use this buffer.
  void GetPositioningInfo(SndInstancePositioning& out);

  // ---- what the voice reads ----------------------------------------------------------

  virtual CSndRegisteredObj* GetGameObj() const { return m_pGameObj; }
  virtual SndPlayingID GetPlayingID() const { return m_playingID; }
  virtual const CSndSource* GetSource() const { return m_pSource; }
  virtual const SndSourceInfo& GetSourceInfo() const { return m_sourceInfo; }
  virtual SndUniqueID GetSoundID() const;
  // The callbacks the post asked for (SndCallbackType bits).
  virtual uint32_t GetCallbackFlags() const { return m_callbackFlags; }
  // 0 loops forever, 1 plays once, n plays n passes.
  virtual uint16_t GetLoopCount() const { return m_loopCount; }
  virtual float GetPriority() const { return m_priorityCurrent; }
  // A motion voice runs at the fixed rate of 375 Hz.
  virtual bool IsMotion() const { return (m_flagsB & kMotion) != 0; }
  // The voice waits until its stream is fully buffered before its first buffer.
  virtual bool WaitsForFullBuffering() const { return false; }
  // A voice whose source comes after its start keeps its place in time: it starts as
  // far into its source as it is late, instead of from where it was to start.
  virtual bool KeepsItsPlaceWhenLate() const { return false; }
  // The below-threshold behaviour; `resume` receives how a virtual voice comes back.
  virtual uint32_t GetVirtualBehavior(uint32_t& resume) const;

  // The seek request: flags (kSndSeek*), a position in samples of the output rate (or,
  // once the source has applied it, the frames the pipeline still drops), or a fraction.
  virtual uint8_t GetSeekFlags() const { return static_cast<uint8_t>(m_flagsC & kSndSeekFlags); }
  virtual uint32_t GetSeekPosition() const { return m_seekPosition; }
  virtual float GetSeekFraction() const { return m_seekFraction; }
  // The source has applied the request: the flags clear and `framesToDrop` stays for the
  // pipeline.
  virtual void SetSeekDone(uint32_t framesToDrop);

  // The source's format, published when its header is read.
  virtual void SetMediaFormat(const SndAudioFormat& format) { m_format = format; }
  virtual void InvalidateFeedbackParams() { m_flagsB = static_cast<uint8_t>(m_flagsB & ~kMotionComputed); }

  // ---- the voice's life, as the lower engine tells it --------------------------------

  virtual void NotifyVoiceStarted(float estimatedDurationMs);
  virtual void NotifyVoicePaused();
  virtual void NotifyVoiceResumed();
  virtual void NotifyDestroyed(uint32_t reason);
  virtual void ClearVoiceState();
  // The lower engine's voice, null until it exists.
  CSndVoiceContext* GetVoice() const { return m_pVoice; }

  // ---- ISndVoiceInstance: what the voice asks each buffer ---------------------------

  void SetVoiceContext(CSndVoiceContext* context) override { m_pVoice = context; }
  // Once a stop is requested the voice plays out the buffer that brings its level to
  // the floor (a fade's end, or a cut) and ends: a stop point a buffer away.
  uint32_t GetStopPoint() const override;
  // Stopping (a stop requested or a stop fade running), or pausing (paused or a pause
  // fade running).
  bool IsStopMarked() const override;
  bool IsPauseMarked() const override;
  // A stopped sound does not come back; one resuming from the elapsed time whose start
  // offset has not run out yet comes back after the rest of it.
  uint32_t GetVirtualReturn(uint32_t resumeBehavior) override;
  void ForceLPFRecompute() override { m_lastLpf = 101.0f; }
  void GetFx(uint32_t slot, SndFxLookup& out) override;
  SndAudioFormat GetMediaFormat() const override { return m_format; }
  // The game object's environments, those bypassed left out.
  uint32_t GetSends(SndEnvSend (&out)[kSndMaxSends]) override;

  // ---- the upper renderer's side ------------------------------------------------------

  CSndParameterNodeBase* GetNode() const { return m_pNode; }
  float GetBasePriority() const { return m_priorityBase; }
  float GetDistanceOffset() const { return m_distanceOffset; }
  void SetMaxDistance(float distance) { m_maxDistance = distance; }
  float GetMaxDistance() const { return m_maxDistance; }
  void SetFrameOffset(uint32_t frames) override { m_frameOffset = frames; }
  uint32_t GetFrameOffset() const override { return m_frameOffset; }
  // The loaded bank whose data the instance plays, with one reference it gives back at Term.
  void SetBankSlot(ISndBankUsage* slot) { m_pBankSlot = slot; }
  const ISndBankUsage* GetBankSlot() const { return m_pBankSlot; }
  // The source is the instance's own copy (a resolved external source), freed at Term.
  void AdoptSource() { m_ownsSource = true; }
  void MarkBeingKilled(bool global);
  bool IsBeingKilled() const { return (m_flagsB & kBeingKilled) != 0; }
  bool IsKilledByGlobalLimit() const { return (m_flagsB & kKilledGlobal) != 0; }
  void MarkStarted() { m_flagsA = static_cast<uint8_t>(m_flagsA | kVoiceStarted); }
  void MarkFailed() { m_flagsA = static_cast<uint8_t>((m_flagsA | kVoiceFailed) & ~kVoiceStarted); }
  // Positioned in 3D by the game: its motion parameters are gathered afresh.
  bool IsGameDefined3D() const;

  bool IsPaused() const { return (m_flagsB & kPaused) != 0; }
  bool IsStopRequested() const { return (m_flagsA & kStopRequested) != 0; }
  bool IsStopped() const { return (m_flagsA & kStopped) != 0; }
  bool IsStarted() const { return (m_flagsA & kVoiceStarted) != 0; }
  bool HasFailed() const { return (m_flagsA & kVoiceFailed) != 0; }
  bool IsStoppingWithFade() const { return (m_flagsA & kStoppingWithFade) != 0; }
  bool HasFade() const { return m_pFade != nullptr; }
  bool HasPauseFade() const { return m_pPauseFade != nullptr; }
  uint32_t GetPauseCount() const { return m_pauseCount; }
  // An instance that starts paused for a play held by several pauses waits for as many
  // resumes.
  void HoldPauses(uint32_t count) { m_pauseCount = std::max(m_pauseCount, count); }
  float GetFadeRatio() const { return m_fadeRatio; }
  float GetPauseRatio() const { return m_pauseRatio; }
  float GetEffectiveVolume() const { return m_effectiveVolume; }
  float GetEffectiveLfe() const { return m_effectiveLfe; }
  // A motion instance's level and low-pass from the nodes' motion settings, gathered with
  // its parameters until the motion devices change.
  bool AreMotionParamsComputed() const { return (m_flagsB & kMotionComputed) != 0; }
  float GetMotionVolume() const { return m_motionVolume; }
  float GetMotionLpf() const { return m_motionLpf; }
  float GetSpread() const { return m_spread; }
  float GetFocus() const { return m_focus; }
  uint16_t GetPositioningPriority() const { return m_positioningPriority; }
  bool GetRTPCBool() const { return m_rtpcBool; }
  bool IsBypassAllFx() const override { return (m_flagsC & kBypassAll) != 0; }
  // The low-pass value last handed to the voice; 101, above every value, once the voice
  // asked for a recomputation, until the next buffer hands one.
  float GetLastLpf() const { return m_lastLpf; }
  const SndPositioningParams* GetPositioning() const { return m_pPositioning; }
  // The 3D path that moves the instance, or null.
  CSndPath* GetPath() const;
  // The play history of the request, without its continuous bits.
  SndPlayHistory GetPlayHistory() const;
  uint32_t GetSequenceID() const { return m_sequenceID; }
  // The engine-wide count of plays started.
  static uint32_t StartedPlays() { return s_startedPlays; }

  // The command items the upper renderer keeps for this instance's notifications.
  uint8_t m_reservedCommands = 0;
  // The command records the lower engine keeps for this instance's play and stop.
  uint8_t m_lowerReservedCommands = 0;
  // The commands for its voice that found no record in the lower engine, which keeps
  // them here until records are free again, and the next instance with such commands.
  uint8_t m_lowerKeptCommands = 0;
  CSndPlaybackInstance* m_pNextLowerKept = nullptr;

  // The next instance of the same node; the node's list is linked through its instances.
  CSndPlaybackInstance* m_pNextInNode = nullptr;
  // The next, newer instance in the upper renderer's active list.
  CSndPlaybackInstance* m_pNextActive = nullptr;

protected:
  // An instance tied to nothing, for what stands in for one around a voice's own tests.
  CSndPlaybackInstance() = default;

  // The voice state byte.
  static constexpr uint8_t kStartStateMask = 0x07; // 1 start paused, 2 stop at once
  static constexpr uint8_t kVoiceExists = 0x08;
  static constexpr uint8_t kVoicePlaying = 0x10;
  static constexpr uint8_t kParamsComputed = 0x80;
  // The first flag byte.
  static constexpr uint8_t kPositionsCopied = 0x01;
  static constexpr uint8_t kParamsReadOnce = 0x02;
  static constexpr uint8_t kVoiceStarted = 0x04;
  static constexpr uint8_t kStopped = 0x10;
  static constexpr uint8_t kVoiceFailed = 0x20;
  static constexpr uint8_t kStopRequested = 0x40;
  static constexpr uint8_t kStoppingWithFade = 0x80;
  // The second flag byte.
  static constexpr uint8_t kPaused = 0x01;
  static constexpr uint8_t kLoopAndPathInitialised = 0x02;
  static constexpr uint8_t kBeingKilled = 0x04;
  static constexpr uint8_t kKilledGlobal = 0x08;
  static constexpr uint8_t kPlayCountGivenBack = 0x10;
  static constexpr uint8_t kListedInNode = 0x20;
  static constexpr uint8_t kMotionComputed = 0x40;
  static constexpr uint8_t kMotion = 0x80;
  // The third flag byte (the seek bits are kSndSeek*).
  static constexpr uint8_t kBypassAll = 0x01;
  // The transition flags.
  static constexpr uint8_t kFadeIsStop = 0x01;
  static constexpr uint8_t kPauseFadeIsPause = 0x02;

  // The product of the ratios applied to the hierarchy's levels.
  void ComputeEffectiveVolumes();
  void SendCommand(uint32_t command);
  // The upper renderer hears of the voice.
  void PostNotification(uint32_t code, uint32_t reason, float value);
  // Makes a fade of this instance in the transition manager; null when none can be had.
  CSndTransition* StartFade(uint32_t target, float from, float to, const SndFadeRequest& fade);
  void LeaveTransitions();
  void ReleasePath();
  // A path playing one item per play in sequence that is stopped: the node's next play
  // starts again from the first item.
  void ForgetStepSequencePlace();
  // The attenuation's reach: the last distance of its dry-volume curve, 0 without one.
  float AttenuationReach() const;
  void CopyGameObjectPositions();
  void RecomputeDistancePriority();

  CSndParameterNodeBase* m_pNode = nullptr;
  CSndSource* m_pSource = nullptr;
  CSndRegisteredObj* m_pGameObj = nullptr;
  CSndVoiceContext* m_pVoice = nullptr;
  ISndBankUsage* m_pBankSlot = nullptr;
  CSndMuteMap m_muteMap;
  float m_ownerVolume = 0.0f;
  float m_ownerLfe = 0.0f;
  float m_ownerPitch = 0.0f;
  float m_ownerLpf = 0.0f;
  SndPositioningParams* m_pPositioning = nullptr;
  uint32_t m_customParams[3] = {};
  SndExternalSourceArray* m_pExternalSources = nullptr;
  SndPlayingID m_playingID = 0;
  CSndTransition* m_pFade = nullptr;
  CSndTransition* m_pPauseFade = nullptr;
  uint8_t m_transitionFlags = 0;
  uint32_t m_sequenceID = 0;
  SndSourceInfo m_sourceInfo;
  uint32_t m_callbackFlags = 0;
  SndAudioFormat m_format;
  float m_volume = 0.0f;
  float m_effectiveVolume = 0.0f;
  float m_lfe = 0.0f;
  float m_effectiveLfe = 0.0f;
  float m_pitch = 0.0f;
  float m_lpf = 0.0f;
  // Volume, LFE, pitch and low-pass drawn once from the nodes' ranges.
  float m_randomOffsets[4] = {};
  float m_motionVolume = 0.0f;
  float m_motionLpf = 0.0f;
  float m_motionPitch = 0.0f;
  float m_fadeRatio = 1.0f;
  float m_pauseRatio = 1.0f;
  uint32_t m_historyDepth = 0;
  uint16_t m_historyPositions[32] = {};
  uint32_t m_seekPosition = 0;
  float m_seekFraction = 0.0f;
  uint16_t m_loopCount = 1;
  uint8_t m_voiceState = 0;
  uint8_t m_flagsA = 0;
  uint8_t m_flagsB = 0;
  uint8_t m_flagsC = 0;
  float m_priorityCurrent = 50.0f;
  float m_priorityBase = 50.0f;
  float m_distanceOffset = 0.0f;
  uint32_t m_pauseCount = 0;
  uint32_t m_frameOffset = 0;
  float m_maxDistance = 0.0f;
  SndSoundPosition* m_pPositions = nullptr;
  uint32_t m_numPositions = 0;
  uint8_t m_listenerMask = 1;
  uint8_t m_listenerBinding = 0xF8;
  float m_spread = 0.0f;
  float m_focus = 0.0f;
  bool m_rtpcBool = false;
  uint16_t m_positioningPriority = 0; // hundredths
  float m_lastLpf = 101.0f;
  // The node's 2D pan, refreshed with the parameters.
  float m_panX = 0.0f;
  float m_panY = 0.0f;
  uint16_t m_centrePercent = 0;
  uint8_t m_panFlag = 0;
  bool m_attenuationSubscribed = false;
  bool m_ownsSource = false;
  SndInstancePath* m_pPath = nullptr;

  static inline uint32_t s_startedPlays = 0;
};
