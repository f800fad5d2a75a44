#include "platform/window/headless/HeadlessWindow.h"

#include <cstdlib>
#include <cstring>

namespace plat {

WindowRect HeadlessWindow::FrameInsets(WindowFrame frame) {
  if (frame == WindowFrame::Popup) {
    return {};
  }
  // Borders of 8 pixels, and a title bar of 23 above the top border.
  return {8, 31, 8, 8};
}

std::string HeadlessWindow::Describe() const {
  const char* const asked = std::getenv("QUILL_VIDEO");
  return asked != nullptr && std::strcmp(asked, "headless") == 0 ? "headless (QUILL_VIDEO=headless)"
                                                                 : "headless (no display)";
}

} // namespace plat
