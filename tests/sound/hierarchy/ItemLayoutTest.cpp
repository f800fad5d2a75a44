// Hierarchy items written byte by byte in the layout banks from elsewhere have, not by
// our bank writer, and read by the bank reader: each field carries a value of its own,
// so that a field read from the wrong place, or a field skipped or read twice, shows as
// a wrong value where the engine keeps it. Then what the chunk walk does with counts,
// sizes and bytes it does not expect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "HierarchyItemSupport.h"
#include "platform/system/ByteWriter.h"
#include "sound/core/engine/CSndEvent.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/hierarchy/CSndState.h"
#include "sound/hierarchy/SndPositioningParams.h"
#include "sound/hierarchy/actions/CSndActionBypassFX.h"
#include "sound/hierarchy/actions/CSndActionPause.h"
#include "sound/hierarchy/actions/CSndActionPlay.h"
#include "sound/hierarchy/actions/CSndActionResume.h"
#include "sound/hierarchy/actions/CSndActionSeek.h"
#include "sound/hierarchy/actions/CSndActionSetRTPC.h"
#include "sound/hierarchy/actions/CSndActionSetState.h"
#include "sound/hierarchy/actions/CSndActionSetSwitch.h"
#include "sound/hierarchy/actions/CSndActionSetValue.h"
#include "sound/hierarchy/actions/CSndActionStop.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/containers/CSndContainerLayer.h"
#include "sound/hierarchy/containers/CSndLayerContainer.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/hierarchy/containers/CSndSwitchContainer.h"
#include "sound/hierarchy/nodes/CSndActorMixer.h"
#include "sound/hierarchy/nodes/CSndFeedbackNode.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/hierarchy/nodes/CSndStateGroupChunk.h"
#include "sound/hierarchy/objects/CSndAttenuation.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "support/sound/VolumeThresholdReset.h"

namespace {

using quill::test::HierarchyItemTest;

// ---- bytes ----------------------------------------------------------------------------

// One item of the hierarchy chunk: its type and its body, the ID first.
struct Item {
  uint8_t type;
  std::vector<uint8_t> body;
};

std::vector<uint8_t> Chunk(const char (&tag)[5], const std::vector<uint8_t>& body) {
  plat::ByteWriter out;
  out.Bytes(tag, 4).U32(static_cast<uint32_t>(body.size())).Bytes(body.data(), body.size());
  return out.Take();
}

std::vector<uint8_t> Header(uint32_t feedback) {
  plat::ByteWriter body;
  body.U32(53);         // bank version
  body.U32(0x0B0B0B0B); // bank ID
  body.U32(0x5A5A5A5A); // carried, not used
  body.U32(feedback);   // the items carry motion fields
  return Chunk("BKHD", body.Take());
}

std::vector<uint8_t> Hierarchy(const std::vector<Item>& items) {
  plat::ByteWriter body;
  body.U32(static_cast<uint32_t>(items.size()));
  for (const Item& item : items) {
    body.U8(item.type).U32(static_cast<uint32_t>(item.body.size())).Bytes(item.body.data(), item.body.size());
  }
  return Chunk("HIRC", body.Take());
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// Global settings that make the state groups the nodes may follow.
std::vector<uint8_t> Settings(const std::vector<uint32_t>& stateGroups) {
  plat::ByteWriter body;
  body.F32(-80.0f); // volume threshold
  body.U32(static_cast<uint32_t>(stateGroups.size()));
  for (const uint32_t group : stateGroups) {
    body.U32(group).U32(250).U32(0); // group, default transition time, transitions
  }
  body.U32(0); // switch groups driven by game parameters
  body.U32(0); // game-parameter defaults
  return Chunk("STMG", body.Take());
}

std::vector<uint8_t> Bank(const std::vector<Item>& items, uint32_t feedback = 0,
                          const std::vector<uint32_t>& stateGroups = {}) {
  if (stateGroups.empty()) {
    return Join({Header(feedback), Hierarchy(items)});
  }
  return Join({Header(feedback), Settings(stateGroups), Hierarchy(items)});
}

// The node-base record of a node that overrides nothing and names nothing.
void PlainNodeBase(plat::ByteWriter& out, bool feedback = false) {
  out.U8(0).U8(0);              // effects override the parent; no effects
  out.U32(0).U32(0);            // output bus, parent
  out.I8(50).U8(0).U8(0).I8(0); // priority, overrides, applies the offset, offset
  for (int i = 0; i < 12; ++i) {
    out.F32(0.0f); // volume, LFE, pitch, low-pass, each with its range
  }
  out.U8(0);                                // positioning overrides the parent
  out.U8(0).U8(0).U16(0).U8(0).U8(0).U8(0); // advanced settings
  out.U32(0);                               // state groups
  out.U16(0);                               // game-parameter curves
  if (feedback) {
    out.U32(0); // motion bus
  }
}

void Point(plat::ByteWriter& out, float x, float y, uint32_t shape) {
  out.F32(x).F32(y).U32(shape);
}

// ---- IDs ------------------------------------------------------------------------------

constexpr SndUniqueID kNode = 0x10000001;
constexpr SndUniqueID kBus = 0x10000002;
constexpr SndUniqueID kMotionBus = 0x10000003;
constexpr SndUniqueID kParent = 0x10000004;
constexpr SndUniqueID kStateA = 0x10000005;
constexpr SndUniqueID kStateB = 0x10000006;
constexpr SndUniqueID kChildA = 0x10000007;
constexpr SndUniqueID kChildB = 0x10000008;
constexpr SndUniqueID kAction = 0x10000009;
constexpr SndUniqueID kAction2 = 0x1000000A;

constexpr uint8_t kTypeState = 1;
constexpr uint8_t kTypeSound = 2;
constexpr uint8_t kTypeAction = 3;
constexpr uint8_t kTypeEvent = 4;
constexpr uint8_t kTypeRandomSequence = 5;
constexpr uint8_t kTypeSwitch = 6;
constexpr uint8_t kTypeActorMixer = 7;
constexpr uint8_t kTypeBus = 8;
constexpr uint8_t kTypeLayer = 9;
constexpr uint8_t kTypeAttenuation = 14;
constexpr uint8_t kTypeMotionBus = 16;
constexpr uint8_t kTypeShareSet = 18;

// A bus at the top with nothing of its own.
Item PlainBus(SndUniqueID id, uint8_t type = kTypeBus, bool feedback = false) {
  plat::ByteWriter out;
  out.U32(id).U32(0);                      // ID, parent bus
  out.F32(0).F32(0).F32(0).F32(0);         // volume, LFE, pitch, low-pass
  out.U8(0).U16(0).U8(0).U16(0x3F).U16(0); // kill newest, instances, counted here, channels, unread
  out.U8(0).U32(0).F32(-96.3f);            // submix, recovery, deepest duck
  out.U32(0);                              // duck rules
  out.U8(0);                               // effects
  out.U16(0);                              // game-parameter curves
  out.U32(0);                              // state groups
  if (feedback) {
    out.U32(0); // motion bus
  }
  return {type, out.Take()};
}

Item PlainActorMixer(SndUniqueID id, std::vector<SndUniqueID> children = {}) {
  plat::ByteWriter out;
  out.U32(id);
  PlainNodeBase(out);
  out.U32(static_cast<uint32_t>(children.size()));
  for (const SndUniqueID child : children) {
    out.U32(child);
  }
  return {kTypeActorMixer, out.Take()};
}

Item State(SndUniqueID id, float volume, float lfe, float pitch, float lpf) {
  plat::ByteWriter out;
  out.U32(id).F32(volume).F32(lfe).F32(pitch).F32(lpf);
  return {kTypeState, out.Take()};
}

// A sound of bank media, 100 bytes at offset 0 of bank 0.
Item PlainSound(SndUniqueID id) {
  plat::ByteWriter out;
  out.U32(id);
  out.U32(0x00010001).U32(0).U32(id + 1).U32(0); // codec, in the bank, media, bank
  out.U32(0).U32(100).U8(0);                     // offset, size, flags
  PlainNodeBase(out);
  out.I16(1).U16(0).U16(0); // loop count, loop modifier range
  return {kTypeSound, out.Take()};
}

// The action's common head: ID, type, target, delay of 10 ms with a random range of 2
// to 7 ms, and the parameter block that follows.
plat::ByteWriter ActionHead(SndUniqueID id, uint32_t type) {
  plat::ByteWriter out;
  out.U32(id).U32(type).U32(kNode).U32(10).U32(2).U32(7).U32(1);
  return out;
}

// The transition of the active actions and of play: 30 ms, range 5 to 8 ms, curve 9.
void Transition(plat::ByteWriter& out) {
  out.U32(30).U32(5).U32(8).U8(9);
}

void UnusedSpecific(plat::ByteWriter& out) {
  for (int i = 0; i < 4; ++i) {
    out.U32(0xAAAAAAAA);
  }
}

uint32_t SamplesPerMs() {
  return g_SndOutputTiming.sampleRate / 1000;
}

// ---- the objects a bank made ------------------------------------------------------------

// The object of that table and ID, without keeping a reference; null when none.
template <class T> T* Find(SndIndexTable table, SndUniqueID id) {
  CSndIndexable* const found = g_pIndex->GetTable(table).GetPtrAndAddRef(id);
  if (found != nullptr) {
    found->Release();
  }
  return static_cast<T*>(found);
}
template <class T> T* FindNode(SndUniqueID id) {
  return static_cast<T*>(Find<CSndParameterNodeBase>(SndIndexTable::AudioNodes, id));
}
template <class T> T* FindAction(SndUniqueID id) {
  return static_cast<T*>(Find<CSndAction>(SndIndexTable::Actions, id));
}
// The child is loaded and lists that parent as its own.
bool IsChildOf(SndUniqueID child, SndUniqueID parent) {
  const CSndParameterNodeBase* const node = FindNode<CSndParameterNodeBase>(child);
  return node != nullptr && node->GetParentNode() != nullptr && node->GetParentNode()->GetID() == parent;
}

// ---- the fixture ----------------------------------------------------------------------

class ItemLayoutTest : public HierarchyItemTest {
protected:
  void SetUp() override {
    HierarchyItemTest::SetUp();
    SndSoundItemReader::Register();
  }
  void TearDown() override {
    // A bank's settings replace the start-up threshold.
    static_cast<void>(quill::test::RestoreVolumeThreshold());
    HierarchyItemTest::TearDown();
  }
};

// ---- every field of each record kind ---------------------------------------------------

struct LayoutCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bank;
  std::function<void()> check;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class ItemLayoutTableTest : public ItemLayoutTest, public ::testing::WithParamInterface<LayoutCase> {};

// A node-base record with every part filled, on an actor-mixer, in a bank with motion
// fields.
std::vector<uint8_t> FullNodeBaseBank() {
  plat::ByteWriter node;
  node.U32(kNode);
  node.U8(1).U8(2).U8(0x12);                  // effects override; two effects; bypass slot 1 and all
  node.U8(1).U32(0x0A0B0C0D).U8(1).U8(0);     // slot 1: a share set, not rendered
  node.U8(3).U32(0x11223344).U8(0).U8(1);     // slot 3: rendered into the media
  node.U32(kBus);                             // output bus
  node.U32(kParent);                          // parent
  node.I8(73).U8(1).U8(0).I8(-12);            // priority, overrides, offset not applied, offset
  node.F32(-3.46f).F32(-1.0f).F32(2.0f);      // volume and its range
  node.F32(2.5f).F32(-0.5f).F32(0.25f);       // LFE and its range
  node.F32(-250.9f).F32(-100.0f).F32(100.0f); // pitch and its range
  node.F32(37.8f).F32(3.0f).F32(6.0f);        // low-pass and its range
  node.U8(1).U32(66).F32(12.5f).F32(-40.25f); // positioning overrides; centre; pan left-right, front-rear
  node.U8(1).U32(3).U32(0x5150).U8(1);        // 3D, game-defined, attenuation, spatialised
  node.U8(0);                                 // not dynamic
  // Virtual behaviour, newer wins on a tie, instances, below threshold, the limit overrides,
  // the virtual settings do not.
  node.U8(2).U8(1).U16(291).U8(3).U8(1).U8(0);
  node.U32(1);                     // state groups
  node.U32(0x700).U8(0x23).U16(2); // group, sync type (low five bits), states
  node.U32(0x701).U32(kStateA);
  node.U32(0x702).U32(kStateB);
  node.U16(2);                                    // game-parameter curves
  node.U32(0x900).U32(2).U32(0x901).U8(1).U16(2); // pitch by parameter 0x900
  Point(node, 0.0f, -100.0f, 4);
  Point(node, 1.0f, 100.0f, 4);
  node.U32(0x902).U32(70).U32(0x903).U8(0).U16(1); // a parameter no node has
  Point(node, 0.0f, 5.0f, 4);
  node.U32(kMotionBus);                 // motion bus
  node.F32(-6.0f).F32(-1.0f).F32(1.0f); // motion volume and its range
  node.F32(20.0f).F32(0.0f).F32(5.0f);  // motion low-pass and its range
  node.U32(0);                          // children
  return Bank({PlainBus(kBus, kTypeBus, true),
               PlainBus(kMotionBus, kTypeMotionBus, true),
               State(kStateA, 1, 2, 3, 4),
               State(kStateB, 5, 6, 7, 8),
               {kTypeActorMixer,
                [] {
                  plat::ByteWriter parent;
                  parent.U32(kParent);
                  PlainNodeBase(parent, true);
                  parent.U32(0);
                  return parent.Take();
                }()},
               {kTypeActorMixer, node.Take()}},
              1, {0x700});
}

void CheckFullNodeBase() {
  auto* const node = FindNode<CSndActorMixer>(kNode);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetFlagsB() & kSndNodeFxOverrideParent, kSndNodeFxOverrideParent);
  const SndFXChunk* const fx = node->GetFXChunk();
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->bypassBits, 0x12);
  EXPECT_EQ(fx->slots[1].effectID, 0x0A0B0C0Du);
  EXPECT_EQ(fx->slots[1].shareSet, 1);
  EXPECT_EQ(fx->slots[1].rendered, 0);
  EXPECT_EQ(fx->slots[3].effectID, 0u) << "a rendered effect leaves its slot empty";
  EXPECT_EQ(fx->slots[3].rendered, 1);

