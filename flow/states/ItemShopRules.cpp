/*
 * Holds the item shop's tables and the rules that read them. The functions keep no state: the
 * caller passes in selection, inventory and money, and Activate is the one that changes the last
 * two. An entry number picks the row in the item, hit area and sign tables alike, so their rows
 * must stay in the same order. The checkout has a hit area but no item, which is why the item
 * tables are read only after IsItem has passed the entry.
 */
#include "flow/states/ItemShopRules.h"

namespace itemshop {
namespace {

// An item's place in this table is its entry number, while its counter names the inventory slot
// that a purchase raises. The two are separate, so neither may be used in place of the other.
constexpr std::array<Item, kItemCount> kItems = {{
    {10000, kLaserPointers, {1, 2}, 0, "Laser Pointer - Allows\nthe path of an elderly\nto be visible"},
    {10000, kWhistles, {3, -1}, 0, "Whistle - Stuns all\nnearby retirees"},
    {10000, kRedCows, {0, -1}, 0, "Red Cow - Gives a speed\nboost to Rur for ten\nseconds"},
    {50000, kSlotMachines, {4, -1}, 2, "Slot Machine - Large\nradius distraction"},
    {25000, kSombreros, {5, -1}, 1, "Sombrero - Causes the\n affected retiree to lure\nother retirees"},
}};

constexpr std::array<HitArea, kEntryCount> kFirstLevelAreas = {{
    {"ItemShopTextures/duct tape.png", 0.28f, -0.4359f, 97.0f, 89.0f},
    {"ItemShopTextures/whistle.png", 0.369f, -0.362f, 85.0f, 71.0f},
    {"ItemShopTextures/drink select.png", 0.199f, -0.4989f, 72.0f, 74.0f},
    {"ItemShopTextures/drink select.png", 0.574f, -0.458f, 131.0f, 189.0f},
    {"ItemShopTextures/duct tape.png", 0.715f, -0.439f, 158.0f, 79.0f},
    {"ItemShopTextures/CheckOut_Select.png", 0.76f, -0.116f, 350.0f, 244.0f},
}};

constexpr std::array<HitArea, kEntryCount> kOtherLevelAreas = {{
    {"ItemShopTextures/duct tape.png", 0.305f, -0.307f, 74.0f, 52.0f},
    {"ItemShopTextures/whistle.png", 0.474f, -0.315f, 40.0f, 47.0f},
    {"ItemShopTextures/drink select.png", 0.206f, -0.357f, 34.0f, 63.0f},
    {"ItemShopTextures/drink select.png", 0.649f, -0.343f, 82.0f, 168.0f},
    {"ItemShopTextures/duct tape.png", 0.757f, -0.37f, 135.0f, 89.0f},
    {"ItemShopTextures/CheckOut_Select.png", 0.76f, -0.116f, 350.0f, 244.0f},
}};

// The sign over each item on the first level: the cosine and sine of its turn, where it
// stands, the height Input writes and its base height; on other levels its x and base.
struct FirstLevelSign {
  float c, s, x, z, y, base;
};
constexpr std::array<FirstLevelSign, kItemCount> kFirstLevelSigns = {{
    {-0.848892f, -0.528569f, 195.199f, 259.100f, 42.0f, 46.0f},
    {-0.848893f, -0.528569f, 196.100f, 239.600f, 41.0f, 44.0f},
    {-0.927780f, -0.373130f, 192.200f, 269.000f, 47.0f, 50.0f},
    {-0.657262f, -0.753665f, 219.200f, 239.600f, 44.0f, 44.0f},
    {-0.501381f, -0.865240f, 233.300f, 233.600f, 42.0f, 42.0f},
}};
struct OtherLevelSign {
  float x, base;
};
constexpr std::array<OtherLevelSign, kItemCount> kOtherLevelSigns = {
    {{-449.0f, 46.0f}, {-428.0f, 44.0f}, {-459.0f, 50.0f}, {-409.0f, 54.0f}, {-397.0f, 52.0f}}};
constexpr float kOtherLevelY = 42.0f;
constexpr float kOtherLevelZ = 292.0f;
constexpr float kOtherLevelTurn = 1.57f;

bool IsItem(std::int32_t entry) {
  return entry >= 0 && entry < kItemCount;
}

} // namespace

const std::array<Item, kItemCount>& Items() {
  return kItems;
}

// Sums in 64 bits so that large counters cannot overflow, then caps the total at the limit before
// narrowing it. A total over the limit therefore reads as exactly full.
std::int32_t ItemsHeld(const Inventory& inventory) {
  std::int64_t held = 0;
  for (const std::int32_t count : inventory) {
    held += count;
  }
  return held > kItemLimit ? kItemLimit : static_cast<std::int32_t>(held);
}

// The entry is checked before it is used as an index, so the checkout or a missing selection is
// refused rather than read from the table. Having exactly the price is enough.
bool CanBuy(const Inventory& inventory, std::uint32_t money, std::int32_t entry) {
  if (!IsItem(entry)) {
    return false;
  }
  const auto price = static_cast<std::uint32_t>(kItems[static_cast<std::size_t>(entry)].price);
  return ItemsHeld(inventory) < kItemLimit && money >= price;
}

ModelLook BuyableLook() {
  return {{0.5f, 0.5f, 0.5f, 1.0f}, 0};
}

ModelLook UnbuyableLook() {
  return {{1.0f, 0.0f, 0.0f, 1.0f}, 1};
}

ModelLook SelectedLook(std::int32_t entry) {
  return {{1.0f, 1.0f, 1.0f, 1.0f}, entry == kSombrero ? 0 : 2};
}

ModelLook PlainLook() {
  return {{1.0f, 1.0f, 1.0f, 1.0f}, 0};
}

// Chooses the text in steps: off the items, only a full inventory says anything; on an item that
// can be bought, its description; otherwise the reason it cannot. The last return needs no test,
// because an item that is refused while the money suffices can only have met the limit.
Message MessageFor(std::int32_t selection, const Inventory& inventory, std::uint32_t money) {
  const bool full = ItemsHeld(inventory) >= kItemLimit;
  if (!IsItem(selection)) {
    return {full ? "Inventory Full" : "", false, 0.0f, 0.0f};
  }
  const Item& item = kItems[static_cast<std::size_t>(selection)];
  if (CanBuy(inventory, money, selection)) {
    return {item.description, true, kDescriptionSize, kDescriptionY};
  }
  // The money is looked at first here, the inventory first at the activation.
  if (money < static_cast<std::uint32_t>(item.price)) {
    return {"Money Low", true, kWarningSize, kWarningY};
  }
  return {"Inventory Full", true, kWarningSize, kWarningY};
}

// Changes inventory and money together, and only when it returns Bought; each refusal returns
// before either is touched. The checkout is tested first, as it is no item and would otherwise
// come out as Nothing.
Outcome Activate(std::int32_t selection, Inventory& inventory, std::uint32_t& money) {
  if (selection == kCheckout) {
    return Outcome::Checkout;
  }
  if (!IsItem(selection)) {
    return Outcome::Nothing;
  }
  const Item& item = kItems[static_cast<std::size_t>(selection)];
  if (ItemsHeld(inventory) >= kItemLimit) {
    return Outcome::InventoryFull;
  }
  const auto price = static_cast<std::uint32_t>(item.price);
  if (money < price) {
    return Outcome::MoneyLow;
  }
  ++inventory[static_cast<std::size_t>(item.counter)];
  // The test above makes sure that this unsigned subtraction cannot wrap: 30000 less a price of
  // 25000 leaves 5000.
  money -= price;
  return Outcome::Bought;
}

// Returns -1 where there is no sound to name: for Nothing, and for a purchase of any item but the
// laser pointer and the red cow.
std::int32_t SoundOf(Outcome outcome, std::int32_t selection) {
  switch (outcome) {
  case Outcome::Bought:
    return selection == kLaserPointer || selection == kRedCow ? 7 : -1;
  case Outcome::InventoryFull:
    return 8;
  case Outcome::MoneyLow:
    return 10;
  case Outcome::Checkout:
    return 6;
  case Outcome::Nothing:
    break;
  }
  return -1;
}

// Going up from the checkout the ring runs sombrero, slot machine, whistle, laser pointer, red cow
// and back to the checkout. Down walks the same ring the other way, so each undoes the other and a
// change to one needs its mirror in the other.
std::int32_t Up(std::int32_t selection) {
  switch (selection) {
  case kLaserPointer:
    return kRedCow;
  case kRedCow:
    return kCheckout;
  case kCheckout:
    return kSombrero;
  case kSombrero:
    return kSlotMachine;
  case kSlotMachine:
    return kWhistle;
  case kWhistle:
    return kLaserPointer;
  default:
    return kCheckout;
  }
}

// A selection outside the ring enters it at the laser pointer here, but at the checkout when going
// up.
std::int32_t Down(std::int32_t selection) {
  switch (selection) {
  case kLaserPointer:
    return kWhistle;
  case kWhistle:
    return kSlotMachine;
  case kSlotMachine:
    return kSombrero;
  case kSombrero:
    return kCheckout;
  case kCheckout:
    return kRedCow;
  case kRedCow:
    return kLaserPointer;
  default:
    return kLaserPointer;
  }
}

const std::array<HitArea, kEntryCount>& HitAreas(bool firstLevel) {
  return firstLevel ? kFirstLevelAreas : kOtherLevelAreas;
}

// The position is the rectangle's centre as a fraction of the screen, with y running from -1 at
// the top to 0 at the bottom; the area's size is in pixels and does not scale with the screen. On
// 800 by 600, x 0.5 and y -0.25 with an area of 100 by 50 centre on 400, 450 and give 350, 425,
// 450, 475. Fractions are cut off, and nothing is clamped to the screen.
MenuRect HitRect(float x, float y, float areaWidth, float areaHeight, std::int32_t width,
                 std::int32_t height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  return {static_cast<std::int32_t>(x * w - areaWidth / 2.0f),
          static_cast<std::int32_t>((1.0f + y) * h - areaHeight / 2.0f),
          static_cast<std::int32_t>(x * w + areaWidth / 2.0f),
          static_cast<std::int32_t>((1.0f + y) * h + areaHeight / 2.0f)};
}

SignPlacement PlaceSign(std::int32_t entry, bool firstLevel) {
  SignPlacement placed;
  placed.world.SetIdentity();
  // An entry without an item keeps the identity matrix and gets the sunk height as its base.
  if (!IsItem(entry)) {
    placed.baseHeight = kSunkHeight;
    return placed;
  }
  const auto i = static_cast<std::size_t>(entry);
  CMatrix& m = placed.world;
  if (firstLevel) {
    const FirstLevelSign& sign = kFirstLevelSigns[i];
    // The turn about the y axis is written straight from the stored cosine and sine, in rows 0 and
    // 2; row 1 stays as the identity left it, and row 3 takes the position.
    m.m[0][0] = sign.c;
    m.m[0][2] = -sign.s;
    m.m[2][0] = sign.s;
    m.m[2][2] = sign.c;
    m.m[3][0] = sign.x;
    m.m[3][1] = sign.y;
    m.m[3][2] = sign.z;
    placed.baseHeight = sign.base;
    return placed;
  }
  // On the other levels the signs stand in one line: x and the base height differ by item, while
  // y, z and the turn are shared.
  m.m[3][0] = kOtherLevelSigns[i].x;
  m.m[3][1] = kOtherLevelY;
  m.m[3][2] = kOtherLevelZ;
  m.RotateY(kOtherLevelTurn);
  placed.baseHeight = kOtherLevelSigns[i].base;
  return placed;
}

} // namespace itemshop
