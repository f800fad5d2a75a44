// What every node that plays media does for the instances that play it: notifications
// that reach the instances of one game object, or all but some, the break toward a
// target, and the loop count with its random part.
#include <gtest/gtest.h>

#include <vector>

#include "HierarchyItemSupport.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/nodes/CSndSoundBase.h"
#include "support/sound/SndSyncFakes.h"

namespace {

using quill::test::FakePlaybackInstance;
using quill::tools::SndTestSound;

// Puts four fake playback instances on one bare node and checks which of them each call on the
// node reaches. The instances differ in game object and playing ID, and each writes down what it
// hears; Who turns those records into a list of instance indexes to compare. SetUp attaches the
// instances and TearDown detaches them before the node and the game objects are released. The last
// test leaves the instances aside and works on the loop count alone.
class PlainSoundBase final : public CSndSoundBase {
public:
  explicit PlainSoundBase(SndUniqueID id) : CSndSoundBase(id) {}
  static PlainSoundBase* Create(SndUniqueID id) {
    auto* const node = SndNew<PlainSoundBase>(g_DefaultPoolId, id);
    // The node is entered in the index under its ID; the caller still owes it a Release.
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
    return node;
  }
};

class SoundBaseTest : public quill::test::HierarchyItemTest {
protected:
  void SetUp() override {
    HierarchyItemTest::SetUp();
    a = SndNew<CSndRegisteredObj>(g_DefaultPoolId, 1);
    b = SndNew<CSndRegisteredObj>(g_DefaultPoolId, 2);
    node = PlainSoundBase::Create(50);
    // Instances 0 and 2 share an object and differ in playing ID, 1 has the other object, and 3
    // has none, so each filter has something to take and something to leave.
    instances[0].gameObj = a;
    instances[1].gameObj = b;
    instances[2].gameObj = a;
    instances[2].playingID = 7;
    instances[3].gameObj = nullptr;
    for (FakePlaybackInstance& instance : instances) {
      ASSERT_TRUE(node->AddPlaybackInstance(instance));
    }
  }
  void TearDown() override {
    // The instances are members of the fixture and outlive the node, so they are taken off it
    // while it still exists.
    for (FakePlaybackInstance& instance : instances) {
      EXPECT_EQ(node->RemovePlaybackInstance(instance), SND_Success);
    }
    node->Release();
    a->Release();
    b->Release();
    HierarchyItemTest::TearDown();
  }

  // Which instances (by index) heard something, as told by `heard`.
  template <class Heard> std::vector<int> Who(Heard heard) {
    std::vector<int> who;
    for (int i = 0; i < 4; ++i) {
      if (heard(instances[i])) {
        who.push_back(i);
      }
    }
    return who;
  }