  EXPECT_TRUE(node->IsOrIsChildOfBus(kBus));
  auto* const parent = FindNode<CSndActorMixer>(kParent);
  ASSERT_NE(parent, nullptr);
  EXPECT_TRUE(IsChildOf(kNode, kParent));

  const SndNodePriority priority = node->GetPriority(nullptr);
  EXPECT_EQ(priority.priority, 73.0f);
  EXPECT_EQ(priority.distanceOffset, 0.0f) << "the offset is not applied";

  EXPECT_EQ(node->GetBaseVolume(), -35);
  EXPECT_EQ(node->GetBaseLFE(), 25);
  EXPECT_EQ(node->GetBasePitch(), -250);
  EXPECT_EQ(node->GetBaseLPF(), 37);
  const SndParamRanges* const ranges = node->GetRanges();
  ASSERT_NE(ranges, nullptr);
  EXPECT_EQ(ranges->volume.min, -1.0f);
  EXPECT_EQ(ranges->volume.max, 2.0f);
  EXPECT_EQ(ranges->lfe.min, -0.5f);
  EXPECT_EQ(ranges->lfe.max, 0.25f);
  EXPECT_EQ(ranges->pitch.min, -100.0f);
  EXPECT_EQ(ranges->pitch.max, 100.0f);
  EXPECT_EQ(ranges->lpf.min, 3.0f);
  EXPECT_EQ(ranges->lpf.max, 6.0f);
  EXPECT_EQ(ranges->feedbackVolume.min, -1.0f);
  EXPECT_EQ(ranges->feedbackVolume.max, 1.0f);
  EXPECT_EQ(ranges->feedbackLpf.min, 0.0f);
  EXPECT_EQ(ranges->feedbackLpf.max, 5.0f);

  SndPositionRTPCValues pan;
  node->EvaluatePositionRTPC(nullptr, pan);
  EXPECT_EQ(pan.centrePercent, 66);
  EXPECT_EQ(pan.panLeftRight, 12.5f);
  EXPECT_EQ(pan.panFrontRear, -40.25f);
  const SndNodePositioning* const positioning = node->GetPositioning();
  ASSERT_NE(positioning, nullptr);
  EXPECT_EQ(positioning->type, kSndPositioningGame);
  EXPECT_EQ(positioning->attenuationID, 0x5150u);
  EXPECT_EQ(positioning->flags, kSndPositioningSpatialized | kSndPositioningFollowOrientation);

  EXPECT_EQ(node->GetMaxNumInstances(), 291);
  EXPECT_EQ(node->GetFlags(), kSndNodeNewerWinsOnTie | kSndNodeLimitOverridesParent |
                                  kSndNodePriorityOverridesParent | kSndNodeUseStates |
                                  kSndNodePositioningOverridesParent);

