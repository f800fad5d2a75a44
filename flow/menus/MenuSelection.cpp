/*
 * Links each selection event to the address of its screen's selected row. Queries read through
 * that pointer, so rows see the current value and the number must stay alive.
 */
#include "flow/menus/MenuSelection.h"

#include <map>

namespace {

std::map<std::int32_t, const std::uint32_t*>& Selections() {
  static std::map<std::int32_t, const std::uint32_t*> selections;
  return selections;
}

} // namespace

void SetMenuSelection(std::int32_t selectionEvent, const std::uint32_t* selectedRow) {
  Selections()[selectionEvent] = selectedRow;
}

std::uint32_t MenuSelection(std::int32_t selectionEvent) {
  // A lookup with find adds no entry for an unknown event.
  const auto it = Selections().find(selectionEvent);
  return it != Selections().end() && it->second != nullptr ? *it->second : 0;
}
