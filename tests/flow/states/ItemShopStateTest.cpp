#include "engine/core/CObjectRegistry.h"
#include "engine/input/CDIMouse.h"
#include "engine/input/CInputManager.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CRenderInstance.h"
#include "engine/sound/SoundEventIds.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/COptionsMenuLabelText.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CItemShopState.h"
#include "flow/states/CWaveFailState.h"
#include "flow/states/IShopHero.h"
#include "game/level/CPriceBoard.h"
#include "platform/input/KeyCodes.h"
#include "support/game/PlayTestSupport.h"

#include <cmath>

namespace quill::test {
namespace {

using namespace itemshop;

std::uint32_t EventId(std::int32_t index) {
  return kSoundEventIds[static_cast<std::size_t>(index)];
}

struct FakeShopHero final : IShopHero {
  Inventory Items() const override { return items; }
  void AddItem(Counter counter) override { ++items[static_cast<std::size_t>(counter)]; }
  Inventory items{};
};

// The shop over the play state of a level with its six shelf models, through the front
// end's flow, with the game's own input manager reading scripted keys and mouse and a
// hero of the test's own.
class ItemShopStateTest : public PlayTest {
protected:
  ItemShopStateTest() {
    flowService = &CFrontEndFlow::GetInstance();
    inputService = &inputManager;
    CItemShopState::SetHero(&hero);
  }
  void TearDown() override {
    CItemShopState::SetHero(nullptr);
    PlayTest::TearDown();
  }

  static tools::LevelGeometryFile ShopRoom(std::int32_t shelfModels = 6) {
    tools::LevelGeometryFile level = Room(1);
    for (std::int32_t i = 0; i < shelfModels; ++i) {
      level.placements.push_back(PlacedAt(62 + i, -40.0f + 10.0f * static_cast<float>(i), 60.0f));
    }
    return level;
  }
  // Two levels of two waves each; the game starts at `level`, wave 0, with `money`, and
  // the shop opens over the play state as the wave pass would open it.
  void OpenShop(std::int32_t level = 0, std::uint32_t money = 20000, std::int32_t shelfModels = 6) {
    WriteWaves({{WaveSpec{1, OnPoints(1)}, WaveSpec{1, OnPoints(1)}},
                {WaveSpec{1, OnPoints(1)}, WaveSpec{1, OnPoints(1)}}});
    WriteLevel(0, ShopRoom(shelfModels));
    WriteLevel(1, ShopRoom(shelfModels));
    Start(level, 0);
    play.SetMoney(money);
    soundEngine.calls.clear();
    game.PushState(&shop);
    ASSERT_EQ(game.TopState(), &shop);
  }
  void Press(std::uint8_t key) {
    Feed().Key(key, true);
    Frame();
    Feed().Key(key, false);
  }
  CRenderInstance* Model(std::size_t slot) const {
    IGameObject* const object = play.Level().SlotObjects()[slot];
    return object != nullptr ? object->GetRenderInstance() : nullptr;
  }
  std::string MessageText() const { return shop.Texts()[CItemShopState::kMessageText]->record->text; }
  std::string MoneyText() const { return shop.Texts()[CItemShopState::kMoneyText]->record->text; }