  EXPECT_EQ(node->GetNumStateGroups(), 1u);
  auto* const group = static_cast<CSndStateGroupChunk*>(node->GetStateGroupChunk(0x700));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetSyncType(), 3);
  EXPECT_EQ(group->GetNumStates(), 2u);
  ASSERT_NE(group->GetState(0x701), nullptr);
  EXPECT_EQ(group->GetState(0x701)->GetID(), kStateA);
  ASSERT_NE(group->GetState(0x702), nullptr);
  EXPECT_EQ(group->GetState(0x702)->GetID(), kStateB);

  EXPECT_TRUE(node->IsRTPCDriven(SndParam_Pitch));
  EXPECT_FALSE(node->IsRTPCDriven(SndParam_Volume));
  EXPECT_FALSE(node->IsRTPCDriven(70 % 32)) << "a parameter no node has drives nothing";

  ASSERT_NE(node->GetFeedbackInfo(), nullptr);
  EXPECT_EQ(node->GetFeedbackInfo()->volume, -60);
  EXPECT_EQ(node->GetFeedbackInfo()->lpf, 20.0f);
  EXPECT_EQ(node->GetFeedbackBusNode(), FindNode<CSndParameterNodeBase>(kMotionBus));
}

// A path of three vertices in two items, looping, not following orientation.
std::vector<uint8_t> PathBank() {
  plat::ByteWriter node;
  node.U32(kNode);
  node.U8(0).U8(0);              // no effects
  node.U32(0).U32(0);            // output bus, parent
  node.I8(61).U8(0).U8(1).I8(9); // priority, does not override, applies the offset, offset
  for (int i = 0; i < 12; ++i) {
    node.F32(0.0f);
  }
  node.U8(1).U32(40).F32(0.0f).F32(0.0f); // positioning overrides; centre; pan
  node.U8(1).U32(2).U32(0x5151).U8(0);    // 3D, user-defined path, attenuation, not spatialised
  node.U32(1).U8(1).U32(750).U8(0);       // play mode, loop, transition time, not following orientation
  node.U32(3);                            // vertices
  node.F32(1).F32(2).F32(3).U32(100);
  node.F32(4).F32(5).F32(6).U32(200);
  node.F32(7).F32(8).F32(9).U32(300);
  node.U32(2); // items: first vertex, vertex count
  node.U32(0).U32(2);
  node.U32(2).U32(1);
  node.F32(1.5f).F32(2.5f); // the items' random ranges
  node.F32(3.5f).F32(4.5f);
  // Virtual behaviour, newer wins on a tie, instances, below threshold, the limit does not
  // override, the virtual settings do.
  node.U8(1).U8(1).U16(4).U8(2).U8(0).U8(1);
  node.U32(0).U16(0); // state groups, game-parameter curves
  node.U32(0);        // children
  return Bank({{kTypeActorMixer, node.Take()}});
}

void CheckPath() {
  auto* const node = FindNode<CSndActorMixer>(kNode);
  ASSERT_NE(node, nullptr);
  const SndNodePositioning* const p = node->GetPositioning();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->type, kSndPositioningPath);
  EXPECT_EQ(p->attenuationID, 0x5151u);
  EXPECT_EQ(p->pathMode, 1u);
  EXPECT_EQ(p->pathTransitionMs, 750u);
  EXPECT_EQ(p->flags &
                (kSndPositioningSpatialized | kSndPositioningLoopPath | kSndPositioningFollowOrientation),
            kSndPositioningLoopPath);
  ASSERT_EQ(p->numVertices, 3u);
  EXPECT_EQ(p->pVertices[1].x, 4.0f);
  EXPECT_EQ(p->pVertices[1].y, 5.0f);
  EXPECT_EQ(p->pVertices[1].z, 6.0f);
  EXPECT_EQ(p->pVertices[0].durationMs, 100u);
  EXPECT_EQ(p->pVertices[1].durationMs, 750u) << "the first item's last vertex takes the transition time";
  ASSERT_EQ(p->numItems, 2u);
  EXPECT_EQ(p->pPlaylist[0].pVertices, p->pVertices);
  EXPECT_EQ(p->pPlaylist[0].numVertices, 2u);
  EXPECT_EQ(p->pPlaylist[1].pVertices, p->pVertices + 2);
  EXPECT_EQ(p->pPlaylist[1].numVertices, 1u);
  EXPECT_EQ(p->pPlaylist[0].rangeX, 1.5f);
  EXPECT_EQ(p->pPlaylist[0].rangeZ, 2.5f);
  EXPECT_EQ(p->pPlaylist[1].rangeX, 3.5f);
  EXPECT_EQ(p->pPlaylist[1].rangeZ, 4.5f);

  const SndNodePriority priority = node->GetPriority(nullptr);
  EXPECT_EQ(priority.priority, 61.0f);
  EXPECT_EQ(priority.distanceOffset, 9.0f);
  uint16_t virtualBehavior = 0;
  EXPECT_EQ(node->GetVirtualBehavior(virtualBehavior), 2);
  EXPECT_EQ(virtualBehavior, 1);
  EXPECT_EQ(node->GetMaxNumInstances(), 4);
  EXPECT_EQ(node->GetFlags(), kSndNodeNewerWinsOnTie | kSndNodeVirtualOverridesParent |
                                  kSndNodeApplyDistanceOffset | kSndNodeUseStates |
                                  kSndNodePositioningOverridesParent);
}

std::vector<uint8_t> SoundBank() {
  plat::ByteWriter sound;
  sound.U32(kNode);
  sound.U32(0x00650001);         // plug-in word: a codec
  sound.U32(2);                  // streamed with its start in the bank
  sound.U32(0x3001).U32(0x3002); // media, file
  sound.U32(0x40).U32(0x1234);   // offset and size of the start
  sound.U8(0xFF);                // flags: language, the carried bit, and bits nobody reads
  PlainNodeBase(sound);
  sound.I16(5).U16(1).U16(3); // loop count, loop modifier range
  return Bank({{kTypeSound, sound.Take()}});
}

void CheckSound() {
  auto* const sound = FindNode<CSndSound>(kNode);
  ASSERT_NE(sound, nullptr);
  const CSndSource& source = sound->GetSource();
  EXPECT_EQ(source.GetCodecID(), 0x00650001u);
  EXPECT_EQ(source.GetSourceID(), 0x3001u);
  EXPECT_EQ(source.GetFileID(), 0x3002u);
  EXPECT_EQ(source.GetOffset(), 0x40u);
  EXPECT_EQ(source.GetSize(), 0x1234u);
  EXPECT_EQ(source.GetLocation(), kSndSourceLocationFile);
  EXPECT_EQ(source.GetFlags() &
                (kSndSourceFlagLanguageSpecific | kSndSourceFlagPrefetch | kSndSourceFileFlagA),
            kSndSourceFlagLanguageSpecific | kSndSourceFlagPrefetch | kSndSourceFileFlagA);
  EXPECT_EQ(source.GetFlags() & ~kSndSourceFlagBits, 0u) << "no unknown bit of the byte is kept";
  EXPECT_EQ(sound->GetBaseLoopCount(), 5);
  ASSERT_NE(sound->GetRanges(), nullptr);
  EXPECT_EQ(sound->GetRanges()->loopMin, 1);
  EXPECT_EQ(sound->GetRanges()->loopMax, 3);
}

// A file streamed whole: no offset and size of a start held in the bank.
std::vector<uint8_t> StreamedFileSoundBank() {
  plat::ByteWriter sound;
  sound.U32(kNode);
  sound.U32(0x00650001);         // plug-in word: a codec
  sound.U32(1);                  // streamed from its file
  sound.U32(0x3001).U32(0x3002); // media, file
  sound.U8(0x02);                // flags: the carried bit
  PlainNodeBase(sound);
  sound.I16(7).U16(0).U16(0); // loop count, loop modifier range
  return Bank({{kTypeSound, sound.Take()}});
}

void CheckStreamedFileSound() {
  auto* const sound = FindNode<CSndSound>(kNode);
  ASSERT_NE(sound, nullptr);
  const CSndSource& source = sound->GetSource();
  EXPECT_EQ(source.GetSourceID(), 0x3001u);
  EXPECT_EQ(source.GetFileID(), 0x3002u);
  EXPECT_EQ(source.GetOffset(), 0u);
  EXPECT_EQ(source.GetSize(), 0u);
  EXPECT_EQ(source.GetLocation(), kSndSourceLocationFile);
  EXPECT_EQ(source.GetFlags() &
                (kSndSourceFlagLanguageSpecific | kSndSourceFlagPrefetch | kSndSourceFileFlagA),
            kSndSourceFileFlagA);
  EXPECT_EQ(sound->GetBaseLoopCount(), 7);
}

