/*
 * Runs the shop as a state on top of the play state, with scripted keys and mouse, and checks what
 * the player would see and what the play state keeps. Entering sets up the next wave and remembers
 * the money, each frame reads the input and refreshes the message, models and sign, and leaving
 * puts models, camera and registries back. The shop is a singleton that reaches its hero through a
 * pointer, so the fixture sets that pointer and clears it after each test. Later fixtures swap in
 * the game's own hero, a recording flow, or the sample art to check where texts and pictures land.
 */
#include "engine/core/CObjectRegistry.h"
#include "engine/input/CDIMouse.h"
#include "engine/input/CInputManager.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CRenderInstance.h"
#include "engine/sound/SoundEventIds.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/hud/CHUD.h"
#include "flow/hud/HudLayout.h"
#include "flow/menus/COptionsMenuLabelText.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CItemShopState.h"
#include "flow/states/CShopHero.h"
#include "flow/states/CWaveFailState.h"
#include "flow/states/IShopHero.h"
#include "game/level/CPriceBoard.h"
#include "platform/input/KeyCodes.h"
#include "support/WrittenOnce.h"
#include "support/flow/MenuArtLayout.h"
#include "support/game/PlayTestSupport.h"
#include "tools/menus/SampleHudArt.h"
#include "tools/menus/SampleMenuArt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quill::test {
namespace {

using namespace itemshop;

// Translates the sound indices that the shop rules use, such as 7 for a purchase, into the ids
// that the sound engine is asked to post.
std::uint32_t EventId(std::int32_t index) {
  return kSoundEventIds[static_cast<std::size_t>(index)];
}

// Holds plain counters with no limit of its own, so a refusal seen in a test comes from the shop's
// rules and not from the hero.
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
  // The shop keeps only a pointer to this member, so TearDown has to clear it before the fixture
  // and its hero are destroyed.
  ItemShopStateTest() {
    flowService = &CFrontEndFlow::GetInstance();
    inputService = &inputManager;
    CItemShopState::SetHero(&hero);
  }
  void TearDown() override {
    CItemShopState::SetHero(nullptr);
    PlayTest::TearDown();
  }

  // Models 62 to 67 stand in a line, x from -40 in steps of 10, so the sixth is at 10. A smaller
  // number leaves out the last ones, and their slots stay empty.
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
    // Set before the push, since the shop takes its snapshot of the money on entering.
    play.SetMoney(money);
    // Starting the level may have made sounds; from here on Posted counts only what comes from the
    // opening of the shop and later.
    soundEngine.calls.clear();
    game.PushState(&shop);
    ASSERT_EQ(game.TopState(), &shop);
  }
  // The key is down for one frame. The release is fed afterwards without a frame of its own, so
  // checks that follow see the state right after the press was handled.
  void Press(std::uint8_t key) {
    Feed().Key(key, true);
    Frame();
    Feed().Key(key, false);
  }
  // Null for a slot without a model, which the short shelf test relies on.
  CRenderInstance* Model(std::size_t slot) const {
    IGameObject* const object = play.Level().SlotObjects()[slot];
    return object != nullptr ? object->GetRenderInstance() : nullptr;
  }
  std::string MessageText() const { return shop.Texts()[CItemShopState::kMessageText]->record->text; }
  std::string MoneyText() const { return shop.Texts()[CItemShopState::kMoneyText]->record->text; }

  CInputManager inputManager;
  FakeShopHero hero;
  // The same object in each test, so what one test leaves in it would be seen by the next.
  CItemShopState& shop = CItemShopState::GetInstance();
};

