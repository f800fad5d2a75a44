#include "sound/music/engine/CSndRSIterator.h"

#include <algorithm>

#include "platform/system/Random.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/containers/SndContainerPlaylist.h"
#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"
#include "sound/music/nodes/CSndRSNode.h"

namespace {

constexpr uint32_t kStackGrowth = 5;
constexpr uint32_t kHistoryGrowth = 1;

using GroupType = CSndRSSub::GroupType;

bool IsRandom(const CSndRSSub& group) {
  return group.groupType == GroupType::RandomContinuous || group.groupType == GroupType::RandomStep;
}

// Step groups pick once per play and keep their state on the group; any type a bank
// may hold beyond the four reads as a continuous sequence.
bool IsStep(const CSndRSSub& group) {
  return group.groupType == GroupType::SequenceStep || group.groupType == GroupType::RandomStep;
}

uint32_t Weight(const CSndRSSub& group, uint16_t index) {
  return group.weighted ? group.GetChild(index)->weight : SndContainerPlaylist::kDefaultWeight;
}

uint16_t NumChildren(const CSndRSSub& group) {
  return static_cast<uint16_t>(std::min<uint32_t>(group.GetNumChildren(), UINT16_MAX));
}

// A child that weighs nothing can never be drawn: it counts as played from the start
// of each round, so that the round (and with it the group's loop) still comes to an end.
// When no child weighs anything the round stays whole: its one pick then finds nothing
// to draw from and takes the first child, so that each loop of the group plays it.
void MarkWeightlessPlayed(const CSndRSSub& group, SndPlaylistState& state) {
  if (!group.weighted || state.totalWeight == 0) {
    return;
  }
  for (uint16_t i = 0; i < state.BitCount(); ++i) {
    if (Weight(group, i) == 0 && !state.IsPlayed(i)) {
      state.SetPlayed(i, true);
      if (state.cycleCount != 0) {
        --state.cycleCount;
      }
    }
  }
}

bool InitState(const CSndRSSub& group, SndPlaylistState& state) {
  if (!IsRandom(group)) {
    return true; // a sequence state starts before its first child
  }
  const uint16_t count = NumChildren(group);
  uint32_t total = 0;
  for (uint16_t i = 0; i < count; ++i) {
    total += Weight(group, i);
  }
  if (!state.InitRandom(count, total, group.avoidRepeat)) {
    return false;
  }
  MarkWeightlessPlayed(group, state);
  return true;
}

// The oldest pick leaves the history while it holds more than `bound` entries; what it
// kept out of the round comes back unless it has been played in this round already
// (shuffle) or always (standard).
void TrimHistory(const CSndRSSub& group, SndPlaylistState& state, uint32_t bound, bool onlyUnplayed) {
  while (state.history.Count() > bound) {
    const uint16_t oldest = state.history[0];
    state.history.Erase(0);
    state.SetExcluded(oldest, false);
    if (!onlyUnplayed || !state.IsPlayed(oldest)) {
      state.remainingWeight += Weight(group, oldest);
      ++state.remainingCount;
    }
  }
}

void Take(uint32_t& total, uint32_t amount) {
  total = total > amount ? total - amount : 0;
}
void Take(uint16_t& total, uint16_t amount) {
  total = total > amount ? static_cast<uint16_t>(total - amount) : 0;
}

// Records `index` as picked in a random group's state.
void RecordRandomPick(const CSndRSSub& group, SndPlaylistState& state, uint16_t index) {
  const uint16_t count = NumChildren(group);
  const uint32_t weight = Weight(group, index);
  if (group.shuffle) {
    Take(state.remainingWeight, weight);
    Take(state.remainingCount, 1);
    if (!state.IsPlayed(index)) {
      state.SetPlayed(index, true);
      Take(state.cycleCount, 1);
    }
    if (!state.history.Append(index, kHistoryGrowth)) {
      state.cycleCount = 0; // the round ends early; the pick stands
      return;
    }
    state.SetExcluded(index, true);
    const uint32_t keep = std::min<uint32_t>(std::max<uint32_t>(group.avoidRepeat, 1), count - 1u);
    TrimHistory(group, state, keep, true);
    return;
  }
  if (!state.IsPlayed(index)) {
    state.SetPlayed(index, true);
    Take(state.cycleCount, 1);
  }
  if (group.avoidRepeat == 0) {
    return;
  }
  if (!state.history.Append(index, kHistoryGrowth)) {
    state.cycleCount = 0;
    return;
  }
  state.SetExcluded(index, true);
  Take(state.remainingWeight, weight);
  Take(state.remainingCount, 1);
  TrimHistory(group, state, std::min<uint32_t>(group.avoidRepeat, count - 1u), false);
}

bool CanPlay(const CSndRSSub& group, const SndPlaylistState& state, uint16_t index) {
  if (group.shuffle) {
    return !state.IsPlayed(index) && !state.IsExcluded(index);
  }
  return group.avoidRepeat == 0 || !state.IsExcluded(index);
}

struct DfsEntry {
  CSndRSSub* pGroup;
  uint32_t next;
};

// Depth first, children in order, without recursion: the node with the playlist item
// ID `id` (null when none or when the walk cannot be kept) and the number of nodes
// visited on the way (all of them when none matches).
CSndRSNode* FindItem(CSndRSSub& root, uint32_t id, bool matchAny, uint32_t& numNodes) {
  numNodes = 1;
  if (!matchAny && root.playlistItemID == id) {
    return &root;
  }
  SndPoolArray<DfsEntry> stack;
  if (!stack.Append(DfsEntry{&root, 0}, 16)) {
    return nullptr;
  }
  while (!stack.Empty()) {
    DfsEntry& top = stack[stack.Count() - 1];
    if (top.next >= top.pGroup->GetNumChildren()) {
      stack.Erase(stack.Count() - 1);
      continue;
    }
    CSndRSNode* const child = top.pGroup->GetChild(top.next++);
    ++numNodes;
    if (!matchAny && child->playlistItemID == id) {
      return child;
    }
    if (!child->IsSegment() && !stack.Append(DfsEntry{static_cast<CSndRSSub*>(child), 0}, 16)) {
      return nullptr;
    }
  }
  return nullptr;
}

} // namespace

