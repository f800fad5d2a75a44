#pragma once

#include <cstdint>

// Where the rows of a menu read its selected row, by the menu's selection event (1 the
// main menu, 2 the pause menu, 31 the level select): the screen names its selected row
// when it is made and keeps it for the rest of the program. Rows whose screen has
// named none read row 0.
void SetMenuSelection(std::int32_t selectionEvent, const std::uint32_t* selectedRow);
std::uint32_t MenuSelection(std::int32_t selectionEvent);
