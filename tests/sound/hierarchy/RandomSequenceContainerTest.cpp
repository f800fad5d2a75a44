// Random/sequence containers from writer-made items: the picks of each mode with a fixed
// seed, the states kept per game object or once for all, the runs of continuous play
// with their passes, the fallbacks when a child is missing or nothing may be picked, and
// the play history and transition times they hand on.
#include <gtest/gtest.h>

#include <cstdint>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "HierarchyItemSupport.h"
#include "platform/system/Random.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "tools/sound/SndContainerItems.h"

namespace {

using quill::tools::SndNodeBaseDesc;
using quill::tools::SndPlaylistItemDesc;
using quill::tools::SndRandomSequenceDesc;

constexpr SndUniqueID kContainer = 500;
constexpr SndUniqueID kX = 41;
constexpr SndUniqueID kY = 42;
constexpr SndUniqueID kZ = 43;
// No node is created under this ID, so a playlist entry naming it stands for a child that is not
// loaded.
constexpr SndUniqueID kMissing = 99;

// A sound that remembers each play it is asked for, in one log shared by all of them.
class PlayedChild final : public CSndParameterNode {
public:
  // The child keeps references to the caller's vectors, so both must outlive it; the fixture
  // releases its children in TearDown, before its own members are destroyed.
  PlayedChild(SndUniqueID id, std::vector<SndUniqueID>& log, std::vector<SndPlayHistory>& histories)
      : CSndParameterNode(id), m_log(log), m_histories(histories) {}
  static PlayedChild* Create(SndUniqueID id, std::vector<SndUniqueID>& log,
                             std::vector<SndPlayHistory>& histories) {
    auto* const node = SndNew<PlayedChild>(g_DefaultPoolId, id, log, histories);
    // Entering the node in the audio-node table makes it findable by ID; the container is given
    // child IDs, not pointers.
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
    return node;
  }
  uint32_t GetCategory() const override { return 3; }
  SNDRESULT Play(SndPlaybackParams& params) override {
    m_log.push_back(GetID());
    // The history is copied as it stood at this call, so later changes to the caller's params do
    // not alter the record. Entry i here belongs to entry i of the log until PlaySteps clears the
    // log, which leaves the histories alone.
    m_histories.push_back(params.playHistory);
    return SND_Success;
  }
  // Media: +ID prepared, -ID unprepared, in the shared log.
  SNDRESULT PrepareData() override {
    // A refused prepare returns before it logs, so a failing child leaves no trace in the media
    // log.
    if (failPrepare) {
      return SND_InsufficientMemory;
    }
    // The ID is widened to a signed 64-bit value so that UnPrepareData can log the same number
    // negated.
    media->push_back(static_cast<int64_t>(GetID()));
    return SND_Success;
  }
  void UnPrepareData() override { media->push_back(-static_cast<int64_t>(GetID())); }

  // Must be set before the first PrepareData or UnPrepareData, as both write through it unchecked;
  // the fixture's SetUp does so right after creating the child.
  std::vector<int64_t>* media = nullptr;
  bool failPrepare = false;

private:
  std::vector<SndUniqueID>& m_log;
  std::vector<SndPlayHistory>& m_histories;
};

// Gives each test three loaded children, two game objects and at most one container under test.
// Tests build the container with Make, drive it with PlaySteps for single plays or Run for a
// continuous run, and compare the IDs that come back. The container pointer is null until Make or
// a test sets it, and again after ReleaseKept.
class RandomSequenceTest : public quill::test::HierarchyItemTest {
protected:
  void SetUp() override {
    HierarchyItemTest::SetUp();
    // The seed is fixed before each test, so the random picks are the same on every run.
    plat::SRand(1234);
    for (SndUniqueID id : {kX, kY, kZ}) {
      children.push_back(PlayedChild::Create(id, log, histories));
      children.back()->media = &media;
    }
    objectA = SndNew<CSndRegisteredObj>(g_DefaultPoolId, 1u);
    objectB = SndNew<CSndRegisteredObj>(g_DefaultPoolId, 2u);
  }
  void TearDown() override {
    // A test may release this object early to see its state go, and then sets the pointer to null
    // so that it is not released twice.
    if (objectA != nullptr) {
      objectA->Release();
    }
    objectB->Release();
    // The container goes after the game objects, since an object that goes away tells the
    // container to drop its state, and before the children, which are detached from it here.
    ReleaseKept();
    for (PlayedChild* child : children) {
      child->Release();
    }
    HierarchyItemTest::TearDown();
  }
  // Also called by tests that build several containers in turn: Make overwrites the pointer, so
  // the previous container has to be let go first. The null check lets TearDown call it again
  // after that.
  void ReleaseKept() {
    if (container != nullptr) {
      container->RemoveAllChildren(); // each child holds a reference on it
      container->Release();
      container = nullptr;
    }
  }