SNDRESULT CSndRSIterator::Init(CSndMusicRandomSequenceContainer& container) {
  Term();
  m_pContainer = &container;
  m_flags |= kLookAhead;
  uint32_t numNodes = 0;
  static_cast<void>(FindItem(container.GetPlaylistRoot(), 0, true, numNodes));
  m_maxFruitlessPicks = MaxFruitlessPicks(numNodes);
  return Walk(&container.GetPlaylistRoot());
}

SNDRESULT CSndRSIterator::NextSegment() {
  if (m_segmentID == 0) {
    return SND_Fail;
  }
  if (m_leafLoopsLeft == 0) {
    return SND_Success; // loops for ever
  }
  if (m_leafLoopsLeft > 1) {
    --m_leafLoopsLeft;
    return SND_Success;
  }
  return Walk(nullptr);
}

SNDRESULT CSndRSIterator::JumpTo(uint32_t playlistItemID) {
  ClearStack();
  RestoreSavedStates();
  m_segmentID = 0;
  m_playlistItemID = 0;
  if (m_pContainer == nullptr) {
    return SND_Fail;
  }
  CSndRSSub& root = m_pContainer->GetPlaylistRoot();
  uint32_t numNodes = 0;
  CSndRSNode* const target = FindItem(root, playlistItemID, false, numNodes);
  if (target == nullptr) {
    return End();
  }
  // The groups on the path, target's parent first.
  SndPoolArray<CSndRSNode*> path;
  for (CSndRSNode* node = target; node->pParent != nullptr; node = node->pParent) {
    if (!path.Append(node, 8)) {
      return End();
    }
  }
  for (uint32_t i = path.Count(); i-- > 0;) {
    CSndRSNode* const child = path[i];
    CSndRSSub& group = *child->pParent;
    if (!Push(group)) {
      return End();
    }
    Frame& frame = m_stack[m_stack.Count() - 1];
    SndPlaylistState& state = *frame.pState;
    uint16_t index = 0;
    while (index < NumChildren(group) && group.GetChild(index) != child) {
      ++index;
    }
    if (IsStep(group)) {
      SaveStepState(group);
      frame.flags |= kFramePicked;
    }
    if (IsRandom(group)) {
      if (index < state.BitCount()) {
        RecordRandomPick(group, state, index);
      }
    } else {
      state.index = index;
    }
  }
  return Walk(target);
}

