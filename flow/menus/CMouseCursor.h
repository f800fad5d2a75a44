#pragma once

#include "flow/menus/CMenuSprite.h"

// The menus' mouse pointer: a 64-pixel picture on layer 2, hidden until a screen shows
// it, whose bottom-left corner follows the mouse's cursor position (x from the left of
// the screen, y up from its bottom as negative numbers). Made with the mouse at 512,
// 384 when there is a mouse. Unlike the other pictures it takes its own record out of
// the sprite map, and every Render puts it back.
class CMouseCursor final : public CMenuSprite {
public:
  static constexpr std::int32_t kStartX = 512;
  static constexpr std::int32_t kStartY = 384;

  CMouseCursor();
  ~CMouseCursor() override;
  CMouseCursor(const CMouseCursor&) = delete;
  CMouseCursor& operator=(const CMouseCursor&) = delete;

  void Update(float frameTime) override;
  void Render() override;

  // Where the picture stands across the screen for the mouse's cursor position now: its
  // centre, as a fraction of the screen's width (0 without a record). Update puts it
  // there; a screen that asks before the Update of its frame gets this frame's place.
  float PictureX(float screenWidth) const;

  // The screens show, hide and size it; without a record these do nothing and the
  // size reads 0.
  void SetVisible(bool visible);
  float Width() const;
  float Height() const;
  void SetSize(float width, float height);
};
