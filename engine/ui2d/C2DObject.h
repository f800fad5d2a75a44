#pragma once

#include "engine/ui2d/IMenuObject.h"

#include <string_view>

// A textured quad drawn over the scene; the renderer draws its record, so Update and
// Render do nothing. The texture is "../resources/textures/" + the given file name.
class C2DObject : public IMenuObject {
public:
  C2DObject(std::string_view textureFile, float x, float y, float width, float height);
  ~C2DObject() override;

  void Update(float) override {}
  void Render() override {}
};
