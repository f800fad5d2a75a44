// Actor-mixers from writer-made items: the children they take and refuse, the
// references children hold on them, what they pass down to the children that are
// active, and a failed item that lets its children go.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "HierarchyItemSupport.h"
#include "sound/hierarchy/nodes/CSndActorMixer.h"
#include "tools/sound/SndObjectItems.h"

namespace {

using quill::tools::ActorMixerItem;
using quill::tools::NodeItem;
using quill::tools::SndNodeBaseDesc;
using quill::tools::SndTestBus;
using quill::tools::SndTestContainer;
using quill::tools::SndTestSound;

constexpr SndUniqueID kMixer = 1100;
constexpr SndUniqueID kBus = 20;

// Sounds 31 to 33 are loaded into the fixture's kept objects without a parent, so each test
// decides who takes them. The bus belongs to no loaded bank: the test itself holds the reference
// that Create gave and has to give it back.
class ActorMixerTest : public quill::test::HierarchyItemTest {
protected:
  void SetUp() override {
    HierarchyItemTest::SetUp();
    bus = SndTestBus::Create(kBus);
    // Three loaded sounds, 31 to 33, to be children.
    std::vector<quill::tools::SndBankItemDesc> sounds;
    for (SndUniqueID id : {31, 32, 33}) {
      sounds.push_back(NodeItem(SndBankItemType::Sound, id, SndNodeBaseDesc{}, false));
    }
    ASSERT_EQ(LoadKept(sounds), SND_Success);
  }
  void TearDown() override {
    // Goes before the base teardown, while the hierarchy the bus was created in is still set up.
    bus->Release();
    HierarchyItemTest::TearDown();
  }
  // The tests dereference the result unchecked, so ask only for a sound that has been loaded.
  static SndTestSound* Sound(SndUniqueID id) { return FindNode<SndTestSound>(id); }

