// The walk over a music playlist tree: groups in sequence and at random, group and leaf
// loops, step groups going on from one play to the next, jumps, and trees whose picks
// can reach no segment ending the playlist instead of spinning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "MusicNodeSupport.h"
#include "platform/system/Random.h"
#include "sound/music/engine/CSndRSIterator.h"
#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"

namespace quill::test {
namespace {

using namespace quill::tools;

// Builds small playlist trees as flat item lists, reads each into a container and checks which
// segments an iterator selects from it. Items stand in depth-first order, a group directly before
// its children; ReadPlaylist turns them into a container, and Drive plays that once into a string
// of letters for the tests to compare. Random groups draw from the global generator, so tests that
// depend on the draws seed it first. Step positions outlive an iterator, so the step tests take a
// new iterator for each play and commit its look-ahead afterwards. RandomTree supplies generated
// trees to a closing stress test.
constexpr SndUniqueID kContainer = 500;

// The fixed uint32_t type lets these values go straight into groupType, and since they run from 0
// to 3 without a gap, RandomTree can draw a type with draw(4).
enum : uint32_t { kSeq = 0, kSeqStep = 1, kRandom = 2, kRandomStep = 3 };

// Segments 1..26 print as the letters A..Z; a leaf's playlist item ID is its segment
// ID plus 100.
SndMusicPlaylistItemDesc Leaf(char letter, uint16_t loopCount = 1, uint16_t weight = 50) {
  SndMusicPlaylistItemDesc item;
  item.segmentID = static_cast<uint32_t>(letter - 'A' + 1);
  // The 100 keeps leaf IDs (101 to 126) clear of the small group IDs the tests use, so a jump
  // target names one item: Leaf('B') has segment 2 and item ID 102. Two leaves of the same letter
  // would share an ID.
  item.playlistItemID = item.segmentID + 100;
  item.loopCount = loopCount;
  item.weight = weight;
  return item;
}

// Filled by position in the tests, so the order of the fields matters: Group({2, 3, kRandom, 2, 0,
// 1}) is group 2 with three children, random, two loops, no repeat avoidance, shuffled, at the
// default weight of 50.
struct GroupDesc {
  uint32_t id = 1;
  uint32_t numChildren = 0;
  uint32_t type = kSeq;
  // Counts the rounds of the group; 0 makes it loop for ever.
  uint16_t loopCount = 1;
  uint16_t avoidRepeat = 0;
  // Matters to random groups: 1 plays each child that has weight once before a new round starts, 0
  // draws afresh for each pick.
  uint8_t shuffle = 1;
  uint16_t weight = 50;
};

// The segment ID is left at its default, so a group with numChildren 0 is an empty group and not a
// leaf.
SndMusicPlaylistItemDesc Group(const GroupDesc& desc) {
  SndMusicPlaylistItemDesc item;
  item.playlistItemID = desc.id;
  item.numChildren = desc.numChildren;
  item.groupType = desc.type;
  item.loopCount = desc.loopCount;
  item.avoidRepeat = desc.avoidRepeat;
  item.shuffle = desc.shuffle;
  item.weight = desc.weight;
  return item;
}

// Turns back what Leaf does: segment 1 gives 'A', 26 gives 'Z'.
char Letter(SndUniqueID segment) {
  return static_cast<char>('A' + segment - 1);
}

class MusicPlaylistIteratorTest : public MusicNodeTest {
protected:
  CSndMusicRandomSequenceContainer& ReadPlaylist(const std::vector<SndMusicPlaylistItemDesc>& items) {
    SndMusicRandomSequenceDesc desc;
    desc.playlist = items;
    // Each call takes a new ID, so a test can read several playlists in a loop without one
    // replacing another.
    const SndUniqueID id = m_nextID++;
    EXPECT_EQ(Read(MusicRandomSequenceItem(id, desc)), SND_Success);
    auto* const container = Find<CSndMusicRandomSequenceContainer>(id);
    EXPECT_NE(container, nullptr);
    return *container;
  }
  // One play of the container: at most `limit` segments, as letters, and "." when the
  // playlist ended.
  static std::string Drive(CSndRSIterator& it, CSndMusicRandomSequenceContainer& container, size_t limit) {
    std::string played;
    // Init already selects the first segment, so the loop reads before it advances. A playlist
    // with nothing to play fails here and gives just ".".
    SNDRESULT result = it.Init(container);
    // By the time the limit stops the loop, the iterator has already selected one segment more
    // than was written down. A string without "." therefore shows that the playlist still had
    // something to play, and a limit of 12 yields 13 characters if it ends exactly after the
    // twelfth.
    while (result == SND_Success && played.size() < limit) {
      EXPECT_TRUE(it.IsValid());
      played += Letter(it.GetSegmentID());
      result = it.NextSegment();
    }
    if (result != SND_Success) {
      EXPECT_FALSE(it.IsValid());
      played += '.';
    }
    return played;
  }

private:
  SndUniqueID m_nextID = kContainer;
};

// One tree with the string Drive must return for it; the name becomes part of the test's name.
struct WalkCase {
  const char* name;
  std::vector<SndMusicPlaylistItemDesc> items;
  std::string played; // at most 12 segments
};

// Reading a tree: in the first case group 1 owns two children, group 2 and C, and group 2 takes
// the next two items, A and B. Its loop count of 2 gives ABAB, then C follows and the root ends,
// hence "ABABC.". A wrong numChildren would shift every later item to another parent.
const std::vector<WalkCase> kWalkCases = {
    {"SequenceGroupOfLoopCountTwo",
     {Group({1, 2, kSeq, 1}), Group({2, 2, kSeq, 2}), Leaf('A'), Leaf('B'), Leaf('C')},
     "ABABC."},
    {"LeafLoopingThreeTimes", {Group({1, 2, kSeq, 1}), Leaf('A', 3), Leaf('B')}, "AAAB."},
    {"LeafLoopingForEver", {Group({1, 2, kSeq, 1}), Leaf('A', 0), Leaf('B')}, "AAAAAAAAAAAA"},
    {"GroupLoopingForEver", {Group({1, 2, kSeq, 0}), Leaf('A'), Leaf('B')}, "ABABABABABAB"},
    {"GroupsWithoutSegmentsSkipped",
     {Group({1, 3, kSeq, 1}), Group({2, 0, kSeq, 1}), Group({3, 1, kSeq, 1}), Group({4, 0, kRandom, 0}),
      Leaf('C')},
     "C."},
    {"OneRandomChildLoopingThreeTimes", {Group({1, 1, kRandom, 3}), Leaf('D')}, "DDD."},
    {"NoSegmentAnywhere", {Group({1, 2, kSeq, 0}), Group({2, 0, kSeq, 1}), Group({3, 0, kRandom, 1})}, "."},
    {"EmptyPlaylistRoot", {Group({1, 0, kSeq, 1})}, "."},
    // Every weight 0 in a group that never ends: the first child is taken again and
    // again, and it holds no segment.
    {"EndlessZeroWeightsOverAFirstChildWithoutSegments",
     {Group({1, 2, kRandom, 0}), Group({2, 1, kSeq, 1, 0, 1, 0}), Group({3, 0, kSeq, 1}), Leaf('A', 1, 0)},
     "."},
    // The segment weighs nothing, the group without segments is drawn for ever.
    {"EndlessGroupWhoseSegmentWeighsNothing",
     {Group({1, 2, kSeq, 1}), Group({2, 2, kRandom, 0}), Group({3, 0, kSeq, 1, 0, 1, 50}), Leaf('A', 1, 0),
      Leaf('B')},
     "."},
    // Finite, the same group ends after its loops and the walk goes on.
    {"FiniteGroupWhoseSegmentWeighsNothing",
     {Group({1, 2, kSeq, 1}), Group({2, 2, kRandom, 2}), Group({3, 0, kSeq, 1, 0, 1, 50}), Leaf('A', 1, 0),
      Leaf('B')},
     "B."},
    // No child weighs anything: each round takes the first child, once a loop.
    {"ShuffleGroupWhoseChildrenAllWeighNothing",
     {Group({1, 3, kRandom, 2, 0, 1}), Leaf('A', 1, 0), Leaf('B', 1, 0), Leaf('C', 1, 0)},
     "AA."},
    {"StandardGroupWhoseChildrenAllWeighNothing",
     {Group({1, 3, kRandom, 3, 1, 0}), Leaf('A', 1, 0), Leaf('B', 1, 0), Leaf('C', 1, 0)},
     "AAA."},
    {"StepGroupWhoseChildrenAllWeighNothing",
     {Group({1, 2, kSeq, 1}), Group({2, 2, kRandomStep, 1}), Leaf('A', 1, 0), Leaf('B', 1, 0), Leaf('C')},
     "AC."},
};

class MusicPlaylistWalkTest : public MusicPlaylistIteratorTest,
                              public ::testing::WithParamInterface<WalkCase> {};

TEST_P(MusicPlaylistWalkTest, PlaysTheSegmentsInOrder) {
  CSndMusicRandomSequenceContainer& container = ReadPlaylist(GetParam().items);
  // No case has a random group with more than one child it could draw by weight, so the expected
  // strings hold for any seed; the fixed one just keeps the runs alike.
  plat::SRand(3);
  CSndRSIterator it;
  EXPECT_EQ(Drive(it, container, 12), GetParam().played);
}

// Googletest wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Trees, MusicPlaylistWalkTest, ::testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With two children and the last one barred, just one candidate is left for each pick, so A and B
// must alternate whatever the seed.
TEST_F(MusicPlaylistIteratorTest, RandomWithAvoidRepeatOneAlternates) {
  CSndMusicRandomSequenceContainer& container =
      ReadPlaylist({Group({1, 2, kRandom, 0, 1, 0}), Leaf('A'), Leaf('B')});
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    plat::SRand(seed);
    CSndRSIterator it;
    const std::string played = Drive(it, container, 200);
    // The full 200 letters also prove that the endless group did not end early, as a "." would
    // show up in the length or the comparison below.
    ASSERT_EQ(played.size(), 200u);
    for (size_t i = 1; i < played.size(); ++i) {
      ASSERT_NE(played[i], played[i - 1]) << "seed " << seed << " at " << i << ": " << played;
    }
  }
}

// Counterpart of the test before, with avoidRepeat 0. Two equal weights over 200 picks make a
// strictly alternating run practically impossible, so a pair must turn up.
TEST_F(MusicPlaylistIteratorTest, WithoutAvoidRepeatTheSameChildMayFollowItself) {
  CSndMusicRandomSequenceContainer& container =
      ReadPlaylist({Group({1, 2, kRandom, 0, 0, 0}), Leaf('A'), Leaf('B')});
  plat::SRand(1);
  CSndRSIterator it;
  const std::string played = Drive(it, container, 200);
  EXPECT_TRUE(played.find("AA") != std::string::npos || played.find("BB") != std::string::npos) << played;
}

TEST_F(MusicPlaylistIteratorTest, ShufflePlaysEveryChildOncePerRound) {
  CSndMusicRandomSequenceContainer& container =
      ReadPlaylist({Group({1, 4, kRandom, 0, 0, 1}), Leaf('A'), Leaf('B'), Leaf('C'), Leaf('D')});
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    plat::SRand(seed);
    CSndRSIterator it;
    const std::string played = Drive(it, container, 400);
    ASSERT_EQ(played.size(), 400u);
    std::set<std::string> orders;
    for (size_t round = 0; round < 100; ++round) {
      std::string order = played.substr(round * 4, 4);
      // The order has to be stored before the sort below, which turns every round into "ABCD" and
      // would leave a single entry in the set.
      orders.insert(order);
      std::sort(order.begin(), order.end());
      ASSERT_EQ(order, "ABCD") << "seed " << seed << " round " << round << ": " << played;
      if (round > 0) {
        // The last pick of a round stays out of the first pick of the next.
        ASSERT_NE(played[round * 4], played[round * 4 - 1]) << played;
      }
    }
    // A group that played ABCD in the same order each round would pass the checks above; this one
    // demands a real shuffle.
    EXPECT_GT(orders.size(), 1u);
  }
}

