/*
 * Builds dialogue event bodies from small decision trees, loads them and checks which audio node a
 * list of arguments resolves to. A tree is a flat array in which an inner node names its first
 * child and the number of children, one level per argument. Key 0 marks a default branch, and 0 as
 * a result means that nothing was chosen. The random modes are checked by counting many draws, and
 * damaged bodies must be refused at load and leave an event that resolves to nothing.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/system/Random.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/syncs/CSndDialogueEvent.h"
#include "support/sound/SndTablesFixture.h"
#include "tools/sound/SndDialogueEventWriter.h"

namespace {

using quill::tools::InnerNode;
using quill::tools::SndDecisionNode;
using quill::tools::WriteDialogueEventBody;

class CSndDialogueEventTest : public quill::test::SndTablesFixture {
protected:
  void SetUp() override {
    SndTablesFixture::SetUp();
    ASSERT_EQ(index.Init(), SND_Success);
    // Events register in the index this global points to, so it is set before the first Load and
    // cleared after the last Release.
    g_pIndex = &index;
    // A fixed seed repeats the same draws on each run, so the counts below do not pass or fail by
    // chance.
    plat::SRand(12345);
  }
  void TearDown() override {
    for (CSndDialogueEvent* event : events) {
      event->Release();
    }
    // Each event holds one reference, from Create. An entry left in the table here means that a
    // Release did not take the event out.
    EXPECT_EQ(index.GetTable(SndIndexTable::DialogueEvents).GetCount(), 0u);
    g_pIndex = nullptr;
    SndTablesFixture::TearDown();
  }

  CSndDialogueEvent* Load(const std::vector<uint8_t>& body, SNDRESULT expected = SND_Success) {
    // The number of events so far keeps IDs distinct within a test: 100, 101 and so on.
    CSndDialogueEvent* const event = CSndDialogueEvent::Create(static_cast<SndUniqueID>(100 + events.size()));
    EXPECT_NE(event, nullptr);
    // Stored before the body is parsed, so that an event whose body is refused is released in
    // TearDown too.
    events.push_back(event);
    EXPECT_EQ(event->SetInitialValues(body.data(), static_cast<uint32_t>(body.size())), expected);
    return event;
  }

  // Counts the audio nodes chosen over many resolutions.
  std::map<SndUniqueID, int> Tally(const CSndDialogueEvent& event, std::vector<uint32_t> arguments,
                                   int draws) {
    // An ID gets an entry when it is first drawn, so the size of the map is the number of distinct
    // results, with 0 counted like the others.
    std::map<SndUniqueID, int> tally;
    for (int i = 0; i < draws; ++i) {
      ++tally[event.Resolve(arguments.data(), static_cast<uint32_t>(arguments.size()))];
    }
    return tally;
  }

  CSndIndex index;
  std::vector<CSndDialogueEvent*> events;
};

// Two levels: keys {0, 5, 9}, then below them {0, 20}, {30} and {20, 30}.
std::vector<SndDecisionNode> TwoLevelTree() {
  // Inner nodes give the index of the first child and a count, so siblings must be adjacent; here
  // they also ascend by key. A leaf's ID spells its path as 1000 + 100 * first key + second key:
  // 1530 is 5, then 30.
  return {
      {0, InnerNode(1, 3)}, // 0 root
      {0, InnerNode(4, 2)},
      {5, InnerNode(6, 1)}, // 1, 2
      {9, InnerNode(7, 2)}, // 3
      {0, 1000},
      {20, 1020},
      {30, 1530},
      {20, 1920}, // 4 .. 7
      {30, 1930}, // 8
  };
}

TEST_F(CSndDialogueEventTest, BestMatchFollowsExactKeysThenDefaultsAndBacktracks) {
  CSndDialogueEvent* const event = Load(WriteDialogueEventBody(100, {0xA, 0xB}, 100, 0, TwoLevelTree()));
  ASSERT_EQ(event->GetDepth(), 2u);
  EXPECT_EQ(event->GetArgumentGroups()[1], 0xBu);

  struct Case {
    uint32_t first;
    uint32_t second;
    SndUniqueID expected;
  };
  const Case cases[] = {
      {5, 30, 1530},                // exact all the way
      {5, 20, 1020},                // branch 5 has no 20: back to the default branch of the first level
      {7, 20, 1020},                // no 7: default
      {7, 99, 1000},                // default, then default
      {9, 30, 1930}, {9, 99, 1000}, // branch 9 has no default: back to the first level's default
      {0, 20, 1020},                // an argument 0 follows key 0 directly
      {0, 0, 1000},  {5, 0, 1000},  // an argument 0 takes no default branch, so branch 5 fails
  };
  for (const Case& c : cases) {
    const uint32_t arguments[] = {c.first, c.second};
    EXPECT_EQ(event->Resolve(arguments, 2), c.expected) << c.first << ", " << c.second;
  }
  // The first two arguments alone would reach 1530, but a count other than the depth is refused
  // before a partial match can count.
  const uint32_t three[] = {5, 30, 1};
  EXPECT_EQ(event->Resolve(three, 1), 0u);
  EXPECT_EQ(event->Resolve(three, 3), 0u);
}

TEST_F(CSndDialogueEventTest, ADepthThreeEventGivenTwoArgumentsResolvesNothing) {
  // A single chain of default branches, which 4, 5 and 6 all fall into. Two arguments would end on
  // inner node 2, whose child index must not be taken for an audio node.
  const std::vector<SndDecisionNode> tree = {
      {0, InnerNode(1, 1)},
      {0, InnerNode(2, 1)},
      {0, InnerNode(3, 1)},
      {0, 777},
  };
  CSndDialogueEvent* const event = Load(WriteDialogueEventBody(1, {1, 2, 3}, 100, 0, tree));
  const uint32_t arguments[] = {4, 5, 6};
  EXPECT_EQ(event->Resolve(arguments, 3), 777u);
  EXPECT_EQ(event->Resolve(arguments, 2), 0u);
}

// Arguments (5, 7) reach four leaves, in this order: 5/7, 5/default, default/7, default/default.
std::vector<SndDecisionNode> FourCandidateTree(uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3) {
  // Weights are passed in the order the candidates are reached, not in node order: w0 belongs to
  // leaf 57, w1 to 50, w2 to 7 and w3 to the leaf whose audio node is 0.
  return {
      {0, InnerNode(1, 2)}, {0, InnerNode(5, 2)}, {5, InnerNode(3, 2)}, {0, 50, w1, 100},
      {7, 57, w0, 100},     {0, 0, w3, 100},      {7, 7, w2, 100},
  };
}

TEST_F(CSndDialogueEventTest, WeightedChoiceHonoursCertainAndWeightlessCandidates) {
  struct Case {
    uint16_t weights[4];
    std::vector<SndUniqueID> possible;
  };
  // A weight of 100 shuts out the lesser ones, and the two certain leaves share 4000 draws at
  // about 2000 each. With four weights of 0 each leaf gets about 1000, including the one with ID
  // 0.
  const Case cases[] = {
      {{100, 30, 100, 30}, {57, 7}}, // only the certain ones
      {{0, 0, 0, 0}, {57, 50, 7, 0}},
  };
  for (const Case& c : cases) {
    CSndDialogueEvent* const event = Load(WriteDialogueEventBody(
        1, {1, 2}, 100, 1, FourCandidateTree(c.weights[0], c.weights[1], c.weights[2], c.weights[3])));
    const auto tally = Tally(*event, {5, 7}, 4000);
    // Proves that no other leaf was drawn; the loop below looks just at the expected ones.
    ASSERT_EQ(tally.size(), c.possible.size());
    for (const SndUniqueID id : c.possible) {
      ASSERT_TRUE(tally.count(id)) << id;
      const int expected = 4000 / static_cast<int>(c.possible.size());
      EXPECT_NEAR(tally.at(id), expected, expected * 0.15) << id;
    }
  }
}

TEST_F(CSndDialogueEventTest, WeightedChoiceDrawsInProportionToTheWeights) {
  // Argument 5 matches both its own key and the default. Their weights are 30 and 10, so node 50
  // gets 30 / 40 of 4000 draws, or 3000, and node 10 the other 1000.
  const std::vector<SndDecisionNode> tree = {{0, InnerNode(1, 2)}, {0, 10, 10, 100}, {5, 50, 30, 100}};
  CSndDialogueEvent* const event = Load(WriteDialogueEventBody(1, {1}, 100, 1, tree));
  const auto tally = Tally(*event, {5}, 4000);
  EXPECT_NEAR(tally.at(50), 3000, 200);
  EXPECT_NEAR(tally.at(10), 1000, 200);
}

TEST_F(CSndDialogueEventTest, AnEventOfProbabilityFiftyPlaysAboutHalfOfTheTime) {
  // The path always matches, so a result of 0 can come only from the event's own probability of
  // 50.
  const std::vector<SndDecisionNode> tree = {{0, InnerNode(1, 1)}, {5, 55, 50, 100}};
  CSndDialogueEvent* const event = Load(WriteDialogueEventBody(1, {1}, 50, 0, tree));
  const auto tally = Tally(*event, {5}, 4000);
  EXPECT_NEAR(tally.at(55), 2000, 250);
  EXPECT_NEAR(tally.at(0), 2000, 250);
}

TEST_F(CSndDialogueEventTest, TreesThatPointOutsideThemselvesAreRefusedAtLoad) {
  struct Case {
    const char* what;
    std::vector<SndDecisionNode> tree;
    uint32_t depth;
  };
  // The second tree has three nodes, but 1 + 4 children would end at index 5. Following the third
  // would return to the root at each level, and in the fourth nodes 1 and 2 both claim node 3.
  const Case cases[] = {
      {"a first child past the end", {{0, InnerNode(5, 1)}, {0, 1}}, 1},
      {"a child count past the end", {{0, InnerNode(1, 4)}, {0, 1}, {3, 3}}, 1},
      {"a child that is its own parent", {{0, InnerNode(0, 1)}}, 2},
      {"two parents sharing a child",
       {{0, InnerNode(1, 2)}, {0, InnerNode(3, 1)}, {5, InnerNode(3, 1)}, {0, 9}},
       2},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> groups(c.depth, 1);
    CSndDialogueEvent* const event =
        Load(WriteDialogueEventBody(1, groups, 100, 0, c.tree), SND_BadMediaHeader);
    std::vector<uint32_t> arguments(c.depth, 0);
    EXPECT_EQ(event->Resolve(arguments.data(), c.depth), 0u) << c.what;
    // A refused event falls back to depth 0, unlike the empty tree below, which loads and keeps
    // its depth.
    EXPECT_EQ(event->GetDepth(), 0u) << c.what;
  }
}

// An event whose paths are all gone: it holds no tree and resolves to nothing, at any
// depth; a tree that ends inside a node is refused.
TEST_F(CSndDialogueEventTest, ATreeOfNoNodesResolvesNothingAndPartOfANodeIsRefused) {
  for (const uint32_t depth : {0u, 1u, 3u}) {
    const std::vector<uint32_t> groups(depth, 1);
    CSndDialogueEvent* const event = Load(WriteDialogueEventBody(1, groups, 100, 0, {}));
    std::vector<uint32_t> arguments(depth, 0);
    EXPECT_EQ(event->Resolve(arguments.data(), depth), 0u) << "depth " << depth;
    EXPECT_EQ(event->GetDepth(), depth);
  }
  // One node and one byte more, the tree size counting the byte.
  std::vector<uint8_t> body = WriteDialogueEventBody(1, {1}, 100, 0, {{0, 1}});
  body.push_back(0);
  // With one argument, byte 12 is the low byte of the tree size: a 12-byte node plus 1. Left at
  // 12, the added byte would lie behind the tree instead of inside it.
  body[12] = 13;
  Load(body, SND_BadMediaHeader);
}

TEST_F(CSndDialogueEventTest, TruncatedBodiesAreRefused) {
  const std::vector<uint8_t> whole = WriteDialogueEventBody(1, {1, 2}, 100, 0, TwoLevelTree());
  // Every cut: in the header, the arguments, the tree size, the tree itself.
  for (size_t cut = 0; cut < whole.size(); cut += 5) {
    // The first cut is 0, an empty body, which must be refused like the others.
    const std::vector<uint8_t> body(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    Load(body, SND_BadMediaHeader);
  }
  // A depth that claims more arguments than the body holds.
  std::vector<uint8_t> huge = whole;
  // Bytes 4 to 7 hold the depth, low byte first, so 2 becomes 0x7F0000FF. At four bytes per
  // argument that is more than 32 bits can count, so a size check must not rely on a 32-bit
  // product.
  huge[4] = 0xFF;
  huge[7] = 0x7F;
  Load(huge, SND_BadMediaHeader);
}

} // namespace
