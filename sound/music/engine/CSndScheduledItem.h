#pragma once
// One entry of a chain of segments: a segment context placed on the music's timeline by
// its sync point (its entry cue), with the times, relative to that point, at which it
// starts and stops and the fades it does so with. An item without segment only marks a
// time. Audio thread, under the main lock.

#include <cstdint>

#include "sound/core/memory/SndPoolArray.h"
#include "sound/music/engine/SndMusicTypes.h"

class CSndSegmentCtx;
struct SndPendingStateChange;

class CSndScheduledItem {
public:
  // Takes a reference on `segment` (null: an empty item); -1 keys the chain's own items.
  CSndScheduledItem(uint32_t ownerKey, CSndSegmentCtx* segment);
  ~CSndScheduledItem();
  CSndScheduledItem(const CSndScheduledItem&) = delete;
  CSndScheduledItem& operator=(const CSndScheduledItem&) = delete;

  // Places the segment to be entered at `entryPosition` (from its entry cue) at the sync
  // point: with a fade-in the fade's offset earlier, else from the very start of the
  // pre-entry when allowed. The item starts its segment that many samples (look-ahead
  // included) before the point: the lead, returned.
  int32_t Prepare(int32_t entryPosition, const SndMusicCtxFade& fadeIn, bool allowPreEntry);
  // Places the segment to be heard from `position` itself at the sync point, the rest of
  // the pre-entry only when the position lies inside it (the caller holds a position
  // before the segment's start to that start). Returns the lead.
  int32_t PrepareFrom(int32_t position);

  // One frame: the start and stop due in it, the segment's own frame; then the item
  // moves one frame nearer its point.
  void ProcessFrame(uint32_t frameLength);
  // A held state change performed `time` samples after the sync point (relative to it).
  // False when the action cannot be kept.
  bool AddStateChange(int32_t time, SndPendingStateChange& change);
  // The held state changes due after `time` (relative to the sync point) are given back
  // to the renderer, which places them again.
  void RescheduleAfter(int32_t time);
  uint32_t GetNumActions() const { return m_actions.Count(); }

  // The segment stopped (told by the segment).
  void OnSegmentEnded() { m_ended = true; }

  void SetPlay(int32_t time, const SndMusicCtxFade& fade) {
    m_playTime = time;
    m_fadeIn = fade;
  }
  void SetStop(int32_t time, const SndMusicCtxFade& fade) {
    m_stopTime = time;
    m_fadeOut = fade;
  }
  // Held when its start comes, the segment never starts (released later, it stays
  // silent): the start is only marked, and the item counts as ended.
  void Hold() { ++m_holdCount; }
  void Unhold() {
    if (m_holdCount > 0) {
      --m_holdCount;
    }
  }

  CSndSegmentCtx* GetSegment() const { return m_pSegment; }
  uint32_t GetOwnerKey() const { return m_ownerKey; }
  int32_t GetTimeToSync() const { return m_timeToSync; }
  void SetTimeToSync(int32_t time) { m_timeToSync = time; }
  int32_t GetPlayTime() const { return m_playTime; }
  int32_t GetStopTime() const { return m_stopTime; }
  int32_t GetEntryOffset() const { return m_entryOffset; }
  bool IsStarted() const { return m_started; }
  bool IsStartHeld() const { return m_startHeld; }
  // Its segment has ended, or, without segment, its time has passed.
  bool HasEnded() const;

  CSndScheduledItem* pNext = nullptr;
  bool lastItem = false;

private:
  struct Action {
    int32_t time;  // relative to the sync point
    uint32_t kind; // 1: a held state change
    SndPendingStateChange* change;
  };
  static constexpr uint32_t kActionStateChange = 1;

  void ProcessActions(int64_t frame);

  SndPoolArray<Action> m_actions;
  const uint32_t m_ownerKey;
  CSndSegmentCtx* const m_pSegment;
  int32_t m_timeToSync = 0;
  int32_t m_playTime = 0;
  int32_t m_stopTime = INT32_MAX;
  int32_t m_entryOffset = 0;
  SndMusicCtxFade m_fadeIn;
  SndMusicCtxFade m_fadeOut;
  uint16_t m_holdCount = 0;
  bool m_startHeld = false;
  bool m_started = false;
  bool m_stopped = false;
  bool m_ended = false;
};

class CSndMusicCtx;

// Items in time order; it always ends with an empty item.
struct CSndSegmentChain {
  // At most this many items are walked in one frame.
  static constexpr uint32_t kMaxItemsPerFrame = 64;

  // One frame of every item in order: the item whose sync point falls in the frame
  // becomes the current one and `owner` is told; past kMaxItemsPerFrame the walk stops
  // and `owner` is told that its playlist ends. Then the items that ended and are not
  // current go, the last one excepted.
  void ProcessFrame(uint32_t frameLength, CSndMusicCtx& owner);
  // Whether every item with a segment has ended and the last item's time has passed.
  bool HasEnded() const;
  // The item whose segment plays now, else the first with a segment; null for none.
  CSndScheduledItem* PlayingItem() const;
  // The first item with a segment after `item`; null for none.
  static CSndScheduledItem* NextWithSegment(const CSndScheduledItem& item);
  // Samples from now to the point at which a change of the state group may be applied
  // (kSndNoStateWait when nothing of the segment playing follows the group, 0 when no
  // point is left), and the item that holds it: the playing segment's next point of the
  // types its tracks give the group, else the next segment's first.
  int32_t GetDelayedStateChange(uint32_t stateGroupID, CSndScheduledItem*& item) const;
  // Holds the change on the item, `delay` samples from now; false without item.
  static bool ScheduleStateChange(CSndScheduledItem* item, int32_t delay, SndPendingStateChange& change);

  CSndScheduledItem* pHead = nullptr;
  CSndScheduledItem* pTail = nullptr;
  CSndScheduledItem* pCurrent = nullptr;
  uint32_t count = 0;

  // A chain at the top level has nothing before it to start under: its items move later
  // together until each can start its whole lead (look-ahead and pre-entry) before its
  // point, and an empty item in front marks where the music begins. False when that item
  // cannot be made (the items have moved all the same).
  bool PutLeadIn();

  void Append(CSndScheduledItem& item);
  void PushFront(CSndScheduledItem& item);
  // Unlinks and destroys it.
  void Remove(CSndScheduledItem& item);
  void Clear();
};