TEST_F(ItemShopStateTest, EnterSetsUpTheNextWaveBeforeAnythingIsBought) {
  OpenShop(0, 20000);
  // The game was started at wave 0: the shop has already moved it on, before a purchase or the
  // checkout.
  EXPECT_EQ(play.CurrentWave(), 1);
  // This is the amount a restart of the wave gives back, so it has to be taken before the first
  // purchase.
  EXPECT_EQ(play.MoneySnapshot(), 20000u);
  EXPECT_EQ(shop.Selection(), kNone);
  ASSERT_EQ(shop.Texts().size(), 2u);
  EXPECT_EQ(MoneyText(), "20000");
  EXPECT_EQ(MessageText(), "");
  const CBitTextRecord* const money = shop.Texts()[CItemShopState::kMoneyText]->record;
  EXPECT_EQ(money->x, 0.632f);
  EXPECT_EQ(money->angle, CItemShopState::kTextAngle);
  EXPECT_EQ(money->size, CItemShopState::kTextSize * game.Scale2DX());
  // Right after entering, each model has highlight 2, even those that 20000 cannot pay for; the
  // looks that depend on the money are seen only after a frame.
  for (std::size_t slot = 0; slot < 6; ++slot) {
    ASSERT_NE(Model(slot), nullptr) << slot;
    EXPECT_EQ(Model(slot)->highlight, 2) << slot;
  }
  ASSERT_NE(shop.Sign(), nullptr);
  // The sign has to be in the registry as well as in the shop, and the leaving tests look there to
  // see that it was taken out.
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
    // Only the checkout's picture is shown at first. The others are invisible areas that still
    // have a place and a size.
    EXPECT_EQ(area->visible, i == kCheckout ? 1 : 0) << i;
    // Widths are scaled to the screen while positions are fractions of it, so x is compared
    // without the factor.
    EXPECT_EQ(area->width, HitAreas(true)[i].width * game.Scale2DX()) << i;
  }
}

// Level 0 has the first layout; this opens level 1 and expects the positions of the other one, for
// the areas and for the sign.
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
  // Read after the press ran its frame, so it is the very time the sign's height and angle were
  // computed from.
  const float clock = shop.SignClock();
  EXPECT_FLOAT_EQ(sign->world.m[3][1], 46.0f + CItemShopState::kSignBob * std::sin(clock));
  EXPECT_EQ(sign->world.m[3][0], 195.199f);
  EXPECT_EQ(sign->world.m[3][2], 259.100f);
  // Turned by the item's placement, then by 1.5 radians a second of the shop's clock.
  CMatrix expected = PlaceSign(kLaserPointer, true).world;
  // The spin is added to the placement's own turn. Starting from an unturned matrix would give
  // another angle.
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
  // Digit 3 picks the area with index 2: the keys count from one, the list from zero.
  Press(plat::keys::Digit3);
  EXPECT_EQ(shop.TuningIndex(), 2);
  const C2DRenderInstance* const area = shop.HitAreas()[2]->record;
  const float y = area->y;
  const float width = area->width;
  Feed().Key(plat::keys::W, true);
  Feed().Key(plat::keys::Z, true);
  // Both keys are held for the same frame, so the move and the resize have to work together: y
  // falls by 0.001 and the width grows by 1.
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
  // Exactly the laser pointer's price, so the first purchase must succeed and leave 0.
  OpenShop(0, 10000);
  Press(plat::keys::Down); // the laser pointer
  EXPECT_EQ(MessageText(), Items()[kLaserPointer].description);
  EXPECT_EQ(Model(1)->highlight, 2);
  EXPECT_EQ(Model(1)->tint[0], 1.0f);
  // The laser pointer stands on the shelf as two models, slots 1 and 2, and both take the selected
  // look.
  EXPECT_EQ(Model(2)->highlight, 2);
  EXPECT_EQ(shop.SignBaseHeight(), 46.0f);
  Press(plat::keys::Enter);
  EXPECT_EQ(hero.items[kLaserPointers], 1);
  EXPECT_EQ(play.Money(), 0u);
  EXPECT_EQ(MoneyText(), "0");
  EXPECT_EQ(Posted(EventId(7)), 1u);
  // The money text is already right after the purchase, but the message and the looks follow the
  // new amount only in the next frame.
  Frame();
  EXPECT_EQ(MessageText(), "Money Low");
  EXPECT_EQ(Model(1)->highlight, 1);
  EXPECT_EQ(Model(1)->tint[1], 0.0f);
  EXPECT_EQ(Model(0)->highlight, 1) << "nothing is affordable now";
  Press(plat::keys::Enter);
  EXPECT_EQ(hero.items[kLaserPointers], 1);
  // The refusal has its own sound, and the earlier purchase sound must not be what is counted.
  EXPECT_EQ(Posted(EventId(10)), 1u);
}