std::vector<uint8_t> PluginSoundBank() {
  plat::ByteWriter sound;
  sound.U32(kNode);
  sound.U32(0x00660002);          // plug-in word: a source plug-in
  sound.U32(0);                   // in the bank
  sound.U32(0x3101).U32(0x3102);  // the plug-in's effect, file
  sound.U32(0x3103).U32(0x3104);  // offset, size
  sound.U8(0);                    // flags
  sound.U32(3).U8(7).U8(8).U8(9); // the plug-in's parameter block
  PlainNodeBase(sound);
  sound.I16(0).U16(0).U16(0); // loops for ever, no modifier range
  return Bank({{kTypeSound, sound.Take()}});
}

void CheckPluginSound() {
  auto* const sound = FindNode<CSndSound>(kNode);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->GetSource().GetLocation(), kSndSourceLocationPlugin);
  EXPECT_EQ(sound->GetSource().GetSourceID(), 0x3101u);
  EXPECT_EQ(sound->GetBaseLoopCount(), 0);
  EXPECT_EQ(sound->GetRanges(), nullptr);
}

std::vector<uint8_t> MotionNodeBank() {
  plat::ByteWriter node;
  node.U32(kNode);
  node.U32(2);                                 // sources
  node.U16(0x0102).U16(0x0304).F32(-2.5f);     // company, device, volume offset
  node.U32(0x00670001).U32(0);                 // a codec, in the bank
  node.U32(0x3201).U32(0x3202).U32(8).U32(64); // media, bank, offset, size
  node.U8(1);                                  // language-specific
  node.U16(0x0506).U16(0x0708).F32(3.0f);
  node.U32(0x00680005).U32(0);           // a motion source plug-in
  node.U32(0x3301).U32(0).U32(0).U32(0); // its effect, file, offset, size
  node.U8(0).U32(2).U8(1).U8(2);         // flags, its parameter block
  PlainNodeBase(node);
  node.I16(2).U16(0).U16(4); // loop count, loop modifier range
  return Bank({{17, node.Take()}});
}

void CheckMotionNode() {
  auto* const node = FindNode<CSndFeedbackNode>(kNode);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->GetNumSources(), 2u);
  const SndFeedbackSource* const media = node->GetSource(0x3201);
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->companyID, 0x0102);
  EXPECT_EQ(media->deviceID, 0x0304);
  EXPECT_EQ(media->volumeOffset, -2.5f);
  EXPECT_EQ(media->source.GetCodecID(), 0x00670001u);
  EXPECT_EQ(media->source.GetFileID(), 0x3202u);
  EXPECT_EQ(media->source.GetOffset(), 8u);
  EXPECT_EQ(media->source.GetSize(), 64u);
  EXPECT_EQ(media->source.GetLocation(), kSndSourceLocationMedia);
  EXPECT_EQ(media->source.GetFlags() & kSndSourceFlagLanguageSpecific, kSndSourceFlagLanguageSpecific);
  const SndFeedbackSource* const plugin = node->GetSource(0x3301);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->companyID, 0x0506);
  EXPECT_EQ(plugin->deviceID, 0x0708);
  EXPECT_EQ(plugin->volumeOffset, 3.0f);
  EXPECT_EQ(plugin->source.GetLocation(), kSndSourceLocationPlugin);
  EXPECT_EQ(node->GetBaseLoopCount(), 2);
  ASSERT_NE(node->GetRanges(), nullptr);
  EXPECT_EQ(node->GetRanges()->loopMax, 4);
}

std::vector<uint8_t> RandomSequenceBank() {
  plat::ByteWriter node;
  node.U32(kNode);
  PlainNodeBase(node);
  node.U16(3);                            // loop count
  node.F32(300.0f).F32(25.0f).F32(25.0f); // transition time and its random range
  node.U16(2);                            // avoid repeating the last two
  node.U8(0x35);                          // transition mode (low four bits)
  node.U8(1);                             // shuffle
  node.U8(0);                             // random
  node.U8(0xEE);                          // not read
  node.U8(1).U8(0).U8(1).U8(0);           // reset each play, restart backward, continuous, global
  node.U32(2).U32(kChildA).U32(kChildB);  // children
  node.U16(2);                            // playlist
  node.U32(kChildB).U8(70);
  node.U32(kChildA).U8(50);
  return Bank({PlainSound(kChildA), PlainSound(kChildB), {kTypeRandomSequence, node.Take()}});
}

void CheckRandomSequence() {
  auto* const node = FindNode<CSndRandomSequenceContainer>(kNode);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetLoopCount(), 3);
  EXPECT_EQ(node->GetTransitionTime(nullptr), 325.0f) << "the time plus its range's equal ends";
  EXPECT_EQ(node->GetAvoidRepeatCount(), 2);
  EXPECT_EQ(node->GetTransitionMode(), 5);
  EXPECT_EQ(node->GetRandomMode(), 1);
  EXPECT_EQ(node->GetFlags(), kSndRSUseWeights | kSndRSResetEachPlay | kSndRSContinuous);
  EXPECT_TRUE(IsChildOf(kChildA, kNode));
  EXPECT_TRUE(IsChildOf(kChildB, kNode));
  const SndContainerPlaylist* const playlist = node->GetPlaylist();
  ASSERT_NE(playlist, nullptr);
  EXPECT_FALSE(playlist->IsSequence());
  ASSERT_EQ(playlist->Length(), 2);
  EXPECT_EQ(playlist->ID(0), kChildB);
  EXPECT_EQ(playlist->GetWeight(0), 70);
  EXPECT_EQ(playlist->ID(1), kChildA);
  EXPECT_EQ(playlist->GetWeight(1), 50);
}

std::vector<uint8_t> SwitchBank() {
  plat::ByteWriter node;
  node.U32(kNode);
  PlainNodeBase(node);
  node.U32(1);                           // a state group
  node.U32(0x4401);                      // the group
  node.U32(0x4402);                      // default value
  node.U8(1);                            // follows changes while playing
  node.U32(2).U32(kChildA).U32(kChildB); // children
  node.U32(2);                           // packages
  node.U32(0x4403).U32(1).U32(kChildA);
  node.U32(0x4404).U32(2).U32(kChildA).U32(kChildB);
  node.U32(1);                                               // child parameters
  node.U32(kChildB).U8(1).U8(0).U32(0xF9).U32(500).U32(700); // first time only, mode (low three bits), fades
  return Bank({PlainSound(kChildA), PlainSound(kChildB), {kTypeSwitch, node.Take()}});
}

void CheckSwitch() {
  auto* const node = FindNode<CSndSwitchContainer>(kNode);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetGroupType(), 1u);
  EXPECT_EQ(node->GetGroupID(), 0x4401u);
  EXPECT_EQ(node->GetDefaultSwitch(), 0x4402u);
  EXPECT_TRUE(node->GetContinuousValidation());
  EXPECT_TRUE(IsChildOf(kChildA, kNode));
  EXPECT_TRUE(IsChildOf(kChildB, kNode));
  EXPECT_EQ(node->GetNumPackages(), 2u);
  const SndPoolArray<SndUniqueID>* const first = node->GetPackage(0x4403);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->Count(), 1u);
  EXPECT_EQ((*first)[0], kChildA);
  const SndPoolArray<SndUniqueID>* const second = node->GetPackage(0x4404);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->Count(), 2u);
  EXPECT_EQ((*second)[0], kChildA);
  EXPECT_EQ((*second)[1], kChildB);
  const SndSwitchChildParams params = node->GetChildParams(kChildB);
  EXPECT_EQ(params.fadeOutMs, 500u);
  EXPECT_EQ(params.fadeInMs, 700u);
  EXPECT_EQ(params.flags, 1 | SndSwitchChildParams::kFirstTimeOnly);
}

