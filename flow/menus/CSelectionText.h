#pragma once

#include "engine/core/IListener.h"
#include "flow/menus/CMenuText.h"

#include <cstdint>

// A row of a menu that colours itself when its screen announces that the selection may
// have changed (its event type): red when the screen's selected row is its own, white
// otherwise (MenuSelection). It listens from construction to destruction, hidden or not
// (unless the pool had no room for its registration).
class CSelectionText : public CMenuText, public IListener {
public:
  ~CSelectionText() override;

  void HandleEvent(const GameEvent& event) override;

  std::uint32_t Row() const { return row_; }

protected:
  CSelectionText(const MenuTextLook& look, std::int32_t eventType, const char* text, float x, float y,
                 float xOffset, float yOffset, std::uint32_t row);

private:
  const std::int32_t eventType_;
  const std::uint32_t row_;
};

// The rows' font: 30-pixel glyphs, 7 pixels apart.
inline constexpr char kRowFontFile[] = "../resources/fonts/Whiskey-Town-Sober.bff";
inline constexpr char kRowFontPage[] = "../resources/fonts/Whiskey-Town-Sober.tga";
inline constexpr float kRowFontSize = 30.0f;
inline constexpr float kRowSpacing = 7.0f;
