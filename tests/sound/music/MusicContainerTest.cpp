// The music containers and what every music node shares: which children each takes,
// transition rules chosen through ancestors, switch pairs, the playlist tree, meters
// and stingers inherited from above, and actions handed to the music engine and down
// the children.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "MusicNodeSupport.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/core/engine/SndNodeActionParams.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/CSndMusicSwitchContainer.h"
#include "sound/music/nodes/CSndMusicTrack.h"
#include "sound/music/nodes/ISndMusicNodeHost.h"
#include "support/sound/SndSyncFakes.h"

namespace quill::test {
namespace {

using namespace quill::tools;
using quill::test::FakePlaybackInstance;

// B is given to the playlist container in ReadTree, while A and C sit directly under the switch
// container. The tests on ancestors depend on that difference in depth.
constexpr SndUniqueID kSegmentA = 10;
constexpr SndUniqueID kPlaylist = 20;
constexpr SndUniqueID kSegmentB = 21;
constexpr SndUniqueID kSegmentC = 30;
constexpr SndUniqueID kSwitch = 900;
constexpr SndUniqueID kOuterSwitch = 901;

// Builds a segment of one second, with markers at its start and end. Tracks are named by ID alone,
// so a caller that passes some reads them first.
SndBankItemDesc Segment(SndUniqueID id, std::vector<uint32_t> tracks = {}) {
  SndMusicSegmentDesc desc;
  desc.music.children = std::move(tracks);
  desc.durationMs = 1000.0;
  desc.markers = {{1, 0.0}, {2, 1000.0}};
  return MusicSegmentItem(id, desc);
}

// Fills in the three fields that rule matching tests care about and leaves the others at the
// defaults of the description, so a rule made here has no transition segment unless the test adds
// one.
SndMusicRuleDesc Rule(uint32_t source, uint32_t destination, uint32_t syncType) {
  SndMusicRuleDesc rule;
  rule.sourceID = source;
  rule.destinationID = destination;
  rule.exitSyncType = syncType;
  return rule;
}

class MusicContainerTest : public MusicNodeTest {
protected:
  // Switch 900 over segment A, playlist container 20 (over segment B) and segment C.
  void ReadTree(const std::vector<SndMusicRuleDesc>& rules) {
    // A parent lists its children by ID, so the tree is read from the leaves up: B before playlist
    // 20, and both before switch 900. A failing ASSERT leaves only this helper, which must return
    // void for it, and the calling test goes on.
    ASSERT_EQ(Read(Segment(kSegmentA)), SND_Success);
    ASSERT_EQ(Read(Segment(kSegmentB)), SND_Success);
    ASSERT_EQ(Read(Segment(kSegmentC)), SND_Success);
    SndMusicRandomSequenceDesc playlist;
    playlist.music.children = {kSegmentB};
    // The first item is the root, item 1, which announces one child. The second is that child:
    // segment B as item 2, with no children of its own.
    playlist.playlist = {{0, 1, 1, 0}, {kSegmentB, 2, 0, 0}};
    ASSERT_EQ(Read(MusicRandomSequenceItem(kPlaylist, playlist)), SND_Success);
    SndMusicSwitchDesc desc;
    desc.music.children = {kSegmentA, kPlaylist, kSegmentC};
    desc.rules = rules;
    desc.groupID = 70;
    desc.defaultSwitch = 3;
    // Switch values 1, 2 and 3 lead to A, the playlist container and C. With 3 as the default, a
    // value without a pair leads to C.
    desc.pairs = {{1, kSegmentA}, {2, kPlaylist}, {3, kSegmentC}};
    ASSERT_EQ(Read(MusicSwitchItem(kSwitch, desc)), SND_Success);
  }
  // Dereferences what Find returns, so switch 900 must have been read before this is called.
  CSndMusicSwitchContainer& Switch() { return *Find<CSndMusicSwitchContainer>(kSwitch); }
  // The index of the rule chosen among the container's, -1 for the default rule.
  int RuleIndex(const SndMusicTransitionRule& rule) {
    // Rules are told apart by address, not by content, which works because the container returns
    // references to the rules it holds. Two rules with equal fields still get different indices.
    for (uint32_t i = 0; i < Switch().GetNumRules(); ++i) {
      if (&Switch().GetRule(i) == &rule) {
        return static_cast<int>(i);
      }
    }
    // -2 means the reference is neither one of the container's rules nor the shared default. No
    // test expects it, so such a result fails the comparison.
    return &rule == &SndMusicDefaultRule ? -1 : -2;
  }
  // Looks up both nodes and passes each with its ID, since the container needs the node to climb
  // through its parents. The flag is an output: the caller's value is overwritten, as the tests
  // show by starting from true.
  int Choose(SndUniqueID source, SndUniqueID destination, bool& throughPlaylist) {
    return RuleIndex(Switch().GetTransitionRule(Find<CSndParameterNodeBase>(source), source,
                                                Find<CSndParameterNodeBase>(destination), destination,
                                                throughPlaylist));
  }
};

TEST_F(MusicContainerTest, RulesAreChosenFromTheLastThroughAncestors) {
  // IDs 999 and 998 belong to no node in the tree, so index 0 can only come from the fallback. B's
  // parent is 20, so A to B fits rule 1, while A to C fits rule 2 on the IDs themselves.
  ReadTree({Rule(999, 998, 0), Rule(kSegmentA, kPlaylist, 1), Rule(kSegmentA, kSegmentC, 2)});
  bool throughPlaylist = false;
  // B matches through its playlist container: the caller enters it through the playlist.
  EXPECT_EQ(Choose(kSegmentA, kSegmentB, throughPlaylist), 1);
  EXPECT_TRUE(throughPlaylist);
  EXPECT_EQ(Choose(kSegmentA, kSegmentC, throughPlaylist), 2);
  // The previous call left the flag true. It has to be cleared here, because C is named by the
  // rule directly and not reached through a playlist container.
  EXPECT_FALSE(throughPlaylist);
  // No rule fits: the first, whatever its IDs.
  EXPECT_EQ(Choose(kSegmentC, kSegmentA, throughPlaylist), 0);
  EXPECT_FALSE(throughPlaylist);
  // This lookup gets no nodes, so it has no parents to climb. An exact pair is still found, and
  // anything else ends at the first rule.
  EXPECT_EQ(RuleIndex(Switch().GetTransitionRuleByIDs(kSegmentA, kSegmentC)), 2);
  // On the IDs alone, B's container is not seen.
  EXPECT_EQ(RuleIndex(Switch().GetTransitionRuleByIDs(kSegmentA, kSegmentB)), 0);
}

TEST_F(MusicContainerTest, TheLastMatchingRuleWins) {
  // 0xFFFFFFFF matches whichever node is asked about, so A to C fits both rules. The later one is
  // chosen although the earlier is more specific: order decides, not precision.
  ReadTree({Rule(kSegmentA, kSegmentC, 2), Rule(0xFFFFFFFF, 0xFFFFFFFF, 3)});
  // Starts as true so that the check below proves the call writes false and does not merely leave
  // the flag alone.
  bool throughPlaylist = true;
  EXPECT_EQ(Choose(kSegmentA, kSegmentC, throughPlaylist), 1);
  EXPECT_FALSE(throughPlaylist);
}

TEST_F(MusicContainerTest, WithoutRulesTheDefaultRuleIsUsed) {
  ReadTree({});
  bool throughPlaylist = true;
  // Keeps the reference itself where the other tests keep an index, because the fields of the
  // default rule are read from it below.
  const SndMusicTransitionRule& rule =
      Switch().GetTransitionRule(Find<CSndParameterNodeBase>(kSegmentA), kSegmentA,
                                 Find<CSndParameterNodeBase>(kSegmentB), kSegmentB, throughPlaylist);
  EXPECT_EQ(&rule, &SndMusicDefaultRule);
  EXPECT_FALSE(throughPlaylist);
  EXPECT_EQ(rule.ExitSyncType(), 7u);
  EXPECT_TRUE(rule.PlayPostExit());
  EXPECT_EQ(rule.EntryType(), 0u);
  EXPECT_EQ(rule.sourceFade.timeMs, 0);
  EXPECT_EQ(rule.pTransitionSegment, nullptr);
  // IDs 1 and 2 name no node. The lookup by IDs needs none, and without rules it returns the same
  // shared object.
  EXPECT_EQ(&Switch().GetTransitionRuleByIDs(1, 2), &SndMusicDefaultRule);
}

TEST_F(MusicContainerTest, RuleFieldsFromTheBank) {
  SndMusicRuleDesc rule = Rule(kSegmentA, kSegmentC, 0xE7); // low 5 bits kept: 7
  // Fade offsets come in milliseconds and are kept in samples, 48 to the millisecond, while fade
  // times stay in milliseconds. The largest 32-bit offset times 48 no longer fits, so it is
  // clamped to the limit and does not wrap.
  rule.sourceFade = {300, 2, std::numeric_limits<int32_t>::max()};
  rule.playPostExit = 0xFE; // bit 0 only
  // The offset of -20 ms becomes -20 x 48 = -960 samples: a negative offset keeps its sign.
  rule.destinationFade = {150, 8, -20};
  rule.destinationWord = 0xABCD;
  rule.jumpTarget = 44;
  rule.entryType = 0xFFF9; // low 3 bits kept: 1
  rule.playPreEntry = 1;
  SndMusicRuleDesc withSegment = Rule(kSegmentC, kSegmentA, 3);
  withSegment.hasTransitionSegment = 1;
  withSegment.transitionSegmentID = kSegmentB;
  withSegment.transitionFadeIn = {100, 4, 10};
  // The lower end of the clamp: the smallest 32-bit value times 48 stays at the smallest value.
  // The fade in beside it is the plain case, 10 x 48 = 480.
  withSegment.transitionFadeOut = {200, 5, std::numeric_limits<int32_t>::min()};
  withSegment.transitionPostExit = 1;
  // Names a segment but leaves hasTransitionSegment unset. The flag decides, so this rule must end
  // up with a null pTransitionSegment whatever its segment ID says.
  SndMusicRuleDesc ignored = Rule(kSegmentA, kSegmentA, 0);
  ignored.transitionSegmentID = kSegmentB; // without the flag
  ReadTree({rule, withSegment, ignored});
  const SndMusicTransitionRule& first = Switch().GetRule(0);
  EXPECT_EQ(first.ExitSyncType(), 7u);
  EXPECT_FALSE(first.PlayPostExit());
  EXPECT_EQ(first.sourceFade.timeMs, 300);
  EXPECT_EQ(first.sourceFade.curve, 2u);
  EXPECT_EQ(first.sourceFade.offset, std::numeric_limits<int32_t>::max()); // saturated
  EXPECT_EQ(first.destinationFade.offset, -960);
  EXPECT_EQ(first.destinationKept, 0xABCDu);
  EXPECT_EQ(first.jumpTarget, 44u);
  EXPECT_EQ(first.EntryType(), 1u);
  EXPECT_TRUE(first.PlayPreEntry());
  EXPECT_EQ(first.pTransitionSegment, nullptr);
  // The pointer is null for rules without a transition segment, so it is asserted before its
  // fields are read.
  const SndMusicTransitionSegment* const segment = Switch().GetRule(1).pTransitionSegment;
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(segment->segmentID, kSegmentB);
  EXPECT_EQ(segment->fadeIn.offset, 480);
  EXPECT_EQ(segment->fadeOut.timeMs, 200);
  EXPECT_EQ(segment->fadeOut.offset, std::numeric_limits<int32_t>::min());
  // Compared as a whole and not tested bit by bit: the description asks for the post exit only, so
  // a further flag set by mistake would fail here.
  EXPECT_EQ(segment->flags, SndMusicTransitionSegment::kPlayPostExit);
  EXPECT_EQ(Switch().GetRule(2).pTransitionSegment, nullptr);
}

struct ChildCase {
  const char* name;
  uint32_t parentType; // 10, 12 or 13
  uint32_t childType;  // 10 to 13
  SNDRESULT result;
};

// The type numbers are those Make turns into nodes: 10 a segment, 11 a track, 12 a switch
// container, 13 a playlist container. Result 4 is the answer for a kind the parent does not take.
const ChildCase kChildCases[] = {
    {"segment_takes_a_track", 10, 11, SND_Success},
    {"segment_refuses_a_segment", 10, 10, static_cast<SNDRESULT>(4)},
    {"playlist_takes_a_segment", 13, 10, SND_Success},
    {"playlist_refuses_a_switch", 13, 12, static_cast<SNDRESULT>(4)},
    {"playlist_refuses_a_track", 13, 11, static_cast<SNDRESULT>(4)},
    {"switch_takes_a_segment", 12, 10, SND_Success},
    {"switch_takes_a_playlist", 12, 13, SND_Success},
    {"switch_takes_a_switch", 12, 12, SND_Success},
    {"switch_refuses_a_track", 12, 11, static_cast<SNDRESULT>(4)},
};

class MusicChildTest : public MusicContainerTest, public ::testing::WithParamInterface<ChildCase> {};

// Creates a bare node without a bank. The caller owns the reference that comes back and must call
// Release on it. Any number but 10, 11 or 12 gives a playlist container.
CSndParameterNodeBase* Make(uint32_t type, SndUniqueID id) {
  switch (type) {
  case 10:
    return CSndMusicSegment::Create(id);
  case 11:
    return CSndMusicTrack::Create(id);
  case 12:
    return CSndMusicSwitchContainer::Create(id);
  default:
    return CSndMusicRandomSequenceContainer::Create(id);
  }
}

TEST_P(MusicChildTest, CanAddChild) {
  const ChildCase& c = GetParam();
  CSndParameterNodeBase* const parent = Make(c.parentType, 1);
  CSndParameterNodeBase* const child = Make(c.childType, 2);
  // The child is passed by ID, so it must already have been created, as done above, although
  // nothing has linked the two nodes yet.
  EXPECT_EQ(parent->AddChild(2), c.result);
  if (c.result == SND_Success) {
    EXPECT_EQ(child->GetParentNode(), parent);
    // Adding the same child again fails even though its parent is this very node: having a parent
    // is enough to be refused.
    EXPECT_EQ(parent->AddChild(2), static_cast<SNDRESULT>(21)) << "a child with a parent";
    // The category comes first: only a switch container takes its own kind.
    if (c.parentType == 12) {
      EXPECT_EQ(parent->AddChild(1), static_cast<SNDRESULT>(23)) << "itself";
    }
    // Undoes the link before the two releases, so that the parent no longer lists the child when
    // the child's reference is given back.
    parent->RemoveAllChildren();
  }
  child->Release();
  parent->Release();
}

// The case name becomes part of the test name, where googletest accepts only letters, digits and
// underscores. That is why the names in the tables are written this way, and they must also differ
// from each other.
INSTANTIATE_TEST_SUITE_P(Kinds, MusicChildTest, ::testing::ValuesIn(kChildCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicContainerTest, SwitchPairsNamingTheContainerOrAnAncestorAreIgnored) {
  ASSERT_EQ(Read(Segment(kSegmentA)), SND_Success);
  SndMusicSwitchDesc inner;
  inner.music.children = {kSegmentA};
  inner.defaultSwitch = 3;
  // Played, either would make a switch context inside itself at once, for ever.
  inner.pairs = {{1, kSwitch}, {2, kOuterSwitch}, {3, kSegmentA}, {4, kSwitch}, {4, kSegmentA}};
  // The inner container is read while 901 does not exist yet. At this point nothing can tell that
  // the pair for value 2 names an ancestor; that is true only once the outer container has adopted
  // this one.
  ASSERT_EQ(Read(MusicSwitchItem(kSwitch, inner)), SND_Success);
  SndMusicSwitchDesc outer;
  outer.music.children = {kSwitch};
  outer.groupType = 1;
  outer.continuePlaying = 0;
  outer.defaultSwitch = 7;
  outer.pairs = {{7, kOuterSwitch}};
  ASSERT_EQ(Read(MusicSwitchItem(kOuterSwitch, outer)), SND_Success);
  CSndMusicSwitchContainer& container = Switch();
  // Values 1 and 2 name only refused nodes and 5 has no pair, so they fall back to the default
  // value 3, which is segment A. Value 4 gives A through its second pair.
  for (uint32_t value : {1u, 2u, 3u, 4u, 5u}) {
    CSndParameterNodeBase* const node = container.GetSwitchNode(value);
    ASSERT_NE(node, nullptr) << value;
    EXPECT_EQ(node->GetID(), kSegmentA) << value;
    // GetSwitchNode hands out a reference with the node, which the caller must give back.
    node->Release();
  }
  const CSndMusicSwitchContainer& top = *Find<CSndMusicSwitchContainer>(kOuterSwitch);
  // Value 7 is also the default, and its only pair names the container itself. With nothing left
  // to fall back to, the answer is null.
  EXPECT_EQ(top.GetSwitchNode(7), nullptr);
  EXPECT_EQ(top.GetGroupType(), 1u);
  EXPECT_FALSE(top.GetContinuePlaying());
  EXPECT_TRUE(container.GetContinuePlaying());
}

TEST_F(MusicContainerTest, ThePlaylistTree) {
  for (SndUniqueID id : {21u, 22u, 23u, 24u}) {
    ASSERT_EQ(Read(Segment(id)), SND_Success);
  }
  SndMusicRandomSequenceDesc desc;
  desc.music.children = {21, 22, 23, 24};
  // Root (sequence) of: segment 21; random group of 22 (weight 10) and 23; an empty
  // group; segment 24.
  desc.playlist = {{0, 1, 4, 0, 2, 50, 0, 0},  {21, 2, 0, 0, 1, 50, 0, 1}, {0, 3, 2, 2, 0, 30, 1, 0},
                   {22, 4, 0, 0, 3, 10, 0, 1}, {23, 5, 0, 0, 1, 50, 0, 1}, {0, 6, 0, 1, 1, 50, 0, 1},
                   {24, 7, 0, 0, 1, 50, 0, 1}};
  ASSERT_EQ(Read(MusicRandomSequenceItem(kPlaylist, desc)), SND_Success);
  const CSndRSSub& root = Find<CSndMusicRandomSequenceContainer>(kPlaylist)->GetPlaylistRoot();
  EXPECT_EQ(root.playlistItemID, 1u);
  EXPECT_EQ(root.loopCount, 2);
  EXPECT_FALSE(root.shuffle);
  // Set for a group with a segment somewhere below it. The third child of the root has no children
  // at all, so there it stays false.
  EXPECT_TRUE(root.hasSegment);
  // Describes the weights of a group's children, not the group's own. The root has 50, 30, 50 and
  // 50, and the random group has 10 and 50. The empty group has nothing to weigh and stays false.
  EXPECT_TRUE(root.weighted); // the random group's weight is 30
  ASSERT_EQ(root.GetNumChildren(), 4u);
  // IsSegment tells the two node types apart. The static_cast that follows is not checked at run
  // time, so the kind is asserted first.
  ASSERT_TRUE(root.GetChild(0)->IsSegment());
  EXPECT_EQ(static_cast<const CSndRSSegment*>(root.GetChild(0))->segmentID, 21u);
  ASSERT_FALSE(root.GetChild(1)->IsSegment());
  const auto& random = *static_cast<const CSndRSSub*>(root.GetChild(1));
  EXPECT_EQ(random.groupType, CSndRSSub::GroupType::RandomContinuous);
  EXPECT_EQ(random.avoidRepeat, 1);
  EXPECT_EQ(random.loopCount, 0);
  EXPECT_TRUE(random.weighted);
  EXPECT_TRUE(random.hasSegment);
  // Nodes point back at the group that holds them, so the tree can be walked upwards as well as
  // down.
  EXPECT_EQ(random.pParent, &root);
  ASSERT_EQ(random.GetNumChildren(), 2u);
  EXPECT_EQ(random.GetChild(0)->weight, 10);
  EXPECT_EQ(random.GetChild(1)->pParent, &random);
  const auto& empty = *static_cast<const CSndRSSub*>(root.GetChild(2));
  EXPECT_EQ(empty.GetNumChildren(), 0u);
  EXPECT_FALSE(empty.hasSegment);
  EXPECT_FALSE(empty.weighted);
  EXPECT_EQ(empty.groupType, CSndRSSub::GroupType::SequenceStep);
  EXPECT_EQ(static_cast<const CSndRSSegment*>(root.GetChild(3))->playlistItemID, 7u);
}

struct TreeCase {
  const char* name;
  std::vector<SndMusicPlaylistItemDesc> items;
};

// The third number of an item is its child count. In the third case the root announces 2, its
// first child is a group of 1 that uses up segment 21, and nothing remains for the root's second.
// The fourth case is the reverse: the tree is complete after two items and one is left over.
const TreeCase kBadTrees[] = {
    {"root_counts_more_than_follow", {{0, 1, 3, 0}, {21, 2, 0, 0}}},
    {"group_counts_more_than_follow", {{0, 1, 2, 0}, {0, 2, 5, 0}, {21, 3, 0, 0}, {21, 4, 0, 0}}},
    {"groups_together_count_more", {{0, 1, 2, 0}, {0, 2, 1, 0}, {21, 3, 0, 0}}},
    {"items_past_the_tree", {{0, 1, 1, 0}, {21, 2, 0, 0}, {21, 3, 0, 0}}},
    {"a_group_of_4_billion", {{0, 1, 0xFFFFFFFF, 0}, {21, 2, 0, 0}}},
};

class MusicTreeTest : public MusicContainerTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(MusicTreeTest, CountsThatDoNotFitAreRefused) {
  ASSERT_EQ(Read(Segment(21)), SND_Success);
  SndMusicRandomSequenceDesc desc;
  desc.music.children = {21};
  desc.playlist = GetParam().items;
  // A refused tree fails the whole item, so no container is left registered under the ID.
  EXPECT_EQ(Read(MusicRandomSequenceItem(kPlaylist, desc)), SND_Fail);
  EXPECT_EQ(Find<CSndMusicRandomSequenceContainer>(kPlaylist), nullptr);
  // The segment was read on its own and survives the failure. It must have no parent, or a later
  // container could not adopt it, since a child that has one is refused.
  EXPECT_EQ(Find<CSndMusicSegment>(21)->GetParentNode(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Trees, MusicTreeTest, ::testing::ValuesIn(kBadTrees),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicContainerTest, ADeepTreeIsBuiltAndTakenDownWithoutRecursion) {
  ASSERT_EQ(Read(Segment(21)), SND_Success);
  // Deep enough that a build or teardown using a stack frame or more per level would risk
  // exhausting the stack.
  constexpr uint32_t kDepth = 20000;
  SndMusicRandomSequenceDesc desc;
  desc.music.children = {21};
  for (uint32_t i = 0; i < kDepth; ++i) {
    // Each group announces one child, the next item in the list, so the list becomes a single
    // chain: items 1 to 20000 are groups and item 20001 is the segment at the bottom.
    desc.playlist.push_back({0, i + 1, 1, 0});
  }
  desc.playlist.push_back({21, kDepth + 1, 0, 0});
  ASSERT_EQ(Read(MusicRandomSequenceItem(kPlaylist, desc)), SND_Success);
  const CSndRSNode* node = &Find<CSndMusicRandomSequenceContainer>(kPlaylist)->GetPlaylistRoot();
  uint32_t depth = 0;
  // The check walks down in a loop too, for the same reason. Reaching the segment ends it, so
  // depth counts the groups alone.
  while (!node->IsSegment()) {
    const auto* const group = static_cast<const CSndRSSub*>(node);
    // Must hold at each level and not only for the group directly above the segment, so the fact
    // has to travel all the way up the chain.
    ASSERT_TRUE(group->hasSegment);
    ASSERT_EQ(group->GetNumChildren(), 1u);
    node = group->GetChild(0);
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(node->playlistItemID, kDepth + 1);
  // Taken down with the container when the test ends.
}

TEST_F(MusicContainerTest, StingersAndMeterComeFromAbove) {
  SndMusicSegmentDesc segment;
  segment.durationMs = 1000.0;
  // The stinger starts with its trigger ID and then the segment it plays. Trigger 1 is used again
  // by the container below, which sets up the conflict.
  segment.music.stingers = {{1, 60, 2, 500, 0}};
  ASSERT_EQ(Read(MusicSegmentItem(kSegmentA, segment)), SND_Success);
  SndMusicSwitchDesc desc;
  desc.music.children = {kSegmentA};
  desc.music.meterOverride = 1;
  desc.music.tempo = 60.0f;
  desc.music.beatsPerBar = 3;
  desc.music.beatValue = 8;
  desc.music.gridPeriodMs = 100.0;
  desc.music.stingers = {{1, 50, 0, 0, 1}, {2, 51, 3, 100, 0}};
  ASSERT_EQ(Read(MusicSwitchItem(kSwitch, desc)), SND_Success);
  const CSndMusicSegment& child = *Find<CSndMusicSegment>(kSegmentA);
  EXPECT_FALSE(child.MeterOverridesParent());
  // The segment has no meter of its own, so the one of the container above answers. At 60 a minute
  // a crotchet lasts 1000 ms or 48000 samples, a beat value of 8 halves that to 24000, three beats
  // make a bar of 72000, and the grid is 100 x 48 = 4800.
  const SndMeterInfo meter = child.GetMeterInfo();
  EXPECT_EQ(meter.beatDuration, 24000); // a quaver at 60 a minute
  EXPECT_EQ(meter.barDuration, 72000);
  EXPECT_EQ(meter.gridPeriod, 4800);
  SndPoolArray<SndMusicStinger> stingers;
  // The list starts as the container's triggers 1 and 2. Trigger 1 is removed by moving the last
  // entry into its slot, leaving 2, and the segment's own trigger 1 is then added at the end. The
  // order is therefore 2, 1, not the order of the bank.
  ASSERT_TRUE(child.GetStingers(stingers));
  ASSERT_EQ(stingers.Count(), 2u);
  // The container's trigger 1 gave way to the segment's, its last entry taking its place.
  EXPECT_EQ(stingers[0].triggerID, 2u);
  EXPECT_EQ(stingers[0].segmentID, 51u);
  EXPECT_EQ(stingers[1].triggerID, 1u);
  EXPECT_EQ(stingers[1].segmentID, 60u);
  EXPECT_EQ(stingers[1].dontRepeatMs, 500u);
  // The array is filled for the caller, who ends it with Term.
  stingers.Term();
  SndPoolArray<SndMusicStinger> own;
  // Asked directly, the container still has both of its entries in bank order: the child's
  // override changed only the list collected for the child.
  ASSERT_TRUE(Switch().GetStingers(own));
  EXPECT_EQ(own.Count(), 2u);
  EXPECT_EQ(own[0].segmentsLookAhead, 1u);
  own.Term();
}

struct MeterCase {
  const char* name;
  double gridPeriodMs;
  double gridOffsetMs;
  float tempo;
  uint8_t beatsPerBar;
  uint8_t beatValue;
};

constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();

// A beat is 60 / tempo x 48000 x 4 / beatValue samples. A tempo of 1e9 gives about 0.003, which
// rounds to 0. A tempo of 0.01 with beat value 1 gives 1,152,000,000, which still fits in 32 bits,
// but the bar of 255 such beats does not.
const MeterCase kBadMeters[] = {
    {"tempo_0", 100.0, 0.0, 0.0f, 4, 4},
    {"tempo_not_a_number", 100.0, 0.0, kFloatNaN, 4, 4},
    {"tempo_infinite_beat_of_0", 100.0, 0.0, std::numeric_limits<float>::infinity(), 4, 4},
    {"tempo_so_fast_the_beat_rounds_to_0", 100.0, 0.0, 1e9f, 4, 4},
    {"tempo_so_slow_the_beat_passes_32_bits", 100.0, 0.0, 1e-6f, 4, 4},
    {"bar_passes_32_bits", 100.0, 0.0, 0.01f, 255, 1},
    {"beat_value_0", 100.0, 0.0, 120.0f, 4, 0},
    {"beats_per_bar_0", 100.0, 0.0, 120.0f, 0, 4},
    {"grid_period_0", 0.0, 0.0, 120.0f, 4, 4},
    {"grid_period_not_a_number", std::nan(""), 0.0, 120.0f, 4, 4},
    {"grid_period_rounds_to_0", 0.001, 0.0, 120.0f, 4, 4},
    {"grid_period_passes_32_bits", 1e12, 0.0, 120.0f, 4, 4},
    {"grid_offset_infinite", 100.0, std::numeric_limits<double>::infinity(), 120.0f, 4, 4},
};

class MusicMeterTest : public MusicContainerTest, public ::testing::WithParamInterface<MeterCase> {};

TEST_P(MusicMeterTest, AMeterWithoutSampleCountsKeepsThePreviousOne) {
  const MeterCase& c = GetParam();
  CSndMusicSegment* const segment = CSndMusicSegment::Create(kSegmentA);
  // A good meter comes first, so there is something to keep. At 120 a minute a beat is 24000
  // samples and a bar of four 96000; the grid is 250 x 48 = 12000 with an offset of 10 x 48 = 480.
  ASSERT_EQ(segment->SetMeter(250.0, 10.0, 120.0f, 4, 4), SND_Success);
  EXPECT_EQ(segment->SetMeter(c.gridPeriodMs, c.gridOffsetMs, c.tempo, c.beatsPerBar, c.beatValue),
            SND_InvalidParameter);
  // The meter is refused as a whole. Where only the grid is bad, a valid tempo given with it must
  // not be taken over either.
  const SndMeterInfo meter = segment->GetMeterInfo();
  EXPECT_EQ(meter.beatDuration, 24000);
  EXPECT_EQ(meter.barDuration, 96000);
  EXPECT_EQ(meter.gridPeriod, 12000);
  EXPECT_EQ(meter.gridOffset, 480);
  EXPECT_TRUE(segment->MeterOverridesParent());
  // Given back before the bank item below is read, because that item uses the same ID.
  segment->Release();
  // From a bank the item still reads: the failure is not passed on.
  SndMusicSegmentDesc desc;
  desc.music.meterOverride = 1;
  desc.music.gridPeriodMs = c.gridPeriodMs;
  desc.music.gridOffsetMs = c.gridOffsetMs;
  desc.music.tempo = c.tempo;
  desc.music.beatsPerBar = c.beatsPerBar;
  desc.music.beatValue = c.beatValue;
  ASSERT_EQ(Read(MusicSegmentItem(kSegmentA, desc)), SND_Success);
  EXPECT_TRUE(Find<CSndMusicSegment>(kSegmentA)->MeterOverridesParent());
  // This segment had no earlier meter to keep, so its beat stays 0 although it claims to override
  // its parent. Code that divides by the beat has to expect that.
  EXPECT_EQ(Find<CSndMusicSegment>(kSegmentA)->GetMeterInfo().beatDuration, 0);
}

INSTANTIATE_TEST_SUITE_P(Meters, MusicMeterTest, ::testing::ValuesIn(kBadMeters),
                         [](const auto& info) { return std::string(info.param.name); });

// The music engine as the nodes see it: every call recorded as "<operation> <node>".
class RecordingHost final : public ISndMusicNodeHost {
public:
  // Records the transition time and the playing ID as well, so a test can see that both reach the
  // children unchanged.
  SNDRESULT Stop(CSndMusicNode& node, CSndRegisteredObj*, uint32_t ms, uint32_t, SndPlayingID id) override {
    calls.push_back("stop " + std::to_string(node.GetID()) + " " + std::to_string(ms) + " " +
                    std::to_string(id));
    return SND_Success;
  }
  SNDRESULT Pause(CSndMusicNode& node, CSndRegisteredObj*, uint32_t, uint32_t) override {
    calls.push_back("pause " + std::to_string(node.GetID()));
    return SND_Success;
  }
  SNDRESULT Resume(CSndMusicNode& node, CSndRegisteredObj*, uint32_t, uint32_t, bool master) override {
    calls.push_back("resume " + std::to_string(node.GetID()) + (master ? " master" : ""));
    return SND_Success;
  }
  SNDRESULT SeekTimeAbsolute(CSndMusicNode& node, CSndRegisteredObj*, int32_t ms, bool snap) override {
    calls.push_back("seek " + std::to_string(node.GetID()) + " " + std::to_string(ms) +
                    (snap ? " snap" : ""));
    return SND_Success;
  }
  // std::to_string writes a float with six decimals, so a fraction of 1 is recorded as "1.000000".
  SNDRESULT SeekPercent(CSndMusicNode& node, CSndRegisteredObj*, float fraction, bool) override {
    calls.push_back("seek% " + std::to_string(node.GetID()) + " " + std::to_string(fraction));
    return SND_Success;
  }
  // Ignores the game object. Whether the question is asked at all is the node's decision, and that
  // is what the test on skipping looks at.
  bool PlaysAtTopLevel(const CSndMusicNode& node, CSndRegisteredObj*) const override {
    return node.GetID() == topLevel;
  }
  SNDRESULT PlayNode(CSndMusicNode& node, SndPlaybackParams&) override {
    calls.push_back("play " + std::to_string(node.GetID()));
    return SND_Success;
  }
  float GetLookAheadRatio() const override { return 1.0f; }

  std::vector<std::string> calls;
  // 0 is the ID of no node in these tests, so by default nothing counts as playing at the top
  // level.
  SndUniqueID topLevel = 0;
};

class MusicActionTest : public MusicContainerTest {
protected:
  void SetUp() override {
    MusicContainerTest::SetUp();
    // The nodes reach the engine through this global pointer. It points at a member of the
    // fixture, so it must not outlive the test.
    g_pMusicNodeHost = &host;
  }
  void TearDown() override {
    // Cleared before the base class takes its nodes down, so that nothing done there can add to
    // the recorder.
    g_pMusicNodeHost = nullptr;
    MusicContainerTest::TearDown();
  }
  RecordingHost host;
};

TEST_F(MusicActionTest, ActionsGoToTheEngineThenToTheChildrenFromTheLast) {
  ReadTree({});
  SndNodeActionParams stop;
  stop.transitionMs = 200;
  stop.playingID = 5;
  // No kind was set, so this also shows that a request is a stop by default. The order goes depth
  // first from the last child: 900, then 30, then 20 with its child 21, and 10 at the end.
  Switch().ExecuteAction(stop);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"stop 900 200 5", "stop 30 200 5", "stop 20 200 5",
                                                  "stop 21 200 5", "stop 10 200 5"}));
  host.calls.clear();
  SndNodeActionParams resume;
  resume.kind = SndNodeActionKind::Resume;
  resume.resumeAll = true;
  // An action can start at any node. Beginning at the playlist container leaves the switch
  // container above it and its other children untouched.
  Find<CSndMusicNode>(kPlaylist)->ExecuteAction(resume);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"resume 20 master", "resume 21 master"}));
}

