#pragma once
// The base of every music context: a node of the tree of contexts that plays one posting
// of music. It counts its references (its creator's, one per child, and those taken for
// a call), keeps its children and shares one music root with its whole tree. A context
// without a parent is a top-level context of the renderer. Its play, stop, pause and
// resume fades run on the transition manager; each context imposes its own level on
// every clip below it as one entry of the clip's mute map. Audio thread, under the main
// lock.

#include <cstdint>

#include "sound/core/ISndTransitionUser.h"
#include "sound/music/engine/CSndChildCtx.h"
#include "sound/music/engine/SndMusicTypes.h"

class CSndMusicPBI;
class CSndMusicRoot;
class CSndParameterNodeBase;
class CSndRegisteredObj;
class CSndScheduledItem;
struct CSndSegmentChain;
class CSndTransition;
struct SndPendingStateChange;
struct SndSegmentInfo;

class CSndMusicCtx : public CSndChildCtx, public ISndTransitionUser {
public:
  static constexpr uint32_t kPlaying = 0x1;
  static constexpr uint32_t kPaused = 0x2;

  // Transition targets of the context's own levels.
  static constexpr uint32_t kTargetPlay = 0x1000000;
  static constexpr uint32_t kTargetStop = 0x2000000;
  static constexpr uint32_t kTargetPause = 0x4000000;
  static constexpr uint32_t kTargetResume = 0x8000000;

  // Under `parent` (null at the top); made with one reference, its creator's.
  explicit CSndMusicCtx(CSndMusicCtx* parent);
  ~CSndMusicCtx() override;

  // With a parent: shares the parent's music root and joins its children. Without one:
  // becomes a top-level context of the renderer (its result; SND_Fail without one).
  SNDRESULT Init(CSndRegisteredObj* gameObj, const SndPlaybackInstanceUserParams& userParams);

  void AddRef() override { ++m_refCount; }
  // At the last reference: a top-level context leaves the renderer, a child leaves its
  // parent; then it is destroyed and its block goes back to the default pool.
  void Release() override;

  // ---- play, stop, pause, resume ----------------------------------------------------------

  // Fades in from silence over the fade, or takes a running fade back up; then
  // OnPlayed. A fade whose offset spans whole frames begins that many frames later
  // (silent until then): see StepDelayedFade.
  virtual SNDRESULT _Play(const SndMusicCtxFade& fade, uint32_t startOffset);
  // A fade-out ending in OnStopped(-1), or OnStopped(frameOffset) at once without fade
  // (-1: now).
  virtual SNDRESULT _Stop(const SndMusicCtxFade& fade, int32_t frameOffset);
  // Every pause counts; a resume without `masterResume` only takes one count back while
  // others remain, a master resume takes them all.
  virtual SNDRESULT _Pause(const SndMusicCtxFade& fade);
  virtual SNDRESULT _Resume(const SndMusicCtxFade& fade, bool masterResume);

  // Moves the fade-in given to the last _Play by `samples` (never before now). Only for
  // a context none of whose music has played yet: one lined up inside another that is
  // itself moved later.
  void ShiftPlayFade(int32_t samples);

  // The transition manager's step of the context's levels (dB).
  void TransitionUpdate(uint32_t target, float value, bool lastStep) override;

  // ---- what its parent sees --------------------------------------------------------------

  // Passed to every child.
  void OnPlayed(uint32_t startOffset) override;
  // Every child stops at the frame offset; the context is no longer playing.
  void OnStopped(int32_t frameOffset) override;
  void OnPaused() override;
  void OnResumed() override;
  void SetPBIFade(const void* key, float ratio) override;

  // ---- what the renderer and the contexts that hold segments ask of it ------------------

