#pragma once

#include <cstddef>
#include <cstdint>

// The record the text renderer draws for one bitmap-font text; the text classes fill
// it. `font` is an index into the video manager's font table (-1: the font did not load).
class CBitTextRecord {
public:
  static constexpr std::size_t kMaxText = 100;

  std::int32_t font = -1;
  char text[kMaxText] = {};
  float x = 0.0f;
  float y = 0.0f;
  float xOffset = 0.0f;
  float yOffset = 0.0f;
  float angle = 0.0f;
  float size = 0.0f;
  float spacing = 0.0f;
  float tint[4] = {};
  std::uint8_t visible = 0;
  std::uint8_t layer = 0;
  // Non-zero: a dark copy of the text is drawn first, a little down and to the right, so
  // that a light text reads over light parts of the scene. Only texts that stand over
  // the live 3D view set it; menus draw theirs on their own boards.
  std::uint8_t shadow = 0;
};
