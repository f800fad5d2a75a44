#pragma once

#include "flow/menus/CSelectionText.h"

#include <cstdint>

// A row of the level select, on layer 0, coloured by the level select's selection on
// event 31. It carries the level and wave its row starts (0-based; -1 for a row that
// starts none).
class CLevelSelectMenuText final : public CSelectionText {
public:
  static constexpr std::int32_t kSelectionEvent = 31;

  CLevelSelectMenuText(const char* text, float x, float y, float xOffset, float yOffset, std::uint32_t row);

  std::int32_t level = -1;
  std::int32_t wave = -1;
};