TEST_F(MusicPlaylistIteratorTest, ShuffleGroupOfLoopCountTwoPlaysTwoRounds) {
  CSndMusicRandomSequenceContainer& container = ReadPlaylist(
      {Group({1, 2, kSeq, 1}), Group({2, 3, kRandom, 2, 0, 1}), Leaf('A'), Leaf('B'), Leaf('C'), Leaf('E')});
  plat::SRand(9);
  CSndRSIterator it;
  const std::string played = Drive(it, container, 20);
  // Two rounds of three letters, then E and the final ".": 3 * 2 + 2 = 8. For a shuffled group the
  // loop count thus counts whole rounds, not picks.
  ASSERT_EQ(played.size(), 8u) << played;
  EXPECT_EQ(played.substr(6), "E.");
  for (size_t round = 0; round < 2; ++round) {
    std::string order = played.substr(round * 3, 3);
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, "ABC") << played;
  }
}

// A thousand picks from an endless group with weights 50 and 0 must all be A, and the child
// without weight must not stall the draw either.
TEST_F(MusicPlaylistIteratorTest, AZeroWeightIsNeverChosen) {
  CSndMusicRandomSequenceContainer& endless =
      ReadPlaylist({Group({1, 2, kRandom, 0, 0, 0}), Leaf('A', 1, 50), Leaf('B', 1, 0)});
  plat::SRand(5);
  CSndRSIterator it;
  EXPECT_EQ(Drive(it, endless, 1000), std::string(1000, 'A'));
}

