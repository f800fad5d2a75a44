#pragma once

#include "engine/objects/IGameObject.h"

// The base of the static objects a level places: they do nothing each frame and are
// drawn through their render instances.
class CLevelObject : public IGameObject {
public:
  void Update(float /*frameTime*/) override {}
  void Render() override {}
};
