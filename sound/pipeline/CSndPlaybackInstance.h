#pragma once
// A playing sound's link between its node and its voice. The core pushes game-parameter
// changes of its positioning curves to it; nodes list their instances through it and
// hand them the changes of what they gather; the voice's source node reads what it plays
// from it and tells it what became of the voice.

#include <cstdint>

#include "sound/core/SndSourceFlags.h"
#include "sound/core/SndTypes.h"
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

class CSndParameterNodeBase;
class CSndRegisteredObj;
class CSndSource;

class CSndPlaybackInstance {
public:
  // `value` points to an f32 of `size` 4. Always SND_Success.
  virtual SNDRESULT SetPositioningRTPC(uint32_t paramID, const float* value, uint32_t size) = 0;

  // The game object the instance plays for (null for none).
  virtual CSndRegisteredObj* GetGameObj() const = 0;
  // The post it plays for.
  virtual SndPlayingID GetPlayingID() const = 0;
  // What it plays (null for none).
  virtual const CSndSource* GetSource() const = 0;
  // A change of one property gathered up the hierarchy: a delta for volume (0), LFE (1),
  // pitch (2), low-pass (3) and the motion properties (29 to 31), the new value for the
  // priority (8). `motionOnly` marks a change that concerns motion voices alone.
  virtual void ApplyParamDelta(uint32_t property, bool motionOnly, float delta) = 0;
  // A positioning value of a game parameter.
  virtual void SetParam(uint32_t paramID, float value) = 0;
  // The insert effects take `bits` where `mask` says (bit 4: all of them).
  virtual void SetEffectBypass(uint32_t bits, uint32_t mask) = 0;
  // The voice rebuilds the effect of one slot.
  virtual void UpdateFx(uint32_t slot) = 0;
  // The next buffer gathers the parameters afresh.
  virtual void InvalidateParams() = 0;
  // The volume ratio that `key` (a node muting what plays below it) imposes; a ratio of
  // 1.0 takes the key's entry away. SND_Fail when the map cannot grow.
  virtual SNDRESULT SetMuteMapEntry(float ratio, const void* key) = 0;
  // Stops looping and plays to the end of the current item; a continuous playback
  // stops going on unless its next item lies outside `target` (null: everything).
  virtual void PlayToEnd(CSndParameterNodeBase* target) = 0;

  // What the source plays.
  virtual const SndSourceInfo& GetSourceInfo() const = 0;
  virtual SndUniqueID GetSoundID() const = 0;
  // The callbacks the post asked for (SndCallbackType bits).
  virtual uint32_t GetCallbackFlags() const = 0;
  // 0 loops forever, 1 plays once, n plays n passes.
  virtual uint16_t GetLoopCount() const = 0;
  virtual float GetEffectivePitch() const = 0; // cents
  virtual float GetPriority() const = 0;
  // A motion voice runs at the fixed rate of 375 Hz.
  virtual bool IsMotion() const = 0;
  // The voice waits until its stream is fully buffered before its first buffer.
  virtual bool WaitsForFullBuffering() const = 0;
  // The below-threshold behaviour; `resume` receives how a virtual voice comes back.
  virtual uint32_t GetVirtualBehavior(uint32_t& resume) const = 0;

  // The seek request: flags (kSndSeek*), a position in samples of the output rate (or,
  // once the source has applied it, the frames the pipeline still drops), or a fraction.
  virtual uint8_t GetSeekFlags() const = 0;
  virtual uint32_t GetSeekPosition() const = 0;
  virtual float GetSeekFraction() const = 0;
  // The source has applied the request: the flags clear and `framesToDrop` stays for the
  // pipeline.
  virtual void SetSeekDone(uint32_t framesToDrop) = 0;

  // The source's format, published when its header is read.
  virtual void SetMediaFormat(const SndAudioFormat& format) = 0;
  virtual void InvalidateFeedbackParams() = 0;
  virtual void SetEstimatedDuration(float ms) = 0;

  // The voice's life.
  virtual void NotifyDestroyed(uint32_t reason) = 0;
  virtual void ClearVoiceState() = 0;
  virtual void NotifyVoicePaused() = 0;
  virtual void NotifyVoiceResumed() = 0;

  // The next instance of the same node; the node's list is linked through its instances.
  CSndPlaybackInstance* m_pNextInNode = nullptr;

protected:
  ~CSndPlaybackInstance() = default;
};
