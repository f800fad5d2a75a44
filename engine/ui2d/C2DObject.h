#pragma once

#include "engine/ui2d/IMenuObject.h"

#include <string_view>

// A textured quad drawn over the scene; the renderer draws its record, so Update and
// Render do nothing. The texture is "../resources/textures/" + the given file name.
// The record is placed in the game's pool and entered in the object registry's sprite
// map under the object's ID; the owner removes the entry (CObjectRegistry::RemoveSprite)
// and gives the record back (PoolDelete). Without pool room for the record, or for its
// entry in the map, the object has none and is not registered.
class C2DObject : public IMenuObject {
public:
  C2DObject(std::string_view textureFile, float x, float y, float width, float height);
  ~C2DObject() override;

  void Update(float) override {}
  void Render() override {}
};
