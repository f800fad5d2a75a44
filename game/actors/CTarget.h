#pragma once

#include "engine/core/IListener.h"
#include "engine/objects/IGameObject.h"

// One dot of the gun's aiming preview: a small translucent sphere, hidden until the
// gun shows the path. It enters the render map when it is made and leaves it with its
// gun.
class CTarget final : public IGameObject, public IListener {
public:
  // A render instance (no lock of its own) at the identity, translucent, alpha 0.5,
  // hidden, in the render map.
  CTarget();

  void Update(float /*frameTime*/) override {}
  void Render() override {}
  void HandleEvent(const GameEvent& /*event*/) override {}

  CMatrix& World();

private:
  CMatrix fallbackWorld_;
};
