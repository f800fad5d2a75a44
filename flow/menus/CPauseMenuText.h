#pragma once

#include "flow/menus/CSelectionText.h"

#include <cstdint>

// A row of the pause menu, on layer 1, coloured by the pause menu's selection on event 2.
class CPauseMenuText final : public CSelectionText {
public:
  static constexpr std::int32_t kSelectionEvent = 2;

  CPauseMenuText(const char* text, float x, float y, float xOffset, float yOffset, std::uint32_t row);
};