std::vector<uint8_t> LayerBank() {
  plat::ByteWriter node;
  node.U32(kNode);
  PlainNodeBase(node);
  node.U32(2).U32(kChildA).U32(kChildB);            // children
  node.U32(1);                                      // layers
  node.U32(0x5501);                                 // layer ID
  node.U16(1);                                      // its game-parameter curves
  node.U32(0x5502).U32(0).U32(0x5503).U8(2).U16(2); // volume by parameter 0x5502
  Point(node, 0.0f, -10.0f, 4);
  Point(node, 100.0f, 0.0f, 4);
  node.U32(0x5504).F32(42.5f); // cross-fade parameter and its default
  node.U32(1);                 // associations
  node.U32(kChildA).U32(3);    // child, points
  Point(node, 0.0f, -96.0f, 4);
  Point(node, 50.0f, 0.0f, 4);
  Point(node, 100.0f, -96.0f, 4);
  return Bank({PlainSound(kChildA), PlainSound(kChildB), {kTypeLayer, node.Take()}});
}

void CheckLayer() {
  auto* const node = FindNode<CSndLayerContainer>(kNode);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(IsChildOf(kChildA, kNode));
  EXPECT_TRUE(IsChildOf(kChildB, kNode));
  ASSERT_EQ(node->GetNumLayers(), 1u);
  const CSndContainerLayer* const layer = node->GetLayer(0);
  EXPECT_EQ(layer->GetID(), 0x5501u);
  EXPECT_EQ(layer->GetRTPCBits(), 0x1u);
  EXPECT_EQ(layer->GetCrossFadeRTPC(), 0x5504u);
  EXPECT_EQ(layer->GetCrossFadeDefault(), 42.5f);
  EXPECT_EQ(layer->GetNumAssociations(), 1u);
  EXPECT_TRUE(layer->HasAssociation(kChildA));
  EXPECT_EQ(layer->GetCurvePointCount(kChildA), 3u);
}

std::vector<uint8_t> ActorMixerBank() {
  return Bank({PlainSound(kChildA), PlainSound(kChildB), PlainActorMixer(kNode, {kChildB, kChildA})});
}

void CheckActorMixer() {
  auto* const node = FindNode<CSndActorMixer>(kNode);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->GetNumChildren(), 2u);
  EXPECT_TRUE(IsChildOf(kChildA, kNode));
  EXPECT_TRUE(IsChildOf(kChildB, kNode));
}

std::vector<uint8_t> BusBank() {
  plat::ByteWriter bus;
  bus.U32(kNode).U32(kBus);                           // ID, parent bus
  bus.F32(-4.44f).F32(2.5f).F32(123.9f).F32(45.7f);   // volume, LFE, pitch, low-pass
  bus.U8(0).U16(515).U8(1);                           // not kill newest, instances, counted here
  bus.U16(0x33).U16(0xBEEF);                          // channel mask, not read
  bus.U8(0);                                          // submix
  bus.U32(150).F32(-18.5f);                           // recovery time, deepest duck
  bus.U32(1);                                         // duck rules
  bus.U32(0x6602).F32(-9.5f).U32(200).U32(300).U8(5); // target, volume, fades, curve
  bus.U8(1).U8(0x04);                                 // one effect; bypass slot 2
  bus.U8(2).U32(0x6603).U8(1).U8(0);                  // slot 2: a share set
  bus.U16(1);                                         // game-parameter curves
  bus.U32(0x6604).U32(0).U32(0x6605).U8(0).U16(1);    // volume by parameter 0x6604
  Point(bus, 0.0f, 0.0f, 4);
  bus.U32(1); // state groups
  bus.U32(0x6606).U8(0).U16(1).U32(0x6607).U32(kStateA);
  return Bank({State(kStateA, 1, 2, 3, 4), PlainBus(kBus), {kTypeBus, bus.Take()}}, 0, {0x6606});
}

void CheckBus() {
  auto* const bus = FindNode<CSndBus>(kNode);
  ASSERT_NE(bus, nullptr);
  EXPECT_TRUE(bus->IsOrIsChildOfBus(kBus));
  EXPECT_EQ(bus->GetBaseVolume(), -44);
  EXPECT_EQ(bus->GetBaseLFE(), 25);
  EXPECT_EQ(bus->GetBasePitch(), 123);
  EXPECT_EQ(bus->GetBaseLPF(), 45);
  EXPECT_EQ(bus->GetFlags() & (kSndNodeNewerWinsOnTie | kSndNodeLimitOverridesParent),
            kSndNodeLimitOverridesParent);
  EXPECT_EQ(bus->GetMaxNumInstances(), 515);
  EXPECT_EQ(bus->GetChannelMask(), 0x33u);
  EXPECT_FALSE(bus->HasSubmixFlag());
  EXPECT_EQ(bus->GetRecoveryTime(), 150 * SamplesPerMs());
  EXPECT_EQ(bus->GetMaxDuckVolume(), -18.5f);
  EXPECT_EQ(bus->GetNumDuckRules(), 1u);
  const SndFXChunk* const fx = bus->GetFXChunk();
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->slots[2].effectID, 0x6603u);
  EXPECT_EQ(fx->slots[2].shareSet, 1);
  EXPECT_EQ(fx->bypassBits, 0x04);
  EXPECT_TRUE(bus->IsRTPCDriven(SndParam_Volume));
  auto* const group = static_cast<CSndStateGroupChunk*>(bus->GetStateGroupChunk(0x6606));
  ASSERT_NE(group, nullptr);
  ASSERT_NE(group->GetState(0x6607), nullptr);
  EXPECT_EQ(group->GetState(0x6607)->GetID(), kStateA);
}

std::vector<uint8_t> AttenuationBank() {
  plat::ByteWriter att;
  att.U32(kNode);
  att.U8(1);                                         // cone
  att.F32(400.0f).F32(90.0f).F32(-12.0f).F32(30.0f); // inner, outer angle, volume and low-pass outside
  att.U8(0).U8(255).U8(1).U8(0).U8(255);             // the curve each quantity uses
  att.U8(2);                                         // curves
  att.U8(2).U16(2);                                  // scaling, points
  Point(att, 0.0f, 0.0f, 4);
  Point(att, 100.0f, -96.0f, 4);
  att.U8(0).U16(1);
  Point(att, 10.0f, 20.0f, 1);
  att.U16(1); // game-parameter curves
  att.U32(0x7701).U32(0x7702).U32(0x7703).U8(1).U16(1);
  Point(att, 0.0f, 1.0f, 4);
  return Bank({{kTypeAttenuation, att.Take()}});
}

void CheckAttenuation() {
  auto* const att = Find<CSndAttenuation>(SndIndexTable::Attenuations, kNode);
  ASSERT_NE(att, nullptr);
  EXPECT_TRUE(att->IsConeEnabled());
  EXPECT_FLOAT_EQ(att->GetConeOuterHalfAngle(), 90.0f * 0.017453292f * 0.5f);
  EXPECT_EQ(att->GetConeOutsideVolume(), -12.0f);
  EXPECT_EQ(att->GetConeLowPass(), 30.0f);
  EXPECT_EQ(att->GetCurveFor(SndAttenuationUse::DryVolume), &att->GetCurve(0u));
  EXPECT_EQ(att->GetCurveFor(SndAttenuationUse::WetVolume), nullptr);
  EXPECT_EQ(att->GetCurveFor(SndAttenuationUse::Lfe), &att->GetCurve(1u));
  EXPECT_EQ(att->GetCurveFor(SndAttenuationUse::Spread), nullptr);
  EXPECT_EQ(att->GetCurve(0u).Count(), 2u);
  EXPECT_EQ(att->GetCurve(0u).Scaling(), 2u);
  EXPECT_EQ(att->GetCurve(0u).Points()[1].x, 100.0f);
  EXPECT_EQ(att->GetCurve(1u).Count(), 1u);
  EXPECT_EQ(att->GetCurve(1u).Points()[0].y, 20.0f);
  EXPECT_EQ(att->GetCurve(1u).Points()[0].shape, 1u);
  ASSERT_EQ(att->GetNumRTPC(), 1u);
  EXPECT_EQ(att->GetRTPC(0).rtpcID, 0x7701u);
  EXPECT_EQ(att->GetRTPC(0).paramID, 0x7702u);
  EXPECT_EQ(att->GetRTPC(0).curveID, 0x7703u);
}

// Without a cone the next byte is the first quantity's curve.
std::vector<uint8_t> ConelessAttenuationBank() {
  plat::ByteWriter att;
  att.U32(kNode);
  att.U8(0);                               // no cone
  att.U8(255).U8(0).U8(255).U8(255).U8(0); // the curve each quantity uses
  att.U8(1).U8(0).U16(1);                  // one curve: scaling, points
  Point(att, 5.0f, 6.0f, 4);
  att.U16(0); // game-parameter curves
  return Bank({{kTypeAttenuation, att.Take()}});
}

