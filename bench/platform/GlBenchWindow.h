#pragma once

// The hidden SDL window an OpenGL benchmark draws into: SDL's offscreen driver and
// Mesa's software rasteriser unless the environment names others.
#include "platform/window/Window.h"

#include <cstdlib>
#include <string>

namespace quill::bench {

class GlBenchWindow {
public:
  GlBenchWindow(std::string className, std::uint32_t width, std::uint32_t height)
      : className_(std::move(className)) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("QUILL_VIDEO", "sdl", 1);
    plat::RegisterWindowClass(className_, &Proc);
    window_ = plat::OpenWindow(className_, "Quillmere! bench", plat::WindowFrame::Framed, false, 0, 0,
                               static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  }
  ~GlBenchWindow() {
    if (window_ != nullptr) {
      window_->Destroy();
    }
    plat::UnregisterWindowClass(className_);
  }
  GlBenchWindow(const GlBenchWindow&) = delete;
  GlBenchWindow& operator=(const GlBenchWindow&) = delete;

  // Null when no window could be opened.
  plat::Window* Get() const { return window_; }

private:
  static std::intptr_t Proc(plat::Window* w, plat::WindowMessageType t, std::uintptr_t v, std::intptr_t d) {
    return plat::DefaultWindowProc(w, t, v, d);
  }

  std::string className_;
  plat::Window* window_ = nullptr;
};

} // namespace quill::bench
