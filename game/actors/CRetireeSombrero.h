#pragma once

#include "engine/objects/IGameObject.h"

// The hat a retiree wears in the sombrero line: a plain drawn object (type code 6) that
// its retiree places on its head joint every frame and shows or hides.
class CRetireeSombrero final : public IGameObject {
public:
  static constexpr const char* kMesh = "../resources/meshes/sombrero.meb";

  CRetireeSombrero() { SetType(GameObjectType::Decal); }
  void Update(float /*frameTime*/) override {}
  void Render() override {}
};