  // The container made and read from the writer's item, held by the test.
  CSndRandomSequenceContainer* Make(const SndRandomSequenceDesc& desc) {
    const quill::tools::SndBankItemDesc item = quill::tools::RandomSequenceItem(kContainer, desc);
    container = CSndRandomSequenceContainer::Create(kContainer, 0);
    EXPECT_NE(container, nullptr);
    EXPECT_EQ(
        container->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size()), false, false),
        SND_Success);
    return container;
  }
  // `count` step plays for the object; what they played.
  std::vector<SndUniqueID> PlaySteps(int count, CSndRegisteredObj* object) {
    // Clearing the log first means the result covers this call's plays alone. A play that finds no
    // child logs nothing, so the result can be shorter than `count`, and a count of 0 merely
    // empties the log.
    log.clear();
    for (int i = 0; i < count; ++i) {
      // Fresh params for each play keep the history pushed by one play from building up in the
      // next.
      SndPlaybackParams params;
      params.gameObj = object;
      container->Play(params);
    }
    return log;
  }
  // A continuous run from its start to its end (at most `limit` items).
  std::vector<SndUniqueID> Run(CSndRegisteredObj* object, size_t limit = 64) {
    std::vector<SndUniqueID> ids;
    // The run's state starts as null, is carried from one call to the next, and belongs to this
    // function, which destroys it at the end. It is separate from the states the container keeps
    // for step plays.
    SndPlaylistState* state = nullptr;
    SndLoopRecord loop = container->GetLoopRecord();
    // The limit ends the loop even if the container never reports an end, as with an endless loop
    // count.
    while (ids.size() < limit) {
      uint16_t index = 0;
      SndUniqueID id = 0;
      CSndParameterNodeBase* const child = container->GetNextToPlayContinuous(object, index, id, state, loop);
      if (child == nullptr) {
        break;
      }
      ids.push_back(id);
      // The child comes back with a reference that the caller must give up. It is not played here,
      // so the shared log stays as it was and the result is built from the returned IDs.
      child->Release();
    }
    CSndRandomSequenceContainer::DestroyState(state);
    return ids;
  }

  // Gives every item the same weight, so that no item is favoured unless a test asks for it.
  static std::vector<SndPlaylistItemDesc> Items(const std::vector<SndUniqueID>& ids, uint8_t weight = 50) {
    std::vector<SndPlaylistItemDesc> items;
    for (SndUniqueID id : ids) {
      items.push_back({id, weight});
    }
    return items;
  }

  std::vector<SndUniqueID> log;
  std::vector<int64_t> media;
  std::vector<SndPlayHistory> histories;
  std::vector<PlayedChild*> children;
  CSndRandomSequenceContainer* container = nullptr;
  CSndRegisteredObj* objectA = nullptr;
  CSndRegisteredObj* objectB = nullptr;
};

// ---- picks with a fixed seed ---------------------------------------------------------

// The container's media are its children's, prepared in order; a failure undoes what
// was prepared before it.
TEST_F(RandomSequenceTest, PreparesItsChildrensMediaAndUndoesAFailure) {
  SndRandomSequenceDesc desc;
  desc.children = {kX, kY, kZ};
  desc.playlist = Items({kX, kY, kZ});
  Make(desc);
  EXPECT_EQ(container->PrepareData(), SND_Success);
  EXPECT_EQ(media, (std::vector<int64_t>{kX, kY, kZ}));
  container->UnPrepareData();
  // The undoing runs in playlist order too, not in reverse: 41, 42, 43, then -41, -42, -43.
  EXPECT_EQ(media, (std::vector<int64_t>{kX, kY, kZ, -int64_t{kX}, -int64_t{kY}, -int64_t{kZ}}));
  media.clear();
  children[2]->failPrepare = true;
  EXPECT_EQ(container->PrepareData(), SND_InsufficientMemory);
  // With kZ failing, the log reads 41, 42, -41, -42. kZ appears with neither sign: it logged
  // nothing when it failed, and it is not unprepared, having never been prepared.
  EXPECT_EQ(media, (std::vector<int64_t>{kX, kY, -int64_t{kX}, -int64_t{kY}}));
}

// One row of the step-play table: `expected` lists the children that `plays` single plays reach,
// and is empty where no play finds a child.
struct StepCase {
  const char* name;
  SndRandomSequenceDesc desc;
  int plays;
  std::vector<SndUniqueID> expected;
};

void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name;
}

