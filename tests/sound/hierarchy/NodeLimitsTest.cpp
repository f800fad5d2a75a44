// Play counts and the per-object instance limits, against the recording upper renderer:
// what plays is its list, and each kill request is recorded and answered as the voice
// pipeline answers it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "sound/core/engine/CSndRegisteredObj.h"

namespace {

using quill::test::NodeTest;
using quill::tools::NodeBaseRecord;
using quill::tools::SndNodeBaseDesc;
using quill::tools::SndTestBus;
using quill::tools::SndTestContainer;
using quill::tools::SndTestSound;

class LimitTest : public NodeTest {
protected:
  // A sound with its own limit; `newerWins` sets the equal-priority rule.
  SndTestSound* MakeSound(SndUniqueID id, uint16_t limit, bool newerWins = false, SndUniqueID parentID = 0,
                          SndUniqueID busID = 0) {
    SndTestSound* const sound = SndTestSound::Create(id);
    SndNodeBaseDesc desc;
    desc.maxInstances = limit;
    desc.newerWinsOnTie = newerWins ? 1 : 0;
    desc.parentID = parentID;
    desc.outputBusID = busID;
    EXPECT_EQ(Read(*sound, NodeBaseRecord(desc, false)), SND_Success);
    return sound;
  }

  // As the upper renderer plays: count, and give the count back when refused.
  bool Play(CSndParameterNodeBase& node, float priority, CSndRegisteredObj* gameObj) {
    uint32_t freed = 0;
    if (!node.IncrementPlayCount(priority, gameObj, kSndCountAllRoutes, freed, false)) {
      node.DecrementPlayCount(gameObj, kSndCountAllRoutes);
      return false;
    }
    renderer.playing.push_back({&node, gameObj, priority});
    return true;
  }

  // Every instance the renderer still has, and every one it killed, ends.
  void EndAll() {
    for (const auto& list : {renderer.playing, renderer.killed}) {
      for (const auto& instance : list) {
        instance.node->DecrementPlayCount(instance.gameObj, kSndCountAllRoutes);
      }
    }
    renderer.playing.clear();
    renderer.killed.clear();
  }