TEST_F(ItemShopStateTest, NineItemsHeldFillTheInventory) {
  hero.items = {3, 2, 2, 1, 1};
  OpenShop(0, 9999999);
  // The looks on entering do not depend on the inventory, so a frame is needed before the models
  // show that nothing can be bought.
  Frame();
  EXPECT_EQ(MessageText(), "Inventory Full");
  for (std::size_t slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(Model(slot)->highlight, 1) << slot;
    // A green part of 0 belongs to the look of an item that cannot be bought; with 9999999 to
    // spend, only the full inventory can be the reason.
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
  // The ids are noted now because the sign and the pictures are gone once the shop is left, and
  // the registries can then be asked about the numbers alone.
  const std::uint32_t sign = shop.Sign()->GetID();
  std::vector<std::uint32_t> pictures;
  for (const C2DObject* area : shop.HitAreas()) {
    pictures.push_back(area->id);
  }
  // From no selection, one step up lands on the checkout.
  Press(plat::keys::Up);
  EXPECT_EQ(shop.Selection(), kCheckout);
  EXPECT_EQ(shop.SignBaseHeight(), kSunkHeight);
  Press(plat::keys::Enter);
  EXPECT_EQ(game.TopState(), &play);
  EXPECT_EQ(Posted(EventId(6)), 1u);
  // Still the wave that entering set up: the checkout must not move on by another one.
  EXPECT_EQ(play.CurrentWave(), 1);
  EXPECT_EQ(play.Money(), 20000u);
  // The models belong to the level and stay in it after the shop, so their highlight and tint have
  // to be put back.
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
  // Worked out from the area as it stands on this screen, its width already scaled, so the point
  // chosen below lies inside whatever the window size.
  const MenuRect target =
      HitRect(checkout->x, checkout->y, checkout->width, checkout->height, game.Width(), game.Height());
  const CDIMouse* const mouse = inputManager.Mouse();
  ASSERT_NE(mouse, nullptr);
  const auto height = static_cast<std::int32_t>(game.PresentParams().backBufferHeight);
  const auto cursorHeight = static_cast<std::int32_t>(shop.Cursor().Height());
  const std::int32_t x = target.left + 5;
  const std::int32_t y = target.top + 5;
  // Alone, this key would select entry 0, so ending on the checkout shows that the pointer was
  // applied last.
  Feed().Key(plat::keys::Down, true);
  // The mouse is fed in relative steps, so the present position is subtracted from the wanted one.
  // The mouse's y is offset from the screen's by the buffer height less half the cursor: with 768
  // rows, a cursor of 32 and a target at 600, it has to be 600 - 768 + 16 = -152.
  Feed().MouseMove(x - mouse->CursorX(), (y - height + cursorHeight / 2) - mouse->CursorY());
  Frame();
  Feed().Key(plat::keys::Down, false);
  EXPECT_EQ(shop.Selection(), kCheckout);
  // Off every area: nothing selected, the sign sinks.
  Feed().MouseMove(-x, 0);
  // A step of -x takes the pointer to the left edge of the screen, where no area reaches.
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
  // Retirees that vanish without boarding leave the wave lost, which brings up the failure screen
  // and its restart choice.
  for (CRetiree* retiree : Retirees()) {
    retiree->Remove();
  }
  Frame();
  ASSERT_NE(CWaveFailState::Current(), nullptr);
  // The failure plays out its timer first, and the keys for the menu are pressed only after that.
  // The null check ends the loop if the state goes away meanwhile.
  while (CWaveFailState::Current() != nullptr && CWaveFailState::Current()->Timer() > 0.0f) {
    Frame();
  }
  Press(plat::keys::Down);
  Press(plat::keys::Enter);
  EXPECT_EQ(game.TopState(), &play);
  EXPECT_EQ(play.CurrentWave(), 1);
  // Back to the amount from before the shop, though 10000 was spent there; the laser pointer is
  // not taken back, so the next line still finds it.
  EXPECT_EQ(play.Money(), 20000u);
  EXPECT_EQ(hero.items[kLaserPointers], 1);
}

TEST_F(ItemShopStateTest, AShelfOfFewerModelsLeavesTheMissingAlone) {
  // Two models fill slots 0 and 1, so the laser pointer has its first model and lacks its second.
  OpenShop(0, 20000, 2);
  EXPECT_EQ(Model(2), nullptr);
  Press(plat::keys::Down);
  Press(plat::keys::Enter);
  EXPECT_EQ(hero.items[kLaserPointers], 1);
  // The 10000 left still pays for another, so the model that is there keeps the selected look
  // after the purchase.
  EXPECT_EQ(Model(1)->highlight, 2);
}

// Taken down by a change of state or the shutdown, the shop's Exit runs once and nothing
// else is entered.
TEST_F(ItemShopStateTest, AChangeOfStateTakesItDown) {
  OpenShop();
  const std::uint32_t sign = shop.Sign()->GetID();
  game.ChangeState(&other);
  EXPECT_EQ(game.TopState(), &other);
  // The filter leaves only the calls on the new state: it is entered, and nothing else happens to
  // it.
  EXPECT_EQ(Only("Other."), std::vector<std::string>{"Other.Enter"});
  EXPECT_TRUE(shop.Texts().empty());
  // The shop must also let go of its own pointer, or it would keep one to a sign that is no longer
  // registered.
  EXPECT_EQ(shop.Sign(), nullptr);
  EXPECT_EQ(registry.StaticInstances().count(sign), 0u);
}

TEST_F(ItemShopStateTest, TheShutdownTakesItDown) {
  OpenShop();
  game.Shutdown();
  // With the shop taken down there must be no state left, the play state beneath it included.
  EXPECT_EQ(game.TopState(), nullptr);
  EXPECT_TRUE(shop.HitAreas().empty());
  EXPECT_EQ(shop.Sign(), nullptr);
}

// The camera stands at the shop's place on entering and glides from there to the scene
// view of the shelf, which the next frames do not take back; after the checkout it
// follows the hero again.
TEST_F(ItemShopStateTest, TheCameraGoesFromTheShopsPlaceToTheShelf) {
  OpenShop();
  const CCamera& camera = CCamera::GetInstance();
  const CVector3 place(CItemShopState::kCameraX, CItemShopState::kCameraY, CItemShopState::kCameraZ);
  EXPECT_EQ(camera.Eye().x, 419.0f);
  EXPECT_EQ(camera.Eye().y, 87.0f);
  EXPECT_EQ(camera.Eye().z, -192.5f);
  // The view takes the eye to the origin.
  const CMatrix& v = camera.View();
  for (int column = 0; column < 3; ++column) {
    // Multiplies the place, as a row vector, by the view matrix, with its fourth row as the
    // translation. The eye itself must come out as zero on the three axes.
    EXPECT_NEAR(place.x * v.m[0][column] + place.y * v.m[1][column] + place.z * v.m[2][column] +
                    v.m[3][column],
                0.0f, 1e-3f)
        << column;
  }
  EXPECT_EQ(camera.GetMode(), CCamera::kSceneView);
  EXPECT_TRUE(camera.InTransition());
  Frame();
  // One frame of the glide may already have moved the camera, hence the wide margin; the shelf's z
  // of 175 is far outside it.
  EXPECT_NEAR(camera.Eye().z, -192.5f, 40.0f) << "it starts from the shop's place";
  Frames(40); // past the second the scene view blends over
  // The frames run by the shop and the play state beneath it must not switch the camera back to
  // following the hero.
  EXPECT_EQ(camera.GetMode(), CCamera::kSceneView);
  EXPECT_FALSE(camera.InTransition());
  EXPECT_NEAR(camera.Eye().x, 158.0f, 1e-3f) << "before the first level's shelf";
  EXPECT_NEAR(camera.Eye().z, 175.0f, 1e-3f);
  Press(plat::keys::Up);
  Press(plat::keys::Enter);
  ASSERT_EQ(game.TopState(), &play);
  EXPECT_EQ(camera.GetMode(), CCamera::kFollow);
  Frames(40);
  EXPECT_GT(std::fabs(camera.Eye().x - 158.0f), 1.0f) << "behind the hero again";
}

// The game's own hero: what the shop sells goes into the play state's hero's counts, and
// the HUD's item panel, kept over the shop, shows them at once.
class ItemShopOverTheHeroTest : public ItemShopStateTest {
protected:
  // Runs after the base constructor, so it replaces the fake hero set there; the base's TearDown
  // clears the pointer for both.
  ItemShopOverTheHeroTest() { CItemShopState::SetHero(&realHero); }
  void SetUp() override {
    ItemShopStateTest::SetUp();
    std::string error;
    // The pictures have to be in place before OpenShop starts the game, or the HUD would have no
    // item panel to read counts from.
    ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleHudArt, dir.Path(), error)) << error;
  }
  std::string CountText(std::int32_t item) const {
    const CBitTextRecord* const count =
        CHUD::GetInstance().TextRecord(hud::kFirstCount + static_cast<std::size_t>(item - 1));
    return count != nullptr ? count->text : "(none)";
  }

  CShopHero realHero;
};