void CSndRSIterator::CommitLookAhead() {
  DropSavedStates();
  m_flags &= static_cast<uint8_t>(~kLookAhead);
}

void CSndRSIterator::Term() {
  ClearStack();
  DropSavedStates();
  m_stack.Term();
  m_saved.Term();
  m_segmentID = 0;
  m_playlistItemID = 0;
  m_leafLoopsLeft = 0;
  m_flags = 0;
}

SNDRESULT CSndRSIterator::Walk(CSndRSNode* chosen) {
  uint32_t fruitless = 0;
  for (;;) {
    if (chosen == nullptr) {
      if (m_stack.Empty()) {
        return End();
      }
      Frame& top = m_stack[m_stack.Count() - 1];
      if ((top.flags & kFramePicked) != 0) {
        Pop(); // a step group ends after its one pick
        continue;
      }
      if (++fruitless > m_maxFruitlessPicks) {
        return End();
      }
      chosen = Pick(top);
      if (chosen == nullptr) {
        Pop(); // the group has ended; its parent picks again
        continue;
      }
    }
    if (chosen->IsSegment()) {
      const auto& leaf = static_cast<const CSndRSSegment&>(*chosen);
      m_segmentID = leaf.segmentID;
      m_playlistItemID = leaf.playlistItemID;
      m_leafLoopsLeft = leaf.loopCount;
      return SND_Success;
    }
    auto& group = static_cast<CSndRSSub&>(*chosen);
    chosen = nullptr;
    if (group.GetNumChildren() < 1 || !group.hasSegment) {
      continue; // nothing to play below: the parent goes on
    }
    if (!Push(group)) {
      return End();
    }
  }
}

bool CSndRSIterator::Push(CSndRSSub& group) {
  Frame frame{&group, group.loopCount, kFrameSet, nullptr};
  if (group.loopCount == 0 || IsStep(group)) {
    frame.flags |= kFrameInfinite;
  }
  if (IsStep(group)) {
    if (group.pState == nullptr) {
      group.pState = SndNew<SndPlaylistState>(g_DefaultPoolId);
      if (group.pState == nullptr) {
        return false;
      }
      if (!InitState(group, *group.pState)) {
        SndDelete(g_DefaultPoolId, group.pState);
        group.pState = nullptr;
        return false;
      }
    }
    frame.pState = group.pState;
  } else {
    frame.pState = SndNew<SndPlaylistState>(g_DefaultPoolId);
    if (frame.pState == nullptr) {
      return false;
    }
    if (!InitState(group, *frame.pState)) {
      SndDelete(g_DefaultPoolId, frame.pState);
      return false;
    }
  }
  if (!m_stack.Append(frame, kStackGrowth)) {
    if (!IsStep(group)) {
      SndDelete(g_DefaultPoolId, frame.pState);
    }
    return false;
  }
  return true;
}

void CSndRSIterator::Pop() {
  const Frame frame = m_stack[m_stack.Count() - 1];
  m_stack.Erase(m_stack.Count() - 1);
  if (!IsStep(*frame.pGroup)) {
    SndDelete(g_DefaultPoolId, frame.pState);
  }
}

void CSndRSIterator::ClearStack() {
  while (!m_stack.Empty()) {
    Pop();
  }
}

