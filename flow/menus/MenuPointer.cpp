/*
 * Turns the mouse into a one-pixel probe for testing menu rows, and limits the move sound to one
 * post per change of row. ReadMenuPointer clamps the cursor and builds the probe, which MenuHover
 * then tracks against the rows.
 */
#include "flow/menus/MenuPointer.h"

#include "engine/input/CDIMouse.h"
#include "flow/menus/CMouseCursor.h"
#include "flow/menus/MenuServices.h"

#include <algorithm>

bool Intersects(const MenuRect& a, const MenuRect& b) {
  // The strict comparisons make touching edges a miss: spans 0 to 10 and 10 to 20 compare 10 < 10.
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

MenuPointer ReadMenuPointer(CDIMouse* mouse, const CMouseCursor& cursor, const BackBufferSize& screen) {
  MenuPointer pointer;
  pointer.idle = mouse == nullptr || (mouse->Current().x == 0 && mouse->Current().y == 0);
  const auto w = static_cast<std::int32_t>(cursor.Width());
  const auto h = static_cast<std::int32_t>(cursor.Height());
  const auto width = static_cast<std::int32_t>(screen.width);
  const auto height = static_cast<std::int32_t>(screen.height);
  std::int32_t mx = mouse != nullptr ? mouse->CursorX() : 0;
  std::int32_t my = mouse != nullptr ? mouse->CursorY() : 0;
  if (mx < 0) {
    mx = 0;
  } else if (static_cast<float>(mx) + cursor.Width() > static_cast<float>(width)) {
    mx = width - w;
  }
  if (my - h < -height) {
    my = h - height;
  } else if (my > 0) {
    my = 0;
  }
  if (mouse != nullptr) {
    mouse->SetCursor(mx, my);
  }
  // Changes y from negative-up-from-the-bottom to pixels from the top, half a cursor higher: 768 -
  // 384 - 32 = 352 for y -384 and a 64-pixel cursor.
  const std::int32_t top = height + my - static_cast<std::int32_t>(cursor.Height() / 2.0f);
  pointer.probe = {mx, top, mx + 1, top + 1};
  return pointer;
}

void MenuHover::LatchMoveSound() {
  // Track calls this for every row, so without the latch one change would sound repeatedly. A
  // later hit on the row already selected makes the two equal and frees the latch.
  if (previous != selected && !latch) {
    PlayMenuSound(kMenuMoveSound);
    latch = true;
  }
  if (previous == selected) {
    latch = false;
  }
}
