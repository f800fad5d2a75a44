#pragma once

#include <cstdint>

// The record the renderer draws for one textured 2D quad (a sprite), placed on the
// screen by the screen passes' placement rule: x from 0 (left edge) to 1 (right edge),
// y from -1 (top edge) to 0 (bottom edge), width and height in pixels.
class C2DRenderInstance {
public:
  // The sprite pass draws layers 0 to 7 in rising order; a new record sits on layer 1.
  static constexpr std::uint8_t kLayerCount = 8;

  std::int32_t texture = -1;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float brightness = 1.0f;
  std::uint8_t layer = 1;
  bool visible = true;
  // (-1, -1): no pivot. Otherwise the quad turns about this point of itself, given as
  // fractions of its width and height.
  float pivotX = -1.0f;
  float pivotY = -1.0f;
  // Radians about the screen normal.
  float angle = 0.0f;
  // Drawn with multiplicative blending: it darkens what lies below it.
  bool multiply = false;
};
