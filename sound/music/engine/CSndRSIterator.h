#pragma once
// Walks the playlist tree of a music random/sequence container and names the segments
// it plays, one after the other. Groups pick their children in sequence or at random
// (weights, avoid-repeat, shuffle) and loop; a leaf may loop on its own segment. A step
// group picks once per play of the container and remembers where it stands on the group
// itself, so that the next play goes on from there. Audio thread, under the main lock.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"

class CSndMusicRandomSequenceContainer;
class CSndRSNode;
class CSndRSSub;
class SndPlaylistState;

class CSndRSIterator {
public:
  CSndRSIterator() = default;
  ~CSndRSIterator() { Term(); }
  CSndRSIterator(const CSndRSIterator&) = delete;
  CSndRSIterator& operator=(const CSndRSIterator&) = delete;

  // Walks to the first segment of the tree and marks a lookahead pass: step groups that
  // pick from now on keep a copy of their state until the pass is committed. SND_Fail
  // when no segment can be reached (the playlist ends before it starts).
  SNDRESULT Init(CSndMusicRandomSequenceContainer& container);
  // Moves to the segment after the current one; SND_Fail at the end of the playlist.
  SNDRESULT NextSegment();
  // Puts back the step groups' states saved in the lookahead pass, then walks again
  // from the playlist item `playlistItemID` (a segment or a group): the groups on the
  // way to it stand as if they had just picked it. SND_Fail (the iterator emptied) when
  // no item has that ID.
  SNDRESULT JumpTo(uint32_t playlistItemID);
  // The lookahead pass is kept: the saved step-group states are dropped.
  void CommitLookAhead();
  // Drops the walk and the saved states.
  void Term();

  bool IsValid() const { return m_segmentID != 0; }
  SndUniqueID GetSegmentID() const { return m_segmentID; }
  uint32_t GetPlaylistItemID() const { return m_playlistItemID; }
  bool IsLookAhead() const { return (m_flags & kLookAhead) != 0; }

  // Picks that may follow one another without reaching a segment before the walk gives
  // up, for a tree of `numNodes` nodes: enough for every group of the tree to be entered,
  // skipped and left many times over, but finite, so that a group whose picks can never
  // reach a segment (an endless random group whose weights are all 0 over a first child
  // without segments) ends the playlist instead of spinning.
  static uint32_t MaxFruitlessPicks(uint32_t numNodes) { return 1024 + 4 * numNodes; }

private:
  struct Frame {
    CSndRSSub* pGroup;
    uint16_t loopsLeft;
    uint8_t flags;
    SndPlaylistState* pState; // owned unless the group is a step group
  };
  static constexpr uint8_t kFrameSet = 0x1;
  static constexpr uint8_t kFrameInfinite = 0x2;
  static constexpr uint8_t kFramePicked = 0x4; // a step group made its one pick
  static constexpr uint8_t kLookAhead = 0x1;

  struct SavedState {
    CSndRSSub* pGroup;
    SndPlaylistState* pState; // owned copy
  };

  // Walks on from `chosen` (null: the top group picks next) to the next segment.
  SNDRESULT Walk(CSndRSNode* chosen);
  [[nodiscard]] bool Push(CSndRSSub& group);
  void Pop();
  void ClearStack();
  SNDRESULT End();
  // The group's next child, or null when the group has ended.
  CSndRSNode* Pick(Frame& frame);
  CSndRSNode* PickSequential(Frame& frame, SndPlaylistState& state);
  CSndRSNode* PickRandom(Frame& frame, SndPlaylistState& state);
  // Saves a step group's state the first time it picks in a lookahead pass.
  void SaveStepState(CSndRSSub& group);
  void RestoreSavedStates();
  void DropSavedStates();

  CSndMusicRandomSequenceContainer* m_pContainer = nullptr;
  SndPoolArray<Frame> m_stack;
  SndPoolArray<SavedState> m_saved;
  SndUniqueID m_segmentID = 0;
  uint32_t m_playlistItemID = 0;
  uint16_t m_leafLoopsLeft = 0; // 0: the leaf loops for ever
  uint8_t m_flags = 0;
  uint32_t m_maxFruitlessPicks = 1024;
};