SNDRESULT CSndRSIterator::End() {
  ClearStack();
  m_segmentID = 0;
  m_playlistItemID = 0;
  m_leafLoopsLeft = 0;
  return SND_Fail;
}

CSndRSNode* CSndRSIterator::Pick(Frame& frame) {
  CSndRSSub& group = *frame.pGroup;
  if (IsStep(group)) {
    SaveStepState(group);
    frame.flags |= kFramePicked;
  }
  SndPlaylistState& state = *frame.pState;
  return IsRandom(group) ? PickRandom(frame, state) : PickSequential(frame, state);
}

CSndRSNode* CSndRSIterator::PickSequential(Frame& frame, SndPlaylistState& state) {
  const CSndRSSub& group = *frame.pGroup;
  const int32_t count = NumChildren(group);
  int32_t next = state.index + 1;
  if (next < 0 || next >= count) {
    next = 0;
    if ((frame.flags & kFrameInfinite) == 0 && --frame.loopsLeft == 0) {
      return nullptr;
    }
  }
  state.index = next;
  return group.GetChild(static_cast<uint32_t>(next));
}

CSndRSNode* CSndRSIterator::PickRandom(Frame& frame, SndPlaylistState& state) {
  const CSndRSSub& group = *frame.pGroup;
  const uint16_t count = std::min<uint16_t>(NumChildren(group), state.BitCount());
  if (state.cycleCount == 0) {
    if ((frame.flags & kFrameInfinite) == 0 && --frame.loopsLeft == 0) {
      return nullptr;
    }
    state.cycleCount = count;
    state.ClearPlayed();
    state.remainingCount = static_cast<uint16_t>(count - std::min<uint32_t>(state.history.Count(), count));
    if (group.shuffle) {
      uint32_t held = 0;
      for (const uint16_t index : state.history) {
        held += Weight(group, index);
      }
      state.remainingWeight = state.totalWeight > held ? state.totalWeight - held : 0;
    }
    MarkWeightlessPlayed(group, state);
  }

  const uint32_t remaining = group.weighted ? state.remainingWeight : state.remainingCount;
  if (remaining == 0) {
    // Every child is kept out or weighs nothing: the round is over and the first child
    // stands in. The walk's bound ends a group that can reach no segment this way.
    state.cycleCount = 0;
    return group.GetChild(0);
  }
  const auto r = static_cast<uint32_t>(plat::Rand()) % remaining;
  uint32_t sum = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (!CanPlay(group, state, i)) {
      continue;
    }
    sum += group.weighted ? Weight(group, i) : 1;
    if (sum > r) {
      RecordRandomPick(group, state, i);
      return group.GetChild(i);
    }
  }
  // The totals no longer match the children allowed: start a new round from the first.
  state.cycleCount = 0;
  return group.GetChild(0);
}

void CSndRSIterator::SaveStepState(CSndRSSub& group) {
  if ((m_flags & kLookAhead) == 0 || group.pState == nullptr) {
    return;
  }
  for (const SavedState& saved : m_saved) {
    if (saved.pGroup == &group) {
      return;
    }
  }
  auto* const copy = SndNew<SndPlaylistState>(g_DefaultPoolId);
  if (copy == nullptr || !copy->CopyFrom(*group.pState) || !m_saved.Append(SavedState{&group, copy})) {
    // Without a copy the pick still happens; a jump then cannot take it back.
    SndDelete(g_DefaultPoolId, copy);
  }
}

void CSndRSIterator::RestoreSavedStates() {
  for (SavedState& saved : m_saved) {
    if (saved.pGroup->pState == nullptr || !saved.pGroup->pState->CopyFrom(*saved.pState)) {
      // The group starts its steps afresh rather than keeping a half-made state.
      SndDelete(g_DefaultPoolId, saved.pGroup->pState);
      saved.pGroup->pState = nullptr;
    }
  }
  DropSavedStates();
}

void CSndRSIterator::DropSavedStates() {
  for (SavedState& saved : m_saved) {
    SndDelete(g_DefaultPoolId, saved.pState);
  }
  m_saved.Clear();
}
