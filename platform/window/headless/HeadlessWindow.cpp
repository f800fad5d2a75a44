#include "platform/window/headless/HeadlessWindow.h"

namespace plat {

WindowRect HeadlessWindow::FrameInsets(WindowFrame frame) {
  if (frame == WindowFrame::Popup) {
    return {};
  }
  // Borders of 8 pixels, and a title bar of 23 above the top border.
  return {8, 31, 8, 8};
}

} // namespace plat
