#pragma once

#include "engine/core/GameEvent.h"

// Whatever receives events; classes inherit it beside their main base.
class IListener {
public:
  virtual void HandleEvent(const GameEvent& event) = 0;

protected:
  ~IListener() = default;
};
