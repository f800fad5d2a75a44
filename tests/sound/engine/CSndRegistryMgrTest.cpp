/*
 * Checks the registry of game objects: which records exist, what the setters store in them and
 * what happens when a record goes away. The fixture sets up a node index and a registry that
 * already holds object 0. Tests change records by id through the registry, then read them through
 * the pointer that Peek returns. Records are reference counted, so one can outlive its
 * registration while someone holds it. When the last reference goes, the record's modified nodes
 * and the game-parameter manager drop what they keep for it.
 */
#include "sound/core/engine/CSndRegistryMgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "sound/core/syncs/CSndRTPCMgr.h"
#include "support/sound/FakeIndexedNode.h"
#include "support/sound/SndDefaultPoolFixture.h"

namespace {

using quill::test::FakeIndexedNode;

class SndRegistry : public quill::test::SndDefaultPoolFixture {
protected:
  void SetUp() override {
    SndDefaultPoolFixture::SetUp();
    g_pIndex = &m_index;
    m_index.Init();
    ASSERT_EQ(m_registry.Init(), SND_Success);
  }
  void TearDown() override {
    // The registry ends while the index is still reachable, since records going away have nodes to
    // notify.
    m_registry.Term();
    g_pIndex = nullptr;
    SndDefaultPoolFixture::TearDown();
  }

  // The record of a registered object, without keeping a reference.
  CSndRegisteredObj* Peek(SndGameObjectID id) {
    CSndRegisteredObj* const obj = m_registry.GetObjAndAddref(id);
    if (obj != nullptr) {
      // After this the registry's own reference keeps the record alive, so the pointer stays good
      // until the object is unregistered or the registry terminates.
      obj->Release();
    }
    return obj;
  }

  CSndIndex m_index;
  CSndRegistryMgr m_registry;
};

TEST_F(SndRegistry, GameObjectZeroIsAtTheOriginFromInitAndOutlivesUnregisterAll) {
  CSndRegisteredObj* const zero = Peek(0);
  ASSERT_NE(zero, nullptr);
  ASSERT_EQ(zero->GetNumPositions(), 1);
  EXPECT_EQ(zero->GetPositions()[0].position.x, 0.0f);
  EXPECT_EQ(zero->GetPositions()[0].orientation.z, 0.0f);
  EXPECT_EQ(zero->GetPositionMode(), 0) << "single source, listener 0";
  EXPECT_EQ(zero->GetActiveListeners(), 1);
  EXPECT_EQ(zero->GetDryLevel(), 1.0f);
  EXPECT_EQ(zero->GetAttenuationScalingFactor(), 1.0f);

  for (const SndGameObjectID id : {5u, 198u, 1000u}) {
    ASSERT_EQ(m_registry.RegisterObject(id), SND_Success);
  }
  // The three ids and object 0.
  EXPECT_EQ(m_registry.GetNumObjects(), 4u);
  m_registry.UnregisterAll();
  EXPECT_EQ(m_registry.GetNumObjects(), 1u);
  // The same address as before: UnregisterAll leaves object 0 in place instead of making it anew.
  EXPECT_EQ(Peek(0), zero);
  EXPECT_EQ(Peek(5), nullptr);

  // Unlike UnregisterAll, Term takes object 0 too. TearDown then calls Term a second time, so a
  // repeated Term has to be harmless.
  m_registry.Term();
  EXPECT_EQ(m_registry.GetNumObjects(), 0u);
  m_registry.UnregisterAll(); // after Term, as before Init: nothing happens
}

TEST_F(SndRegistry, ANewRecordHasTheDocumentedDefaultsAndRegisteringAgainKeepsIt) {
  ASSERT_EQ(m_registry.RegisterObject(42), SND_Success);
  CSndRegisteredObj* const obj = Peek(42);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->GetGameObjectID(), 42u);
  EXPECT_EQ(obj->GetNumPositions(), 0);
  // The mode byte holds the listener in its upper five bits and the position type in the lower
  // three. 0xF8 is 11111 000: listener 31, which reads back as -1, with type 0.
  EXPECT_EQ(obj->GetPositionMode(), 0xF8);
  EXPECT_EQ(obj->GetListenerIndex(), -1);
  EXPECT_EQ(obj->GetActiveListeners(), 1);
  for (uint32_t l = 0; l < kSndMaxListeners; ++l) {
    EXPECT_EQ(obj->GetObstruction(l), 0);
    EXPECT_EQ(obj->GetOcclusion(l), 0);
  }
  for (uint32_t e = 0; e < CSndRegisteredObj::kMaxEnvironmentValues; ++e) {
    // Id 0 marks an empty slot.
    EXPECT_EQ(obj->GetEnvironmentValues()[e].environmentID, 0u);
  }

