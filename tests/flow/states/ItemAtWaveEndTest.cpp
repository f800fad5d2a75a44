#include "engine/input/CInputManager.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CWaveFailState.h"
#include "flow/states/CWavePassState.h"
#include "game/actors/CEnergyDrink.h"
#include "game/actors/CRur.h"
#include "support/game/PlayTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quill::test {
namespace {

constexpr std::int64_t kStepNs = 50'000'000; // 0.05 s

// An item the player uses as its wave ends: the hero takes it out of its count as its
// clip starts, and the clip of the wave's end cuts that clip short, before the item did
// anything (the item stays the hero's) or after (it is used up).
struct ItemAtWaveEndCase {
  const char* name;
  std::int32_t item;
  std::int32_t clip;
  bool passed;
  // The whistle blows before the wave ends.
  bool afterBlast;
  std::int32_t countAfter;
};

void PrintTo(const ItemAtWaveEndCase& c, std::ostream* os) {
  *os << c.name;
}

class ItemAtWaveEndTest : public PlayTest, public ::testing::WithParamInterface<ItemAtWaveEndCase> {
protected:
  ItemAtWaveEndTest() {
    flowService = &CFrontEndFlow::GetInstance();
    inputService = &CInputManager::GetInstance();
  }
  void TearDown() override {
    CEnergyDrink::GetInstance().SetActive(false);
    PlayTest::TearDown();
  }

  IGameFlow::Role TopRole() const { return CFrontEndFlow::GetInstance().RoleOf(game.TopState()); }
  std::size_t SlotMachines() const {
    std::size_t count = 0;
    for (const IGameObject* const object : registry.Objects()) {
      count += object->GetType() == GameObjectType::Distraction ? 1 : 0;
    }
    return count;
  }
  // The wave's end plays on: the interlude to the shop, or the failure to its menu.
  bool EndScreenPlays() const {
    const CWaveFailState* const fail = CWaveFailState::Current();
    return CWavePassState::Current() != nullptr || (fail != nullptr && fail->Timer() > 0.0f);
  }
};

TEST_P(ItemAtWaveEndTest, AnItemCutShortBeforeItsEffectStaysTheHeros) {
  const ItemAtWaveEndCase& c = GetParam();
  WriteWaves({{WaveSpec{1, OnPoints(1)}, WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  Feed().SetActive(true);
  RunCountdown();
  game.SetControlsEnabled(true);
  CEnergyDrink::GetInstance().SetActive(false);
  CRur* const hero = play.Hero();
  ASSERT_NE(hero, nullptr);
  hero->SetSelectedItem(c.item);
  hero->SetItemCount(c.item, 1);
  Frame();
  ASSERT_EQ(hero->GetActionState(), CRur::kFree);
  if (c.passed) {
    Board(Retirees());
    Frame();
  }
  if (c.afterBlast) {
    const std::int32_t blasts = hero->Whistle().BlastCount();
    Feed().MouseButton(1, true);
    Frame();
    Feed().MouseButton(1, false);
    for (int i = 0; i < 80 && hero->Whistle().BlastCount() == blasts; ++i) {
      Frame();
    }
    ASSERT_EQ(hero->CurrentClip(), c.clip) << "blown before the clip's end";
  }
  // Nobody is left: the wave ends in this frame, the one of the right click.
  Retirees()[0]->Remove();
  Feed().MouseButton(1, true);
  Frame();
  Feed().MouseButton(1, false);
  ASSERT_EQ(TopRole(), c.passed ? IGameFlow::Role::WavePass : IGameFlow::Role::WaveFail);
  ASSERT_GT(hero->ItemCooldown(c.item), 0.0f) << "the use began";

  for (int i = 0; i < 120 && EndScreenPlays(); ++i) {
    Frame(kStepNs);
  }
  EXPECT_NE(hero->CurrentClip(), c.clip) << "the wave's end cut the item's clip";
  EXPECT_EQ(hero->ItemCount(c.item), c.countAfter);
  EXPECT_FALSE(CEnergyDrink::GetInstance().IsActive());
  EXPECT_EQ(SlotMachines(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Items, ItemAtWaveEndTest,
    ::testing::Values(ItemAtWaveEndCase{"DrinkAtAPass", CRur::kDrinkItem, CRur::kDrinkClip, true, false, 1},
                      ItemAtWaveEndCase{"WhistleAtAPass", CRur::kWhistleItem, CRur::kWhistleClip, true, false,
                                        1},
                      ItemAtWaveEndCase{"SlotMachineAtAPass", CRur::kSlotMachineItem,
                                        CRur::kPlaceSlotMachineClip, true, false, 1},
                      ItemAtWaveEndCase{"DrinkAtAFail", CRur::kDrinkItem, CRur::kDrinkClip, false, false, 1},
                      ItemAtWaveEndCase{"SlotMachineAtAFail", CRur::kSlotMachineItem,
                                        CRur::kPlaceSlotMachineClip, false, false, 1},
                      ItemAtWaveEndCase{"WhistleBlownBeforeAPassIsUsedUp", CRur::kWhistleItem,
                                        CRur::kWhistleClip, true, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