TEST_F(ItemShopOverTheHeroTest, APurchaseReachesTheHerosCountsAndTheItemPanel) {
  // Enough for two items at 10000 each: the third purchase finds 5000 and is refused.
  OpenShop(0, 25000);
  ASSERT_NE(play.Hero(), nullptr);
  // The HUD counts as hidden over the shop, and still its item panel must be shown, as the check
  // on the count's visibility confirms.
  ASSERT_TRUE(CHUD::GetInstance().IsHidden());
  Press(plat::keys::Down); // the laser pointer
  Press(plat::keys::Enter);
  EXPECT_EQ(play.Hero()->ItemCount(CRur::kLaserItem), 1);
  Press(plat::keys::Down); // the whistle
  Press(plat::keys::Enter);
  Press(plat::keys::Enter);
  EXPECT_EQ(play.Hero()->ItemCount(CRur::kWhistleItem), 1) << "the money ran out";
  // The whole array is compared, so an item that landed under the wrong kind would show: the laser
  // pointer is first and the whistle third.
  EXPECT_EQ(play.Hero()->ItemCounts(), (std::array<std::int32_t, CRur::kItemCount>{1, 0, 1, 0, 0}));
  EXPECT_EQ(play.Money(), 5000u);
  EXPECT_EQ(MoneyText(), "5000");
  // The hero's counts change with the purchase itself; the panel's texts are read only after a
  // frame has refreshed them.
  Frame();
  EXPECT_EQ(CountText(CRur::kLaserItem), "1");
  EXPECT_EQ(CountText(CRur::kWhistleItem), "1");
  EXPECT_EQ(CountText(CRur::kSombreroItem), "0");
  const CBitTextRecord* const count = CHUD::GetInstance().TextRecord(hud::kFirstCount);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->visible, 1) << "the item panel stays over the shop";
  // The hero keeps them through the checkout (up from the whistle: 0, 2, 5).
  for (int i = 0; i < 3; ++i) {
    Press(plat::keys::Up);
  }
  ASSERT_EQ(shop.Selection(), kCheckout);
  Press(plat::keys::Enter);
  ASSERT_EQ(game.TopState(), &play);
  EXPECT_EQ(play.Hero()->ItemCount(CRur::kLaserItem), 1);
}