  // The changed level is the probe: registering again reports success, but neither replaces the
  // record nor resets its values.
  ASSERT_EQ(m_registry.SetDryLevel(42, 0.25f), SND_Success);
  ASSERT_EQ(m_registry.RegisterObject(42), SND_Success);
  EXPECT_EQ(Peek(42), obj);
  EXPECT_EQ(obj->GetDryLevel(), 0.25f);
  EXPECT_EQ(m_registry.GetNumObjects(), 2u);
}

TEST_F(SndRegistry, EverySetterRefusesAnObjectThatIsNotRegistered) {
  // The arguments are valid in themselves, so the missing object is what each call refuses.
  const SndSoundPosition pos{};
  const SndEnvironmentValue env{1, 0.5f};
  EXPECT_EQ(m_registry.SetPosition(9, &pos, 1, MultiPositionType_SingleSource, 0), SND_Fail);
  EXPECT_EQ(m_registry.SetActiveListeners(9, 3), SND_Fail);
  EXPECT_EQ(m_registry.SetGameObjectEnvironmentsValues(9, &env, 1), SND_Fail);
  EXPECT_EQ(m_registry.SetDryLevel(9, 0.5f), SND_Fail);
  EXPECT_EQ(m_registry.SetAttenuationScalingFactor(9, 2.0f), SND_Fail);
  EXPECT_EQ(m_registry.SetObstructionOcclusion(9, 0, 0.5f, 0.5f), SND_Fail);
  EXPECT_EQ(m_registry.UnregisterObject(9), SND_Fail);
  EXPECT_EQ(m_registry.GetObjAndAddref(9), nullptr);
}

TEST_F(SndRegistry, PositionsAreCopiedWithTheirModeAndListener) {
  ASSERT_EQ(m_registry.RegisterObject(3), SND_Success);
  struct Case {
    uint16_t count;
    MultiPositionType type;
    int32_t listener;
    uint8_t mode;
  };
  // The cases run in turn on one record, so the count goes up from 1 to 12 and back to 2. The
  // modes follow from listener * 8 + type: 2 * 8 + 1 = 0x11 and 7 * 8 + 2 = 0x3A.
  const Case cases[] = {
      {1, MultiPositionType_SingleSource, -1, 0xF8}, // -1 is kept as 31
      {3, MultiPositionType_MultiSources, 2, 0x11},
      {12, MultiPositionType_MultiDirections, 7, 0x3A}, // more than before: the array grows
      {2, MultiPositionType_SingleSource, 0, 0x00},
  };
  SndSoundPosition positions[12];
  for (int i = 0; i < 12; ++i) {
    // Each index gets its own values, so checking the last position of a case shows that the copy
    // reached its end: for 12 positions, z is 33 and the orientation's z is -11.
    positions[i].position = {float(i), float(2 * i), float(3 * i)};
    positions[i].orientation = {0.0f, 0.0f, float(-i)};
  }
  CSndRegisteredObj* const obj = Peek(3);
  for (const Case& c : cases) {
    ASSERT_EQ(m_registry.SetPosition(3, positions, c.count, c.type, c.listener), SND_Success);
    EXPECT_EQ(obj->GetPositionMode(), c.mode) << c.count;
    EXPECT_EQ(obj->GetMultiPositionType(), c.type);
    EXPECT_EQ(obj->GetListenerIndex(), c.listener);
    ASSERT_EQ(obj->GetNumPositions(), c.count);
    EXPECT_EQ(obj->GetPositions()[c.count - 1].position.z, float(3 * (c.count - 1)));
    EXPECT_EQ(obj->GetPositions()[c.count - 1].orientation.z, float(-(c.count - 1)));
  }
  // A null array with a count above zero is refused before anything changes; the 2 below is left
  // from the last case.
  EXPECT_EQ(m_registry.SetPosition(3, nullptr, 2, MultiPositionType_SingleSource, 0), SND_InvalidParameter);
  EXPECT_EQ(obj->GetNumPositions(), 2) << "a refused call keeps the positions";
}

