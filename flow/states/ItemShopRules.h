#pragma once

#include "engine/math/CMatrix.h"
#include "flow/menus/MenuPointer.h"

#include <array>
#include <cstdint>

// What the item shop sells and how it answers the player, apart from the screen: the
// five items with their prices, shelf models, sign textures and descriptions, the
// nine-item limit, how each shelf model shows, the message under the selection, what an
// activation does, the ring the arrow keys and the wheel walk, the hit areas of the two
// shop layouts and where the price sign stands.
namespace itemshop {

// Shop entries 0 to 4 are the items; 5 is the checkout; -1 nothing selected.
enum Entry : std::int32_t {
  kNone = -1,
  kLaserPointer = 0,
  kWhistle = 1,
  kRedCow = 2,
  kSlotMachine = 3,
  kSombrero = 4,
  kCheckout = 5,
};
inline constexpr std::int32_t kItemCount = 5;
inline constexpr std::int32_t kEntryCount = 6;
// A purchase needs fewer items than this held in all.
inline constexpr std::int32_t kItemLimit = 9;

// The hero's counters, in the hero's order.
enum Counter : std::int32_t { kWhistles, kRedCows, kLaserPointers, kSlotMachines, kSombreros };
using Inventory = std::array<std::int32_t, kItemCount>;

struct Item {
  std::int32_t price;
  Counter counter;
  // The level's shelf models showing it; the second -1 when there is one.
  std::array<std::int32_t, 2> models;
  // The price sign's texture: 0 for 10, 1 for 25, 2 for 50.
  std::int32_t signTexture;
  const char* description;
};
// Entries 0 to 4.
const std::array<Item, kItemCount>& Items();

std::int32_t ItemsHeld(const Inventory& inventory);
// Fewer than nine items held and the money at least the price (compared directly).
bool CanBuy(const Inventory& inventory, std::uint32_t money, std::int32_t entry);

// A shelf model's tint and highlight mode.
struct ModelLook {
  std::array<float, 4> tint;
  std::int32_t highlight;
};
ModelLook BuyableLook();
ModelLook UnbuyableLook();
// Selected and buyable: the Sombrero keeps highlight mode 0.
ModelLook SelectedLook(std::int32_t entry);
// After the shop is left.
ModelLook PlainLook();

// The message line: its text, and its size (before the 2D scale) and y when the
// selection sets them; a selection of none or the checkout leaves both as they were.
struct Message {
  const char* text;
  bool setsLook;
  float size;
  float y;
};
inline constexpr float kDescriptionSize = 20.0f;
inline constexpr float kDescriptionY = 0.2f;
inline constexpr float kWarningSize = 49.0f;
inline constexpr float kWarningY = 0.286f;
Message MessageFor(std::int32_t selection, const Inventory& inventory, std::uint32_t money);

// What an activation of the selection did.
enum class Outcome { Nothing, Bought, InventoryFull, MoneyLow, Checkout };
// Buys one of the selected item when it can (its counter + 1, the price off the money);
// the inventory test comes first.
Outcome Activate(std::int32_t selection, Inventory& inventory, std::uint32_t& money);
// The sound-table entry an outcome posts; -1 for none (a purchase of the Whistle, the
// Slot Machine or the Sombrero posts nothing).
std::int32_t SoundOf(Outcome outcome, std::int32_t selection);
inline constexpr std::int32_t kSelectSound = 9;

// The ring the arrow keys and the wheel walk.
std::int32_t Up(std::int32_t selection);
std::int32_t Down(std::int32_t selection);

// A hit area: its picture and where it lies (centre as fractions of the screen, size in
// pixels before the 2D scale).
struct HitArea {
  const char* texture;
  float x;
  float y;
  float width;
  float height;
};
// Entries 0 to 5 (the checkout's picture is shown, the others never are).
const std::array<HitArea, kEntryCount>& HitAreas(bool firstLevel);
// The area's rectangle on a screen of `width` x `height` (the game's screen size), in
// pixels from the top-left, each edge cut toward zero; `areaWidth` and `areaHeight` as
// the picture now has them.
MenuRect HitRect(float x, float y, float areaWidth, float areaHeight, std::int32_t width,
                 std::int32_t height);

// The price sign over entry 0 to 4: its world matrix (the y of its translation is
// overwritten by the bob) and its base height.
struct SignPlacement {
  CMatrix world;
  float baseHeight;
};
SignPlacement PlaceSign(std::int32_t entry, bool firstLevel);
// Where the sign sinks with nothing or the checkout selected.
inline constexpr float kSunkHeight = -50.0f;

} // namespace itemshop
