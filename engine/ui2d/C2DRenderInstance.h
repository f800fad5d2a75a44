#pragma once

#include <cstdint>

// The record the renderer draws for one textured 2D quad. The renderer and the owners
// give the fields after `scale` their meaning.
class C2DRenderInstance {
public:
  std::int32_t texture = -1;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float scale = 1.0f;
  bool visible = true;
  bool secondVisible = true;
  float extentA = -1.0f;
  float extentB = -1.0f;
  float extra = 0.0f;
  bool flag = false;
};