TEST_F(MusicPlaylistIteratorTest, AZeroWeightDoesNotKeepAFiniteGroupFromEnding) {
  // Both ways of drawing have to end: a shuffle round that waited for B, which can never be drawn,
  // would never be complete.
  for (const uint8_t shuffle : {uint8_t{0}, uint8_t{1}}) {
    CSndMusicRandomSequenceContainer& container = ReadPlaylist(
        {Group({1, 3, kRandom, 2, 0, shuffle}), Leaf('A', 1, 50), Leaf('B', 1, 0), Leaf('C', 1, 100)});
    plat::SRand(11);
    CSndRSIterator it;
    const std::string played = Drive(it, container, 1000);
    // The group is finite, so the "." must come well before the limit of 1000.
    ASSERT_EQ(played.back(), '.') << played;
    EXPECT_EQ(played.find('B'), std::string::npos) << played;
    EXPECT_NE(played.find('A'), std::string::npos) << played;
    EXPECT_NE(played.find('C'), std::string::npos) << played;
    if (shuffle != 0) {
      EXPECT_EQ(played.size(), 5u) << played; // two rounds of the two that weigh
    }
  }
}

// The step group gives one child per play and then lets the root go on to E. Four plays over three
// children show the wrap: the fourth starts again at A.
TEST_F(MusicPlaylistIteratorTest, AStepGroupAdvancesOneChildPerPlay) {
  CSndMusicRandomSequenceContainer& container = ReadPlaylist(
      {Group({1, 2, kSeq, 1}), Group({2, 3, kSeqStep, 1}), Leaf('A'), Leaf('B'), Leaf('C'), Leaf('E')});
  std::string plays;
  for (int play = 0; play < 4; ++play) {
    CSndRSIterator it;
    plays += Drive(it, container, 10) + " ";
    // Steps taken while selecting ahead count for good once they are committed. The iterator is
    // gone after this round, so the position that the next one continues from must be held outside
    // it.
    it.CommitLookAhead();
  }
  EXPECT_EQ(plays, "AE. BE. CE. AE. ");
}