  CSndRegisteredObj* a = nullptr;
  CSndRegisteredObj* b = nullptr;
  PlainSoundBase* node = nullptr;
  FakePlaybackInstance instances[4];
};

TEST_F(SoundBaseTest, ItIsTheSoundsTypeAndLoopsOnceByDefault) {
  EXPECT_EQ(node->GetTypeCode(), 4u);
  EXPECT_EQ(node->GetLoopCount(), 1);
}

TEST_F(SoundBaseTest, NotificationsReachTheInstancesOfTheirGameObject) {
  node->NotifyParams({SndParam_Volume, -3.0f, a, nullptr});
  EXPECT_EQ(Who([](const FakePlaybackInstance& i) { return !i.deltas.empty(); }), (std::vector<int>{0, 2}));
  EXPECT_EQ(instances[0].deltas[0].paramID, 0u);
  EXPECT_EQ(instances[0].deltas[0].value, -3.0f);

  // Each kind of notification has its own record, so this check is not disturbed by the volume
  // change above.
  node->PositioningChangeNotification(0.5f, 33, b, nullptr);
  EXPECT_EQ(Who([](const FakePlaybackInstance& i) { return !i.params.empty(); }), (std::vector<int>{1}));

  // The fixture's address serves only as a key for the mute; it has to arrive unchanged.
  node->MuteNotification(0.25f, a, this);
  EXPECT_EQ(Who([](const FakePlaybackInstance& i) { return !i.mutes.empty(); }), (std::vector<int>{0, 2}));
  EXPECT_EQ(instances[0].mutes[0], (std::pair<const void*, float>{this, 0.25f}));

  int counted = 0;
  // A lambda without captures can be passed as a plain function pointer, so the counter travels
  // through the untyped argument.
  node->ForAllPlaybackInstances([](CSndPlaybackInstance&, void* arg) { ++*static_cast<int*>(arg); }, b,
                                &counted);
  EXPECT_EQ(counted, 1);
}

TEST_F(SoundBaseTest, ExceptedGameObjectsAreSpared) {
  CSndRegisteredObj* const spared[] = {a};
  const SndGameObjList except{spared, 1};
  node->NotifyParams({SndParam_Pitch, 100.0f, nullptr, &except});
  // Instance 3 has no game object, so it matches nothing in the list and still hears the change.
  EXPECT_EQ(Who([](const FakePlaybackInstance& i) { return !i.deltas.empty(); }), (std::vector<int>{1, 3}));
  node->NotifyBypass(0x3, 0x1F, nullptr, &except);
  EXPECT_EQ(Who([](const FakePlaybackInstance& i) { return !i.bypasses.empty(); }), (std::vector<int>{1, 3}));
  node->PositioningChangeNotification(1.0f, 20, nullptr, &except);
  EXPECT_EQ(Who([](const FakePlaybackInstance& i) { return !i.params.empty(); }), (std::vector<int>{1, 3}));
}

TEST_F(SoundBaseTest, NotificationsForEveryoneReachEveryInstance) {
  node->MuteNotificationAll(0.0f, this);
  node->RecalcNotification();
  node->UpdateFx(2);
  // The counts must be exactly one, so an instance notified twice would drop out of the list as
  // well.
  EXPECT_EQ(Who([](const FakePlaybackInstance& i) {
              return i.mutes.size() == 1 && i.invalidations == 1 && i.fxUpdates == std::vector<uint32_t>{2};
            }),
            (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(SoundBaseTest, ABreakReachesTheInstancesOfItsObjectAndPlayingID) {
  SndTestSound* const target = SndTestSound::Create(60);
  // Object and playing ID must both match: instance 0 has the right object but not playing ID 7,
  // so only instance 2 is told.
  EXPECT_EQ(node->Break(a, 60, 7), SND_Success);
  EXPECT_EQ(Who([](const FakePlaybackInstance& i) { return !i.playsToEnd.empty(); }), (std::vector<int>{2}));
  EXPECT_EQ(instances[2].playsToEnd[0], target);
  // A null object and a playing ID of 0 filter nothing, so all four are told.
  EXPECT_EQ(node->Break(nullptr, 60, 0), SND_Success);
  EXPECT_EQ(Who([](const FakePlaybackInstance& i) { return !i.playsToEnd.empty(); }),
            (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(RefCount(*target), 1u) << "the target is given back";
  target->Release();
}

TEST_F(SoundBaseTest, ABreakTowardATargetNotLoadedFails) {
  // No node 61 exists, so the call fails before any instance is told.
  EXPECT_EQ(node->Break(nullptr, 61, 0), SND_Fail);
  EXPECT_EQ(Who([](const FakePlaybackInstance& i) { return !i.playsToEnd.empty(); }), (std::vector<int>{}));
}

TEST_F(SoundBaseTest, TheLoopCountAddsTheRandomModifierAndSaturates) {
  node->SetBaseLoopCount(3);
  // A range from 2 to 2 leaves the random part no choice, so the count is 3 + 2 = 5.
  node->SetLoopRange(2, 2);
  EXPECT_EQ(node->GetLoopCount(), 5);
  node->SetBaseLoopCount(32767);
  // 32767 + 2 would pass the top of a signed 16-bit number, so the count stays at 32767.
  EXPECT_EQ(node->GetLoopCount(), 32767);
}

} // namespace
