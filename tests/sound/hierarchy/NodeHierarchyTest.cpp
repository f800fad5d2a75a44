// Nodes in the index and in the hierarchy: references through the node table, the last
// release, the activity record, the walks up through parents and buses, preparing by
// ID, and the requests of actions.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "support/sound/SndSyncFakes.h"

namespace {

using quill::test::FakePlaybackInstance;
using quill::test::NodeTest;
using quill::tools::NodeBaseRecord;
using quill::tools::SndNodeBaseDesc;
using quill::tools::SndTestBus;
using quill::tools::SndTestContainer;
using quill::tools::SndTestSound;

// Containers, buses and sounds share this one table, so a parent, a bus and a child make it 3.
uint32_t NodesIndexed() {
  return g_pIndex->GetTable(SndIndexTable::AudioNodes).GetCount();
}

// ---- the last release ---------------------------------------------------------------

enum class ReleaseOrder { ChildFirst, OwnersFirst };

// The two fields after the name are crossed in the table below, which gives four cases: with or
// without links, and with the child or its owners released first.
struct ReleaseCase {
  const char* name;
  bool linked; // under a parent and routed to a bus, through its record
  ReleaseOrder order;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) {
  *os << c.name;
}

class LastReleaseTest : public NodeTest, public ::testing::WithParamInterface<ReleaseCase> {};

// The node leaves the table and both child lists before it is freed: each owner found
// the child's memory still there (ASan would stop a read of freed memory) and its ID no
// longer in the table. An owner whose own reference went first dies with its child's
// release, inside the table's lock.
TEST_P(LastReleaseTest, LeavesTheIndexAndBothChildListsBeforeItIsFreed) {
  const ReleaseCase& c = GetParam();
  SndTestContainer* const parent = SndTestContainer::Create(10);
  SndTestBus* const bus = SndTestBus::Create(20);
  SndTestSound* const sound = SndTestSound::Create(30);
  ASSERT_NE(sound, nullptr);
  if (c.linked) {
    // The record holds IDs, not pointers. Reading it is what links the sound, so nodes 10 and 20
    // have to be in the index by then.
    SndNodeBaseDesc desc;
    desc.outputBusID = 20;
    desc.parentID = 10;
    ASSERT_EQ(Read(*sound, NodeBaseRecord(desc, false)), SND_Success);
    ASSERT_EQ(sound->GetParentNode(), parent);
    ASSERT_EQ(sound->GetOutputBusNode(), bus);
    // Create leaves one reference with the caller and the link adds the second, so the count is 2
    // until either side lets go.
    EXPECT_EQ(RefCount(*parent), 2u) << "the child holds one";
    EXPECT_EQ(RefCount(*bus), 2u);
  }
  ASSERT_EQ(NodesIndexed(), 3u);

  // Copies of what the owners recorded. The owners are freed before the checks at the end, so
  // their own lists can't be read there.
  std::vector<quill::tools::SndTestRemoval> parentRemovals;
  std::vector<quill::tools::SndTestRemoval> busRemovals;
  if (c.order == ReleaseOrder::OwnersFirst) {
    parent->Release();
    bus->Release();
    // Linked owners survive their release on the child's reference, so all 3 nodes stay indexed.
    // Unlinked ones go at once and leave the sound alone, 1.
    EXPECT_EQ(NodesIndexed(), c.linked ? 3u : 1u);
    if (c.linked) {
      EXPECT_EQ(sound->Release(), 0u);
      EXPECT_EQ(NodesIndexed(), 0u) << "the owners went with their last child";
      // Parent and bus are freed by now and their records went with them, so the checks on
      // removals below can't apply to this case.
      return;
    }
    EXPECT_EQ(sound->Release(), 0u);
  } else {
    EXPECT_EQ(sound->Release(), 0u);
    // Taken between the child's release and the owners': earlier the lists would hold no removal
    // yet, later they would be freed memory.
    parentRemovals = parent->removals;
    busRemovals = bus->removals;
    EXPECT_TRUE(parent->children.empty());
    EXPECT_TRUE(bus->children.empty());
    EXPECT_EQ(RefCount(*parent), 1u);
    EXPECT_EQ(RefCount(*bus), 1u);
    // The sound is gone, but parent and bus still have the test's own reference, so two nodes
    // remain until the releases below.
    EXPECT_EQ(NodesIndexed(), 2u);
    parent->Release();
    bus->Release();
  }
  EXPECT_EQ(NodesIndexed(), 0u);
  if (c.linked) {
    ASSERT_EQ(parentRemovals.size(), 1u);
    ASSERT_EQ(busRemovals.size(), 1u);
    EXPECT_EQ(parentRemovals[0].childID, 30u);
    // The parent looked the ID up while it was being told of the removal. False means that the
    // child had left the table before it left the list.
    EXPECT_FALSE(parentRemovals[0].childStillIndexed);
    EXPECT_FALSE(busRemovals[0].childStillIndexed);
  } else {
    EXPECT_TRUE(parentRemovals.empty());
  }
}

// The names become part of the test names, so they must be unique and keep to letters, digits and
// underscores.
const ReleaseCase kReleaseCases[] = {
    {"alone", false, ReleaseOrder::ChildFirst},
    {"alone_after_the_others", false, ReleaseOrder::OwnersFirst},
    {"child_of_a_parent_and_a_bus", true, ReleaseOrder::ChildFirst},
    {"child_outliving_the_banks_references_on_its_owners", true, ReleaseOrder::OwnersFirst},
};

INSTANTIATE_TEST_SUITE_P(Nodes, LastReleaseTest, ::testing::ValuesIn(kReleaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// AddRef and Release return the count that results. Here it goes 1 at creation, 2 by AddRef, 3 by
// the lookup, then 2, 1 and 0. The type code is read before the last release, while the node still
// exists.
TEST_F(NodeTest, ReferencesGoThroughTheNodeTable) {
  SndTestSound* const sound = SndTestSound::Create(1);
  EXPECT_EQ(sound->AddRef(), 2u);
  CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(1);
  EXPECT_EQ(found, sound);
  EXPECT_EQ(found->Release(), 2u);
  EXPECT_EQ(sound->Release(), 1u);
  EXPECT_EQ(sound->GetTypeCode(), 4u);
  EXPECT_EQ(sound->Release(), 0u);
}

// ---- the activity record ------------------------------------------------------------

TEST_F(NodeTest, TheActivityRecordLivesExactlyWhileAnythingKeepsTheNodeActive) {
  SndTestSound* const sound = SndTestSound::Create(1);
  FakePlaybackInstance first;
  FakePlaybackInstance second;
  EXPECT_FALSE(sound->IsActive());

  // Four things will keep the node active in turn: two instances, a play count and an activity
  // count. They are then taken away one at a time, and the node must stay active until the last is
  // gone.
  ASSERT_TRUE(sound->AddPlaybackInstance(first));
  ASSERT_TRUE(sound->AddPlaybackInstance(second));
  EXPECT_EQ(sound->GetFirstPlaybackInstance(), &second) << "the newest at the front";
  EXPECT_EQ(second.m_pNextInNode, &first);
  FakePlaybackInstance stranger;
  EXPECT_EQ(sound->RemovePlaybackInstance(stranger), SND_Fail);
  EXPECT_EQ(sound->GetFirstPlaybackInstance(), &second) << "a failed removal changes nothing";

  uint32_t freed = 0;
  // Counted without a game object and over all routes. The decrement below has to name the same
  // object and routes to give back exactly this count.
  EXPECT_TRUE(sound->IncrementPlayCount(50.0f, nullptr, kSndCountAllRoutes, freed, false));
  EXPECT_TRUE(sound->IncrementActivityCount(kSndCountAllRoutes));
  EXPECT_EQ(sound->RemovePlaybackInstance(second), SND_Success);
  EXPECT_EQ(sound->RemovePlaybackInstance(first), SND_Success);
  EXPECT_TRUE(sound->IsActive()) << "counts remain";
  sound->DecrementPlayCount(nullptr, kSndCountAllRoutes);
  EXPECT_TRUE(sound->IsActive()) << "the activity count remains";
  sound->DecrementActivityCount(kSndCountAllRoutes);
  EXPECT_FALSE(sound->IsActive());
  // Fails as for a stranger, this time on a node that has gone idle and has no instances left.
  EXPECT_EQ(sound->RemovePlaybackInstance(first), SND_Fail);

  // A second round on the same node: having gone idle once must not stop it from becoming active
  // again, nor from going idle again.
  ASSERT_TRUE(sound->AddPlaybackInstance(first));
  EXPECT_TRUE(sound->IsActive());
  EXPECT_EQ(sound->RemovePlaybackInstance(first), SND_Success);
  EXPECT_FALSE(sound->IsActive());
  sound->Release();
}

// Counts follow the routes they are given besides the parent: the output bus, the motion
// bus. Each is made active by the count and freed of its record by the decrement.
TEST_F(NodeTest, CountsFollowTheParentAndTheRoutesAskedFor) {
  SndTestContainer* const parent = SndTestContainer::Create(10);
  SndTestBus* const bus = SndTestBus::Create(20);
  SndTestBus* const motionBus = SndTestBus::Create(21, true);
  SndTestSound* const sound = SndTestSound::Create(30);
  SndNodeBaseDesc desc;
  desc.parentID = 10;
  desc.outputBusID = 20;
  desc.feedback.busID = 21;
  // Feedback values need two flags that go together: the record is written with true, and Read
  // gets true as its last argument. The tests without a motion bus leave both off.
  ASSERT_EQ(Read(*sound, NodeBaseRecord(desc, true), false, true), SND_Success);
  ASSERT_EQ(sound->GetFeedbackBusNode(), motionBus);

  // With routes 0 the parent alone is made active besides the sound, since it is followed whatever
  // the mask. Each single flag adds its own bus, and the full mask adds both.
  for (const uint32_t routes : {0u, kSndCountRouteBus, kSndCountRouteFeedbackBus, kSndCountAllRoutes}) {
    EXPECT_TRUE(sound->IncrementActivityCount(routes));
    EXPECT_TRUE(parent->IsActive());
    EXPECT_EQ(bus->IsActive(), (routes & kSndCountRouteBus) != 0) << routes;
    EXPECT_EQ(motionBus->IsActive(), (routes & kSndCountRouteFeedbackBus) != 0) << routes;
    // Must get the same mask as the increment. A narrower one would leave a count on a bus, which
    // would then still be active in the next round.
    sound->DecrementActivityCount(routes);
    EXPECT_FALSE(sound->IsActive());
    EXPECT_FALSE(parent->IsActive());
    EXPECT_FALSE(bus->IsActive());
    EXPECT_FALSE(motionBus->IsActive());
  }
  sound->Release();
  parent->Release();
  bus->Release();
  motionBus->Release();
}

// ---- walks --------------------------------------------------------------------------

// top (10) > middle (11) > sound (12); the sound routes to bus 21 under master 20, the
// middle to bus 22. Only the first bus met on the way up is examined.
class WalkTest : public NodeTest {
protected:
  void SetUp() override {
    // The base fixture is set up before the first node is made and torn down after the last is
    // released, so it spans their whole life.
    NodeTest::SetUp();
    // The six nodes are made before the first ASSERT. A fatal failure in SetUp skips the test body
    // but still runs TearDown, which releases every one of these pointers without a null check.
    top = SndTestContainer::Create(10);
    middle = SndTestContainer::Create(11);
    sound = SndTestSound::Create(12);
    master = SndTestBus::Create(20);
    bus = SndTestBus::Create(21);
    otherBus = SndTestBus::Create(22);
    bus->SetParent(master); // buses nest through a reader of their own; here by hand
    SndNodeBaseDesc middleDesc;
    middleDesc.parentID = 10;
    middleDesc.outputBusID = 22;
    middleDesc.limitOverridesParent = MiddleLimitsItsOwn() ? 1 : 0;
    ASSERT_EQ(Read(*middle, NodeBaseRecord(middleDesc, false)), SND_Success);
    SndNodeBaseDesc soundDesc;
    soundDesc.parentID = 11;
    soundDesc.outputBusID = 21;
    ASSERT_EQ(Read(*sound, NodeBaseRecord(soundDesc, false)), SND_Success);
  }
  void TearDown() override {
    sound->Release();
    middle->Release();
    top->Release();
    // Takes back the link made by hand in SetUp while both buses are still alive.
    bus->SetParent(nullptr);
    bus->Release();
    otherBus->Release();
    master->Release();
    NodeTest::TearDown();
  }
  // Read by SetUp while it writes the middle node's record. SetUp runs after construction, so the
  // override of a derived fixture is the one called.
  virtual bool MiddleLimitsItsOwn() const { return false; }

  SndTestContainer* top = nullptr;
  SndTestContainer* middle = nullptr;
  SndTestSound* sound = nullptr;
  SndTestBus* master = nullptr;
  SndTestBus* bus = nullptr;
  SndTestBus* otherBus = nullptr;
};

TEST_F(WalkTest, IsOrIsChildOfComparesTheNodesAboveAndTheFirstBusMet) {
  // In the order of the walk: the sound itself, its two parents, then the sound's bus and the
  // master above it.
  for (const SndUniqueID id : {12u, 11u, 10u, 21u, 20u}) {
    EXPECT_TRUE(sound->IsOrIsChildOf(id)) << id;
    EXPECT_TRUE(sound->IsOrIsChildOfBus(id)) << id;
  }
  EXPECT_FALSE(sound->IsOrIsChildOf(22u)) << "the middle node's bus is not the first met";
  EXPECT_FALSE(sound->IsOrIsChildOfBus(22u));
  // Starting from the middle node, bus 22 is the first one met, so the same ID that failed for the
  // sound now matches.
  EXPECT_TRUE(middle->IsOrIsChildOf(22u));
  EXPECT_FALSE(sound->IsOrIsChildOf(99u));
}

class OverridingWalkTest : public WalkTest {
protected:
  bool MiddleLimitsItsOwn() const override { return true; }
};

// Past a node whose instance limit overrides its parent's, the nodes above it are not
// compared; the continuous playback's form compares them all the same.
TEST_F(OverridingWalkTest, ALimitThatOverridesItsParentEndsTheComparison) {
  // The walk compares 12 and 11, finds that 11 overrides its parent's limit, and so leaves 10 out.
  EXPECT_TRUE(sound->IsOrIsChildOf(11u)) << "the overriding node itself is compared";
  EXPECT_FALSE(sound->IsOrIsChildOf(10u));
  EXPECT_TRUE(sound->IsOrIsChildOf(20u)) << "the bus met first is still examined";
  EXPECT_TRUE(sound->IsOrIsChildOfBus(10u));
}

TEST_F(WalkTest, MixingAndLimitingBusesAreAskedOfTheBusElseOfTheParent) {
  EXPECT_EQ(sound->GetMixingBus(), nullptr) << "no bus mixes";
  // Bus 21 does not mix yet, so the question goes on to its parent, 20. Once 21 mixes as well, the
  // nearer bus is the answer.
  master->mixes = true;
  EXPECT_EQ(sound->GetMixingBus(), master);
  bus->mixes = true;
  EXPECT_EQ(sound->GetMixingBus(), bus);
  otherBus->limitsOwn = true;
  EXPECT_EQ(sound->GetLimitingBus(), nullptr) << "the sound's own bus is asked, not the parent";
  EXPECT_EQ(middle->GetLimitingBus(), otherBus);
  // With neither a bus nor a parent there is nobody to ask, and the answer is null.
  SndTestSound* const loose = SndTestSound::Create(40);
  EXPECT_EQ(loose->GetMixingBus(), nullptr);
  loose->Release();
}

TEST_F(WalkTest, ExceptParentCheckSkipsANodeWhoseAncestorIsExcepted) {
  // Node 10 is two levels above the sound, so the check has to look past the direct parent to find
  // it.
  const SndUniqueID excepted[] = {10};
  SndNodeActionExceptParams params;
  params.kind = SndNodeActionKind::Pause;
  params.except = {excepted, 1};
  sound->ExecuteActionExceptParentCheck(params);
  EXPECT_TRUE(sound->exceptActions.empty());

  // 12 is the sound itself and 77 is no node of this tree. Neither is an ancestor, so the action
  // goes through despite the sound's own ID being listed.
  const SndUniqueID self[] = {12, 77};
  params.except = {self, 2};
  sound->ExecuteActionExceptParentCheck(params);
  ASSERT_EQ(sound->exceptActions.size(), 1u) << "only ancestors are looked for";
  EXPECT_EQ(sound->exceptActions[0].kind, SndNodeActionKind::Pause);
}

TEST_F(NodeTest, StopPauseAndResumeBuildPlainRequests) {
  SndTestSound* const sound = SndTestSound::Create(1);
  CSndRegisteredObj object(5);
  // The arguments are the object, the playing ID, the transition in milliseconds and the curve, as
  // the checks on the first action below show.
  sound->Stop(&object, 7, 250, 3);
  sound->Pause(nullptr, 0, 0, 4);
  sound->Resume(&object, 0, 100, 8);
  ASSERT_EQ(sound->actions.size(), 3u);
  const SndNodeActionKind kinds[] = {SndNodeActionKind::Stop, SndNodeActionKind::Pause,
                                     SndNodeActionKind::Resume};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sound->actions[i].kind, kinds[i]);
    EXPECT_FALSE(sound->actions[i].global);
    EXPECT_FALSE(sound->actions[i].resumeAll);
  }
  EXPECT_EQ(sound->actions[0].gameObj, &object);
  EXPECT_EQ(sound->actions[0].playingID, 7u);
  EXPECT_EQ(sound->actions[0].transitionMs, 250u);
  EXPECT_EQ(sound->actions[0].curve, 3u);
  EXPECT_EQ(sound->actions[2].curve, 8u);
  sound->Release();
}

// ---- preparing by ID ----------------------------------------------------------------

TEST_F(NodeTest, PreparingByIDKeepsOneReferenceUntilTheUnprepare) {
  // No node has ID 5 yet, so there is nothing to hold a reference on and preparing fails.
  EXPECT_EQ(CSndParameterNodeBase::PrepareNodeData(5), SND_Fail);
  CSndParameterNodeBase::UnPrepareNodeData(5); // nothing to do, nothing done

  SndTestSound* const sound = SndTestSound::Create(5);
  EXPECT_EQ(CSndParameterNodeBase::PrepareNodeData(5), SND_Success);
  EXPECT_EQ(RefCount(*sound), 2u);
  CSndParameterNodeBase::UnPrepareNodeData(5);
  EXPECT_EQ(RefCount(*sound), 1u);
  sound->Release();
}

// ---- layers ------------------------------------------------------------------------

TEST_F(NodeTest, LayersJoinAndLeaveTheNodesList) {
  SndTestSound* const sound = SndTestSound::Create(1);
  quill::test::FakeLayer first;
  quill::test::FakeLayer second;
  EXPECT_EQ(sound->DissociateLayer(&first), SND_Fail) << "no list yet";
  EXPECT_EQ(sound->AssociateLayer(&first), SND_Success);
  EXPECT_EQ(sound->AssociateLayer(&second), SND_Success);
  EXPECT_EQ(sound->GetNumLayers(), 2u);
  EXPECT_EQ(sound->DissociateLayer(&first), SND_Success);
  EXPECT_EQ(sound->DissociateLayer(&first), SND_Fail) << "not listed any more";
  EXPECT_EQ(sound->GetNumLayers(), 1u);
  // Two joins and one successful leave make 3. The two failed calls changed no list and add
  // nothing.
  EXPECT_EQ(sound->recalcs, 3u) << "each change recomputes";
  sound->Release();
}

// ---- playback instances -------------------------------------------------------------

TEST_F(NodeTest, PlaybackInstancesAreMadeByTheVoicePipeline) {
  SndTestSound* const sound = SndTestSound::Create(1);
  SndPriorityRecord priority;
  SndPlaybackParams params;
  EXPECT_EQ(sound->CreatePlaybackInstance(nullptr, params, priority), nullptr);
  // The result is null, so the renderer's counter is what shows that the node handed the request
  // on instead of giving up by itself.
  EXPECT_EQ(renderer.newInstances, 1);
  sound->Release();
}

} // namespace