void CheckConelessAttenuation() {
  auto* const att = Find<CSndAttenuation>(SndIndexTable::Attenuations, kNode);
  ASSERT_NE(att, nullptr);
  EXPECT_FALSE(att->IsConeEnabled());
  EXPECT_EQ(att->GetCurveFor(SndAttenuationUse::DryVolume), nullptr);
  EXPECT_EQ(att->GetCurveFor(SndAttenuationUse::WetVolume), &att->GetCurve(0u));
  EXPECT_EQ(att->GetCurveFor(SndAttenuationUse::Spread), &att->GetCurve(0u));
  EXPECT_EQ(att->GetCurve(0u).Points()[0].x, 5.0f);
  EXPECT_EQ(att->GetNumRTPC(), 0u);
}

std::vector<uint8_t> StateBank() {
  return Bank({State(kNode, -3.5f, 1.5f, 200.0f, 12.0f)});
}

void CheckState() {
  auto* const state = Find<CSndState>(SndIndexTable::States, kNode);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetVolume(), -3.5f);
  EXPECT_EQ(state->GetLfe(), 1.5f);
  EXPECT_EQ(state->GetPitch(), 200.0f);
  EXPECT_EQ(state->GetLpf(), 12.0f);
}

std::vector<uint8_t> EventBank() {
  plat::ByteWriter stop = ActionHead(kAction, 0x1011);
  Transition(stop);
  UnusedSpecific(stop);
  stop.U32(0); // exceptions
  plat::ByteWriter trigger;
  trigger.U32(kAction2).U32(0xA0000).U32(0x42).U32(0).U32(0).U32(0).U32(0); // no parameter block
  plat::ByteWriter event;
  event.U32(kNode).U32(2).U32(kAction2).U32(kAction);
  return Bank({{kTypeAction, stop.Take()}, {kTypeAction, trigger.Take()}, {kTypeEvent, event.Take()}});
}

void CheckEvent() {
  auto* const event = Find<CSndEvent>(SndIndexTable::Events, kNode);
  ASSERT_NE(event, nullptr);
  ASSERT_EQ(event->GetNumActions(), 2u);
  EXPECT_EQ(event->GetAction(0)->GetID(), kAction2);
  EXPECT_EQ(event->GetAction(1)->GetID(), kAction);
  EXPECT_EQ(event->GetAction(0)->GetElementID(), 0x42u);
  EXPECT_EQ(event->GetAction(0)->GetTiming(), nullptr) << "no delay, no record";
}

// Milliseconds, as the bank gives them.
void ExpectTransition(const CSndAction& action) {
  const SndActionTiming* const timing = action.GetTiming();
  ASSERT_NE(timing, nullptr);
  EXPECT_EQ(timing->transition, 30u);
  EXPECT_EQ(timing->transitionMin, 5u);
  EXPECT_EQ(timing->transitionMax, 8u);
}

// Every action here targets kNode with a delay of 10 ms and a range of 2 to 7 ms, in
// samples of the output rate.
void CheckActionHead(CSndAction& action, uint32_t type) {
  EXPECT_EQ(action.GetActionType(), type);
  EXPECT_EQ(action.GetElementID(), kNode);
  const SndActionTiming* const timing = action.GetTiming();
  ASSERT_NE(timing, nullptr);
  EXPECT_EQ(timing->delay, 10 * SamplesPerMs());
  EXPECT_EQ(timing->delayMin, 2 * SamplesPerMs());
  EXPECT_EQ(timing->delayMax, 7 * SamplesPerMs());
}

std::vector<uint8_t> PlayActionBank() {
  plat::ByteWriter play = ActionHead(kAction, 0x4011);
  Transition(play);
  UnusedSpecific(play);
  play.U32(1).U32(0x123); // exceptions, skipped
  play.U32(0x8801);       // bank
  return Bank({{kTypeAction, play.Take()}});
}

void CheckPlayAction() {
  auto* const play = FindAction<CSndActionPlay>(kAction);
  ASSERT_NE(play, nullptr);
  CheckActionHead(*play, 0x4011);
  EXPECT_EQ(play->GetCurve(), 9u);
  ExpectTransition(*play);
  EXPECT_EQ(play->GetBankID(), 0x8801u);
  EXPECT_NE(play->GetTypeWord() & kSndActionParamsRead, 0u);
}

std::vector<uint8_t> StopActionBank() {
  plat::ByteWriter stop = ActionHead(kAction, 0x1040);
  Transition(stop);
  UnusedSpecific(stop);
  stop.U32(2).U32(0x1111).U32(0x2222); // exceptions
  return Bank({{kTypeAction, stop.Take()}});
}

void CheckStopAction() {
  auto* const stop = FindAction<CSndActionStop>(kAction);
  ASSERT_NE(stop, nullptr);
  CheckActionHead(*stop, 0x1040);
  EXPECT_EQ(stop->GetCurve(), 9u);
  ExpectTransition(*stop);
  const SndElementIDList except = stop->GetExceptions();
  ASSERT_EQ(except.count, 2u);
  EXPECT_EQ(except.ids[0], 0x1111u);
  EXPECT_EQ(except.ids[1], 0x2222u);
}

std::vector<uint8_t> PauseActionBank() {
  plat::ByteWriter pause = ActionHead(kAction, 0x2011);
  Transition(pause);
  pause.U32(0).U32(0xAAAAAAAA).U32(0xAAAAAAAA).U32(0xAAAAAAAA); // pending resumes stay
  pause.U32(0);
  return Bank({{kTypeAction, pause.Take()}});
}

void CheckPauseAction() {
  auto* const pause = FindAction<CSndActionPause>(kAction);
  ASSERT_NE(pause, nullptr);
  CheckActionHead(*pause, 0x2011);
  EXPECT_FALSE(pause->PausesPendingResumes());
  EXPECT_EQ(pause->GetCurve(), 9u);
}

std::vector<uint8_t> ResumeActionBank() {
  plat::ByteWriter resume = ActionHead(kAction, 0x3011);
  Transition(resume);
  resume.U32(1).U32(0).U32(0).U32(0); // a master resume
  resume.U32(0);
  return Bank({{kTypeAction, resume.Take()}});
}

void CheckResumeAction() {
  auto* const resume = FindAction<CSndActionResume>(kAction);
  ASSERT_NE(resume, nullptr);
  CheckActionHead(*resume, 0x3011);
  EXPECT_TRUE(resume->IsMasterResume());
}

std::vector<uint8_t> SetVolumeActionBank() {
  plat::ByteWriter set = ActionHead(kAction, 0xA010);
  Transition(set);
  set.U32(1).F32(-6.0f).F32(-1.0f).F32(1.5f); // meaning, value and its range
  set.U32(0);
  return Bank({{kTypeAction, set.Take()}});
}

void CheckSetVolumeAction() {
  auto* const set = FindAction<CSndActionSetValue>(kAction);
  ASSERT_NE(set, nullptr);
  CheckActionHead(*set, 0xA010);
  EXPECT_EQ(set->GetValueMeaning(), 1u);
  EXPECT_EQ(set->GetValue(), -6.0f);
  EXPECT_EQ(set->GetValueMin(), -1.0f);
  EXPECT_EQ(set->GetValueMax(), 1.5f);
}

std::vector<uint8_t> SeekActionBank() {
  plat::ByteWriter seek = ActionHead(kAction, 0xB0011);
  seek.U8(1).F32(0.25f).F32(-0.125f).F32(0.5f).U8(0); // a percentage, its range, not snapped
  seek.U32(0);
  return Bank({{kTypeAction, seek.Take()}});
}

void CheckSeekAction() {
  auto* const seek = FindAction<CSndActionSeek>(kAction);
  ASSERT_NE(seek, nullptr);
  CheckActionHead(*seek, 0xB0011);
  EXPECT_TRUE(seek->IsPercentage());
  EXPECT_EQ(seek->GetValue(), 0.25f);
  EXPECT_EQ(seek->GetValueMin(), -0.125f);
  EXPECT_EQ(seek->GetValueMax(), 0.5f);
  EXPECT_FALSE(seek->SnapsToMarker());
}

std::vector<uint8_t> BypassActionBank() {
  plat::ByteWriter bypass = ActionHead(kAction, 0x70010);
  bypass.U8(1).U8(0x0B);     // bypass, slots
  bypass.U32(1).U32(0x3333); // exceptions
  return Bank({{kTypeAction, bypass.Take()}});
}