  SndTestBus* bus = nullptr;
};

TEST_F(ActorMixerTest, ReadsItsRecordAndItsChildren) {
  SndNodeBaseDesc desc;
  desc.volume.value = -4.0f;
  desc.outputBusID = kBus;
  ASSERT_EQ(LoadKept({ActorMixerItem(kMixer, desc, false, {31, 32})}), SND_Success);
  CSndActorMixer* const mixer = FindNode<CSndActorMixer>(kMixer);
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(mixer->GetCategory(), 1u);
  // The record's volume of -4.0 reads back as an integer in tenths: -4.0 * 10 = -40.
  EXPECT_EQ(mixer->GetBaseVolume(), -40);
  EXPECT_EQ(mixer->GetOutputBusNode(), bus);
  EXPECT_EQ(mixer->GetNumChildren(), 2u);
  EXPECT_EQ(Sound(31)->GetParentNode(), mixer);
  EXPECT_EQ(Sound(32)->GetParentNode(), mixer);
  // Loaded like the other two but not in the mixer's list, so it must stay without a parent.
  EXPECT_EQ(Sound(33)->GetParentNode(), nullptr);
  EXPECT_EQ(RefCount(*mixer), 3u) << "the bank's and one per child";

  // There is room for four entries but only two children, so count must tell how many were filled,
  // not how many would fit.
  SndChildInfo info[4] = {};
  uint32_t count = 0;
  EXPECT_EQ(mixer->GetChildrenInfo(4, info, count, 1), SND_Success);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(info[0].childID, 31u);
  EXPECT_EQ(info[1].parentID, kMixer);
  EXPECT_EQ(info[1].depth, 1u);
}

struct ChildCase {
  const char* name;
  SndUniqueID child; // 1 stands for the mixer's own ID
  // Also settles the expected number of children: 32 is already in the mixer, so success makes it
  // 2 and a refusal leaves it at 1.
  SNDRESULT result;
};

void PrintTo(const ChildCase& c, std::ostream* os) {
  *os << c.name;
}

class ActorMixerChildTest : public ActorMixerTest, public ::testing::WithParamInterface<ChildCase> {};

TEST_P(ActorMixerChildTest, TakesOrRefusesTheChild) {
  // Made directly rather than loaded from an item, so no bank holds it and the last Release in the
  // test must bring its count to 0.
  CSndActorMixer* const mixer = CSndActorMixer::Create(kMixer);
  SndTestContainer* const other = SndTestContainer::Create(1200);
  ASSERT_EQ(other->AddChild(33), SND_Success); // 33 has a parent
  ASSERT_EQ(mixer->AddChild(32), SND_Success);
  const SndUniqueID child = GetParam().child == 1 ? kMixer : GetParam().child;
  EXPECT_EQ(mixer->AddChild(child), GetParam().result);
  EXPECT_EQ(mixer->GetNumChildren(), GetParam().result == SND_Success ? 2u : 1u);
  // Each child holds a reference on its parent, so the children have to go first; with 32 still
  // linked, the Release below would not return 0.
  mixer->RemoveAllChildren();
  EXPECT_EQ(mixer->GetNumChildren(), 0u);
  EXPECT_EQ(Sound(32)->GetParentNode(), nullptr);
  EXPECT_EQ(mixer->Release(), 0u) << "no child holds it any more";
  EXPECT_EQ(other->RemoveChild(33), SND_Success);
  other->Release();
}

// Having any parent is enough for a refusal with 21, even when that parent is the mixer asked: 32
// gets the same result as 33, which sits in another container.
INSTANTIATE_TEST_SUITE_P(
    Children, ActorMixerChildTest,
    ::testing::Values(ChildCase{"a_sound", 31, SND_Success},
                      ChildCase{"a_bus_gives_4", kBus, static_cast<SNDRESULT>(4)},
                      ChildCase{"a_child_with_a_parent_gives_21", 33, static_cast<SNDRESULT>(21)},
                      ChildCase{"its_own_child_again_gives_21", 32, static_cast<SNDRESULT>(21)},
                      ChildCase{"itself_gives_23", 1, static_cast<SNDRESULT>(23)},
                      ChildCase{"id_0_gives_14", 0, SND_InvalidPoolId},
                      ChildCase{"a_node_not_loaded_gives_15", 999, SND_IdNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

// A node above the mixer taken as its child would close a loop that every walk up the
// hierarchy (gathering parameters, counting plays) would follow for ever.
TEST_F(ActorMixerTest, ANodeAboveItIsRefusedAsItself) {
  // Builds the chain 1100 over 1101 over 1102, then asks 1102 to take 1100. A check for an
  // existing parent would let this through, since 1100 has none; only looking upwards from 1102
  // finds it.
  CSndActorMixer* const top = CSndActorMixer::Create(kMixer);
  CSndActorMixer* const middle = CSndActorMixer::Create(kMixer + 1);
  CSndActorMixer* const bottom = CSndActorMixer::Create(kMixer + 2);
  ASSERT_EQ(top->AddChild(kMixer + 1), SND_Success);
  ASSERT_EQ(middle->AddChild(kMixer + 2), SND_Success);
  EXPECT_EQ(bottom->AddChild(kMixer), static_cast<SNDRESULT>(23)) << "the top has no parent, yet lies above";
  EXPECT_EQ(top->GetParentNode(), nullptr);
  EXPECT_EQ(bottom->GetNumChildren(), 0u);
  // The links are undone before any Release, since a mixer still held by its child would not reach
  // 0.
  middle->RemoveAllChildren();
  top->RemoveAllChildren();
  EXPECT_EQ(bottom->Release(), 0u);
  EXPECT_EQ(middle->Release(), 0u);
  EXPECT_EQ(top->Release(), 0u);
}

TEST_F(ActorMixerTest, PassesDownToTheChildrenThatAreActive) {
  ASSERT_EQ(LoadKept({ActorMixerItem(kMixer, SndNodeBaseDesc{}, false, {31, 32, 33})}), SND_Success);
  CSndActorMixer* const mixer = FindNode<CSndActorMixer>(kMixer);
  // 31 and 33 are made active and 32 is left idle, so the three sounds cover active, idle, and
  // active but excepted.
  ASSERT_TRUE(Sound(31)->IncrementActivityCount(kSndCountAllRoutes));
  ASSERT_TRUE(Sound(33)->IncrementActivityCount(kSndCountAllRoutes));
  // Cleared after the activation, so that the notices and recalculations counted below come from
  // the mixer's calls alone.
  for (SndUniqueID id : {31, 32, 33}) {
    Sound(id)->notices.clear();
    Sound(id)->recalcs = 0;
  }
  mixer->NotifyParams({SndParam_Volume, -2.0f, nullptr, nullptr});
  mixer->RecalcNotification();
  SndNodeActionParams stop;
  mixer->ExecuteAction(stop);
  const SndUniqueID spared[] = {33};
  SndNodeActionExceptParams pause;
  pause.kind = SndNodeActionKind::Pause;
  pause.except = {spared, 1};
  mixer->ExecuteActionExcept(pause);

  // 31 is active and not excepted, so each of the four calls reaches it exactly once.
  EXPECT_EQ(Sound(31)->notices.size(), 1u);
  EXPECT_EQ(Sound(31)->recalcs, 1u);
  EXPECT_EQ(Sound(31)->actions.size(), 1u);
  EXPECT_EQ(Sound(31)->exceptActions.size(), 1u);
  EXPECT_TRUE(Sound(32)->notices.empty()) << "not active: nothing of it plays";
  EXPECT_EQ(Sound(32)->recalcs, 0u);
  EXPECT_TRUE(Sound(32)->actions.empty());
  EXPECT_EQ(Sound(33)->notices.size(), 1u);
  EXPECT_EQ(Sound(33)->actions.size(), 1u);
  EXPECT_TRUE(Sound(33)->exceptActions.empty()) << "excepted";
  // Takes back the activity raised above, one decrement for each increment and with the same
  // argument.
  Sound(31)->DecrementActivityCount(kSndCountAllRoutes);
  Sound(33)->DecrementActivityCount(kSndCountAllRoutes);
}

// Items come in no fixed order: a child listed before its own item is read links itself
// to the mixer its record names, and one that never comes leaves the mixer whole.
TEST_F(ActorMixerTest, AChildReadAfterTheMixerLinksItself) {
  // At this point 31 is loaded, 40 comes later and 999 never does. The load still succeeds, with
  // only 31 linked.
  ASSERT_EQ(LoadKept({ActorMixerItem(kMixer, SndNodeBaseDesc{}, false, {31, 40, 999})}), SND_Success);
  CSndActorMixer* const mixer = FindNode<CSndActorMixer>(kMixer);
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(mixer->GetNumChildren(), 1u);
  SndNodeBaseDesc inMixer;
  // The parent named in the sound's own record makes the link here, as the mixer's list was read
  // before 40 existed.
  inMixer.parentID = kMixer;
  ASSERT_EQ(LoadKept({NodeItem(SndBankItemType::Sound, 40, inMixer, false)}), SND_Success);
  EXPECT_EQ(mixer->GetNumChildren(), 2u);
  EXPECT_EQ(Sound(40)->GetParentNode(), mixer);
  // One for the bank, one for 31 and one for 40; the missing 999 holds nothing.
  EXPECT_EQ(RefCount(*mixer), 3u) << "the bank's and one per child";
}

// A failed item gives its children back: were they kept, each would keep the failed
// mixer alive in the node table, half read.
TEST_F(ActorMixerTest, AFailedItemLetsItsChildrenGo) {
  CSndBankObjectList objects;
  // The bus stands last in the list, so 31 and 32 come before the child that makes the item fail
  // with 4, and both must be without a parent afterwards.
  EXPECT_EQ(Load({ActorMixerItem(kMixer, SndNodeBaseDesc{}, false, {31, 32, kBus})}, objects),
            static_cast<SNDRESULT>(4));
  // The mixer being gone from the node table shows that no child still holds a reference on it.
  EXPECT_EQ(FindNode<CSndActorMixer>(kMixer), nullptr);
  EXPECT_EQ(Sound(31)->GetParentNode(), nullptr);
  EXPECT_EQ(Sound(32)->GetParentNode(), nullptr);
  // Here the listed child is acceptable and the item fails with another result. 31 can be listed
  // again because the first failure left it without a parent.
  EXPECT_EQ(Load({ActorMixerItem(kMixer, SndNodeBaseDesc{}, false, {31}, 1)}, objects), SND_Fail);
  EXPECT_EQ(FindNode<CSndActorMixer>(kMixer), nullptr);
  // Neither failed load may leave an object in the list.
  EXPECT_EQ(objects.Count(), 0u);
}

} // namespace