// Each play gives one letter and ".", so a shuffle round stretches over three plays. The six first
// letters are collected and cut into two groups of three, each of which must hold A, B and C once.
TEST_F(MusicPlaylistIteratorTest, ARandomStepGroupShufflesAcrossPlays) {
  CSndMusicRandomSequenceContainer& container =
      ReadPlaylist({Group({1, 3, kRandomStep, 1, 0, 1}), Leaf('A'), Leaf('B'), Leaf('C')});
  plat::SRand(2);
  std::string plays;
  for (int play = 0; play < 6; ++play) {
    CSndRSIterator it;
    const std::string played = Drive(it, container, 10);
    ASSERT_EQ(played.size(), 2u) << played;
    plays += played[0];
    it.CommitLookAhead();
  }
  for (size_t round = 0; round < 2; ++round) {
    std::string order = plays.substr(round * 3, 3);
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, "ABC") << plays;
  }
}

// Init steps the group to A, but the jump leaves for E before A is committed. That step must be
// undone, or the next play would start at B and A would be lost.
TEST_F(MusicPlaylistIteratorTest, AJumpPutsBackTheStepsOfTheLookahead) {
  CSndMusicRandomSequenceContainer& container =
      ReadPlaylist({Group({1, 2, kSeq, 1}), Group({2, 2, kSeqStep, 1}), Leaf('A'), Leaf('B'), Leaf('E')});
  {
    CSndRSIterator it;
    ASSERT_EQ(it.Init(container), SND_Success);
    EXPECT_EQ(Letter(it.GetSegmentID()), 'A');
    ASSERT_EQ(it.JumpTo(Leaf('E').playlistItemID), SND_Success);
    EXPECT_EQ(Letter(it.GetSegmentID()), 'E');
    EXPECT_EQ(it.GetPlaylistItemID(), Leaf('E').playlistItemID);
    // Comes after the jump on purpose: the step to A is already taken back, so there is nothing of
    // it left to commit and the next play still begins with A.
    it.CommitLookAhead();
    EXPECT_EQ(it.NextSegment(), SND_Fail);
  }
  CSndRSIterator again;
  EXPECT_EQ(Drive(again, container, 10), "AE.") << "the step group never played its A";
  again.CommitLookAhead();
  CSndRSIterator third;
  EXPECT_EQ(Drive(third, container, 10), "BE.") << "committed steps are kept";
}

