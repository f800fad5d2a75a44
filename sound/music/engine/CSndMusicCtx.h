#pragma once
// The base of every music context: a node of the tree of contexts that plays one posting
// of music. It counts its references (its creator's, one per child, and those taken for
// a call), keeps its children and shares one music root with its whole tree. A context
// without a parent is a top-level context of the music renderer. Audio thread, under
// the main lock.

#include <cstdint>

#include "sound/music/engine/CSndChildCtx.h"
#include "sound/music/engine/SndMusicTypes.h"

class CSndMusicRoot;
class CSndParameterNodeBase;
class CSndRegisteredObj;
class CSndScheduledItem;
struct SndPendingStateChange;
struct SndSegmentInfo;

class CSndMusicCtx : public CSndChildCtx {
public:
  static constexpr uint32_t kPlaying = 0x1;
  static constexpr uint32_t kPaused = 0x2;

  // Under `parent` (null at the top); made with one reference, its creator's.
  explicit CSndMusicCtx(CSndMusicCtx* parent);
  ~CSndMusicCtx() override = default;

  // With a parent: shares the parent's music root and joins its children. Without one:
  // becomes a top-level context of the renderer (its result; SND_Fail without one).
  SNDRESULT Init(CSndRegisteredObj* gameObj, const SndPlaybackInstanceUserParams& userParams);

  void AddRef() override { ++m_refCount; }
  // At the last reference: a top-level context leaves the renderer, a child leaves its
  // parent; then it is destroyed and its block goes back to the default pool.
  void Release() override;

  // ---- what the renderer asks of it ------------------------------------------------------

  // The node it plays, for the renderer's stop, pause, resume and seek; null for none.
  virtual CSndParameterNodeBase* GetPlayingNode() const = 0;
  // SND_Success with the playing segment's five values (all zero without a segment).
  virtual SNDRESULT GetPlayingSegmentInfo(SndSegmentInfo& info) = 0;
  // One frame of `frameLength` samples of its timeline.
  virtual void ProcessFrame(uint32_t frameLength) = 0;
  // A fade-out stop ending at `frameOffset` (-1: now), a pause and a resume; SND_Fail
  // when the context could not.
  virtual SNDRESULT _Stop(const SndMusicCtxFade& fade, int32_t frameOffset) = 0;
  virtual SNDRESULT _Pause(const SndMusicCtxFade& fade) = 0;
  virtual SNDRESULT _Resume(const SndMusicCtxFade& fade, bool masterResume) = 0;
  // SND_Fail where the context cannot seek. With `snapToMarker` the position reached is
  // written back.
  virtual SNDRESULT SeekTimeAbsolute(int32_t& positionMs, bool snapToMarker) = 0;
  virtual SNDRESULT SeekPercent(float& fraction, bool snapToMarker) = 0;
  // Samples from now to the point at which a change of the state group may be applied
  // on this timeline (0: nothing waits for it), and the chain item that holds the point.
  virtual int32_t GetDelayedStateChange(uint32_t stateGroupID, CSndScheduledItem*& item);
  // Holds the change on the item, `delay` samples from now, until the item reaches it or
  // goes. False when it cannot.
  virtual bool ScheduleStateChange(CSndScheduledItem* item, int32_t delay, SndPendingStateChange& change);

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

  // The renderer's list of top-level contexts runs through its members.
  CSndMusicCtx* m_pNextTopLevel = nullptr;

protected:
  uint32_t m_flags = 0;

private:
  CSndMusicCtx* const m_pParentCtx;
  CSndChildCtx* m_pFirstChild = nullptr;
  CSndMusicRoot* m_pMusicRoot = nullptr;
  uint32_t m_refCount = 1;
};
