#pragma once

#include "platform/window/WindowBackend.h"

namespace plat {

// A window without a display: it keeps nothing but what the Window keeps, and its
// events are the ones a test makes up (posting messages, feeding input, changing the
// activation). Its screen is 1920 x 1080 and its frame has fixed borders, so that the
// game's window arithmetic can be checked by hand.
class HeadlessWindow final : public WindowBackend {
public:
  static ScreenSize PrimaryScreenSize() { return {1920, 1080}; }
  static WindowRect FrameInsets(WindowFrame frame);

  bool Open(Window&, const std::string&, WindowFrame, const WindowRect&, bool, std::string&) override {
    return true;
  }
  void Close() override {}
  void Show(ShowCommand) override {}
  void Raise() override {}
  void SetFrame(WindowFrame) override {}
  void Place(const WindowRect&, bool, bool) override {}
  void CaptureMouse(bool) override {}
  void ShowCursor(bool) override {}
  void Pump() override {}
  // "headless", and whether it was asked for or there is no display.
  std::string Describe() const override;
};

} // namespace plat
