/*
 * Joins a menu text to the event system: each event of the row's type makes it look up the
 * selected row and recolour itself. The event is only a signal, so the screen's selected row must
 * be up to date before it is handled.
 */
#include "flow/menus/CSelectionText.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/core/CEventSystem.h"
#include "flow/menus/MenuSelection.h"

CSelectionText::CSelectionText(const MenuTextLook& look, std::int32_t eventType, const char* text, float x,
                               float y, float xOffset, float yOffset, std::uint32_t row)
    : CMenuText(look, text, x, y, xOffset, yOffset), eventType_(eventType), row_(row) {
  try {
    CEventSystem::GetInstance()->RegisterListener(eventType_, this);
  } catch (const CPoolBadAlloc&) {
    // Without pool room to listen, the row keeps its colour: it is still drawn.
  }
}

CSelectionText::~CSelectionText() {
  // Keeps the event system from calling a destroyed row.
  CEventSystem::GetInstance()->UnregisterListener(eventType_, this);
}

void CSelectionText::HandleEvent(const GameEvent& event) {
  if (event.type != eventType_) {
    return;
  }
  const float g = MenuSelection(eventType_) == row_ ? 0.0f : 1.0f;
  SetColour(1.0f, g, g, 1.0f);
}
