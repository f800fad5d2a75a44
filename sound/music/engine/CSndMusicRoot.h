#pragma once
// What a whole tree of music contexts shares: the user parameters of the posting that
// started it, its game object (referenced) and its subscription to the game object's
// triggers. The renderer makes it for each top-level context and drives it once a frame.
// Audio thread, under the main lock.

#include <cstdint>

#include "sound/core/memory/SndPoolArray.h"
#include "sound/music/CSndTriggerAware.h"
#include "sound/music/engine/SndMusicTypes.h"

class CSndMusicCtx;
class CSndRegisteredObj;
class CSndScheduledItem;
class CSndSegmentCtx;

class CSndMusicRoot final : public CSndTriggerAware {
public:
  explicit CSndMusicRoot(CSndMusicCtx& topCtx) : m_topCtx(topCtx) {}
  ~CSndMusicRoot() { Term(); }
  CSndMusicRoot(const CSndMusicRoot&) = delete;
  CSndMusicRoot& operator=(const CSndMusicRoot&) = delete;

  // Copies the user parameters (the external sources referenced), references the game
  // object and subscribes to its triggers. SND_Fail when the subscription cannot be had.
  SNDRESULT Init(const SndPlaybackInstanceUserParams& userParams, CSndRegisteredObj* gameObj);
  // Gives back what Init took; safe twice.
  void Term();

  // One frame of the tree: nothing while the top context is paused (the timeline stands
  // still); the stingers flushed while it is not playing; else the stingers' frame, then
  // the top context's. A reference on the top context is held for the call.
  void ProcessFrame();
  // Samples until a change of the state group may be applied (0: nothing waits), and the
  // chain item that holds that point.
  int32_t GetDelayedStateChange(uint32_t stateGroupID, CSndScheduledItem*& item);

  // Schedules the playing segment's stinger of the trigger on its next sync point, in
  // the next segment when none is left in this one and the stinger looks one ahead.
  // Nothing while a stinger of the trigger is scheduled or its don't-repeat time runs.
  void Trigger(uint32_t triggerID) override;
  uint32_t GetNumStingers() const { return m_stingers.Count(); }
  // What was scheduled after `time` (relative to the item's sync point) is taken back: the
  // stingers not yet started are dropped, the held state changes placed again.
  void RescheduleAfter(CSndScheduledItem& item, int32_t time);
  // The stingers not yet started that start more than `fromNow` samples from the next
  // frame's start are dropped: a switch at that point takes away the music whose sync
  // point they were placed on.
  void DropStingersAfter(int32_t fromNow);

  const SndPlaybackInstanceUserParams& GetUserParams() const { return m_userParams; }
  SndPlaybackInstanceUserParams& UserParams() { return m_userParams; }
  CSndRegisteredObj* GetGameObj() const { return m_pGameObj; }

private:
  struct Stinger {
    uint32_t triggerID;
    int32_t dontRepeat;      // samples left
    int32_t startIn;         // samples from the next frame's start; the start already made below 0
    CSndSegmentCtx* context; // referenced; null without segment or once ended
    bool started;
  };

  void AgeStingers();
  void FlushStingers();
  // The scheduled item whose segment plays now, and the one after it with a segment.
  CSndScheduledItem* CurrentItem(CSndScheduledItem** next) const;

  SndPoolArray<Stinger> m_stingers;
  CSndMusicCtx& m_topCtx;
  SndPlaybackInstanceUserParams m_userParams;
  CSndRegisteredObj* m_pGameObj = nullptr;
  bool m_triggersRegistered = false;
};