TEST_F(MusicActionTest, OnlySegmentsSeek) {
  ReadTree({});
  SndNodeActionParams seek;
  seek.kind = SndNodeActionKind::Seek;
  seek.seekMs = 1500;
  seek.seekFlags = kSndSeekSecondFlag;
  // The containers 900 and 20 pass the seek on without calling the engine themselves, so only the
  // segments appear, again from the last child.
  Switch().ExecuteAction(seek);
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"seek 30 1500 snap", "seek 21 1500 snap", "seek 10 1500 snap"}));
  host.calls.clear();
  seek.seekFlags = kSndSeekFraction;
  // A fraction above 1 is limited to 1 before it reaches the engine, hence 1.000000 below.
  seek.seekFraction = 3.0f;
  Find<CSndMusicNode>(kSegmentA)->ExecuteAction(seek);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"seek% 10 1.000000"}));
}

TEST_F(MusicActionTest, AChildPlayingAtTheTopLevelIsSkippedForOneGameObject) {
  ReadTree({});
  host.topLevel = kPlaylist;
  SndNodeActionParams pause;
  pause.kind = SndNodeActionKind::Pause;
  // Without a game object the top-level question does not spare the playlist container: 900, 30,
  // 20, 21 and 10 are all paused.
  Switch().ExecuteAction(pause); // every game object: every child
  EXPECT_EQ(host.calls.size(), 5u);
  host.calls.clear();
  SndNodeActionParams pauseOfOne; // a request of its own: one request reaches a node once
  pauseOfOne.kind = SndNodeActionKind::Pause;
  pauseOfOne.gameObj = reinterpret_cast<CSndRegisteredObj*>(0x10); // compared, never used
  Switch().ExecuteAction(pauseOfOne);
  // Skipping 20 skips what lies beneath it too, so segment 21 is missing as well.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"pause 900", "pause 30", "pause 10"}));
  host.calls.clear();
  SndNodeActionExceptParams except;
  except.kind = SndNodeActionKind::Stop;
  // The request only refers to this array by pointer and length, so the array has to live until
  // the action has run.
  const SndUniqueID spared[] = {kSegmentC};
  except.except = {spared, 1};
  // No game object is set, so 20 is stopped here although it still counts as playing at the top
  // level. Only C, on the list, is left out.
  Switch().ExecuteActionExcept(except);
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"stop 900 0 0", "stop 20 0 0", "stop 21 0 0", "stop 10 0 0"}));
}