// Play mode 0 picks at random and 1 plays in sequence. The child list is derived from the
// playlist, leaving out kMissing, so that entry stays in the playlist with no child behind it. An
// ID listed twice would also be a child twice, so tests that repeat an ID set `children`
// themselves.
SndRandomSequenceDesc Desc(uint8_t playMode, const std::vector<SndPlaylistItemDesc>& items) {
  SndRandomSequenceDesc desc;
  desc.playMode = playMode;
  desc.playlist = items;
  for (const SndPlaylistItemDesc& item : items) {
    if (item.id != kMissing) {
      desc.children.push_back(item.id);
    }
  }
  return desc;
}

// Takes the description by value and returns the edited copy, so a table row can change one
// setting inline. A lambda passed here must capture nothing, or it would not convert to the
// function pointer.
SndRandomSequenceDesc With(SndRandomSequenceDesc desc, void (*edit)(SndRandomSequenceDesc&)) {
  edit(desc);
  return desc;
}

class RandomSequenceStepTest : public RandomSequenceTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(RandomSequenceStepTest, PlaysTheExpectedChildren) {
  Make(GetParam().desc);
  EXPECT_EQ(PlaySteps(GetParam().plays, objectA), GetParam().expected);
}

const SndPlaylistItemDesc kXY[] = {{kX, 50}, {kY, 50}};

