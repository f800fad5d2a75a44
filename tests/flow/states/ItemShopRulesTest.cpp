/*
 * Checks the rules of the item shop as plain functions, without a game, a screen or a hero. A
 * table of cases sends an entry, an inventory and an amount of money through the same path the
 * shop takes: can it be bought, which message stands under it, what activating it changes and
 * which sound follows. The remaining tests fix the tables and geometry behind the screen: model
 * looks, the order in which the keys visit the entries, the clickable rectangles and the place of
 * the sign.
 */
#include "flow/states/ItemShopRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quill::test {
namespace {

using namespace itemshop;

// What the shop makes of an entry with so many items held and so much money: whether
// its model shows buyable, the message under it, what its activation does and sounds,
// and the money and the item's counter after.
struct ShopCase {
  const char* name;
  Inventory inventory;
  std::uint32_t money;
  std::int32_t entry;
  bool buyable;
  // Also decides which size and height the test expects: the item's own description has one pair,
  // a warning another.
  const char* message;
  Outcome outcome;
  // An index of a sound, or -1 where the shop itself plays none.
  std::int32_t sound;
  std::uint32_t moneyAfter;
};

void PrintTo(const ShopCase& c, std::ostream* os) {
  *os << c.name;
}

class ItemShopCaseTest : public ::testing::TestWithParam<ShopCase> {};

TEST_P(ItemShopCaseTest, LooksMessageAndPurchase) {
  const ShopCase& c = GetParam();
  EXPECT_EQ(CanBuy(c.inventory, c.money, c.entry), c.buyable);
  const Message message = MessageFor(c.entry, c.inventory, c.money);
  EXPECT_EQ(std::string(message.text), c.message);
  // Comparing the text with the entry's description tells the two styles apart, so a case does not
  // have to state its size and height.
  if (std::string(c.message) == Items()[static_cast<std::size_t>(c.entry)].description) {
    EXPECT_EQ(message.size, kDescriptionSize);
    EXPECT_EQ(message.y, kDescriptionY);
  } else {
    EXPECT_EQ(message.size, kWarningSize);
    EXPECT_EQ(message.y, kWarningY);
  }
  // Activate changes the inventory and the money in place, so it works on copies and the case
  // stays as the starting point to compare with.
  Inventory inventory = c.inventory;
  std::uint32_t money = c.money;
  const Outcome outcome = Activate(c.entry, inventory, money);
  EXPECT_EQ(outcome, c.outcome);
  EXPECT_EQ(SoundOf(outcome, c.entry), c.sound);
  EXPECT_EQ(money, c.moneyAfter);
  const auto counter = static_cast<std::size_t>(Items()[static_cast<std::size_t>(c.entry)].counter);
  // The whole inventory is compared, so a purchase that also moved another counter, or a refusal
  // that moved one, fails as well.
  Inventory expected = c.inventory;
  if (outcome == Outcome::Bought) {
    ++expected[counter];
  }
  EXPECT_EQ(inventory, expected);
}

constexpr Inventory kEmpty{};
// 3 + 2 + 2 + 1 + 1 = 9 items, which is full whatever their kinds. kEight has one less, so exactly
// one more fits.
constexpr Inventory kNine{3, 2, 2, 1, 1};
constexpr Inventory kEight{3, 2, 2, 1, 0};

// Each price is tried with exactly enough money, 10000, 25000 and 50000, and the laser pointer
// with 9999. The Red Cow case starts from eight items, so it buys the ninth: 12345 - 10000 leaves
// 2345. The last case needs unsigned arithmetic: 4294967295 - 50000 = 4294917295.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemShopCaseTest,
    ::testing::Values(
        ShopCase{"LaserPointerAtItsPrice", kEmpty, 10000, kLaserPointer, true,
                 "Laser Pointer - Allows\nthe path of an elderly\nto be visible", Outcome::Bought, 7, 0},
        ShopCase{"RedCowWithMoneyLeft", kEight, 12345, kRedCow, true,
                 "Red Cow - Gives a speed\nboost to Rur for ten\nseconds", Outcome::Bought, 7, 2345},
        ShopCase{"WhistleBoughtSilently", kEmpty, 10000, kWhistle, true,
                 "Whistle - Stuns all\nnearby retirees", Outcome::Bought, -1, 0},
        ShopCase{"SombreroAtItsPrice", kEmpty, 25000, kSombrero, true,
                 "Sombrero - Causes the\n affected retiree to lure\nother retirees", Outcome::Bought, -1, 0},
        ShopCase{"SlotMachineAtItsPrice", kEmpty, 50000, kSlotMachine, true,
                 "Slot Machine - Large\nradius distraction", Outcome::Bought, -1, 0},
        ShopCase{"LaserPointerOneShort", kEmpty, 9999, kLaserPointer, false, "Money Low", Outcome::MoneyLow,
                 10, 9999},
        ShopCase{"SombreroWithTenThousand", kEmpty, 10000, kSombrero, false, "Money Low", Outcome::MoneyLow,
                 10, 10000},
        ShopCase{"SlotMachineWithTenThousand", kEmpty, 10000, kSlotMachine, false, "Money Low",
                 Outcome::MoneyLow, 10, 10000},
        ShopCase{"NineHeldRichEnough", kNine, 9999999, kWhistle, false, "Inventory Full",
                 Outcome::InventoryFull, 8, 9999999},
        // Both: the message names the money, the refusal sounds the inventory.
        ShopCase{"NineHeldAndPoor", kNine, 0, kRedCow, false, "Money Low", Outcome::InventoryFull, 8, 0},
        // The most money the play state holds never wraps a comparison.
        ShopCase{"MostMoney", kEmpty, 4294967295u, kSlotMachine, true,
                 "Slot Machine - Large\nradius distraction", Outcome::Bought, -1, 4294917295u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItemShopRules, NothingOrTheCheckoutSelected) {
  // Without a selection the empty purse brings no warning: eight items are held, so the inventory
  // is not full, and no item's price is asked about.
  const Message none = MessageFor(kNone, kEight, 0);
  EXPECT_STREQ(none.text, "");
  EXPECT_FALSE(none.setsLook);
  // The full inventory is announced on the checkout too, but only as text: with setsLook false the
  // size and height are left as they were.
  EXPECT_STREQ(MessageFor(kCheckout, kNine, 100000).text, "Inventory Full");
  EXPECT_FALSE(MessageFor(kCheckout, kNine, 100000).setsLook);
  Inventory inventory = kEmpty;
  std::uint32_t money = 20000;
  EXPECT_EQ(Activate(kCheckout, inventory, money), Outcome::Checkout);
  EXPECT_EQ(SoundOf(Outcome::Checkout, kCheckout), 6);
  EXPECT_EQ(Activate(kNone, inventory, money), Outcome::Nothing);
  EXPECT_EQ(SoundOf(Outcome::Nothing, kNone), -1);
  // Neither the checkout nor an empty selection costs anything or adds an item.
  EXPECT_EQ(money, 20000u);
  EXPECT_EQ(inventory, kEmpty);
}

TEST(ItemShopRules, OneActivationBuysOne) {
  Inventory inventory = kEmpty;
  std::uint32_t money = 20000;
  EXPECT_EQ(Activate(kWhistle, inventory, money), Outcome::Bought);
  EXPECT_EQ(money, 10000u);
  EXPECT_EQ(Activate(kWhistle, inventory, money), Outcome::Bought);
  EXPECT_EQ(money, 0u);
  // Counters and shop entries are numbered separately: kWhistle picks the entry to buy, kWhistles
  // the place in the inventory.
  EXPECT_EQ(inventory[kWhistles], 2);
  EXPECT_EQ(Activate(kWhistle, inventory, money), Outcome::MoneyLow);
}

TEST(ItemShopRules, ModelLooks) {
  EXPECT_EQ(BuyableLook().tint, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
  EXPECT_EQ(BuyableLook().highlight, 0);
  EXPECT_EQ(UnbuyableLook().tint, (std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(UnbuyableLook().highlight, 1);
  for (std::int32_t entry = 0; entry < kItemCount; ++entry) {
    EXPECT_EQ(SelectedLook(entry).tint, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
    // The sombrero is the exception among the selected looks: highlight 0 where the other items
    // have 2.
    EXPECT_EQ(SelectedLook(entry).highlight, entry == kSombrero ? 0 : 2) << entry;
  }
  EXPECT_EQ(PlainLook().highlight, 0);
  // Shelf models: the laser pointer shows on two.
  EXPECT_EQ(Items()[kLaserPointer].models, (std::array<std::int32_t, 2>{1, 2}));
  // -1 marks the second place as unused for an item with a single model.
  EXPECT_EQ(Items()[kRedCow].models, (std::array<std::int32_t, 2>{0, -1}));
  EXPECT_EQ(Items()[kSombrero].models, (std::array<std::int32_t, 2>{5, -1}));
  EXPECT_EQ(Items()[kSlotMachine].signTexture, 2);
  EXPECT_EQ(Items()[kSombrero].signTexture, 1);
}

// The visiting order is not the numbering: entry 2 comes after 5 on the way down and after 0 on
// the way up. The seventh step up is back at 5, which closes the ring. From no selection, Down
// begins at 0 and Up at 5.
TEST(ItemShopRules, TheKeysWalkARing) {
  std::vector<std::int32_t> down;
  std::int32_t selection = kNone;
  for (int i = 0; i < 6; ++i) {
    selection = Down(selection);
    down.push_back(selection);
  }
  EXPECT_EQ(down, (std::vector<std::int32_t>{0, 1, 3, 4, 5, 2}));
  std::vector<std::int32_t> up;
  selection = kNone;
  for (int i = 0; i < 7; ++i) {
    selection = Up(selection);
    up.push_back(selection);
  }
  EXPECT_EQ(up, (std::vector<std::int32_t>{5, 4, 3, 1, 0, 2, 5}));
}

// Rectangles by hand on a 1024 x 768 screen: x W -/+ w / 2 and (1 + y) H -/+ h / 2,
// each cut toward zero.
TEST(ItemShopRules, HitAreasOfBothLayouts) {
  // Turns the rectangle into a vector, so that a failure prints all four edges at once.
  const auto rect = [](bool first, std::int32_t entry) {
    const HitArea& a = HitAreas(first)[static_cast<std::size_t>(entry)];
    const MenuRect r = HitRect(a.x, a.y, a.width, a.height, 1024, 768);
    return std::vector<std::int32_t>{r.left, r.top, r.right, r.bottom};
  };
  EXPECT_EQ(rect(true, kLaserPointer), (std::vector<std::int32_t>{238, 388, 335, 477}));
  EXPECT_EQ(rect(false, kSlotMachine), (std::vector<std::int32_t>{623, 420, 705, 588}));
  // The bottom edge, 800, lies below a screen of 768 rows: the rectangle is not clipped to the
  // screen.
  EXPECT_EQ(rect(true, kCheckout), (std::vector<std::int32_t>{603, 556, 953, 800}));
  EXPECT_EQ(rect(false, kCheckout), rect(true, kCheckout));
  EXPECT_STREQ(HitAreas(true)[kWhistle].texture, "ItemShopTextures/whistle.png");
  EXPECT_STREQ(HitAreas(false)[kCheckout].texture, "ItemShopTextures/CheckOut_Select.png");
  EXPECT_EQ(HitAreas(false)[kSombrero].width, 135.0f);
}

TEST(ItemShopRules, TheSignStandsOverTheItem) {
  const SignPlacement first = PlaceSign(kSlotMachine, true);
  // The sign is turned about the vertical axis: these two numbers are a cosine and a sine, 0.4320
  // + 0.5680 = 1 when squared, and the middle row stays at 1. The last row of the matrix is the
  // position.
  EXPECT_EQ(first.world.m[0][0], -0.657262f);
  EXPECT_EQ(first.world.m[0][2], 0.753665f);
  EXPECT_EQ(first.world.m[2][0], -0.753665f);
  EXPECT_EQ(first.world.m[2][2], -0.657262f);
  EXPECT_EQ(first.world.m[1][1], 1.0f);
  EXPECT_EQ(first.world.m[3][0], 219.2f);
  EXPECT_EQ(first.world.m[3][1], 44.0f);
  EXPECT_EQ(first.world.m[3][2], 239.6f);
  EXPECT_EQ(first.baseHeight, 44.0f);
  EXPECT_EQ(PlaceSign(kWhistle, true).world.m[3][1], 41.0f);

  const SignPlacement other = PlaceSign(kSombrero, false);
  EXPECT_EQ(other.world.m[3][0], -397.0f);
  EXPECT_EQ(other.world.m[3][1], 42.0f);
  EXPECT_EQ(other.world.m[3][2], 292.0f);
  // In this layout the base height is not the matrix's own height: 52 against 42. In the first
  // layout both are 44.
  EXPECT_EQ(other.baseHeight, 52.0f);
  EXPECT_NEAR(other.world.m[0][0], std::cos(1.57f), 1e-6f);
  // The sign of the sine depends on the turning direction, so only its size is checked here; the
  // next line checks that the opposite corner mirrors it.
  EXPECT_NEAR(std::fabs(other.world.m[0][2]), std::sin(1.57f), 1e-6f);
  EXPECT_EQ(other.world.m[2][0], -other.world.m[0][2]);
  EXPECT_EQ(PlaceSign(kSlotMachine, false).baseHeight, 54.0f);

  // With no item to stand over, the sign goes to the sunk height in either layout.
  EXPECT_EQ(PlaceSign(kNone, true).baseHeight, kSunkHeight);
  EXPECT_EQ(PlaceSign(kCheckout, false).baseHeight, kSunkHeight);
}

} // namespace
} // namespace quill::test