// Without a play state's hero the shop's hero holds nothing and takes nothing.
TEST(ShopHero, WithoutAHeroHoldsAndTakesNothing) {
  // The case only means something while the play state has no hero, so a hero left behind by an
  // earlier test stops it here.
  ASSERT_EQ(CTestingState::GetInstance().Hero(), nullptr);
  CShopHero hero;
  hero.AddItem(kSombreros);
  EXPECT_EQ(hero.Items(), Inventory{});
}

TEST_F(ItemShopOverTheHeroTest, NineItemsOfTheHerosFillTheInventory) {
  OpenShop(0, 9999999);
  // Changed after the shop has opened: the refusal that follows proves the shop asks the hero anew
  // and did not keep the counts from entering. 4 + 5 = 9 is full.
  play.Hero()->SetItemCount(CRur::kDrinkItem, 4);
  play.Hero()->SetItemCount(CRur::kSombreroItem, 5);
  Press(plat::keys::Down);
  EXPECT_EQ(MessageText(), "Inventory Full");
  Press(plat::keys::Enter);
  EXPECT_EQ(play.Hero()->ItemCount(CRur::kLaserItem), 0);
  EXPECT_EQ(Posted(EventId(8)), 1u);
  play.Hero()->SetItemCount(CRur::kSombreroItem, 4);
  Press(plat::keys::Enter);
  EXPECT_EQ(play.Hero()->ItemCount(CRur::kLaserItem), 1) << "eight held: one more fits";
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// The same over the recording flow, which names the shop by its role.
class ItemShopOverRecordingFlowTest : public ItemShopStateTest {
protected:
  // The base constructor has just set the front end's flow; clearing the pointer afterwards lets
  // the recording one take its place.
  ItemShopOverRecordingFlowTest() { flowService = nullptr; }
};

TEST_F(ItemShopOverRecordingFlowTest, TheHudHidesAndTheCheckoutShowsTheBannerOfTheWaveSetUp) {
  // Has to be known before the shop is pushed, since the HUD is hidden according to the role of
  // the state that opens.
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

struct ShopLevelCase {
  const char* name;
  std::int32_t level;
};

void PrintTo(const ShopLevelCase& c, std::ostream* os) {
  *os << c.name;
}

class ItemShopOverSampleArt : public ItemShopStateTest, public ::testing::WithParamInterface<ShopLevelCase> {
protected:
  void OpenOverSampleArt() {
    std::string error;
    // Both sets are copied before OpenShop, which starts the game and so loads whatever pictures
    // are there by then.
    ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleMenuArt, dir.Path(), error)) << error;
    ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleHudArt, dir.Path(), error)) << error;
    OpenShop(GetParam().level);
  }
  std::filesystem::path Board() const {
    return dir.Path() / "Resources/Textures/ItemShopTextures/ItemShop_board.png";
  }
  // Where the shop's two texts land, turned as they are drawn: the money at its widest
  // and every message the message line shows, each at its own size and height.
  std::vector<std::pair<std::string, ScreenBox>> WrittenBoxes() {
    std::vector<std::pair<std::string, ScreenBox>> boxes;
    const auto w = static_cast<float>(game.Width());
    const auto h = static_cast<float>(game.Height());
    CBitTextRecord& money = *shop.Texts()[CItemShopState::kMoneyText]->record;
    // The highest 32-bit amount, ten digits long.
    std::snprintf(money.text, sizeof money.text, "%u", 4'294'967'295u);
    const CFontRecord* const font = video.GetFont(money.font);
    if (font == nullptr) {
      // The function returns a value, so ASSERT, which returns nothing, cannot be used: the
      // failure is recorded and the empty list returned.
      ADD_FAILURE() << "the shop's texts have no font";
      return boxes;
    }
    boxes.emplace_back("the money", DrawnTurnedText(money, *font, w, h));
    CBitTextRecord& message = *shop.Texts()[CItemShopState::kMessageText]->record;
    // With the inventory full and nothing selected, the shop changes the text and not its look, so
    // this message is measured at the size and height the line has on opening. The size is divided
    // by the scale because the loop multiplies it in again: 24 at a scale of 1.5 goes in as 16 and
    // comes out as 24.
    std::vector<Message> messages = {{"Inventory Full", true, message.size / game.Scale2DX(), message.y},
                                     {"Money Low", true, kWarningSize, kWarningY}};
    for (const Item& item : Items()) {
      messages.push_back({item.description, true, kDescriptionSize, kDescriptionY});
    }
    for (const Message& m : messages) {
      std::snprintf(message.text, sizeof message.text, "%s", m.text);
      message.size = m.size * game.Scale2DX();
      message.y = m.y;
      boxes.emplace_back('"' + std::string(m.text) + '"', DrawnTurnedText(message, *font, w, h));
    }
    return boxes;
  }
};