void CheckBypassAction() {
  auto* const bypass = FindAction<CSndActionBypassFX>(kAction);
  ASSERT_NE(bypass, nullptr);
  CheckActionHead(*bypass, 0x70010);
  EXPECT_TRUE(bypass->IsBypass());
  EXPECT_EQ(bypass->GetEffectMask(), 0x0B);
  ASSERT_EQ(bypass->GetExceptions().count, 1u);
  EXPECT_EQ(bypass->GetExceptions().ids[0], 0x3333u);
}

std::vector<uint8_t> GameSyncActionsBank() {
  plat::ByteWriter rtpc = ActionHead(kAction, 0x61000);
  rtpc.U32(0x9901).F32(0.75f);
  plat::ByteWriter state = ActionHead(kAction2, 0x12000);
  state.U32(0x9902).U32(0x9903);
  plat::ByteWriter sw = ActionHead(kAction2 + 1, 0x60011);
  sw.U32(0x9904).U32(0x9905);
  return Bank({{kTypeAction, rtpc.Take()}, {kTypeAction, state.Take()}, {kTypeAction, sw.Take()}});
}

void CheckGameSyncActions() {
  auto* const rtpc = FindAction<CSndActionSetRTPC>(kAction);
  ASSERT_NE(rtpc, nullptr);
  CheckActionHead(*rtpc, 0x61000);
  EXPECT_EQ(rtpc->GetRTPCID(), 0x9901u);
  EXPECT_EQ(rtpc->GetValue(), 0.75f);
  auto* const state = FindAction<CSndActionSetState>(kAction2);
  ASSERT_NE(state, nullptr);
  CheckActionHead(*state, 0x12000);
  EXPECT_EQ(state->GetStateGroupID(), 0x9902u);
  EXPECT_EQ(state->GetStateID(), 0x9903u);
  auto* const sw = FindAction<CSndActionSetSwitch>(kAction2 + 1);
  ASSERT_NE(sw, nullptr);
  CheckActionHead(*sw, 0x60011);
  EXPECT_EQ(sw->GetSwitchGroupID(), 0x9904u);
  EXPECT_EQ(sw->GetSwitchStateID(), 0x9905u);
}

std::vector<uint8_t> ShareSetBank() {
  plat::ByteWriter fx;
  fx.U32(kNode);
  fx.U32(0x00AB0003);                           // a plug-in no factory is known for
  fx.U32(4).U32(0xDDCCBBAA);                    // parameter block
  fx.U8(2).U8(0).U32(0xA001).U8(3).U32(0xA002); // media by index
  fx.U16(1);                                    // game-parameter curves
  fx.U32(0xA101).U32(0xA102).U32(0xA103).U8(2).U16(2);
  Point(fx, 0.0f, 1.0f, 4);
  Point(fx, 10.0f, 2.0f, 4);
  return Bank({{kTypeShareSet, fx.Take()}});
}

void CheckShareSet() {
  auto* const fx = Find<CSndFxShareSet>(SndIndexTable::FxShareSets, kNode);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->GetFXID(), 0x00AB0003u);
  EXPECT_EQ(fx->GetMediaID(0), 0xA001u);
  EXPECT_EQ(fx->GetMediaID(3), 0xA002u);
  EXPECT_EQ(fx->GetMediaID(1), 0u);
  const auto& rtpc = fx->GetRTPC(0);
  EXPECT_EQ(rtpc.rtpcID, 0xA101u);
  EXPECT_EQ(rtpc.paramID, 0xA102u);
  EXPECT_EQ(rtpc.curveID, 0xA103u);
  EXPECT_EQ(rtpc.scaling, 2u);
  ASSERT_EQ(rtpc.numPoints, 2u);
  EXPECT_EQ(rtpc.points[1].x, 10.0f);
  EXPECT_EQ(rtpc.points[1].y, 2.0f);
}