TEST_F(SndRegistry, ActiveListenersKeepTheLowByteAndGameObjectZeroIsRefused) {
  ASSERT_EQ(m_registry.RegisterObject(8), SND_Success);
  // Bit 8 is dropped without an error: 0x1F6 & 0xFF is 0xF6.
  EXPECT_EQ(m_registry.SetActiveListeners(8, 0x1F6), SND_Success);
  EXPECT_EQ(Peek(8)->GetActiveListeners(), 0xF6);
  EXPECT_EQ(m_registry.SetActiveListeners(0, 0x3), SND_Fail);
  EXPECT_EQ(Peek(0)->GetActiveListeners(), 1);
}

TEST_F(SndRegistry, EnvironmentValuesDropEmptyEntriesAndMoveTheRestUp) {
  ASSERT_EQ(m_registry.RegisterObject(4), SND_Success);
  const SndEnvironmentValue full[] = {{11, 0.1f}, {12, 0.2f}, {13, 0.3f}, {14, 0.4f}};
  // All four slots are filled first, so that anything left behind by the next, shorter set would
  // show.
  ASSERT_EQ(m_registry.SetGameObjectEnvironmentsValues(4, full, 4), SND_Success);
  const SndEnvironmentValue gaps[] = {{0, 0.9f}, {21, 0.5f}, {0, 0.8f}, {22, 0.6f}};
  ASSERT_EQ(m_registry.SetGameObjectEnvironmentsValues(4, gaps, 4), SND_Success);
  // This points into the record itself, so the later calls can be checked through it without
  // another look-up.
  const SndEnvironmentValue* const kept = Peek(4)->GetEnvironmentValues();
  EXPECT_EQ(kept[0].environmentID, 21u);
  EXPECT_EQ(kept[0].controlValue, 0.5f);
  EXPECT_EQ(kept[1].environmentID, 22u);
  EXPECT_EQ(kept[1].controlValue, 0.6f);
  EXPECT_EQ(kept[2].environmentID, 0u) << "the old third entry is emptied";
  EXPECT_EQ(kept[3].environmentID, 0u);

  const SndEnvironmentValue five[5] = {{1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {4, 1.0f}, {5, 1.0f}};
  // One entry more than the record holds. The whole call is refused; it does not store the first
  // four.
  EXPECT_EQ(m_registry.SetGameObjectEnvironmentsValues(4, five, 5), SND_Fail);
  EXPECT_EQ(kept[0].environmentID, 21u);
  // Null is fine here because the count is 0.
  EXPECT_EQ(m_registry.SetGameObjectEnvironmentsValues(4, nullptr, 0), SND_Success);
  EXPECT_EQ(kept[0].environmentID, 0u) << "no entry empties every slot";
}

// A send level that is no finite number would carry NaN into the environment's effect,
// whose state would keep it for good: such an entry sends nothing, as an empty one.
TEST_F(SndRegistry, EnvironmentValuesThatAreNoFiniteNumbersAreDropped) {
  ASSERT_EQ(m_registry.RegisterObject(5), SND_Success);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // The usable entry stands second, so it must also move up into the first slot.
  const SndEnvironmentValue values[] = {
      {31, std::numeric_limits<float>::quiet_NaN()}, {32, 0.5f}, {33, kInf}, {34, -kInf}};
  ASSERT_EQ(m_registry.SetGameObjectEnvironmentsValues(5, values, 4), SND_Success);
  const SndEnvironmentValue* const kept = Peek(5)->GetEnvironmentValues();
  EXPECT_EQ(kept[0].environmentID, 32u);
  EXPECT_EQ(kept[0].controlValue, 0.5f);
  for (uint32_t e = 1; e < CSndRegisteredObj::kMaxEnvironmentValues; ++e) {
    EXPECT_EQ(kept[e].environmentID, 0u) << e;
  }
}

TEST_F(SndRegistry, ObstructionAndOcclusionLevelsBecomeTruncatedBytesClampedToTheirRange) {
  ASSERT_EQ(m_registry.RegisterObject(6), SND_Success);
  struct Case {
    float level;
    uint8_t stored;
  };
  // A level is multiplied by 255 and cut off, not rounded: 0.5 gives 127.5 and is stored as 127,
  // 0.999 gives 254.745 and is stored as 254, 0.004 gives 1.02 and is stored as 1. NaN counts as
  // 0.
  const Case cases[] = {
      {0.0f, 0},
      {0.5f, 127},
      {1.0f, 255},
      {0.999f, 254},
      {0.004f, 1},
      {-0.5f, 0},
      {1.5f, 255},
      {2.0f, 255}, // past either end: clamped, not wrapped
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 255},
  };
  CSndRegisteredObj* const obj = Peek(6);
  uint32_t listener = 0;
  for (const Case& c : cases) {
    // The occlusion gets the opposite level, so a mix-up of the two arguments would fail the check
    // for levels such as 0 and 1.
    ASSERT_EQ(m_registry.SetObstructionOcclusion(6, listener, c.level, 1.0f - c.level), SND_Success);
    EXPECT_EQ(obj->GetObstruction(listener), c.stored) << c.level;
    listener = (listener + 1) % kSndMaxListeners;
  }
  EXPECT_EQ(m_registry.SetObstructionOcclusion(6, 1, 0.5f, 0.25f), SND_Success);
  // 0.25 * 255 is 63.75, cut off to 63.
  EXPECT_EQ(obj->GetOcclusion(1), 63);
  // Listener 2 still holds the 255 that the third case, level 1.0, stored there.
  EXPECT_EQ(obj->GetObstruction(2), 255) << "listeners are apart";
  // Listener indices end at kSndMaxListeners - 1.
  EXPECT_EQ(m_registry.SetObstructionOcclusion(6, kSndMaxListeners, 0.5f, 0.5f), SND_Fail);
}

