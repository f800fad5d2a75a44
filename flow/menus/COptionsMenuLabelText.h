#pragma once

#include "flow/menus/CMenuText.h"

// A passive label of the options screen and the item shop: black 15-pixel glyphs, 7
// pixels apart, on layer 0.
class COptionsMenuLabelText final : public CMenuText {
public:
  COptionsMenuLabelText(const char* text, float x, float y, float xOffset, float yOffset);
};