// The sample tree's shop board shows its title where nothing is drawn over it: not the
// hit areas of the shelf (shown as the pointer goes over them) or the checkout, not the
// money or any message the shop writes, turned as they are drawn, and not what the HUD
// keeps in view over the shop.
TEST_P(ItemShopOverSampleArt, TheBoardsTitleStandsClearOfWhatIsDrawnOverIt) {
  OpenOverSampleArt();
  const auto w = static_cast<float>(game.Width());
  const auto h = static_cast<float>(game.Height());
  ASSERT_FALSE(shop.Pictures().empty());
  std::uint32_t titleColour;
  // The four colour bytes are copied into a word as they lie in memory, so the word can be
  // compared directly with the picture's pixels.
  std::memcpy(&titleColour, ::tools::kItemShopTitleColour, sizeof titleColour);
  // Finds the title by its colour and not by fixed numbers, then maps it to the screen through the
  // sprite that draws the board, so moving the title in the sample art needs no change here.
  const ScreenBox title =
      PicturePixelsWhere(LoadPicturePixels(Board()), DrawnSprite(*shop.Pictures()[0]->record, w, h),
                         [titleColour](std::uint32_t c) { return c == titleColour; });
  // Without a title to find, there would be nothing for the checks below to collide with.
  ASSERT_FALSE(title.Empty()) << "the board has a title";
  const auto expectClear = [&](const ScreenBox& drawn, const std::string& what) {
    EXPECT_FALSE(drawn.Meets(title)) << what << " at " << Describe(drawn) << ", the title at "
                                     << Describe(title);
  };

  // Takes the areas whether shown or not, because one that is invisible now appears when the
  // pointer goes over it.
  for (std::size_t i = 0; i < shop.HitAreas().size(); ++i) {
    expectClear(DrawnSprite(*shop.HitAreas()[i]->record, w, h), "hit area " + std::to_string(i));
  }
  for (const auto& [what, box] : WrittenBoxes()) {
    expectClear(box, what);
  }

  CHUD& hud = CHUD::GetInstance();
  ASSERT_TRUE(hud.IsBuilt());
  for (std::size_t i = 0; i < hud::kPictureCount; ++i) {
    // Pictures that are missing or hidden are passed over: only what the HUD keeps in view can
    // cover the title.
    if (const C2DRenderInstance* const picture = hud.PictureRecord(i);
        picture != nullptr && picture->visible) {
      expectClear(DrawnSprite(*picture, w, h), "HUD picture " + std::to_string(i));
    }
  }
  for (std::size_t i = 0; i < hud::kTextCount; ++i) {
    const CBitTextRecord* const text = hud.TextRecord(i);
    if (text != nullptr && text->visible) {
      const CFontRecord* const hudFont = video.GetFont(text->font);
      ASSERT_NE(hudFont, nullptr);
      expectClear(DrawnText(*text, *hudFont, w, h), "HUD text \"" + std::string(text->text) + '"');
    }
  }
}