TEST_F(SndRegistry, AnUnregisteredObjectLivesOnWithItsLastPositionWhileASoundHoldsIt) {
  ASSERT_EQ(m_registry.RegisterObject(77), SND_Success);
  SndSoundPosition pos;
  pos.position = {1.0f, 2.0f, 3.0f};
  ASSERT_EQ(m_registry.SetPosition(77, &pos, 1, MultiPositionType_SingleSource, 0), SND_Success);
  CSndRegisteredObj* const playing = m_registry.GetObjAndAddref(77); // a sound's reference

  // This gives up the registry's reference only; the one taken above keeps the record and its
  // position.
  ASSERT_EQ(m_registry.UnregisterObject(77), SND_Success);
  EXPECT_EQ(m_registry.GetObjAndAddref(77), nullptr);
  EXPECT_EQ(m_registry.SetDryLevel(77, 0.0f), SND_Fail) << "messages no longer reach it";
  ASSERT_EQ(playing->GetNumPositions(), 1);
  EXPECT_EQ(playing->GetPositions()[0].position.y, 2.0f);

  ASSERT_EQ(m_registry.RegisterObject(77), SND_Success);
  // The old record still occupies its memory, so the new one cannot have the same address.
  EXPECT_NE(Peek(77), playing) << "registering again makes a new record";
  // The count reaches 0, so this was the last reference. It has to go before TearDown ends the
  // pools.
  EXPECT_EQ(playing->Release(), 0u);
}

