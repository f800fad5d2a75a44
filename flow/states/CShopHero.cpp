#include "flow/states/CShopHero.h"

#include "flow/states/BetweenWaves.h"
#include "game/actors/CRur.h"

#include <algorithm>

static_assert(CRur::kItemCount == itemshop::kItemCount, "the shop sells every item the hero carries");

itemshop::Inventory CShopHero::Items() const {
  itemshop::Inventory items{};
  if (const CRur* const hero = PlayStateHero()) {
    std::copy(hero->ItemCounts().begin(), hero->ItemCounts().end(), items.begin());
  }
  return items;
}

void CShopHero::AddItem(itemshop::Counter counter) {
  if (CRur* const hero = PlayStateHero()) {
    // The hero numbers its items from 1, in the order of the shop's counters.
    hero->AddItems(static_cast<std::int32_t>(counter) + CRur::kWhistleItem, 1);
  }
}