  CSndRegisteredObj objectG{1};
  CSndRegisteredObj objectH{2};
};

TEST_F(LimitTest, ALimitOfTwoRefusesAThirdPlayOfLowerPriority) {
  SndTestSound* const sound = MakeSound(5, 2);
  ASSERT_TRUE(Play(*sound, 50.0f, &objectG));
  ASSERT_TRUE(Play(*sound, 60.0f, &objectG));
  EXPECT_TRUE(renderer.requests.empty());

  EXPECT_FALSE(Play(*sound, 40.0f, &objectG));
  ASSERT_EQ(renderer.requests.size(), 1u);
  EXPECT_EQ(renderer.requests[0].priority, 40.0f);
  EXPECT_EQ(renderer.requests[0].gameObj, &objectG);
  EXPECT_EQ(renderer.requests[0].scopeNodeID, 5u);
  EXPECT_TRUE(renderer.killed.empty());
  EXPECT_EQ(sound->GetInstanceCount(&objectG)->count, 2) << "the refused play gave its count back";
  EXPECT_EQ(sound->GetPlayCount(), 2);

  EXPECT_TRUE(Play(*sound, 40.0f, &objectH)) << "another object counts on its own";
  EXPECT_TRUE(Play(*sound, 70.0f, &objectG));
  ASSERT_EQ(renderer.killed.size(), 1u);
  EXPECT_EQ(renderer.killed[0].priority, 50.0f) << "the lowest, oldest first";

  EndAll();
  EXPECT_FALSE(sound->IsActive());
  sound->Release();
}

struct TieCase {
  const char* name;
  bool newerWins;
  bool replaced;
};

void PrintTo(const TieCase& c, std::ostream* os) {
  *os << c.name;
}

class TieTest : public LimitTest, public ::testing::WithParamInterface<TieCase> {};

// Flag bit 0 reaches the request: with it an equal priority refuses the newcomer,
// without it the oldest of equals is replaced.
TEST_P(TieTest, TheEqualPriorityRuleReachesTheRequest) {
  const TieCase& c = GetParam();
  SndTestSound* const sound = MakeSound(5, 1, c.newerWins);
  ASSERT_TRUE(Play(*sound, 50.0f, &objectG));
  EXPECT_EQ(Play(*sound, 50.0f, &objectG), c.replaced);
  ASSERT_EQ(renderer.requests.size(), 1u);
  EXPECT_EQ(renderer.requests[0].newerWinsOnTie, c.newerWins);
  EXPECT_EQ(renderer.killed.size(), c.replaced ? 1u : 0u);
  EndAll();
  sound->Release();
}

const TieCase kTieCases[] = {{"oldest_replaced", false, true}, {"newer_wins_refuses_an_equal", true, false}};

INSTANTIATE_TEST_SUITE_P(Limits, TieTest, ::testing::ValuesIn(kTieCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LoweringCase {
  const char* name;
  uint16_t oldLimit; // 0: no limit
  int playing;
  uint16_t newLimit;
  size_t kills;
};

void PrintTo(const LoweringCase& c, std::ostream* os) {
  *os << c.name;
}

class LoweringTest : public LimitTest, public ::testing::WithParamInterface<LoweringCase> {};

// The surplus is killed one after the other above every priority. A limit of 0 was no
// limit, so it bounds nothing: 4 playing without a limit lowered to 1 kills 3.
TEST_P(LoweringTest, KillsTheSurplusAndKeepsTheNewLimit) {
  const LoweringCase& c = GetParam();
  SndTestSound* const sound = MakeSound(5, c.oldLimit);
  for (int i = 0; i < c.playing; ++i) {
    ASSERT_TRUE(Play(*sound, 10.0f + i, &objectG));
  }
  sound->SetMaxNumInstances(c.newLimit, nullptr);
  ASSERT_EQ(renderer.requests.size(), c.kills);
  for (const auto& request : renderer.requests) {
    EXPECT_EQ(request.priority, kSndPriorityAboveAll);
    EXPECT_EQ(request.gameObj, &objectG);
    EXPECT_EQ(request.scopeNodeID, 5u);
  }
  EXPECT_EQ(renderer.killed.size(), c.kills);
  EXPECT_EQ(sound->GetInstanceCount(&objectG)->limit, c.newLimit);
  EXPECT_EQ(sound->GetMaxNumInstances(), c.newLimit);
  EndAll();
  sound->Release();
}

const LoweringCase kLoweringCases[] = {
    {"four_to_one", 4, 4, 1, 3},
    {"no_limit_to_one_with_four_playing", 0, 4, 1, 3},
    {"three_to_one_with_two_playing", 3, 2, 1, 1},
    {"four_to_no_limit", 4, 4, 0, 0},
    {"raised", 2, 2, 5, 0},
};

INSTANTIATE_TEST_SUITE_P(Limits, LoweringTest, ::testing::ValuesIn(kLoweringCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LimitTest, ALimitForOneObjectOrWithExceptionsLeavesTheOthersAlone) {
  SndTestSound* const sound = MakeSound(5, 4);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Play(*sound, 50.0f, &objectG));
    ASSERT_TRUE(Play(*sound, 50.0f, &objectH));
  }
  sound->SetMaxNumInstances(1, &objectG);
  EXPECT_EQ(renderer.requests.size(), 2u);
  EXPECT_EQ(sound->GetInstanceCount(&objectG)->limit, 1);
  EXPECT_EQ(sound->GetInstanceCount(&objectH)->limit, 4);
  EXPECT_EQ(sound->GetMaxNumInstances(), 4) << "the node's own stays";

  CSndRegisteredObj* const spared[] = {&objectH};
  const SndGameObjList except{spared, 1};
  sound->SetMaxNumInstances(2, nullptr, &except);
  EXPECT_EQ(renderer.requests.size(), 2u) << "G is under 2 already, H is spared";
  EXPECT_EQ(sound->GetInstanceCount(&objectH)->limit, 4);
  EXPECT_EQ(sound->GetMaxNumInstances(), 2);
  EndAll();
  sound->Release();
}

// Plays without a game object count under a key of their own and give it back like any
// other: ending one makes room for the next while the node stays active.
TEST_F(LimitTest, PlaysWithoutAGameObjectGiveTheirCountBack) {
  SndTestSound* const sound = MakeSound(5, 1);
  ASSERT_TRUE(Play(*sound, 50.0f, &objectG)); // keeps the node active throughout
  ASSERT_TRUE(Play(*sound, 50.0f, nullptr));
  sound->DecrementPlayCount(nullptr, kSndCountAllRoutes);
  renderer.playing.pop_back();
  EXPECT_EQ(sound->GetInstanceCount(nullptr), nullptr);
  EXPECT_TRUE(Play(*sound, 50.0f, nullptr));
  EXPECT_TRUE(renderer.requests.empty()) << "no instance over the limit, nothing to kill";
  EndAll();
  EXPECT_FALSE(sound->IsActive());
  sound->Release();
}

// A sound under a limiting container and routed to a bus: a refused play takes its
// count back everywhere exactly once, and the last end leaves no activity anywhere.
TEST_F(LimitTest, ARefusedPlayGivesItsCountBackOnce) {
  SndTestContainer* const top = SndTestContainer::Create(1);
  SndNodeBaseDesc topDesc;
  topDesc.maxInstances = 1;
  ASSERT_EQ(Read(*top, NodeBaseRecord(topDesc, false)), SND_Success);
  SndTestBus* const bus = SndTestBus::Create(2);
  SndTestSound* const sound = MakeSound(3, 0, false, 1, 2);
  ASSERT_FALSE(sound->LimitsInstances()) << "its parent counts for it";

  ASSERT_TRUE(Play(*sound, 50.0f, &objectG));
  EXPECT_FALSE(Play(*sound, 40.0f, &objectG));
  ASSERT_EQ(renderer.requests.size(), 1u);
  EXPECT_EQ(renderer.requests[0].scopeNodeID, 1u) << "the container asks, over its subtree";
  EXPECT_EQ(sound->GetPlayCount(), 1);
  EXPECT_EQ(sound->GetInstanceCount(&objectG), nullptr);
  EXPECT_EQ(top->GetPlayCount(), 1);
  EXPECT_EQ(top->GetInstanceCount(&objectG)->count, 1);
  EXPECT_EQ(bus->GetPlayCount(), 1);
  EXPECT_EQ(bus->GetInstanceCount(&objectG)->count, 1);

  EndAll();
  EXPECT_FALSE(sound->IsActive());
  EXPECT_FALSE(top->IsActive());
  EXPECT_FALSE(bus->IsActive());
  sound->Release();
  top->Release();
  bus->Release();
}

// One kill under the sound's own limit also makes room under its bus's: the bus does
// not kill a second instance for the same play.
TEST_F(LimitTest, OneKillServesTheNodeAndItsBus) {
  SndTestBus* const bus = SndTestBus::Create(2);
  bus->SetMaxNumInstances(1, nullptr);
  SndTestSound* const sound = MakeSound(3, 1, false, 0, 2);
  ASSERT_TRUE(Play(*sound, 50.0f, &objectG));
  EXPECT_TRUE(Play(*sound, 60.0f, &objectG));
  EXPECT_EQ(renderer.requests.size(), 1u);
  EXPECT_EQ(renderer.killed.size(), 1u);
  EndAll();
  EXPECT_FALSE(bus->IsActive());
  sound->Release();
  bus->Release();
}

} // namespace
