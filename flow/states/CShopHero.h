#pragma once

#include "flow/states/IShopHero.h"

// The play state's hero as the item shop sells to it: the shop's counters are the
// hero's item counts (whistles, Red Cows, laser pointers, slot machines, sombreros), in
// the same order. Without a hero it holds nothing and takes nothing.
class CShopHero final : public IShopHero {
public:
  itemshop::Inventory Items() const override;
  void AddItem(itemshop::Counter counter) override;
};
