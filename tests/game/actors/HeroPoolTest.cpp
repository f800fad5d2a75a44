#include "engine/base/CMemoryPool.h"
#include "game/actors/CDistraction.h"
#include "support/game/HeroTestSupport.h"
#include "support/game/PoolUse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quill::test {
namespace {

bool ShowedHeroError() {
  for (const plat::MessageBoxRecord& box : plat::RecordedMessageBoxes()) {
    if (box.caption == "Error" && box.text.rfind("The hero could not be built", 0) == 0) {
      return true;
    }
  }
  return false;
}

class HeroPoolTest : public HeroTest {
protected:
  // The registry's objects made since `count` (the hero's laser and marker) go.
  void DropNewObjects(std::size_t count) {
    while (registry.Objects().size() > count) {
      IGameObject* const object = registry.Objects().back();
      registry.RemoveRenderInstance(object);
      registry.DestroyObject(object);
    }
  }
};

// With room for only part of it, a hero says so in an "Error" box and does nothing;
// with room for all of it, it is built. Either way it gives back all it took.
TEST_F(HeroPoolTest, AHeroThePoolCannotHoldSaysSoStaysInertAndLeaksNothing) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  StartPlaying();
  const std::size_t objects = registry.Objects().size();
  {
    CRur warm; // the shared previews, the meshes and the maps' first nodes
    ASSERT_TRUE(warm.Built());
  }
  DropNewObjects(objects);
  int failed = 0;
  int built = 0;
  // The first sweep lets the engine's containers take the room they keep; the second
  // must end every hero where it began.
  std::optional<std::uint64_t> before;
  const std::size_t animated = registry.AnimatedInstances().size();
  for (int sweep = 0; sweep < 2; ++sweep) {
    for (std::uint32_t spare = 0; spare <= 64 * 1024; spare += 1024) {
      plat::ClearRecordedMessageBoxes();
      {
        const PoolFiller filler(spare);
        CRur hero;
        if (hero.Built()) {
          ++built;
          EXPECT_FALSE(ShowedHeroError()) << spare;
        } else {
          ++failed;
          EXPECT_TRUE(ShowedHeroError()) << spare;
          const CMatrix at = hero.World();
          hero.Update(kFrame);
          EXPECT_EQ(hero.World().m[3][2], at.m[3][2]) << "inert";
        }
        DropNewObjects(objects);
      }
      if (sweep == 1) {
        // Every gun adds its sphere to the video manager's table, which only grows: a
        // doubling of its capacity takes a pointer for each entry it holds. Whatever a
        // hero kept would add up over the sweep far beyond that.
        const auto table = static_cast<std::uint64_t>(8 * video.ResourceCount());
        EXPECT_LE(*PoolBytesInUse(), *before + table) << spare;
      }
      EXPECT_EQ(registry.Objects().size(), objects);
      EXPECT_EQ(registry.AnimatedInstances().size(), animated);
      EXPECT_EQ(CCamera::GetInstance().Target(), nullptr);
    }
    before = PoolBytesInUse();
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(built, 0);
  EXPECT_TRUE(CMemoryPool::GetInstance()->CheckConsistency());
}

// A slot machine placed while the pool is nearly full: whatever room there is, the
// placing ends without raising out of the hero's update; a machine made stands in the
// world and spent the item, one the pool could not hold (or could not list among the
// registry's objects) is not made and leaves the item in the hero's count.
TEST_F(HeroPoolTest, ASlotMachineThePoolCannotHoldIsNotMadeAndNotSpent) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  StartPlaying();
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kSlotMachineItem);
  const auto machines = [this] { return ObjectsOfType<IGameObject>(GameObjectType::Distraction).size(); };
  int made = 0;
  int refused = 0;
  for (std::uint32_t room = 0; room <= 6 * 1024; room += 128) {
    // The registry's list full to its capacity: the machine's place in it needs room.
    while (registry.Objects().size() < registry.Objects().capacity()) {
      registry.AddObject(PoolNew<CDistraction>(3));
    }
    const std::size_t before = machines();
    hero->SetItemCount(CRur::kSlotMachineItem, 1);
    hero->SetItemCooldown(CRur::kSlotMachineItem, 0.0f);
    Click(1);
    ASSERT_EQ(hero->CurrentClip(), CRur::kPlaceSlotMachineClip) << room;
    ASSERT_EQ(hero->ItemCount(CRur::kSlotMachineItem), 0) << room;
    for (int i = 0; i < 80 && hero->CurrentClip() == CRur::kPlaceSlotMachineClip; ++i) {
      const PoolWithRoom filler(room);
      EXPECT_NO_THROW(hero->Update(kFrame)) << room;
    }
    ASSERT_EQ(hero->CurrentClip(), CRur::kIdleClip) << room;
    if (machines() > before) {
      ++made;
      EXPECT_EQ(hero->ItemCount(CRur::kSlotMachineItem), 0) << room;
    } else {
      ++refused;
      EXPECT_EQ(hero->ItemCount(CRur::kSlotMachineItem), 1) << room << ": not spent";
    }
  }
  EXPECT_GT(made, 0);
  EXPECT_GT(refused, 0);
  EXPECT_TRUE(CMemoryPool::GetInstance()->CheckConsistency());
}

// A whistle blown while the pool is full stuns the retirees around the hero all the
// same: the blast's list of them is no reason to raise out of the hero's update.
TEST_F(HeroPoolTest, AWhistleBlownWithAFullPoolStunsTheRetireesAround) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  StartPlaying();
  CRur* const hero = Hero();
  const CVector3 at = hero->GetPosition();
  CRetiree* const near = PlaceRetiree(CRetiree::kWalker, at.x + 60.0f, at.z);
  near->SetState(CRetiree::kWalking);
  hero->Whistle().SetActive(true);
  {
    const PoolWithRoom filler(0);
    EXPECT_NO_THROW(hero->Whistle().Update(kFrame));
  }
  EXPECT_EQ(hero->Whistle().BlastCount(), 1);
  EXPECT_EQ(near->GetState(), CWhistle::kStunnedState);
  EXPECT_TRUE(CMemoryPool::GetInstance()->CheckConsistency());
}

// With the game's pool full the hero is still kept out of the walls: its collision
// step asks the level for the walls around it every frame, and that answer is no
// reason to raise out of the hero's update.
TEST_F(HeroPoolTest, WithAFullPoolAWallStillPushesTheHeroOut) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  StartPlaying();
  CRur* const hero = Hero();
  PoolVector<CollisionBox> boxes;
  boxes.push_back(CollisionBox{CVector3(100.0f, 0.0f, -100.0f), CVector3(110.0f, 40.0f, 100.0f)});
  CLevelCollision::GetInstance()->QuadTree().Build(
      CollisionBox{CVector3(-200.0f, -50.0f, -200.0f), CVector3(200.0f, 100.0f, 200.0f)}, boxes);
  PlaceHero(95.0f, 0.0f, 3.14159265f);
  bool touched = false;
  {
    const PoolWithRoom full(0);
    EXPECT_NO_THROW(touched = hero->Collide(0.0f));
  }
  EXPECT_TRUE(touched);
  EXPECT_NEAR(100.0f - hero->GetPosition().x, 9.0f * 1.732f, 1e-3f);
}

} // namespace
} // namespace quill::test