TEST_P(ItemLayoutTableTest, EveryFieldLandsWhereTheEngineKeepsIt) {
  ASSERT_EQ(LoadBytesKept(GetParam().bank()), SND_Success);
  GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(
    Records, ItemLayoutTableTest,
    ::testing::Values(LayoutCase{"NodeBaseEveryPart", FullNodeBaseBank, CheckFullNodeBase},
                      LayoutCase{"PositioningPath", PathBank, CheckPath},
                      LayoutCase{"SoundOfStreamedMedia", SoundBank, CheckSound},
                      LayoutCase{"SoundOfStreamedFile", StreamedFileSoundBank, CheckStreamedFileSound},
                      LayoutCase{"SoundOfSourcePlugin", PluginSoundBank, CheckPluginSound},
                      LayoutCase{"MotionNode", MotionNodeBank, CheckMotionNode},
                      LayoutCase{"RandomSequenceContainer", RandomSequenceBank, CheckRandomSequence},
                      LayoutCase{"SwitchContainer", SwitchBank, CheckSwitch},
                      LayoutCase{"LayerContainer", LayerBank, CheckLayer},
                      LayoutCase{"ActorMixer", ActorMixerBank, CheckActorMixer},
                      LayoutCase{"Bus", BusBank, CheckBus},
                      LayoutCase{"Attenuation", AttenuationBank, CheckAttenuation},
                      LayoutCase{"AttenuationWithoutCone", ConelessAttenuationBank, CheckConelessAttenuation},
                      LayoutCase{"State", StateBank, CheckState}, LayoutCase{"Event", EventBank, CheckEvent},
                      LayoutCase{"PlayAction", PlayActionBank, CheckPlayAction},
                      LayoutCase{"StopAction", StopActionBank, CheckStopAction},
                      LayoutCase{"PauseAction", PauseActionBank, CheckPauseAction},
                      LayoutCase{"ResumeAction", ResumeActionBank, CheckResumeAction},
                      LayoutCase{"SetVolumeAction", SetVolumeActionBank, CheckSetVolumeAction},
                      LayoutCase{"SeekAction", SeekActionBank, CheckSeekAction},
                      LayoutCase{"BypassEffectsAction", BypassActionBank, CheckBypassAction},
                      LayoutCase{"GameSyncActions", GameSyncActionsBank, CheckGameSyncActions},
                      LayoutCase{"ShareSet", ShareSetBank, CheckShareSet}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// ---- counts, sizes and bytes the readers do not expect ------------------------------------

struct WalkCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bank;
  SNDRESULT result;
  std::function<void()> check;
};

void PrintTo(const WalkCase& c, std::ostream* os) {
  *os << c.name;
}

class ChunkWalkTest : public ItemLayoutTest, public ::testing::WithParamInterface<WalkCase> {};

// The state of kStateB, read right after whatever came before it.
void ExpectStateBWhole() {
  auto* const state = Find<CSndState>(SndIndexTable::States, kStateB);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetVolume(), -7.0f);
  EXPECT_EQ(state->GetLpf(), 9.0f);
}

Item StateB() {
  return State(kStateB, -7.0f, 1.0f, 2.0f, 9.0f);
}

std::vector<uint8_t> LongerItem() {
  Item longer = State(kStateA, -1.0f, -2.0f, -3.0f, -4.0f);
  for (uint8_t extra = 0; extra < 8; ++extra) {
    longer.body.push_back(0xC0); // a later field this reader does not know
  }
  return Bank({longer, StateB()});
}

std::vector<uint8_t> UnknownChunk() {
  const std::vector<uint8_t> odd = {1, 2, 3, 4, 5};
  return Join({Header(0), Chunk("ZZZZ", odd), Hierarchy({StateB()})});
}

std::vector<uint8_t> UnknownItemType() {
  return Bank({{0x63, std::vector<uint8_t>(9, 0xEE)}, StateB()});
}

// Two items promised, one given: the next chunk's bytes must not be taken for the second.
std::vector<uint8_t> ItemCountPastTheChunk() {
  plat::ByteWriter hirc;
  const Item state = StateB();
  hirc.U32(2)
      .U8(state.type)
      .U32(static_cast<uint32_t>(state.body.size()))
      .Bytes(state.body.data(), state.body.size());
  const std::vector<uint8_t> lookalike = Hierarchy({State(kStateA, 0, 0, 0, 0)});
  return Join({Header(0), Chunk("HIRC", hirc.Take()), lookalike});
}

std::vector<uint8_t> ItemSizePastTheChunk() {
  plat::ByteWriter hirc;
  const Item state = StateB();
  hirc.U32(1).U8(state.type).U32(100).Bytes(state.body.data(), state.body.size());
  const std::vector<uint8_t> after = Chunk("ZZZZ", std::vector<uint8_t>(96, 0));
  return Join({Header(0), Chunk("HIRC", hirc.Take()), after});
}

std::vector<uint8_t> CutInsideAChunkHeader() {
  std::vector<uint8_t> bank = Bank({StateB()});
  bank.push_back('Z');
  bank.push_back('Z');
  bank.push_back('Z');
  return bank;
}

std::vector<uint8_t> EventCountPastItsItem() {
  plat::ByteWriter event;
  event.U32(kNode).U32(0x40000000).U32(kAction); // a count far past the one ID given
  return Bank({{kTypeEvent, event.Take()}, StateB()});
}

std::vector<uint8_t> EmptyContainer() {
  plat::ByteWriter node;
  node.U32(kNode);
  PlainNodeBase(node);
  node.U16(1).F32(0).F32(0).F32(0).U16(0); // loop count, transition, avoid repeat
  node.U8(0).U8(0).U8(1).U8(0);            // transition mode, random mode, sequence, unread
  node.U8(1).U8(1).U8(0).U8(0);            // reset, restart backward, continuous, global
  node.U32(0);                             // children
  node.U16(0);                             // playlist
  return Bank({{kTypeRandomSequence, node.Take()}, StateB()});
}

// The layer's first curve drives a parameter layers do not have; its points are passed
// over and the second curve, then the cross-fade, are read where they lie.
std::vector<uint8_t> LayerCurveOfUnknownParameter() {
  plat::ByteWriter node;
  node.U32(kNode);
  PlainNodeBase(node);
  node.U32(0);             // children
  node.U32(1).U32(0x5501); // one layer
  node.U16(2);
  node.U32(0x5502).U32(9).U32(0x5503).U8(0).U16(2); // a parameter layers do not have
  Point(node, 0.0f, 1.0f, 4);
  Point(node, 1.0f, 2.0f, 4);
  node.U32(0x5505).U32(1).U32(0x5506).U8(0).U16(1); // LFE
  Point(node, 0.0f, 3.0f, 4);
  node.U32(0x5504).F32(-2.5f).U32(0); // cross-fade, default, associations
  return Bank({{kTypeLayer, node.Take()}, StateB()});
}

// A submix bus without effects still has its bypass byte.
std::vector<uint8_t> SubmixBusWithoutEffects() {
  plat::ByteWriter bus;
  bus.U32(kNode).U32(0);
  bus.F32(0).F32(0).F32(0).F32(0);
  bus.U8(1).U16(0).U8(0).U16(0x3F).U16(0); // kill newest, instances, not counted here, channels, unread
  bus.U8(1).U32(0).F32(-96.3f);            // submix
  bus.U32(0);                              // duck rules
  bus.U8(0).U8(0);                         // no effects; bypass nothing
  bus.U16(1).U32(0x6604).U32(3).U32(0x6605).U8(0).U16(1); // low-pass by parameter 0x6604
  Point(bus, 0.0f, 0.0f, 4);
  bus.U32(0); // state groups
  return Bank({{kTypeBus, bus.Take()}, StateB()});
}

// Actions whose parameter block is absent keep their classes' defaults.
std::vector<uint8_t> ActionsWithoutParameters() {
  plat::ByteWriter pause;
  pause.U32(kAction).U32(0x2011).U32(kNode).U32(0).U32(0).U32(0).U32(0);
  plat::ByteWriter set;
  set.U32(kAction2).U32(0xA010).U32(kNode).U32(0).U32(0).U32(0).U32(0);
  return Bank({{kTypeAction, pause.Take()}, {kTypeAction, set.Take()}, StateB()});
}

// The engine makes these kinds for itself; a bank never holds them.
std::vector<uint8_t> ActionOfAnEngineKind() {
  plat::ByteWriter action;
  action.U32(kAction).U32(0x5011).U32(kNode).U32(0).U32(0).U32(0).U32(0); // play and continue
  return Bank({StateB(), {kTypeAction, action.Take()}});
}

TEST_P(ChunkWalkTest, TheWalkFollowsTheSizesItIsGiven) {
  EXPECT_EQ(LoadBytesKept(GetParam().bank()), GetParam().result);
  GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ChunkWalkTest,
    ::testing::Values(WalkCase{"ItemLongerThanItsReader", LongerItem, SND_Success,
                               [] {
                                 auto* const state = Find<CSndState>(SndIndexTable::States, kStateA);
                                 ASSERT_NE(state, nullptr);
                                 EXPECT_EQ(state->GetLpf(), -4.0f);
                                 ExpectStateBWhole();
                               }},
                      WalkCase{"UnknownChunkOfOddSize", UnknownChunk, SND_Success, ExpectStateBWhole},
                      WalkCase{"UnknownItemType", UnknownItemType, SND_Success, ExpectStateBWhole},
                      WalkCase{"ItemCountPastTheChunk", ItemCountPastTheChunk, SND_ShortBankRead,
                               [] { EXPECT_EQ(Find<CSndState>(SndIndexTable::States, kStateA), nullptr); }},
                      WalkCase{"ItemSizePastTheChunk", ItemSizePastTheChunk, SND_ShortBankRead,
                               [] { EXPECT_EQ(Find<CSndState>(SndIndexTable::States, kStateB), nullptr); }},
                      WalkCase{"CutInsideAChunkHeader", CutInsideAChunkHeader, SND_BadMediaHeader,
                               ExpectStateBWhole},
                      WalkCase{"EventCountPastItsItem", EventCountPastItsItem, SND_Fail,
                               [] { EXPECT_EQ(Find<CSndEvent>(SndIndexTable::Events, kNode), nullptr); }},
                      WalkCase{"ActionOfAnEngineKind", ActionOfAnEngineKind, SND_Fail,
                               [] {
                                 EXPECT_EQ(FindAction<CSndAction>(kAction), nullptr);
                                 ExpectStateBWhole();
                               }},
                      WalkCase{"ContainerWithNothingInIt", EmptyContainer, SND_Success,
                               [] {
                                 auto* const node = FindNode<CSndRandomSequenceContainer>(kNode);
                                 ASSERT_NE(node, nullptr);
                                 EXPECT_EQ(node->GetNumChildren(), 0u);
                                 ASSERT_NE(node->GetPlaylist(), nullptr);
                                 EXPECT_TRUE(node->GetPlaylist()->IsSequence());
                                 EXPECT_EQ(node->GetPlaylist()->Length(), 0);
                                 EXPECT_EQ(node->GetFlags() & ~kSndRSPlayModeMask,
                                           kSndRSResetEachPlay | kSndRSRestartBackward);
                                 ExpectStateBWhole();
                               }},
                      WalkCase{"LayerCurveOfUnknownParameter", LayerCurveOfUnknownParameter, SND_Success,
                               [] {
                                 auto* const node = FindNode<CSndLayerContainer>(kNode);
                                 ASSERT_NE(node, nullptr);
                                 ASSERT_EQ(node->GetNumLayers(), 1u);
                                 EXPECT_EQ(node->GetLayer(0)->GetRTPCBits(), 0x2u);
                                 EXPECT_EQ(node->GetLayer(0)->GetCrossFadeRTPC(), 0x5504u);
                                 EXPECT_EQ(node->GetLayer(0)->GetCrossFadeDefault(), -2.5f);
                                 ExpectStateBWhole();
                               }},
                      WalkCase{"SubmixBusWithoutEffects", SubmixBusWithoutEffects, SND_Success,
                               [] {
                                 auto* const bus = FindNode<CSndBus>(kNode);
                                 ASSERT_NE(bus, nullptr);
                                 EXPECT_TRUE(bus->HasSubmixFlag());
                                 EXPECT_EQ(bus->GetFlags() &
                                               (kSndNodeNewerWinsOnTie | kSndNodeLimitOverridesParent),
                                           kSndNodeNewerWinsOnTie);
                                 EXPECT_TRUE(bus->IsRTPCDriven(SndParam_Lpf));
                                 ExpectStateBWhole();
                               }},
                      WalkCase{"ActionsWithoutParameters", ActionsWithoutParameters, SND_Success,
                               [] {
                                 auto* const pause = FindAction<CSndActionPause>(kAction);
                                 ASSERT_NE(pause, nullptr);
                                 EXPECT_EQ(pause->GetCurve(), kSndActionDefaultCurve);
                                 EXPECT_EQ(pause->GetTiming(), nullptr);
                                 EXPECT_TRUE(pause->PausesPendingResumes());
                                 auto* const set = FindAction<CSndActionSetValue>(kAction2);
                                 ASSERT_NE(set, nullptr);
                                 EXPECT_EQ(set->GetValueMeaning(), 2u);
                                 EXPECT_EQ(set->GetValue(), 0.0f);
                                 ExpectStateBWhole();
                               }}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

} // namespace