TEST_F(SndRegistry, ARecordGoingAwayTellsItsModifiedNodesToForgetIt) {
  FakeIndexedNode* const kept = FakeIndexedNode::Create(500);
  FakeIndexedNode* const other = FakeIndexedNode::Create(501);
  ASSERT_EQ(m_registry.RegisterObject(12), SND_Success);
  CSndRegisteredObj* const obj = Peek(12);
  EXPECT_EQ(obj->GetModifiedNodes(), nullptr) << "made on first need";
  ASSERT_EQ(obj->SetNodeAsModified(500), SND_Success);
  ASSERT_EQ(obj->SetNodeAsModified(500), SND_Success);
  ASSERT_EQ(obj->SetNodeAsModified(999), SND_Success); // a node gone since: skipped
  // Nodes 500 and 999: the repeated 500 is stored once, and an id without a node is taken like the
  // others.
  ASSERT_EQ(obj->GetModifiedNodes()->Count(), 2u);

  // Peek kept no reference, so unregistering ends the record here and now. Node 500 hears of it
  // once, and node 501, never marked, not at all.
  ASSERT_EQ(m_registry.UnregisterObject(12), SND_Success);
  ASSERT_EQ(kept->forgotten.size(), 1u);
  EXPECT_EQ(kept->forgotten[0], obj);
  EXPECT_TRUE(other->forgotten.empty());
  EXPECT_EQ(kept->Release(), 0u) << "the look-up's reference was given back";
  other->Release();
}

// The game-parameter manager keys what it keeps for an object by the record's address;
// the record going away takes all of it along, so a later record at that address starts
// clean. Only addresses are compared below, never followed.
TEST_F(SndRegistry, ARecordGoingAwayTakesItsGameParameterValuesAndSwitchesAlong) {
  CSndRTPCMgr rtpc;
  ASSERT_EQ(rtpc.Init(), SND_Success);
  // Records reach the manager through this global, so it must be set before one goes away.
  g_pRTPCMgr = &rtpc;
  constexpr uint32_t kParameter = 0x51;
  constexpr uint32_t kGroup = 0x52;
  ASSERT_EQ(m_registry.RegisterObject(30), SND_Success);
  ASSERT_EQ(m_registry.RegisterObject(31), SND_Success);
  CSndRegisteredObj* const gone = Peek(30);
  CSndRegisteredObj* const stays = Peek(31);
  // Both objects get the same parameter and switch group, so clearing by key alone, without regard
  // to the object, would show on the second.
  for (CSndRegisteredObj* obj : {gone, stays}) {
    ASSERT_EQ(rtpc.SetRTPCInternal(kParameter, 5.0f, obj), SND_Success);
    ASSERT_EQ(rtpc.SetSwitchInternal(kGroup, 8, obj), SND_Success);
  }

  ASSERT_EQ(m_registry.UnregisterObject(30), SND_Success);
  float value = 0.0f;
  bool specific = false;
  EXPECT_FALSE(rtpc.GetRTPCValue(kParameter, gone, value, specific));
  EXPECT_EQ(rtpc.GetSwitch(kGroup, gone), 0u);
  // The flag tells that the value is the object's own.
  ASSERT_TRUE(rtpc.GetRTPCValue(kParameter, stays, value, specific));
  EXPECT_TRUE(specific);
  EXPECT_EQ(rtpc.GetSwitch(kGroup, stays), 8u);

  // The order matters: the registry ends first, then the global is cleared, and last the manager
  // ends, which is local to this test.
  m_registry.Term(); // the remaining records still find the manager
  g_pRTPCMgr = nullptr;
  rtpc.Term();
  // Puts the registry back into the state SetUp left it in.
  ASSERT_EQ(m_registry.Init(), SND_Success);
}