  // The playlist look-ahead, committed once the context is made; nothing by default.
  virtual void CommitLookAhead() {}
  // SND_Fail (2) where the context cannot seek. With `snapToMarker` the position reached
  // is written back.
  virtual SNDRESULT SeekTimeAbsolute(int32_t& positionMs, bool snapToMarker);
  virtual SNDRESULT SeekPercent(float& fraction, bool snapToMarker);
  // SND_Success with the playing segment's five values (all zero without a segment): by
  // default those of the playing item of its chain.
  virtual SNDRESULT GetPlayingSegmentInfo(SndSegmentInfo& info);
  // One frame of `frameLength` samples of its timeline.
  virtual void ProcessFrame(uint32_t frameLength) = 0;
  // The part of the frame from `frameOffset` on, the context starting to play there.
  virtual void ProcessFrameFrom(uint32_t frameOffset) {
    m_flags |= kPlaying;
    ProcessFrame(kSndMusicFrameSamples - (frameOffset < kSndMusicFrameSamples ? frameOffset : 0));
  }
  // The chain of segments the context plays; null for one that holds none.
  virtual CSndSegmentChain* GetChain() { return nullptr; }
  virtual bool IsSegmentCtx() const { return false; }
  // The node it plays, for the renderer's stop, pause, resume and seek; null for none.
  virtual CSndParameterNodeBase* GetPlayingNode() const = 0;

  // Samples from now to the point at which a change of the state group may be applied
  // on this timeline (0 or less: at once; kSndNoStateWait: none of its music follows the
  // group), and the chain item that holds the point.
  virtual int32_t GetDelayedStateChange(uint32_t stateGroupID, CSndScheduledItem*& item);
  // Holds the change on the item, `delay` samples from now, until the item reaches it or
  // goes. False when it cannot.
  virtual bool ScheduleStateChange(CSndScheduledItem* item, int32_t delay, SndPendingStateChange& change);

  // Its chain's item reached its sync point (a playlist then schedules ahead), or its
  // chain walked as many items as a frame allows (nothing more is to be scheduled).
  virtual void OnItemCurrent(CSndScheduledItem& /*item*/) {}
  virtual void OnPlaylistEnds() {}

  // A clip of the context ended by itself; a segment forgets its stop.
  virtual void OnInstanceEnded(CSndMusicPBI& /*instance*/) {}

  // ---- the tree -------------------------------------------------------------------------

  void AddChild(CSndChildCtx& child);
  void RemoveChild(CSndChildCtx& child);
  CSndChildCtx* GetFirstChild() const { return m_pFirstChild; }
  CSndMusicCtx* GetParentCtx() const { return m_pParentCtx; }
  CSndMusicRoot* GetMusicRoot() const { return m_pMusicRoot; }
  void SetMusicRoot(CSndMusicRoot* root) { m_pMusicRoot = root; }
  uint32_t GetRefCount() const { return m_refCount; }

  bool IsPlaying() const { return (m_flags & kPlaying) != 0; }
  bool IsPaused() const { return (m_flags & kPaused) != 0; }
  uint32_t GetPauseCount() const { return m_pauseCount; }
  // The context's own level: its fade times its pause.
  float GetLevel() const { return m_fadeRatio * m_pauseRatio; }

  // The renderer's list of top-level contexts runs through its members.
  CSndMusicCtx* m_pNextTopLevel = nullptr;

protected:
  // Every context calls it once at the start of each of its frames: a fade-in put off
  // by its offset begins when its frames have passed.
  void StepDelayedFade();
  // Gives up the running fades (the context no longer follows them).
  void LeaveTransitions();

  uint32_t m_flags = 0;

private:
  CSndTransition* StartTransition(uint32_t target, float fromDb, float toDb, const SndMusicCtxFade& fade);
  void PassLevelDown();
  // From silence: at once, or after the fade's offset.
  void BeginPlayFade(const SndMusicCtxFade& fade);

  CSndMusicCtx* const m_pParentCtx;
  CSndChildCtx* m_pFirstChild = nullptr;
  CSndMusicRoot* m_pMusicRoot = nullptr;
  uint32_t m_refCount = 1;
  CSndTransition* m_pFade = nullptr;
  CSndTransition* m_pPauseFade = nullptr;
  float m_fadeRatio = 1.0f;
  float m_pauseRatio = 1.0f;
  uint32_t m_pauseCount = 0;
  SndMusicCtxFade m_delayedFade;
  SndMusicCtxFade m_playFade; // the last _Play's
  uint32_t m_fadeDelayFrames = 0; // 0: none waits
};
