// Every item of the hierarchy's bank objects, written whole with every part used, then
// cut at every byte: the cut item is refused, and nothing of it stays behind (not in
// the index, not in an owner's list, not holding a reference, not in the pool).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "HierarchyItemSupport.h"
#include "sound/core/engine/CSndAction.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndContainerItems.h"
#include "tools/sound/SndObjectItems.h"

namespace {

using namespace quill::tools;

// Loads each item from a table once whole and then at every shorter length, and compares the
// surroundings after each load with the state before it. The fixture first makes the objects that
// items point to, so a reference or child link left behind shows up on them. Each table row
// supplies a builder, the index table to search and whether the bank declares motion data. The
// whole load comes first and is undone completely, because the pool level taken after it is the
// baseline for the cuts.
constexpr SndUniqueID kParent = 10;
constexpr SndUniqueID kBus = 20;
constexpr SndUniqueID kMotionBus = 21;
// Each case builds its item under this one ID, so a single lookup in the case's table tells
// whether it stayed in the index.
constexpr SndUniqueID kItem = 1300;

// One row of the table. The name becomes part of the test name, so it must be unique and may hold
// only letters, digits and underscores.
struct CutCase {
  const char* name;
  SndIndexTable table;
  bool feedback; // the bank declares motion data
  // A builder rather than a finished item: the table is filled during static initialisation, while
  // the item's bytes are made only when the test runs.
  std::function<SndBankItemDesc()> item;
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

// Node settings shared by the container and feedback rows. The parent, output bus and motion bus
// must be the IDs the fixture creates, because ExpectNothingLeft looks for leftover links in
// exactly those objects.
SndNodeBaseDesc FullNode() {
  SndNodeBaseDesc node;
  node.effects = {{1, 500, 1, 0}};
  node.bypassBits = 0x2;
  node.outputBusID = kBus;
  node.parentID = kParent;
  node.volume = {-3.0f, -1.0f, 1.0f};
  node.curves = {LinearCurve(100, SndParam_Volume, 1, -10.0f)};
  node.feedback = {kMotionBus, {-2.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 0.0f}};
  return node;
}

const CutCase kCutCases[] = {
    {"state", SndIndexTable::States, false, [] { return StateItem(kItem, -1.0f, -2.0f, 3.0f, 4.0f); }},
    {"play_action", SndIndexTable::Actions, false,
     [] {
       return ActionRecordItem(kItem, kSndActionPlay,
                               {31, 1, 2, 3, PlayActionParams({10, 1, 2, 3}, 5, {{7, 8}})});
     }},
    {"stop_action", SndIndexTable::Actions, false,
     [] {
       return ActionRecordItem(kItem, 0x1040,
                               {31, 1, 0, 0, ActiveActionParams({10, 0, 0, 3}, {}, {{7, 8, 9}})});
     }},
    {"pause_action", SndIndexTable::Actions, false,
     [] {
       return ActionRecordItem(kItem, 0x2010,
                               {31, 0, 0, 0, ActiveActionParams({10, 0, 0, 3}, PauseSpecific(true))});
     }},
    {"volume_action", SndIndexTable::Actions, false,
     [] {
       return ActionRecordItem(
           kItem, 0xA011,
           {31, 0, 0, 0, ActiveActionParams({1, 2, 3, 4}, ValueSpecific(1, -3.0f, 0.0f, 1.0f))});
     }},
    {"seek_action", SndIndexTable::Actions, false,
     [] {
       return ActionRecordItem(kItem, 0xB0040,
                               {31, 0, 0, 0, SeekActionParams(true, 5.0f, 0.0f, 1.0f, true, {{4}})});
     }},
    {"bypass_action", SndIndexTable::Actions, false,
     [] {
       return ActionRecordItem(kItem, 0x70041, {31, 0, 0, 0, BypassActionParams(true, 3, {{4, 5}})});
     }},
    {"set_state_action", SndIndexTable::Actions, false,
     [] {
       return ActionRecordItem(kItem, 0x12000, {0, 0, 0, 0, GroupActionParams(1, 2)});
     }},
    {"resume_action", SndIndexTable::Actions, false,
     [] {
       return ActionRecordItem(kItem, 0x3040,
                               {31, 0, 0, 0, ActiveActionParams({10, 0, 0, 3}, ResumeSpecific(true), {{7}})});
     }},
    {"mute_action", SndIndexTable::Actions, false,
     [] {
       return ActionRecordItem(kItem, 0x6011, {31, 0, 0, 0, ActiveActionParams({10, 0, 0, 3})});
     }},
    {"set_switch_action", SndIndexTable::Actions, false,
     [] {
       return ActionRecordItem(kItem, 0x60011, {0, 0, 0, 0, GroupActionParams(1, 2)});
     }},
    {"break_action_without_block", SndIndexTable::Actions, false,
     [] {
       // With no parameter block the record is at its shortest, so the cuts here fall within the
       // fields that come before one.
       return ActionRecordItem(kItem, 0x90010, {31, 1, 1, 1, std::nullopt});
     }},
    {"set_game_parameter_action", SndIndexTable::Actions, false,
     [] {
       return ActionRecordItem(kItem, 0x61001, {0, 0, 0, 0, RTPCActionParams(1, 2.0f)});
     }},
    {"event", SndIndexTable::Events, false,
     [] {
       // Action 41 is listed twice, so a cut late in the list can come after several references
       // were taken; the check on 41 and 42 expects a count of 1 whichever were reached.
       return EventItem(kItem, {41, 42, 41});
     }},
    {"attenuation", SndIndexTable::Attenuations, false,
     [] {
       SndAttenuationDesc desc;
       desc.cone = true;
       desc.innerAngle = 90.0f;
       desc.outerAngle = 270.0f;
       // Entries are positions in the curves list below, and several share one: two use curve 0,
       // two use curve 1 and one has no curve.
       desc.uses = {0, 0, 1, kSndNoAttenuationCurve, 1};
       desc.curves = {FallingCurve(100.0f, -50.0f), FallingCurve(30.0f, 10.0f)};
       desc.rtpc = {{1, 2, 3, FallingCurve(5.0f, 6.0f)}, {4, 5, 6, FallingCurve(7.0f, 8.0f)}};
       return AttenuationItem(kItem, desc);
     }},
    {"random_sequence_container", SndIndexTable::AudioNodes, true,
     [] {
       SndRandomSequenceDesc desc;
       desc.node = FullNode();
       desc.loopCount = 3;
       desc.transitionTime = 200.0f;
       desc.avoidRepeat = 1;
       desc.transitionMode = 1;
       desc.children = {31, 32};
       // The playlist names the same two sounds as the child list, so the cuts fall both among the
       // children and, separately, among the playlist entries.
       desc.playlist = {{31, 50}, {32, 20}};
       return RandomSequenceItem(kItem, desc, true);
     }},
    {"switch_container", SndIndexTable::AudioNodes, true,
     [] {
       SndSwitchContainerDesc desc;
       desc.node = FullNode();
       desc.groupID = 70;
       desc.defaultSwitch = 2;
       desc.continuousValidation = true;
       desc.children = {31, 32};
       // Sound 32 is in both packages and sound 31 in one, which gives lists of different lengths
       // for the cuts to land in.
       desc.packages = {{1, {31, 32}}, {2, {32}}};
       desc.childParams = {{31, true, false, 1, 100, 200}, {32, false, true, 0, 0, 50}};
       return SwitchContainerItem(kItem, desc, true);
     }},
    {"layer_container", SndIndexTable::AudioNodes, true,
     [] {
       SndLayerContainerDesc desc;
       desc.node = FullNode();
       desc.children = {31, 32};
       SndLayerDesc layer;
       layer.layerID = 950;
       layer.curves = {LinearCurve(100, SndParam_Volume, 1, -10.0f),
                       LinearCurve(101, SndParam_Lpf, 2, 50.0f)};
       layer.crossFadeRTPC = 102;
       layer.crossFadeDefault = 40.0f;
       // Sound 31 gets a curve of two points, while 32 is associated with no points at all, so
       // both the filled and the empty form are cut.
       layer.associations = {{31, {{0.0f, -96.3f, 4}, {100.0f, 0.0f, 4}}}, {32, {}}};
       SndLayerDesc second;
       second.layerID = 951;
       // Sound 32 now belongs to both layers. A cut in the second layer comes after the first one
       // is complete, and the first must be undone as well.
       second.associations = {{32, {{0.0f, 0.0f, 4}}}};
       desc.layers = {layer, second};
       return LayerContainerItem(kItem, desc, true);
     }},
    {"actor_mixer", SndIndexTable::AudioNodes, true,
     [] {
       // The two sounds become children of the mixer, and as children they hold it; the test has
       // to break that link after the whole load.
       return ActorMixerItem(kItem, FullNode(), true, {31, 32});
     }},
    {"feedback_node", SndIndexTable::AudioNodes, true,
     [] {
       SndFeedbackNodeDesc desc;
       SndFeedbackSourceDesc media;
       media.companyID = 1;
       media.deviceID = 2;
       media.volumeOffset = -3.0f;
       media.source = {PluginKey(1, 0, kSndPluginTypeCodec), kSndStreamTypeBank, 501, 77, 16, 64, 1, {}, {}};
       SndFeedbackSourceDesc plugin;
       // The second source differs from the first by carrying three parameter bytes of its own, so
       // a cut can also fall inside a source's parameter block.
       plugin.source = {PluginKey(3, 0, kSndPluginTypeMotionSource), 0, 502, 0, 0, 0, 0, {9, 9, 9}, {}};
       desc.sources = {media, plugin};
       desc.node = FullNode();
       desc.loopCount = 2;
       desc.loopMax = 3;
       return FeedbackNodeItem(kItem, desc, true);
     }},
};

class HierarchyItemCutTest : public quill::test::HierarchyItemTest,
                             public ::testing::WithParamInterface<CutCase> {
protected:
  // What items refer to: a parent, a bus and a motion bus, two sounds, two actions.
  void SetUp() override {
    HierarchyItemTest::SetUp();
    parent = SndTestContainer::Create(kParent);
    bus = SndTestBus::Create(kBus);
    motionBus = SndTestBus::Create(kMotionBus, true);
    // LoadKept keeps these objects for the length of the test, which gives each the single
    // reference that ExpectNothingLeft counts on. The actions target the sounds loaded beside
    // them.
    ASSERT_EQ(LoadKept({NodeItem(SndBankItemType::Sound, 31, {}, false),
                        NodeItem(SndBankItemType::Sound, 32, {}, false),
                        ActionRecordItem(41, kSndActionPlay, {31, 0, 0, 0, std::nullopt}),
                        ActionRecordItem(42, 0x1010, {32, 0, 0, 0, std::nullopt})}),
              SND_Success);
  }
  void TearDown() override {
    // Create gave the fixture a reference to each of the three; they are given back while the base
    // fixture is still up.
    parent->Release();
    bus->Release();
    motionBus->Release();
    HierarchyItemTest::TearDown();
  }
  // Nothing of the item stays: every object the test holds is back as it was.
  void ExpectNothingLeft(size_t cut) {
    EXPECT_TRUE(parent->children.empty()) << "cut " << cut;
    EXPECT_TRUE(bus->children.empty()) << "cut " << cut;
    EXPECT_TRUE(motionBus->children.empty()) << "cut " << cut;
    for (SndUniqueID id : {31, 32}) {
      // A refused container must also detach the children it had already taken, or the sounds
      // would point to a parent that is gone.
      EXPECT_EQ(FindNode<CSndParameterNodeBase>(id)->GetParentNode(), nullptr) << "cut " << cut;
      // One reference is the one held since SetUp; a higher count means that the item still holds
      // the sound.
      EXPECT_EQ(RefCount(*FindNode<CSndParameterNodeBase>(id)), 1u) << "cut " << cut;
      EXPECT_EQ(FindNode<CSndParameterNode>(id)->GetNumLayers(), 0u) << "cut " << cut;
    }
    // Layers are indexed objects in their own right, so a container that goes without releasing
    // them would leave them in this table.
    EXPECT_EQ(TableCount(SndIndexTable::Layers), 0u) << "cut " << cut;
    for (SndUniqueID id : {41, 42}) {
      EXPECT_EQ(RefCount(*Find<CSndIndexable>(SndIndexTable::Actions, id)), 1u) << "cut " << cut;
    }
    EXPECT_EQ(Find<CSndIndexable>(GetParam().table, kItem), nullptr) << "cut " << cut;
  }

  SndTestContainer* parent = nullptr;
  SndTestBus* bus = nullptr;
  SndTestBus* motionBus = nullptr;
};

TEST_P(HierarchyItemCutTest, EveryCutIsRefusedWithoutALeak) {
  const CutCase& c = GetParam();
  const SndBankItemDesc whole = c.item();
  const uint32_t feedback = c.feedback ? 1 : 0;
  // Whole first: the game-parameter manager keeps the room a subscription made, which
  // is not the item's to give back.
  {
    // The list is confined to this block and goes at its end, before the leftovers are looked at.
    // The item is looked up inside the block, while the list still holds it.
    CSndBankObjectList objects;
    ASSERT_EQ(Load({whole}, objects, feedback), SND_Success) << "the whole item reads";
    EXPECT_NE(Find<CSndIndexable>(c.table, kItem), nullptr);
  }
  // Children hold their parent: an actor-mixer whose children stay loaded lives on
  // until they let it go.
  if (auto* const node = static_cast<CSndParameterNodeBase*>(
          c.table == SndIndexTable::AudioNodes ? g_pIndex->GetTable(c.table).GetPtrAndAddRef(kItem)
                                               : nullptr)) {
    // The lookup added a reference. Once the children have let go, that one must be the last,
    // which is why Release has to return 0.
    node->RemoveAllChildren();
    EXPECT_EQ(node->Release(), 0u);
  }
  ExpectNothingLeft(whole.body.size());
  // Taken after the whole item has come and gone; a level from before it would make the room kept
  // by the manager look like a leak at every cut.
  const uint32_t before = PoolUsed();
  // Cut 0 is an empty body and the last cut lacks a single byte; the full length is left out
  // because it reads successfully.
  for (size_t cut = 0; cut < whole.body.size(); ++cut) {
    {
      CSndBankObjectList objects;
      EXPECT_NE(Load({Cut(whole, cut)}, objects, feedback), SND_Success) << "cut " << cut;
      // A refused item must not be handed to the bank's list, which would otherwise keep it alive
      // until the block ends.
      EXPECT_EQ(objects.Count(), 0u) << "cut " << cut;
    }
    ExpectNothingLeft(cut);
    // Stops at the first difference, since memory lost at one cut would make each later comparison
    // with the same baseline fail too.
    ASSERT_EQ(PoolUsed(), before) << "cut " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Items, HierarchyItemCutTest, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
