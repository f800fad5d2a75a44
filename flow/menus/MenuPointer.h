#pragma once

#include <cstdint>

class CDIMouse;
class CMouseCursor;
struct BackBufferSize;

// A screen rectangle in pixels, from the top-left corner; right and bottom are outside.
struct MenuRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// Whether the two share a pixel.
bool Intersects(const MenuRect& a, const MenuRect& b);

// The mouse's pointer as a menu reads it each frame: whether it moved, with its cursor
// position kept on the screen (and written back): x from 0 to the screen width less the
// cursor's width, y from the cursor's height less the screen height up to 0.
struct MenuPointer {
  bool idle = true;
  // The one pixel under the pointer's tip, which the rows are tested against.
  MenuRect probe;
};
MenuPointer ReadMenuPointer(CDIMouse* mouse, const CMouseCursor& cursor, const BackBufferSize& screen);

// The hover step of a menu's input: the last row whose rectangle holds the probe
// becomes the selected row; a change of row posts the move sound once (the latch),
// until a frame finds the selection unchanged.
struct MenuHover {
  std::uint32_t selected = 0;
  std::uint32_t previous = 0;
  bool latch = true;

  template <class RowRect> void Track(const MenuRect& probe, std::uint32_t rowCount, RowRect rowRect) {
    for (std::uint32_t row = 0; row < rowCount; ++row) {
      if (Intersects(probe, rowRect(row))) {
        previous = selected;
        selected = row;
      }
      LatchMoveSound();
    }
  }

private:
  void LatchMoveSound();
};

// The menus' sound of a move between rows.
inline constexpr std::int32_t kMenuMoveSound = 3;