// Jumping to B makes the sequence continue as if it had arrived there by itself: C follows, then
// the end.
TEST_F(MusicPlaylistIteratorTest, AJumpIntoAGroupGoesOnFromTheTarget) {
  CSndMusicRandomSequenceContainer& sequence =
      ReadPlaylist({Group({1, 3, kSeq, 1}), Leaf('A'), Leaf('B'), Leaf('C')});
  CSndRSIterator it;
  ASSERT_EQ(it.Init(sequence), SND_Success);
  ASSERT_EQ(it.JumpTo(Leaf('B').playlistItemID), SND_Success);
  EXPECT_EQ(Letter(it.GetSegmentID()), 'B');
  ASSERT_EQ(it.NextSegment(), SND_Success);
  EXPECT_EQ(Letter(it.GetSegmentID()), 'C');
  // The playlist has ended here, yet the jump below selects a segment again, so an iterator that
  // has run out can still be restarted by a jump.
  EXPECT_EQ(it.NextSegment(), SND_Fail);
  // The root group by its own ID starts over.
  ASSERT_EQ(it.JumpTo(1), SND_Success);
  EXPECT_EQ(Letter(it.GetSegmentID()), 'A');
}

// With one round over two children, B as the jump target leaves only A, then the end. Init may
// have picked either child first, so several seeds are tried; an A picked by Init and left by the
// jump must not count as played.
TEST_F(MusicPlaylistIteratorTest, AJumpIntoAShuffleGroupCountsTheTargetAsPlayed) {
  CSndMusicRandomSequenceContainer& container =
      ReadPlaylist({Group({1, 2, kRandom, 1, 0, 1}), Leaf('A'), Leaf('B')});
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    plat::SRand(seed);
    CSndRSIterator it;
    ASSERT_EQ(it.Init(container), SND_Success);
    ASSERT_EQ(it.JumpTo(Leaf('B').playlistItemID), SND_Success);
    ASSERT_EQ(it.NextSegment(), SND_Success);
    EXPECT_EQ(Letter(it.GetSegmentID()), 'A');
    EXPECT_EQ(it.NextSegment(), SND_Fail);
  }
}

// The root loops for ever, so only the failed jump can end this playlist. The iterator does not
// fall back to the segment it had before.
TEST_F(MusicPlaylistIteratorTest, AJumpToAnUnknownItemEndsThePlaylist) {
  CSndMusicRandomSequenceContainer& container = ReadPlaylist({Group({1, 1, kSeq, 0}), Leaf('A')});
  CSndRSIterator it;
  ASSERT_EQ(it.Init(container), SND_Success);
  EXPECT_EQ(it.JumpTo(4242), SND_Fail);
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.NextSegment(), SND_Fail);
}