TEST_F(SndRegistry, SwitchHistoryIsKeptPerObjectAndContainer) {
  ASSERT_EQ(m_registry.RegisterObject(1), SND_Success);
  ASSERT_EQ(m_registry.RegisterObject(2), SND_Success);
  CSndRegisteredObj* const one = Peek(1);
  CSndRegisteredObj* const two = Peek(2);

  EXPECT_EQ(m_registry.GetSwitchHistory(one, 900).numPlayed, 0u);
  // Reading without an object gives zeros, whereas writing without one fails.
  EXPECT_EQ(m_registry.GetSwitchHistory(nullptr, 900).lastSwitch, 0u);
  EXPECT_EQ(m_registry.SetSwitchHistory(nullptr, 900, {1, 1}), SND_Fail);

  // More containers than the first block holds.
  for (uint32_t c = 0; c < 12; ++c) {
    // The pair is the last switch and the number played, so container 911 holds 11 and 111.
    ASSERT_EQ(m_registry.SetSwitchHistory(one, 900 + c, {c, c + 100}), SND_Success);
  }
  // Overwrites the {5, 105} from the loop. The same container under the other object is a separate
  // entry.
  ASSERT_EQ(m_registry.SetSwitchHistory(one, 905, {55, 66}), SND_Success);
  ASSERT_EQ(m_registry.SetSwitchHistory(two, 905, {7, 8}), SND_Success);
  EXPECT_EQ(m_registry.GetSwitchHistory(one, 905).lastSwitch, 55u);
  EXPECT_EQ(m_registry.GetSwitchHistory(one, 911).numPlayed, 111u);
  EXPECT_EQ(m_registry.GetSwitchHistory(two, 905).numPlayed, 8u);

  // The container comes first here, while the get and set calls take the object first.
  m_registry.ClearSwitchHistory(905, one);
  EXPECT_EQ(m_registry.GetSwitchHistory(one, 905).lastSwitch, 0u);
  EXPECT_EQ(m_registry.GetSwitchHistory(one, 906).lastSwitch, 6u) << "the others move up";
  EXPECT_EQ(m_registry.GetSwitchHistory(two, 905).lastSwitch, 7u);

  // A null object stands for all objects: the entry of the container goes, whoever it belongs to.
  m_registry.ClearSwitchHistory(906, nullptr);
  m_registry.ClearSwitchHistory(905, nullptr);
  EXPECT_EQ(m_registry.GetSwitchHistory(one, 906).numPlayed, 0u);
  EXPECT_EQ(m_registry.GetSwitchHistory(two, 905).numPlayed, 0u);
  EXPECT_EQ(m_registry.GetSwitchHistory(one, 911).numPlayed, 111u);
}

TEST_F(SndRegistry, TheObjectTableWalkVisitsEveryRegisteredObjectOnce) {
  // Object 0 is there since Init, so registering it again must not add a second record to the
  // walk.
  const std::set<SndGameObjectID> ids = {0, 1, 194, 387, 0xFFFFFFFE, 50};
  for (const SndGameObjectID id : ids) {
    ASSERT_EQ(m_registry.RegisterObject(id), SND_Success);
  }
  // A multiset, because a plain set would hide an object visited twice.
  std::multiset<SndGameObjectID> walked;
  for (auto it = m_registry.ObjectTableBegin(); !it.End(); it.Next()) {
    EXPECT_EQ(it.Get()->GetGameObjectID(), it.GetGameObjectID());
    walked.insert(it.GetGameObjectID());
  }
  EXPECT_EQ(walked, std::multiset<SndGameObjectID>(ids.begin(), ids.end()));
}

TEST_F(SndRegistry, TheModifiedNodeListKeepsEachNodeOnceAndGrows) {
  CSndKeyList& nodes = m_registry.GetModifiedNodeList();
  for (uint32_t n = 0; n < 20; ++n) {
    // The keys run from 1000 to 1012, and the last seven calls repeat 1000 to 1006. A repeat
    // reports success and adds nothing.
    ASSERT_EQ(nodes.FindOrInsert(1000 + n % 13), SND_Success);
  }
  EXPECT_EQ(nodes.Count(), 13u);
  EXPECT_EQ(nodes[12], 1012u) << "in the order of first insertion";
  nodes.Remove(1000);
  // Removal keeps the order: the rest move up by one.
  EXPECT_EQ(nodes[0], 1001u);
  EXPECT_FALSE(nodes.Exists(1000));
}

} // namespace