TEST_F(MusicActionTest, PlayGoesThroughTheEngine) {
  ReadTree({});
  SndPlaybackParams params;
  EXPECT_EQ(Switch().Play(params), SND_Success);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"play 900"}));
  // Without an engine Play reports failure and does not touch the null pointer.
  g_pMusicNodeHost = nullptr;
  EXPECT_EQ(Switch().Play(params), SND_Fail);
  SndPlaybackParams track;
  ASSERT_EQ(Read(MusicTrackItem(200, {})), SND_Success);
  EXPECT_EQ(Find<CSndMusicTrack>(200)->Play(track), SND_Fail);
}

TEST_F(MusicContainerTest, StingerSegmentsArePreparedAndUndoneOnFailure) {
  ASSERT_EQ(Read(Segment(kSegmentA)), SND_Success);
  ASSERT_EQ(Read(Segment(kSegmentB)), SND_Success);
  SndMusicSwitchDesc desc;
  // The second stinger has segment ID 0. The later success shows that it is passed over and not
  // treated as a segment that cannot be found.
  desc.music.stingers = {{1, kSegmentA, 0, 0, 0}, {2, 0, 0, 0, 0}, {3, kSegmentB, 0, 0, 0}};
  SndMusicRuleDesc rule;
  rule.hasTransitionSegment = 1;
  rule.transitionSegmentID = kSegmentC; // not loaded
  desc.rules = {rule};
  ASSERT_EQ(Read(MusicSwitchItem(kSwitch, desc)), SND_Success);
  // C, the rule's transition segment, cannot be found, so the whole preparation fails. The counts
  // of 1 below are the references from loading: nothing taken on the stinger segments may remain.
  EXPECT_EQ(Switch().PrepareData(), SND_Fail);
  EXPECT_EQ(RefCount(*Find<CSndMusicSegment>(kSegmentA)), 1u);
  EXPECT_EQ(RefCount(*Find<CSndMusicSegment>(kSegmentB)), 1u);
  ASSERT_EQ(Read(Segment(kSegmentC)), SND_Success);
  // Nothing about the container changed in between. Segments are looked up when the data is
  // prepared, so loading C is enough for a second attempt to succeed.
  EXPECT_EQ(Switch().PrepareData(), SND_Success);
  EXPECT_EQ(RefCount(*Find<CSndMusicSegment>(kSegmentA)), 2u);
  EXPECT_EQ(RefCount(*Find<CSndMusicSegment>(kSegmentC)), 2u);
  Switch().UnPrepareData();
  EXPECT_EQ(RefCount(*Find<CSndMusicSegment>(kSegmentA)), 1u);
  EXPECT_EQ(RefCount(*Find<CSndMusicSegment>(kSegmentC)), 1u);
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// Each child segment's stinger names a segment of its own, whose references tell
// whether the child was prepared.
class MusicSwitchPreparationTest : public MusicContainerTest {
protected:
  void SetUp() override {
    MusicContainerTest::SetUp();
    for (SndUniqueID id : {51u, 52u}) {
      ASSERT_EQ(Read(Segment(id)), SND_Success);
    }
    for (SndUniqueID id : {11u, 12u}) {
      SndMusicSegmentDesc child;
      child.durationMs = 1000.0;
      // Child 11 names segment 51 and child 12 names 52. A reference gained by 51 therefore means
      // that 11 was prepared.
      child.music.stingers = {{1, id + 40, 0, 0, 0}};
      ASSERT_EQ(Read(MusicSegmentItem(id, child)), SND_Success);
    }
    SndMusicSwitchDesc desc;
    desc.music.children = {11, 12};
    desc.groupID = 70;
    // No pair has the value 9, so the default brings in no child, and what the tests count comes
    // from the listed values alone.
    desc.defaultSwitch = 9;
    desc.pairs = {{1, 11}, {2, 12}};
    ASSERT_EQ(Read(MusicSwitchItem(kSwitch, desc)), SND_Success);
  }
  void TearDown() override {
    // The setting is global and would otherwise carry over into the tests that run later in the
    // same process.
    g_SndInitSettings.prepareSwitchChildrenOnlyWhenListed = false;
    MusicContainerTest::TearDown();
  }
  // Preparations held on the stinger segment of each child.
  std::vector<uint32_t> Prepared() {
    // One reference belongs to the loaded segment itself and is taken off, so 0 means not
    // prepared.
    return {RefCount(*Find<CSndMusicSegment>(51)) - 1, RefCount(*Find<CSndMusicSegment>(52)) - 1};
  }
};

TEST_F(MusicSwitchPreparationTest, EveryChildIsPreparedOutsideTheGameSyncMode) {
  ASSERT_EQ(Switch().PrepareData(), SND_Success);
  EXPECT_EQ(Prepared(), (std::vector<uint32_t>{1, 1}));
  Switch().UnPrepareData();
  EXPECT_EQ(Prepared(), (std::vector<uint32_t>{0, 0}));
}

TEST_F(MusicSwitchPreparationTest, InTheGameSyncModeOnlyPreparedSwitchesAreFollowed) {
  g_SndInitSettings.prepareSwitchChildrenOnlyWhenListed = true;
  // Value 1 of group 70 is prepared before the container is, so PrepareData has to pick up what
  // the state manager already knows: value 1 leads to 11, and so to segment 51.
  ASSERT_EQ(g_pStateMgr->PrepareGameSync(SndGroupType::Switch, 70, 1, true), SND_Success);
  ASSERT_EQ(Switch().PrepareData(), SND_Success);
  EXPECT_TRUE(Switch().IsPrepared());
  EXPECT_EQ(Prepared(), (std::vector<uint32_t>{1, 0}));
  ASSERT_EQ(Switch().PrepareData(), SND_Success);
  EXPECT_EQ(Prepared(), (std::vector<uint32_t>{1, 0})) << "counted once";
  // A later preparation of the group reaches the container.
  ASSERT_EQ(g_pStateMgr->PrepareGameSync(SndGroupType::Switch, 70, 2, true), SND_Success);
  EXPECT_EQ(Prepared(), (std::vector<uint32_t>{1, 1}));
  // Withdrawing a value while the container is prepared releases the child of that value and
  // leaves the other one alone.
  ASSERT_EQ(g_pStateMgr->PrepareGameSync(SndGroupType::Switch, 70, 1, false), SND_Success);
  EXPECT_EQ(Prepared(), (std::vector<uint32_t>{0, 1}));
  // One call undoes the preparation although PrepareData ran twice, because the second run added
  // nothing to the children.
  Switch().UnPrepareData();
  EXPECT_FALSE(Switch().IsPrepared());
  EXPECT_EQ(Prepared(), (std::vector<uint32_t>{0, 0}));
  ASSERT_EQ(g_pStateMgr->PrepareGameSync(SndGroupType::Switch, 70, 1, true), SND_Success);
  EXPECT_EQ(Prepared(), (std::vector<uint32_t>{0, 0})) << "no longer a member of the group";
  // The state manager counts its preparations apart from the container. The last two calls balance
  // those still open, value 1 from just above and value 2 from earlier.
  ASSERT_EQ(g_pStateMgr->PrepareGameSync(SndGroupType::Switch, 70, 1, false), SND_Success);
  ASSERT_EQ(g_pStateMgr->PrepareGameSync(SndGroupType::Switch, 70, 2, false), SND_Success);
}

TEST_F(MusicContainerTest, NotificationsReachActiveChildrenAndTheTracksInstances) {
  ASSERT_EQ(Read(MusicTrackItem(201, {})), SND_Success);
  ASSERT_EQ(Read(MusicTrackItem(202, {})), SND_Success);
  ASSERT_EQ(Read(Segment(kSegmentA, {201, 202})), SND_Success);
  ASSERT_EQ(Read(Segment(kSegmentC)), SND_Success);
  SndMusicSwitchDesc desc;
  desc.music.children = {kSegmentA, kSegmentC};
  ASSERT_EQ(Read(MusicSwitchItem(kSwitch, desc)), SND_Success);
  FakePlaybackInstance playing;
  CSndMusicTrack& track = *Find<CSndMusicTrack>(201);
  ASSERT_TRUE(track.AddPlaybackInstance(playing));
  // The segment is active while its contexts play.
  CSndMusicSegment& segment = *Find<CSndMusicSegment>(kSegmentA);
  // Only segment A is made active. C stays idle beside it, so the walk down from the switch
  // container has one child to enter.
  ASSERT_TRUE(segment.IncrementActivityCount(0));
  Switch().NotifyParams({SndParam_Volume, -6.0f, nullptr, nullptr});
  Switch().MuteNotificationAll(0.5f, this);
  // Exactly one delta and one mute, so the walk from container to segment to track reaches the
  // instance once for each notification.
  ASSERT_EQ(playing.deltas.size(), 1u);
  EXPECT_EQ(playing.deltas[0].value, -6.0f);
  ASSERT_EQ(playing.mutes.size(), 1u);
  EXPECT_EQ(playing.mutes[0].second, 0.5f);
  // The instance stays registered on its track. The walk now stops at the segment, so the track is
  // not reached.
  segment.DecrementActivityCount(0);
  Switch().NotifyParams({SndParam_Volume, -6.0f, nullptr, nullptr});
  EXPECT_EQ(playing.deltas.size(), 1u) << "an idle segment is not told";
  // The instance is a local object, so it is taken off the track before it goes out of scope.
  EXPECT_EQ(track.RemovePlaybackInstance(playing), SND_Success);
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// A stinger may name its own segment, or a segment whose stinger names it back: the
// preparation must end, and unpreparing must give back what it took.
TEST_F(MusicContainerTest, StingersNamingTheirOwnSegmentArePreparedOnce) {
  SndMusicSegmentDesc self;
  self.durationMs = 1000.0;
  self.music.stingers = {{1, kSegmentA, 0, 0, 0}};
  ASSERT_EQ(Read(MusicSegmentItem(kSegmentA, self)), SND_Success);
  SndMusicSegmentDesc there;
  there.durationMs = 1000.0;
  there.music.stingers = {{1, kSegmentC, 0, 0, 0}};
  // B names C before C exists. That is accepted, since a stinger is only an ID until the data is
  // prepared.
  ASSERT_EQ(Read(MusicSegmentItem(kSegmentB, there)), SND_Success);
  SndMusicSegmentDesc back;
  back.durationMs = 1000.0;
  back.music.stingers = {{1, kSegmentB, 0, 0, 0}};
  ASSERT_EQ(Read(MusicSegmentItem(kSegmentC, back)), SND_Success);
  // Prepares and undoes one segment at a time, so the pair is entered once from B and once from C,
  // and the circle must end from either side.
  for (SndUniqueID id : {kSegmentA, kSegmentB, kSegmentC}) {
    CSndMusicSegment& segment = *Find<CSndMusicSegment>(id);
    ASSERT_EQ(segment.PrepareData(), SND_Success) << id;
    segment.UnPrepareData();
  }
  // Checked after the whole round, because preparing one segment also takes references on those
  // its stingers name. A count above 1 would be a reference not given back.
  for (SndUniqueID id : {kSegmentA, kSegmentB, kSegmentC}) {
    EXPECT_EQ(RefCount(*Find<CSndMusicSegment>(id)), 1u) << id;
  }
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// The undo of a failed preparation reaches the container through its own stinger: it
// must give back exactly what the preparation took.
TEST_F(MusicContainerTest, AFailedPreparationThroughItsOwnStingerIsUndoneOnce) {
  ASSERT_EQ(Read(Segment(kSegmentA)), SND_Success);
  SndMusicSwitchDesc desc;
  desc.music.children = {kSegmentA};
  // The order matters: the container's own stinger comes before the one that fails, so by then the
  // container has already been reached through itself.
  desc.music.stingers = {{1, kSwitch, 0, 0, 0}, {2, kSegmentC, 0, 0, 0}}; // C is not loaded
  ASSERT_EQ(Read(MusicSwitchItem(kSwitch, desc)), SND_Success);
  // The count before the attempt is the measure. What follows is compared with it and not with a
  // fixed number, so references held for other reasons do not matter.
  const uint32_t references = RefCount(Switch());
  EXPECT_EQ(Switch().PrepareData(), SND_Fail);
  EXPECT_EQ(RefCount(Switch()), references);
  ASSERT_EQ(Read(Segment(kSegmentC)), SND_Success);
  ASSERT_EQ(Switch().PrepareData(), SND_Success);
  // The one extra reference is the container's hold on itself through its first stinger, and
  // UnPrepareData has to give it back.
  EXPECT_EQ(RefCount(Switch()), references + 1);
  Switch().UnPrepareData();
  EXPECT_EQ(RefCount(Switch()), references);
}

} // namespace
} // namespace quill::test