// A tree of up to `maxNodes` items drawn from `seed`: groups of every type, loop counts
// with 0 among them, weights with 0 among them, empty groups, leaves that loop for ever.
std::vector<SndMusicPlaylistItemDesc>
RandomTree(uint32_t seed, uint32_t maxNodes, std::set<uint32_t>& segments, std::vector<uint32_t>& itemIDs) {
  // Everything about the tree comes from this seed and the order of the draws; one draw more or
  // less changes all that follow, and so the trees behind a given seed.
  plat::SRand(seed);
  // Gives 0 to n - 1; n must not be 0.
  auto draw = [](uint32_t n) { return static_cast<uint32_t>(plat::Rand()) % n; };
  std::vector<SndMusicPlaylistItemDesc> items;
  // Depth-first generation with an explicit list of the children still to write.
  struct Open {
    size_t item;
    uint32_t left;
    uint32_t depth;
  };
  // A stack of the groups whose children are not all written yet. Its top receives the next item,
  // which is what puts a group's whole subtree directly behind it.
  std::vector<Open> open;
  // Groups and leaves share the counter, so each item ID is unique in the tree and the root is 1.
  uint32_t nextID = 1;
  auto makeGroup = [&](uint32_t depth) {
    SndMusicPlaylistItemDesc group;
    group.playlistItemID = nextID++;
    // The room left after this group, guarded because the unsigned subtraction would wrap once the
    // list is full. With 60 nodes and 50 written, 9 are left and a quarter of that allows at most
    // 2 children. Groups at depth 4 get none, which bounds the nesting.
    const uint32_t budget =
        maxNodes > items.size() + 1 ? maxNodes - static_cast<uint32_t>(items.size()) - 1 : 0;
    group.numChildren = depth >= 4 ? 0 : std::min<uint32_t>(draw(5), budget / 4);
    group.groupType = draw(4);
    // Repeated values set the odds: one group in five loops for ever, two in five play once.
    const uint16_t loops[] = {0, 1, 1, 2, 3};
    group.loopCount = loops[draw(5)];
    const uint16_t weights[] = {0, 50, 50, 20, 100};
    group.weight = weights[draw(5)];
    group.avoidRepeat = static_cast<uint16_t>(draw(3));
    group.shuffle = static_cast<uint8_t>(draw(2));
    items.push_back(group);
    itemIDs.push_back(group.playlistItemID);
    open.push_back({items.size() - 1, group.numChildren, depth});
  };
  makeGroup(0);
  while (!open.empty()) {
    // An empty group is pushed like the others and dropped here at once, after which its parent is
    // on top again.
    if (open.back().left == 0) {
      open.pop_back();
      continue;
    }
    // The count and the depth are taken before makeGroup pushes, because after that the top of the
    // stack is the new group.
    --open.back().left;
    const uint32_t depth = open.back().depth + 1;
    if (draw(3) == 0) {
      makeGroup(depth);
      continue;
    }
    SndMusicPlaylistItemDesc leaf;
    // Leaves may share a segment, as only 20 IDs are drawn; the set given back then holds it once.
    leaf.segmentID = 1 + draw(20);
    leaf.playlistItemID = nextID++;
    const uint16_t loops[] = {1, 1, 1, 2, 0};
    leaf.loopCount = loops[draw(5)];
    const uint16_t weights[] = {0, 50, 50, 10, 80};
    leaf.weight = weights[draw(5)];
    segments.insert(leaf.segmentID);
    itemIDs.push_back(leaf.playlistItemID);
    items.push_back(leaf);
  }
  return items;
}

// Plays each of 40 trees for 1000 selections, with jumps and commits mixed in. A walk that spins
// in a group without a reachable segment would show as a test that never returns.
TEST_F(MusicPlaylistIteratorTest, SeededRandomTreesNeverHang) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::set<uint32_t> segments;
    std::vector<uint32_t> itemIDs;
    const std::vector<SndMusicPlaylistItemDesc> items = RandomTree(seed, 60, segments, itemIDs);
    CSndMusicRandomSequenceContainer& container = ReadPlaylist(items);
    // A seed of its own, so the walk does not depend on how many numbers building the tree used
    // up.
    plat::SRand(seed * 7919);
    CSndRSIterator it;
    bool playing = it.Init(container) == SND_Success;
    uint32_t plays = 1;
    for (int selection = 0; selection < 1000; ++selection) {
      // Also the path of a tree with nothing to play, where Init fails each time; every attempt
      // uses up one selection, so the loop stays finite.
      if (!playing) {
        it.CommitLookAhead();
        playing = it.Init(container) == SND_Success; // the container is played again
        ++plays;
        continue;
      }
      ASSERT_TRUE(segments.count(it.GetSegmentID()) == 1) << "seed " << seed;
      // One roll in fifty jumps and one commits before moving on; the others just move on.
      const uint32_t roll = static_cast<uint32_t>(plat::Rand()) % 50;
      if (roll == 0) {
        // The targets include groups, even empty ones, so a jump may fail; the container is then
        // played again on the next pass. The root's ID is always in the list, so the modulus is
        // never 0.
        playing = it.JumpTo(itemIDs[static_cast<uint32_t>(plat::Rand()) % itemIDs.size()]) == SND_Success;
      } else {
        if (roll == 1) {
          it.CommitLookAhead();
        }
        playing = it.NextSegment() == SND_Success;
      }
    }
    EXPECT_GE(plays, 1u);
  }
}

} // namespace
} // namespace quill::test
