#pragma once
// A playing music random/sequence container: it walks the playlist tree and lines the
// segments up on a chain of scheduled items, each placed at the sync point that the
// transition rule between the previous segment and it gives, two segments ahead of
// what is heard. Audio thread, under the main lock.

#include <cstdint>

#include "sound/music/engine/CSndMusicCtx.h"
#include "sound/music/engine/CSndRSIterator.h"
#include "sound/music/engine/CSndScheduledItem.h"
#include "sound/music/nodes/SndMusicTypes.h"

class CSndMusicRandomSequenceContainer;
class CSndSegmentCtx;

class CSndSequenceCtx final : public CSndMusicCtx {
public:
  // Items with segments kept scheduled from the one at its sync point on.
  static constexpr uint32_t kItemsAhead = 2;

  CSndSequenceCtx(CSndMusicRandomSequenceContainer& container, CSndMusicCtx* parent);
  ~CSndSequenceCtx() override;

  // The base's Init, the walk to the first segment and its item (with the next one
  // behind it). SND_Fail when the playlist holds no segment that can be played.
  SNDRESULT Init(CSndRegisteredObj* gameObj, const SndPlaybackInstanceUserParams& userParams);

  // Appends the segment after the last one; null at the end of the playlist.
  CSndScheduledItem* ScheduleNext();
  // From `from` on, keeps two items with segments on the chain.
  void EnsureLookAhead(CSndScheduledItem* from);
  // Empties the chain and goes on from the playlist item (0: keeps the order).
  // SND_Fail, the playlist ended, when the item is not in the tree or leads to no
  // segment.
  SNDRESULT JumpToItem(uint32_t playlistItemID);
  // Appends `segmentID` after `previous` (null: the first) as `rule` places it; null when
  // its context cannot be made.
  CSndScheduledItem* AppendItem(const SndMusicTransitionRule& rule, CSndScheduledItem* previous,
                                SndUniqueID segmentID);

  // Played alone: the creation reference stays until the playlist has played out.
  void HoldUntilEnd() { m_heldUntilEnd = true; }
  bool HasPlaylistEnded() const { return m_ended; }

  void CommitLookAhead() override { m_iterator.CommitLookAhead(); }
  void ProcessFrame(uint32_t frameLength) override;
  // An item at its sync point: the two ahead of it are made sure of.
  void OnItemCurrent(CSndScheduledItem& item) override;
  void OnPlaylistEnds() override { m_ended = true; }
  void OnStopped(int32_t frameOffset) override;
  CSndSegmentChain* GetChain() override { return &m_chain; }
  // A change waits for the playing segment's point, or the next segment's, as a segment
  // played alone has it wait.
  int32_t GetDelayedStateChange(uint32_t stateGroupID, CSndScheduledItem*& item) override {
    return m_chain.GetDelayedStateChange(stateGroupID, item);
  }
  bool ScheduleStateChange(CSndScheduledItem* item, int32_t delay, SndPendingStateChange& change) override {
    return CSndSegmentChain::ScheduleStateChange(item, delay, change);
  }
  CSndParameterNodeBase* GetPlayingNode() const override;

private:
  CSndSegmentCtx* MakeSegmentCtx(SndUniqueID segmentID);
  // The point `rule` gives in `previous`'s segment (from its entry cue; its exit cue when
  // the segment has no such point), and the samples from `previous`'s own sync point to it.
  static int32_t SinceSync(const SndMusicTransitionRule& rule, const CSndScheduledItem& previous,
                           int32_t& point);
  // Whether `segmentID` was lined up on the sample the music now stands at.
  bool IsStanding(SndUniqueID segmentID) const;
  // Notes `placed`, lined up after `before` (null: the first).
  void NoteStanding(const CSndScheduledItem* before, const CSndScheduledItem& placed);
  // Stops what plays and empties the chain.
  void Flush();

  CSndMusicRandomSequenceContainer& m_container;
  CSndSegmentChain m_chain;
  CSndRSIterator m_iterator;
  CSndScheduledItem* m_pLast = nullptr;
  // The segments lined up, each at or before the sync point of the one before it, since
  // the music last moved on: one of them lined up there again would only sound over
  // itself.
  SndPoolArray<SndUniqueID> m_standing;
  CSndRegisteredObj* m_pGameObj = nullptr;
  SndPlaybackInstanceUserParams m_userParams;
  bool m_ended = false;
  bool m_heldUntilEnd = false;
};
