#pragma once

#include "platform/gfx/GfxRef.h"
#include "platform/gfx/gl/GlSystem.h"
#include "platform/window/Window.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace plat::gfx::test {

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && ci[0] != '\0';
}

inline std::intptr_t PlainWindowProc(Window* window, WindowMessageType type, std::uintptr_t value,
                                     std::intptr_t detail) {
  return DefaultWindowProc(window, type, value, detail);
}

// An OpenGL device drawing into a hidden SDL window of its own: SDL's offscreen driver
// (EGL) and Mesa's software rasteriser unless `driver` names another, a debug context
// whose errors the owner checks. Without a context the test is skipped, except under CI,
// where it fails: a green CI run has drawn.
class GlWindowDevice {
public:
  // Opens the window and the device; Ready() says whether both are there.
  GlWindowDevice(std::uint32_t width, std::uint32_t height, const PresentParams& params,
                 const char* driver = "offscreen") {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    className_ = "QuillGl-" + std::to_string(getpid()) + "-" + std::to_string(++Serial());
    if (RegisterWindowClass(className_, PlainWindowProc) == 0) {
      why_ = "cannot register a window class";
      return;
    }
    {
      quill::test::ScopedEnv video("QUILL_VIDEO", "sdl");
      quill::test::ScopedEnv sdl("SDL_VIDEODRIVER", driver);
      window_ = OpenWindow(className_, "Quillmere! GL test", WindowFrame::Framed, true, 0, 0,
                           static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    }
    if (window_ == nullptr) {
      why_ = "no SDL window: " + WindowOpenError();
      return;
    }
    PresentParams p = params;
    p.deviceWindow = window_;
    GfxRef<GfxSystem> system = GfxRef<GfxSystem>::Adopt(new GlSystem(GlOptions{true}));
    GfxDevice* device = nullptr;
    const GfxResult created = system->CreateDevice(0, p, &device);
    if (Failed(created)) {
      why_ = std::string("no OpenGL 3.3 device: ") + std::string(GfxResultText(created));
      return;
    }
    device_ = GfxRef<GlDevice>::Adopt(static_cast<GlDevice*>(device));
  }
  ~GlWindowDevice() {
    device_.Reset();
    if (window_ != nullptr) {
      window_->Destroy();
    }
    WindowMessage m;
    while (PeekWindowMessage(m)) {
    }
    UnregisterWindowClass(className_);
  }
  GlWindowDevice(const GlWindowDevice&) = delete;
  GlWindowDevice& operator=(const GlWindowDevice&) = delete;

  bool Ready() const { return static_cast<bool>(device_); }
  const std::string& Why() const { return why_; }
  GlDevice* Device() const { return device_.Get(); }
  Window* GetWindow() const { return window_; }

private:
  static int& Serial() {
    static int serial = 0;
    return serial;
  }

  std::string className_;
  std::string why_;
  Window* window_ = nullptr;
  GfxRef<GlDevice> device_;
};

// In a test body: skips (fails under CI) when the device is not there.
#define QUILL_REQUIRE_GL(holder)                                                                             \
  do {                                                                                                       \
    if (!(holder).Ready()) {                                                                                 \
      if (::plat::gfx::test::InCi()) {                                                                       \
        FAIL() << "CI must draw with OpenGL: " << (holder).Why();                                            \
      }                                                                                                      \
      GTEST_SKIP() << (holder).Why();                                                                        \
    }                                                                                                        \
  } while (false)

} // namespace plat::gfx::test