  CInputManager inputManager;
  FakeShopHero hero;
  CItemShopState& shop = CItemShopState::GetInstance();
};

TEST_F(ItemShopStateTest, EnterSetsUpTheNextWaveBeforeAnythingIsBought) {
  OpenShop(0, 20000);
  EXPECT_EQ(play.CurrentWave(), 1);
  EXPECT_EQ(play.MoneySnapshot(), 20000u);
  EXPECT_EQ(shop.Selection(), kNone);
  ASSERT_EQ(shop.Texts().size(), 2u);
  EXPECT_EQ(MoneyText(), "20000");
  EXPECT_EQ(MessageText(), "");
  const CBitTextRecord* const money = shop.Texts()[CItemShopState::kMoneyText]->record;
  EXPECT_EQ(money->x, 0.632f);
  EXPECT_EQ(money->angle, CItemShopState::kTextAngle);
  EXPECT_EQ(money->size, CItemShopState::kTextSize * game.Scale2DX());
  for (std::size_t slot = 0; slot < 6; ++slot) {
    ASSERT_NE(Model(slot), nullptr) << slot;
    EXPECT_EQ(Model(slot)->highlight, 2) << slot;
  }
  ASSERT_NE(shop.Sign(), nullptr);
  ASSERT_EQ(registry.StaticInstances().count(shop.Sign()->GetID()), 1u);
  const CMatrix& sign = shop.Sign()->GetRenderInstance()->world;
  EXPECT_EQ(sign.m[3][0], 200.0f);
  EXPECT_EQ(sign.m[3][2], 200.0f);
  ASSERT_EQ(shop.Pictures().size(), 1u);
  EXPECT_EQ(shop.Pictures()[0]->record->layer, 0);
  EXPECT_EQ(shop.Pictures()[0]->record->width, static_cast<float>(game.Width()));
  ASSERT_EQ(shop.HitAreas().size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const C2DRenderInstance* const area = shop.HitAreas()[i]->record;
    EXPECT_EQ(area->x, HitAreas(true)[i].x) << i;
    EXPECT_EQ(area->visible, i == kCheckout ? 1 : 0) << i;
    EXPECT_EQ(area->width, HitAreas(true)[i].width * game.Scale2DX()) << i;
  }
}

TEST_F(ItemShopStateTest, AnotherLevelUsesTheOtherLayout) {
  OpenShop(1);
  EXPECT_EQ(play.CurrentLevel(), 1);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(shop.HitAreas()[i]->record->x, HitAreas(false)[i].x) << i;
  }
  Press(plat::keys::Down);
  EXPECT_EQ(shop.SignBaseHeight(), 46.0f);
  EXPECT_EQ(shop.Sign()->GetRenderInstance()->world.m[3][2], 292.0f);
}

TEST_F(ItemShopStateTest, TheSignBobsAndSpinsOverTheSelectedItem) {
  OpenShop();
  Press(plat::keys::Down); // the laser pointer, on the first level
  const CRenderInstance* const sign = shop.Sign()->GetRenderInstance();
  const float clock = shop.SignClock();
  EXPECT_FLOAT_EQ(sign->world.m[3][1], 46.0f + CItemShopState::kSignBob * std::sin(clock));
  EXPECT_EQ(sign->world.m[3][0], 195.199f);
  EXPECT_EQ(sign->world.m[3][2], 259.100f);
  // Turned by the item's placement, then by 1.5 radians a second of the shop's clock.
  CMatrix expected = PlaceSign(kLaserPointer, true).world;
  expected.RotateY(CItemShopState::kSignSpin * clock);
  EXPECT_NEAR(sign->world.m[0][0], expected.m[0][0], 1e-6f);
  EXPECT_NEAR(sign->world.m[2][0], expected.m[2][0], 1e-6f);
  EXPECT_FALSE(sign->secondFlag);
  const CBitTextRecord* const message = shop.Texts()[CItemShopState::kMessageText]->record;
  EXPECT_EQ(message->size, kDescriptionSize * game.Scale2DX());
  EXPECT_EQ(message->y, kDescriptionY);
}

TEST_F(ItemShopStateTest, TheTuningKeysMoveAndSizeAHitArea) {
  OpenShop();
  Press(plat::keys::Digit3);
  EXPECT_EQ(shop.TuningIndex(), 2);
  const C2DRenderInstance* const area = shop.HitAreas()[2]->record;
  const float y = area->y;
  const float width = area->width;
  Feed().Key(plat::keys::W, true);
  Feed().Key(plat::keys::Z, true);
  Frame();
  Feed().Key(plat::keys::W, false);
  Feed().Key(plat::keys::Z, false);
  EXPECT_FLOAT_EQ(area->y, y - 0.001f);
  EXPECT_EQ(area->width, width + 1.0f);
  Frame();
  EXPECT_FLOAT_EQ(area->y, y - 0.001f) << "only while held";
}

// Down five times from nothing: 0, 1, 3, 4, 5, then 2; each move sounds.
TEST_F(ItemShopStateTest, TheArrowKeysWalkTheRing) {
  OpenShop();
  std::vector<std::int32_t> visited;
  for (int i = 0; i < 6; ++i) {
    Press(plat::keys::Down);
    visited.push_back(shop.Selection());
  }
  EXPECT_EQ(visited, (std::vector<std::int32_t>{0, 1, 3, 4, 5, 2}));
  EXPECT_EQ(Posted(EventId(kSelectSound)), 6u);
}

TEST_F(ItemShopStateTest, MoneyEqualToThePriceBuysTheItem) {
  OpenShop(0, 10000);
  Press(plat::keys::Down); // the laser pointer
  EXPECT_EQ(MessageText(), Items()[kLaserPointer].description);
  EXPECT_EQ(Model(1)->highlight, 2);
  EXPECT_EQ(Model(1)->tint[0], 1.0f);
  EXPECT_EQ(Model(2)->highlight, 2);
  EXPECT_EQ(shop.SignBaseHeight(), 46.0f);
  Press(plat::keys::Enter);
  EXPECT_EQ(hero.items[kLaserPointers], 1);
  EXPECT_EQ(play.Money(), 0u);
  EXPECT_EQ(MoneyText(), "0");
  EXPECT_EQ(Posted(EventId(7)), 1u);
  Frame();
  EXPECT_EQ(MessageText(), "Money Low");
  EXPECT_EQ(Model(1)->highlight, 1);
  EXPECT_EQ(Model(1)->tint[1], 0.0f);
  EXPECT_EQ(Model(0)->highlight, 1) << "nothing is affordable now";
  Press(plat::keys::Enter);
  EXPECT_EQ(hero.items[kLaserPointers], 1);
  EXPECT_EQ(Posted(EventId(10)), 1u);
}

TEST_F(ItemShopStateTest, NineItemsHeldFillTheInventory) {
  hero.items = {3, 2, 2, 1, 1};
  OpenShop(0, 9999999);
  Frame();
  EXPECT_EQ(MessageText(), "Inventory Full");
  for (std::size_t slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(Model(slot)->highlight, 1) << slot;
    EXPECT_EQ(Model(slot)->tint[1], 0.0f) << slot;
  }
  Press(plat::keys::Down);
  Press(plat::keys::Enter);
  EXPECT_EQ(Posted(EventId(8)), 1u);
  EXPECT_EQ(play.Money(), 9999999u);
  EXPECT_EQ(hero.items, (Inventory{3, 2, 2, 1, 1}));
}

TEST_F(ItemShopStateTest, TheCheckoutLeavesWithNothingBought) {
  OpenShop();
  const std::uint32_t sign = shop.Sign()->GetID();
  std::vector<std::uint32_t> pictures;
  for (const C2DObject* area : shop.HitAreas()) {
    pictures.push_back(area->id);
  }
  Press(plat::keys::Up);
  EXPECT_EQ(shop.Selection(), kCheckout);
  EXPECT_EQ(shop.SignBaseHeight(), kSunkHeight);
  Press(plat::keys::Enter);
  EXPECT_EQ(game.TopState(), &play);
  EXPECT_EQ(Posted(EventId(6)), 1u);
  EXPECT_EQ(play.CurrentWave(), 1);
  EXPECT_EQ(play.Money(), 20000u);
  for (std::size_t slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(Model(slot)->highlight, 0) << slot;
    EXPECT_EQ(Model(slot)->tint[1], 1.0f) << slot;
  }
  EXPECT_EQ(registry.StaticInstances().count(sign), 0u);
  for (const std::uint32_t id : pictures) {
    EXPECT_EQ(registry.Sprites().count(id), 0u);
  }
  EXPECT_TRUE(shop.Texts().empty());
  EXPECT_EQ(CCamera::GetInstance().GetMode(), CCamera::kFollow);
}

// A key's move and the pointer's in the same frame: the pointer decides.
TEST_F(ItemShopStateTest, ThePointerDecidesOverAKeyInTheSameFrame) {
  OpenShop();
  const C2DRenderInstance* const checkout = shop.HitAreas()[kCheckout]->record;
  const MenuRect target =
      HitRect(checkout->x, checkout->y, checkout->width, checkout->height, game.Width(), game.Height());
  const CDIMouse* const mouse = inputManager.Mouse();
  ASSERT_NE(mouse, nullptr);
  const auto height = static_cast<std::int32_t>(game.PresentParams().backBufferHeight);
  const auto cursorHeight = static_cast<std::int32_t>(shop.Cursor().Height());
  const std::int32_t x = target.left + 5;
  const std::int32_t y = target.top + 5;
  Feed().Key(plat::keys::Down, true);
  Feed().MouseMove(x - mouse->CursorX(), (y - height + cursorHeight / 2) - mouse->CursorY());
  Frame();
  Feed().Key(plat::keys::Down, false);
  EXPECT_EQ(shop.Selection(), kCheckout);
  // Off every area: nothing selected, the sign sinks.
  Feed().MouseMove(-x, 0);
  Frame();
  EXPECT_EQ(shop.Selection(), kNone);
  EXPECT_EQ(shop.SignBaseHeight(), kSunkHeight);
}

// "Restart Wave" after the shop gives back the money spent there and keeps the items.
TEST_F(ItemShopStateTest, RestartingTheWaveAfterShoppingGivesTheMoneyBack) {
  OpenShop(0, 20000);
  Press(plat::keys::Down);
  Press(plat::keys::Enter);
  ASSERT_EQ(play.Money(), 10000u);
  Press(plat::keys::Up); // 0 -> 2 (the Red Cow)
  Press(plat::keys::Up); // 2 -> 5, the checkout
  Press(plat::keys::Enter);
  ASSERT_EQ(game.TopState(), &play);
  for (CRetiree* retiree : Retirees()) {
    retiree->Remove();
  }
  Frame();
  ASSERT_NE(CWaveFailState::Current(), nullptr);
  while (CWaveFailState::Current() != nullptr && CWaveFailState::Current()->Timer() > 0.0f) {
    Frame();
  }
  Press(plat::keys::Down);
  Press(plat::keys::Enter);
  EXPECT_EQ(game.TopState(), &play);
  EXPECT_EQ(play.CurrentWave(), 1);
  EXPECT_EQ(play.Money(), 20000u);
  EXPECT_EQ(hero.items[kLaserPointers], 1);
}

TEST_F(ItemShopStateTest, AShelfOfFewerModelsLeavesTheMissingAlone) {
  OpenShop(0, 20000, 2);
  EXPECT_EQ(Model(2), nullptr);
  Press(plat::keys::Down);
  Press(plat::keys::Enter);
  EXPECT_EQ(hero.items[kLaserPointers], 1);
  EXPECT_EQ(Model(1)->highlight, 2);
}

// Taken down by a change of state or the shutdown, the shop's Exit runs once and nothing
// else is entered.
TEST_F(ItemShopStateTest, AChangeOfStateTakesItDown) {
  OpenShop();
  const std::uint32_t sign = shop.Sign()->GetID();
  game.ChangeState(&other);
  EXPECT_EQ(game.TopState(), &other);
  EXPECT_EQ(Only("Other."), std::vector<std::string>{"Other.Enter"});
  EXPECT_TRUE(shop.Texts().empty());
  EXPECT_EQ(shop.Sign(), nullptr);
  EXPECT_EQ(registry.StaticInstances().count(sign), 0u);
}

TEST_F(ItemShopStateTest, TheShutdownTakesItDown) {
  OpenShop();
  game.Shutdown();
  EXPECT_EQ(game.TopState(), nullptr);
  EXPECT_TRUE(shop.HitAreas().empty());
  EXPECT_EQ(shop.Sign(), nullptr);
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// The same over the recording flow, which names the shop by its role.
class ItemShopOverRecordingFlowTest : public ItemShopStateTest {
protected:
  ItemShopOverRecordingFlowTest() { flowService = nullptr; }
};

TEST_F(ItemShopOverRecordingFlowTest, TheHudHidesAndTheCheckoutShowsTheBannerOfTheWaveSetUp) {
  flow.roles[&shop] = Role::ItemShop;
  OpenShop();
  EXPECT_EQ(Count("flow.HideHud1"), 1u);
  EXPECT_EQ(Count("flow.ShowWaveIntro 1 2"), 1u) << "the wave set up on entering";
  Press(plat::keys::Up);
  Press(plat::keys::Enter);
  EXPECT_EQ(game.TopState(), &play);
  EXPECT_EQ(Count("flow.RestoreHud"), 1u);
  EXPECT_EQ(Only("flow.ShowWaveIntro").back(), "flow.ShowWaveIntro 1 2");
  EXPECT_EQ(Count("flow.ShowWaveIntro 1 2"), 2u) << "and again at the checkout";
}

} // namespace
} // namespace quill::test
