#pragma once

#include "flow/states/ItemShopRules.h"

// The hero as the item shop sells to it: its five item counters, in the hero's order.
class IShopHero {
public:
  virtual itemshop::Inventory Items() const = 0;
  virtual void AddItem(itemshop::Counter counter) = 0;

protected:
  ~IShopHero() = default;
};