// Wrapping starts over at the first item after the last: seven plays of three items are two full
// rounds and one more. Going back and forth, the end items are not played twice at the turn: X Y
// Z, then Y X, then Y Z, then Y X. The rows with nothing to pick expect an empty log however many
// plays are asked for.
INSTANTIATE_TEST_SUITE_P(
    Picks, RandomSequenceStepTest,
    ::testing::Values(
        StepCase{"sequence_wraps", Desc(1, {{kX, 50}, {kY, 50}, {kZ, 50}}), 7, {kX, kY, kZ, kX, kY, kZ, kX}},
        StepCase{"sequence_back_and_forth",
                 With(Desc(1, {{kX, 50}, {kY, 50}, {kZ, 50}}),
                      [](SndRandomSequenceDesc& d) { d.restartBackward = true; }),
                 9,
                 {kX, kY, kZ, kY, kX, kY, kZ, kY, kX}},
        StepCase{"sequence_skips_a_missing_child",
                 Desc(1, {{kX, 50}, {kMissing, 50}, {kZ, 50}}),
                 4,
                 {kX, kZ, kX, kZ}},
        StepCase{"a_single_item_always", Desc(0, {{kY, 50}}), 3, {kY, kY, kY}},
        StepCase{"all_weights_0_play_nothing", Desc(0, {{kX, 0}, {kY, 0}}), 5, {}},
        StepCase{"an_empty_playlist_plays_nothing", Desc(0, {}), 2, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With two items and the last pick kept out, one candidate remains for each pick after the first,
// so the order must alternate whatever the seed. The first pick is left unchecked because it
// depends on the seed.
TEST_F(RandomSequenceTest, AvoidRepeatOneOverTwoItemsAlternates) {
  SndRandomSequenceDesc desc = Desc(0, {kXY[0], kXY[1]});
  desc.avoidRepeat = 1;
  Make(desc);
  const std::vector<SndUniqueID> played = PlaySteps(40, objectA);
  ASSERT_EQ(played.size(), 40u);
  for (size_t i = 1; i < played.size(); ++i) {
    EXPECT_NE(played[i], played[i - 1]) << "pick " << i;
  }
}

TEST_F(RandomSequenceTest, ShufflePlaysEachItemOncePerCycleAndNeverRepeatsAcrossCycles) {
  for (uint16_t avoidRepeat : {0, 1}) {
    SndRandomSequenceDesc desc = Desc(0, Items({kX, kY, kZ}));
    desc.randomMode = 1;
    desc.avoidRepeat = avoidRepeat;
    Make(desc);
    const std::vector<SndUniqueID> played = PlaySteps(60, objectA);
    ASSERT_EQ(played.size(), 60u);
    // Sixty plays of three items make 20 cycles. Each is sorted before comparing, as the order
    // inside a cycle is random. The boundary check compares neighbours: cycle 2 starts at pick 6,
    // which must differ from pick 5, and this holds even with an avoid-repeat count of 0.
    for (size_t cycle = 0; cycle < 20; ++cycle) {
      std::vector<SndUniqueID> ids(played.begin() + cycle * 3, played.begin() + cycle * 3 + 3);
      std::sort(ids.begin(), ids.end());
      EXPECT_EQ(ids, (std::vector<SndUniqueID>{kX, kY, kZ})) << "cycle " << cycle;
      if (cycle != 0) {
        EXPECT_NE(played[cycle * 3], played[cycle * 3 - 1]) << "the first of cycle " << cycle;
      }
    }
    ReleaseKept();
  }
}

TEST_F(RandomSequenceTest, AWeightOf0IsNeverPicked) {
  for (uint8_t randomMode : {0, 1}) {
    SndRandomSequenceDesc desc = Desc(0, {{kX, 50}, {kY, 0}, {kZ, 50}});
    desc.randomMode = randomMode;
    Make(desc);
    const std::vector<SndUniqueID> played = PlaySteps(200, objectA);
    // Without this check, a container that played nothing would pass the count of 0 below.
    EXPECT_FALSE(played.empty());
    EXPECT_EQ(std::count(played.begin(), played.end(), kY), 0) << "random mode " << int{randomMode};
    ReleaseKept();
  }
}

// One combination of random mode (0 standard, 1 shuffle) and avoid-repeat count, tried on a
// playlist of three items of which two can be picked.
struct MutedItemCase {
  const char* name;
  uint8_t randomMode;
  uint16_t avoidRepeat;
};

void PrintTo(const MutedItemCase& c, std::ostream* os) {
  *os << c.name;
}

class RandomSequenceMutedItemTest : public RandomSequenceTest,
                                    public ::testing::WithParamInterface<MutedItemCase> {};

// An item of weight 0 is never picked, and it neither holds a cycle open for ever nor
// counts toward the picks the avoid-repeat rule keeps out: the container goes on playing
// the others, no more than one of them kept out when only two can be picked, and a run
// of one pass ends once each of them has played.
TEST_P(RandomSequenceMutedItemTest, TheOthersPlayOnAndARunEnds) {
  const MutedItemCase& c = GetParam();
  SndRandomSequenceDesc desc = Desc(0, {{kX, 50}, {kY, 0}, {kZ, 50}});
  desc.randomMode = c.randomMode;
  desc.avoidRepeat = c.avoidRepeat;
  Make(desc);
  const std::vector<SndUniqueID> played = PlaySteps(60, objectA);
  ASSERT_EQ(played.size(), 60u) << "every play found a child";
  EXPECT_EQ(std::count(played.begin(), played.end(), kY), 0);
  if (c.avoidRepeat != 0) {
    for (size_t i = 1; i < played.size(); ++i) {
      EXPECT_NE(played[i], played[i - 1]) << "pick " << i;
    }
  }
  // The first container has to be released before the same ID is built again as a continuous one.
  ReleaseKept();
  desc.continuous = true;
  Make(desc);
  std::vector<SndUniqueID> run = Run(objectA);
  // The order of the pass depends on the seed, so just its contents are compared.
  std::sort(run.begin(), run.end());
  EXPECT_EQ(run, (std::vector<SndUniqueID>{kX, kZ})) << "one pass";
}

// Counts of 2 and 5 ask to keep out at least as many picks as there are playable items. Taken
// literally they would leave no candidate, so the container has to keep out just one, which makes
// kX and kZ alternate.
INSTANTIATE_TEST_SUITE_P(Modes, RandomSequenceMutedItemTest,
                         ::testing::Values(MutedItemCase{"Standard", 0, 0},
                                           MutedItemCase{"StandardAvoidingMoreThanCanBePicked", 0, 2},
                                           MutedItemCase{"Shuffle", 1, 0},
                                           MutedItemCase{"ShuffleAvoidingMoreThanCanBePicked", 1, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RandomSequenceTest, AMissingChildIsSkippedInRandomMode) {
  for (uint16_t avoidRepeat : {0, 1}) {
    // Desc puts kMissing in the playlist but not among the children, so a draw can land on an
    // entry that has nothing to play, and the container must move on to another.
    SndRandomSequenceDesc desc = Desc(0, Items({kX, kMissing, kZ}));
    desc.avoidRepeat = avoidRepeat;
    Make(desc);
    const std::vector<SndUniqueID> played = PlaySteps(100, objectA);
    EXPECT_EQ(played.size(), 100u) << "every play found a child";
    EXPECT_EQ(std::count(played.begin(), played.end(), kMissing), 0);
    ReleaseKept();
  }
}

// The walk on from a missing child, in standard mode, passes over an item of weight 0
// as a pick would.
TEST_F(RandomSequenceTest, TheWalkOnFromAMissingChildPassesAnItemOfWeight0) {
  for (uint16_t avoidRepeat : {0, 1}) {
    // The order of the items matters: walking on from kMissing at index 1 meets kY at index 2
    // first. A walk that ignored weights would play kY; the right one goes on to kZ at index 3.
    SndRandomSequenceDesc desc = Desc(0, {{kX, 50}, {kMissing, 50}, {kY, 0}, {kZ, 50}});
    desc.avoidRepeat = avoidRepeat;
    Make(desc);
    const std::vector<SndUniqueID> played = PlaySteps(100, objectA);
    EXPECT_EQ(played.size(), 100u) << "every play found a child";
    EXPECT_EQ(std::count(played.begin(), played.end(), kY), 0) << "avoid-repeat " << avoidRepeat;
    ReleaseKept();
  }
}

// An entry naming the container itself would have its play call itself for ever; one
// naming a loaded node that is not a child plays nothing either.
TEST_F(RandomSequenceTest, AnEntryThatIsNotAChildIsSkipped) {
  SndRandomSequenceDesc desc = Desc(1, Items({kContainer, kX, kZ}));
  // Replaces the child list made by Desc. kZ stays loaded and in the playlist but is no child, and
  // kContainer names the container itself, so kX is the one entry that can be played.
  desc.children = {kX};
  Make(desc);
  EXPECT_EQ(PlaySteps(4, objectA), (std::vector<SndUniqueID>{kX, kX, kX, kX}));
  // Step plays pass over such an entry, but a continuous run stops at it. The very first entry is
  // the container itself, so the run is empty.
  EXPECT_TRUE(Run(objectA, 4).empty()) << "a run ends at an entry it cannot play";
}

// ---- states ----------------------------------------------------------------------------

TEST_F(RandomSequenceTest, PerObjectStatesAreApartAndTheGlobalOneIsShared) {
  Make(Desc(1, Items({kX, kY, kZ})));
  EXPECT_EQ(PlaySteps(2, objectA), (std::vector<SndUniqueID>{kX, kY}));
  // B starts at the first item although A has already played two, and A then goes on with its
  // third, untouched by B's play.
  EXPECT_EQ(PlaySteps(1, objectB), (std::vector<SndUniqueID>{kX}));
  EXPECT_EQ(PlaySteps(1, objectA), (std::vector<SndUniqueID>{kZ}));
  EXPECT_EQ(container->GetNumObjectStates(), 2u);
  EXPECT_FALSE(container->HasGlobalState());
  ASSERT_NE(objectA->GetModifiedNodes(), nullptr);
  EXPECT_TRUE(objectA->GetModifiedNodes()->Exists(kContainer))
      << "the object tells the container when it goes";
  EXPECT_EQ(objectA->Release(), 0u);
  // The last reference is gone, and TearDown must not release the object again.
  objectA = nullptr;
  EXPECT_EQ(container->GetNumObjectStates(), 1u) << "the object's state went with it";

  // A change of the settings forgets every state: the next play starts again.
  container->SetAvoidRepeatCount(0);
  EXPECT_EQ(container->GetNumObjectStates(), 0u);
  // B had already played kX, so without the reset this play would have given kY.
  EXPECT_EQ(PlaySteps(1, objectB), (std::vector<SndUniqueID>{kX}));
}

TEST_F(RandomSequenceTest, TheGlobalFlagSharesOneState) {
  SndRandomSequenceDesc desc = Desc(1, Items({kX, kY, kZ}));
  desc.global = true;
  Make(desc);
  EXPECT_EQ(PlaySteps(2, objectA), (std::vector<SndUniqueID>{kX, kY}));
  // B goes on where A stopped, at the third item, since both advance the same state.
  EXPECT_EQ(PlaySteps(1, objectB), (std::vector<SndUniqueID>{kZ}));
  EXPECT_TRUE(container->HasGlobalState());
  EXPECT_EQ(container->GetNumObjectStates(), 0u);
}

// ---- continuous runs -------------------------------------------------------------------

struct RunCase {
  const char* name;
  uint8_t playMode;
  bool restartBackward;
  // The number of passes the run makes.
  uint16_t loopCount;
  std::vector<SndUniqueID> items;
  std::vector<SndUniqueID> expected;
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class RandomSequenceRunTest : public RandomSequenceTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RandomSequenceRunTest, RunsItsPassesAndStops) {
  SndRandomSequenceDesc desc = Desc(GetParam().playMode, Items(GetParam().items));
  desc.restartBackward = GetParam().restartBackward;
  desc.loopCount = GetParam().loopCount;
  desc.continuous = true;
  Make(desc);
  EXPECT_EQ(Run(objectA), GetParam().expected);
}

// In a back-and-forth run a pass goes to the far end and back to the first item, which the next
// pass does not play again: two passes of three items give 1 + 2 x 4 = 9 plays. Wrapping passes
// simply follow each other, giving 2 x 3 = 6. A single item plays once per pass either way.
INSTANTIATE_TEST_SUITE_P(
    Runs, RandomSequenceRunTest,
    ::testing::Values(
        RunCase{"back_and_forth_two_passes", 1, true, 2, {kX, kY, kZ}, {kX, kY, kZ, kY, kX, kY, kZ, kY, kX}},
        RunCase{"wrapping_two_passes", 1, false, 2, {kX, kY, kZ}, {kX, kY, kZ, kX, kY, kZ}},
        RunCase{"one_pass", 1, false, 1, {kX, kY, kZ}, {kX, kY, kZ}},
        RunCase{"one_item_three_passes", 1, false, 3, {kY}, {kY, kY, kY}},
        RunCase{"one_item_back_and_forth", 1, true, 2, {kY}, {kY, kY}},
        RunCase{"an_empty_playlist", 0, false, 2, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RandomSequenceTest, ARandomRunPlaysEachItemOncePerPass) {
  SndRandomSequenceDesc desc = Desc(0, Items({kX, kY, kZ}));
  desc.randomMode = 1;
  desc.loopCount = 3;
  Make(desc);
  std::vector<SndUniqueID> played = Run(objectA);
  // Three passes of three items give nine plays. They are sorted below because the order within a
  // pass is random, so the comparison shows that each item came up three times.
  ASSERT_EQ(played.size(), 9u);
  std::sort(played.begin(), played.end());
  EXPECT_EQ(played, (std::vector<SndUniqueID>{kX, kX, kX, kY, kY, kY, kZ, kZ, kZ}));
  EXPECT_EQ(container->GetNumObjectStates(), 0u) << "a run keeps its own state";
}

// ---- what the child is handed ------------------------------------------------------------

TEST_F(RandomSequenceTest, TheChildSeesItsIndexInThePlayHistory) {
  Make(Desc(1, Items({kX, kY})));
  SndPlaybackParams params;
  // The history arrives with one level in use, at position 7, and with the continuous bits of
  // levels 0 and 1 set. Bit 1 is left over above the current depth, so the container has to clear
  // it when it adds its own level there.
  params.playHistory.depth = 1;
  params.playHistory.positions[0] = 7;
  params.playHistory.continuousBits = 0x3;
  PlaySteps(0, objectA);
  container->Play(params);
  // Puts the depth back so that the second play also enters with one level, whatever the first
  // play left in the params.
  params.playHistory.depth = 1;
  container->Play(params);
  ASSERT_EQ(histories.size(), 2u);
  EXPECT_EQ(histories[1].depth, 2u);
  EXPECT_EQ(histories[1].positions[0], 7u);
  EXPECT_EQ(histories[1].positions[1], 1u);
  // The bits go from 0x3 to 0x1: bit 1 belongs to the level the container added, while the
  // caller's bit 0 is kept.
  EXPECT_EQ(histories[1].continuousBits, 0x1u) << "a step play's level is not continuous";
}

TEST_F(RandomSequenceTest, LevelsPastThoseKeptAreNeverWritten) {
  SndPlayHistory history;
  history.depth = SndPlayHistory::kMaxLevels;
  // With every bit set, a push of a level that is not continuous would show if it cleared any of
  // them.
  history.continuousBits = 0xFFFFFFFFu;
  const SndPlayHistory before = history;
  SndPlayHistoryOps::Push(history, 5, false);
  // The depth still counts the extra level, so pushes and pops stay in balance, though neither a
  // position nor a bit is stored for it.
  EXPECT_EQ(history.depth, SndPlayHistory::kMaxLevels + 1);
  EXPECT_EQ(history.continuousBits, before.continuousBits);
  EXPECT_EQ(std::memcmp(history.positions, before.positions, sizeof(history.positions)), 0);
  // A level with no stored bit reads as not continuous, even though all the stored bits are set.
  EXPECT_FALSE(SndPlayHistoryOps::IsContinuous(history, SndPlayHistory::kMaxLevels));
}

// A history of `depth` levels and its continuous bits, with the depth expected after unwinding.
// Bit n describes level n, which is the top level when the depth is n + 1.
struct UnwindCase {
  const char* name;
  uint32_t depth;
  uint32_t bits;
  uint32_t expected;
};

void PrintTo(const UnwindCase& c, std::ostream* os) {
  *os << c.name;
}

class PlayHistoryUnwindTest : public ::testing::TestWithParam<UnwindCase> {};

TEST_P(PlayHistoryUnwindTest, StopsAtTheLastContinuousLevelOrAt0) {
  SndPlayHistory history;
  history.depth = GetParam().depth;
  history.continuousBits = GetParam().bits;
  SndPlayHistoryOps::UnwindToContinuous(history);
  EXPECT_EQ(history.depth, GetParam().expected);
}

// From depth 4 with bits 0x2, levels 3 and 2 are dropped and the unwinding stops at depth 2, whose
// top level 1 has its bit set; it is kept, not dropped. From depth 40, the levels without a stored
// bit are dropped until bit 31 stops the unwinding at depth 32.
INSTANTIATE_TEST_SUITE_P(Levels, PlayHistoryUnwindTest,
                         ::testing::Values(UnwindCase{"nothing_continuous_stops_at_0", 3, 0, 0},
                                           UnwindCase{"already_at_0", 0, 0, 0},
                                           UnwindCase{"below_a_continuous_level", 4, 0x2, 2},
                                           UnwindCase{"on_a_continuous_level", 2, 0x2, 2},
                                           UnwindCase{"past_the_kept_levels", 40, 0x80000000u, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- transition times ----------------------------------------------------------------------

struct SamplesCase {
  const char* name;
  float ms;
  uint32_t expected;
};

void PrintTo(const SamplesCase& c, std::ostream* os) {
  *os << c.name;
}

class MsToSamplesTest : public ::testing::TestWithParam<SamplesCase> {};

TEST_P(MsToSamplesTest, OnlyAFiniteTimeBecomesSamples) {
  // The conversion depends on this global, so it is put back to its defaults in case another test
  // changed it.
  g_SndOutputTiming = SndOutputTiming{};
  EXPECT_EQ(SndMsToSamples(GetParam().ms), GetParam().expected);
}

// The defaults give 48 samples per millisecond: 500 ms is 24000, and 0.03125 ms is 1.5, rounded up
// to 2. The huge time would be 4.8e13 samples, past what 32 bits hold, so it stops at the largest
// value instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Times, MsToSamplesTest,
    ::testing::Values(SamplesCase{"half_a_second", 500.0f, 24000}, SamplesCase{"rounds_half_up", 0.03125f, 2},
                      SamplesCase{"zero", 0.0f, 0}, SamplesCase{"negative_gives_0", -20.0f, 0},
                      SamplesCase{"nan_gives_0", std::numeric_limits<float>::quiet_NaN(), 0},
                      SamplesCase{"infinite_gives_0", std::numeric_limits<float>::infinity(), 0},
                      SamplesCase{"huge_saturates", 1.0e12f, std::numeric_limits<uint32_t>::max()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RandomSequenceTest, TheTransitionTimeIsNeverNegativeNorNaN) {
  SndRandomSequenceDesc desc = Desc(1, Items({kX}));
  desc.transitionTime = 100.0f;
  // Equal ends leave nothing to chance: the random offset is -50, and 100 - 50 gives 50.
  desc.transitionMin = -50.0f;
  desc.transitionMax = -50.0f;
  Make(desc);
  EXPECT_FLOAT_EQ(container->GetTransitionTime(objectA), 50.0f);
  container->SetTransitionTimes(-300.0f, 0.0f, 0.0f);
  EXPECT_EQ(container->GetTransitionTime(objectA), 0.0f);
  container->SetTransitionTimes(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
  EXPECT_EQ(container->GetTransitionTime(objectA), 0.0f);
  // A time without end, or a sum past the largest number, is the longest time.
  container->SetTransitionTimes(std::numeric_limits<float>::infinity(), 0.0f, 0.0f);
  EXPECT_EQ(container->GetTransitionTime(objectA), std::numeric_limits<float>::max());
  // Each value is finite, but 3.0e38 + 3.0e38 is more than a float can hold, so the sum has to be
  // brought back to the largest float.
  container->SetTransitionTimes(3.0e38f, 3.0e38f, 3.0e38f);
  EXPECT_EQ(container->GetTransitionTime(objectA), std::numeric_limits<float>::max());
  container->SetTransitionTimes(100.0f, 0.0f, 40.0f);
  // The offset lies between 0 and 40 and is drawn at each call, so several draws are checked
  // against the range rather than against one value.
  for (int i = 0; i < 20; ++i) {
    const float time = container->GetTransitionTime(objectA);
    EXPECT_GE(time, 100.0f);
    EXPECT_LE(time, 140.0f);
  }
}

// ---- the item --------------------------------------------------------------------------------

TEST_F(RandomSequenceTest, ReadsItsSettingsChildrenAndPlaylist) {
  SndRandomSequenceDesc desc = Desc(0, {{kX, 50}, {kY, 80}, {kMissing, 10}});
  desc.loopCount = 0;
  desc.avoidRepeat = 2;
  desc.transitionMode = 0x35;
  desc.randomMode = 1;
  desc.resetEachPlay = true;
  desc.continuous = true;
  // The item goes through the bank loader here rather than Make, so the container is looked up by
  // ID and the fixture's own pointer stays null.
  ASSERT_EQ(LoadKept({quill::tools::RandomSequenceItem(kContainer, desc)}), SND_Success);
  auto* const loaded = FindNode<CSndRandomSequenceContainer>(kContainer);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetCategory(), 2u);
  // kMissing is in the playlist but not in the child list, which is why there are two children
  // here and three playlist items below.
  EXPECT_EQ(loaded->GetNumChildren(), 2u);
  EXPECT_EQ(children[0]->GetParentNode(), loaded);
  EXPECT_EQ(loaded->GetTransitionMode(), 5u) << "low 4 bits";
  EXPECT_EQ(loaded->GetRandomMode(), 1u);
  EXPECT_EQ(loaded->GetAvoidRepeatCount(), 2u);
  EXPECT_EQ(loaded->GetLoopCount(), 0u);
  EXPECT_EQ(loaded->GetFlags(), kSndRSUseWeights | kSndRSResetEachPlay | kSndRSContinuous);
  ASSERT_NE(loaded->GetPlaylist(), nullptr);
  EXPECT_EQ(loaded->GetPlaylist()->Length(), 3u) << "an item whose child is not loaded counts";
  // The weight of the item without a loaded child counts as well: 50 + 80 + 10.
  EXPECT_EQ(loaded->GetPlaylist()->TotalWeight(), 140u);
  const SndLoopRecord loop = loaded->GetLoopRecord();
  // A loop count of 0 means a loop without end.
  EXPECT_EQ(loop.flags, SndLoopRecord::kLooping | SndLoopRecord::kInfinite);
}

struct RefusalCase {
  const char* name;
  uint8_t playMode;
  std::vector<SndPlaylistItemDesc> items;
  SNDRESULT result;
  uint32_t extraChildren = 0; // counts the item cannot hold, refused before any allocation
  uint16_t extraItems = 0;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class RandomSequenceRefusalTest : public RandomSequenceTest,
                                  public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RandomSequenceRefusalTest, RefusesTheItemAndLetsItsChildrenGo) {
  SndRandomSequenceDesc desc = Desc(GetParam().playMode, GetParam().items);
  // Set by hand so that the child list is valid in every row; with the repeated ID, Desc would
  // have listed kX twice as a child, and the refusal might not come from the playlist.
  desc.children = {kX, kY};
  desc.extraChildren = GetParam().extraChildren;
  desc.extraItems = GetParam().extraItems;
  EXPECT_EQ(LoadKept({quill::tools::RandomSequenceItem(kContainer, desc)}), GetParam().result);
  // After a refused load no child may still point to the container as its parent, whether or not
  // it had been attached before the error was found.
  EXPECT_EQ(children[0]->GetParentNode(), nullptr);
  EXPECT_EQ(children[1]->GetParentNode(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Items, RandomSequenceRefusalTest,
    ::testing::Values(
        RefusalCase{"an_id_twice_in_a_random_playlist", 0, {{kX, 50}, {kX, 50}}, static_cast<SNDRESULT>(35)},
        RefusalCase{"an_unknown_play_mode", 2, {{kX, 50}}, SND_InvalidParameter},
        RefusalCase{"children_past_the_end", 0, {{kX, 50}}, SND_Fail, 1u << 30, 0},
        RefusalCase{"items_past_the_end", 0, {{kX, 50}}, SND_Fail, 0, 60000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RandomSequenceTest, ASequencePlaylistMayRepeatAnItem) {
  SndRandomSequenceDesc desc = Desc(1, {{kX, 50}, {kX, 50}, {kY, 50}});
  // The child list names kX once although the playlist has it twice, as a container refuses a
  // child it already has.
  desc.children = {kX, kY};
  Make(desc);
  EXPECT_EQ(PlaySteps(3, objectA), (std::vector<SndUniqueID>{kX, kX, kY}));
}

struct ChildCase {
  const char* name;
  SndUniqueID child; // 1 stands for the container's own ID
  SNDRESULT result;
};

void PrintTo(const ChildCase& c, std::ostream* os) {
  *os << c.name;
}

class RandomSequenceChildTest : public RandomSequenceTest, public ::testing::WithParamInterface<ChildCase> {};

TEST_P(RandomSequenceChildTest, TakesOrRefusesTheChild) {
  container = CSndRandomSequenceContainer::Create(kContainer, 0);
  quill::tools::SndTestBus* const bus = quill::tools::SndTestBus::Create(20);
  // kY is a child before the case under test runs, so adding it again in that row meets the
  // refusal of a repeated child.
  ASSERT_EQ(container->AddChild(kY), SND_Success);
  const SndUniqueID child = GetParam().child == 1 ? kContainer : GetParam().child;
  EXPECT_EQ(container->AddChild(child), GetParam().result);
  // TearDown will call this again through ReleaseKept, by then on a container with no children.
  container->RemoveAllChildren();
  bus->Release();
}

INSTANTIATE_TEST_SUITE_P(Children, RandomSequenceChildTest,
                         ::testing::Values(ChildCase{"a_sound", kX, SND_Success},
                                           ChildCase{"a_bus_gives_4", 20, static_cast<SNDRESULT>(4)},
                                           ChildCase{"its_own_child_again_gives_21", kY,
                                                     static_cast<SNDRESULT>(21)},
                                           ChildCase{"itself_gives_23", 1, static_cast<SNDRESULT>(23)}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
