#pragma once

#include <cstdint>

namespace plat {

// A rectangle in screen pixels; right and bottom are one past the last pixel.
struct WindowRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
  bool operator==(const WindowRect&) const = default;
};

struct ScreenSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A framed window has a title bar and borders and can be resized and minimised; a
// popup has none of them, and one placed at the screen's origin takes the whole screen.
enum class WindowFrame { Framed, Popup };

enum class ShowCommand {
  Hide,
  Normal,   // shown, brought out of minimised, to the front
  Minimize, // minimised; the window goes to the back
  Restore,  // like Normal: what a minimised window is shown with
};

// Where SetPlacement puts the window among the others.
enum class ZOrder { Top, Topmost };

inline constexpr std::uint32_t kPlaceNoZOrder = 0x1; // the ZOrder argument is ignored
inline constexpr std::uint32_t kPlaceShow = 0x2;     // the window is shown as well
inline constexpr std::uint32_t kPlaceNoMove = 0x4;
inline constexpr std::uint32_t kPlaceNoSize = 0x8;

} // namespace plat