// The shop's texts are black: the board gives them a light, opaque ground wherever they
// land, or the money and the messages are black on the dark scene, and unread.
TEST_P(ItemShopOverSampleArt, TheMoneyAndTheMessagesStandOnALightGround) {
  OpenOverSampleArt();
  const auto w = static_cast<float>(game.Width());
  const auto h = static_cast<float>(game.Height());
  const PicturePixels board = LoadPicturePixels(Board());
  ASSERT_FALSE(board.rgba.empty());
  for (const auto& [what, box] : WrittenBoxes()) {
    ASSERT_FALSE(box.Empty()) << what;
    // The board is stretched over the whole screen.
    const auto toX = [&](float x) {
      // Screen to board pixel, clamped to the last column: on a board 512 wide and a screen of
      // 1024, x = 1024 gives 512 and is brought back to 511.
      return std::clamp(static_cast<int>(x * board.width / w), 0, board.width - 1);
    };
    const auto toY = [&](float y) {
      return std::clamp(static_cast<int>(y * board.height / h), 0, board.height - 1);
    };
    // Both start at the highest value and can only fall, so after the loops they hold the worst
    // pixel under the text.
    int darkest = 255;
    int leastAlpha = 255;
    // The box's bottom and right edges lie just past its last pixel, hence the step back by one.
    for (int y = toY(box.top); y <= toY(box.bottom - 1.0f); ++y) {
      for (int x = toX(box.left); x <= toX(box.right - 1.0f); ++x) {
        std::uint8_t rgba[4];
        const std::uint32_t word = board.At(x, y);
        std::memcpy(rgba, &word, sizeof rgba);
        // The lowest of the three colour channels counts, so a strong but saturated colour such as
        // pure red is taken as dark.
        darkest = std::min({darkest, int{rgba[0]}, int{rgba[1]}, int{rgba[2]}});
        leastAlpha = std::min(leastAlpha, int{rgba[3]});
      }
    }
    // A single pixel that is not fully opaque under a text is enough to fail.
    EXPECT_EQ(leastAlpha, 255) << what << " at " << Describe(box) << " lies partly over the bare scene";
    EXPECT_GE(darkest, 150) << what << " at " << Describe(box) << " lies partly on a dark ground";
  }
}

// Level 0 brings the first layout and level 1 the other, so the art is checked against both sets
// of hit areas.
INSTANTIATE_TEST_SUITE_P(Layouts, ItemShopOverSampleArt,
                         ::testing::Values(ShopLevelCase{"FirstLevel", 0}, ShopLevelCase{"OtherLevel", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
