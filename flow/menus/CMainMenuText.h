#pragma once

#include "flow/menus/CSelectionText.h"

#include <cstdint>

// A row of the main menu, on layer 0, coloured by the main menu's selection on event 1.
class CMainMenuText final : public CSelectionText {
public:
  static constexpr std::int32_t kSelectionEvent = 1;

  CMainMenuText(const char* text, float x, float y, float xOffset, float yOffset, std::uint32_t row);
};
