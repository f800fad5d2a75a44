#pragma once

#include "platform/window/Window.h"
#include "platform/window/sdl/SdlWindow.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
// Xlib's macro of that name would stand for the enumerators called None.
#undef None

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::test {

// An xwd dump of a 24-bit TrueColor window as 0x00RRGGBB words, rows from the top;
// empty for anything else.
struct Screenshot {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

inline std::uint32_t XwdBigEndian32(const std::string& bytes, std::size_t at) {
  const auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i]));
  };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

inline Screenshot ParseXwd(const std::string& bytes) {
  Screenshot shot;
  if (bytes.size() < 100) {
    return shot;
  }
  // The header is 25 big-endian words, then the window's name.
  const std::uint32_t headerSize = XwdBigEndian32(bytes, 0);
  const std::uint32_t version = XwdBigEndian32(bytes, 4);
  const std::uint32_t format = XwdBigEndian32(bytes, 8);
  const std::uint32_t width = XwdBigEndian32(bytes, 16);
  const std::uint32_t height = XwdBigEndian32(bytes, 20);
  const std::uint32_t byteOrder = XwdBigEndian32(bytes, 28);
  const std::uint32_t bitsPerPixel = XwdBigEndian32(bytes, 44);
  const std::uint32_t bytesPerLine = XwdBigEndian32(bytes, 48);
  const std::uint32_t redMask = XwdBigEndian32(bytes, 56);
  const std::uint32_t colors = XwdBigEndian32(bytes, 76);
  if (version != 7 || format != 2 || bitsPerPixel != 32 || redMask != 0xFF0000) {
    return shot;
  }
  const std::size_t data = std::size_t{headerSize} + std::size_t{colors} * 12;
  if (bytes.size() < data + std::size_t{bytesPerLine} * height) {
    return shot;
  }
  shot.width = width;
  shot.height = height;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = data + std::size_t{y} * bytesPerLine + std::size_t{x} * 4;
      std::uint32_t word = 0;
      for (int i = 0; i < 4; ++i) {
        const std::uint32_t b = static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        word |= byteOrder == 0 ? b << (8 * i) : b << (8 * (3 - i));
      }
      shot.pixels.push_back(word & 0xFFFFFF);
    }
  }
  return shot;
}

// An X server of the test's own (Xvfb, GLX on Mesa's software rasteriser), named in
// DISPLAY while the object lives; `Why()` says what is missing when it could not start.
// The X window of an SDL window on the x11 driver; none for any other.
inline std::optional<unsigned long> X11WindowOf(const plat::Window& window) {
  const auto* sdl = dynamic_cast<const plat::SdlWindow*>(window.Backend());
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdl == nullptr || SDL_GetWindowWMInfo(sdl->Handle(), &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return std::nullopt;
  }
  return static_cast<unsigned long>(info.info.x11.window);
}

// Destroys the window from a connection of another program's, as a window manager or
// `xdotool windowclose` does.
inline bool DestroyFromOutside(const plat::Window& window) {
  const std::optional<unsigned long> x11 = X11WindowOf(window);
  Display* other = x11 ? XOpenDisplay(nullptr) : nullptr;
  if (other == nullptr) {
    return false;
  }
  XDestroyWindow(other, *x11);
  XSync(other, False);
  XCloseDisplay(other);
  return true;
}

class PrivateXServer {
public:
  PrivateXServer() {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xwd"}) {
      if (!std::filesystem::exists(tool)) {
        why_ = std::string(tool) + " is missing (scripts/setup installs it)";
        return;
      }
    }
    // The server writes its display number to standard output once it listens.
    xvfb_.emplace("/usr/bin/Xvfb",
                  std::vector<std::string>{"-displayfd", "1", "-screen", "0", "320x240x24", "-nolisten",
                                           "tcp", "-noreset"},
                  dir_.Path(), std::map<std::string, std::string>{{"LIBGL_ALWAYS_SOFTWARE", "1"}});
    if (!xvfb_->Started()) {
      why_ = "Xvfb did not start";
      return;
    }
    const std::string number = xvfb_->NextOutputLine();
    if (number.empty()) {
      why_ = "Xvfb gave no display: " + xvfb_->ErrorOutput();
      return;
    }
    display_ = ":" + number;
    variable_ = std::make_unique<ScopedEnv>("DISPLAY", display_.c_str());
  }

  bool Ready() const { return variable_ != nullptr; }
  const std::string& Why() const { return why_; }
  // Kills the server under its clients, as the end of a session does.
  void Kill() {
    if (xvfb_) {
      xvfb_->Signal(SIGKILL);
      xvfb_->Wait();
      xvfb_.reset();
    }
  }

  // What the server shows of the SDL window; empty when it cannot be taken.
  Screenshot Take(const plat::Window& window) {
    const std::optional<unsigned long> x11 = X11WindowOf(window);
    if (!x11) {
      return {};
    }
    const std::string id = std::to_string(*x11);
    ChildProcess xwd("/usr/bin/xwd", {"-id", id, "-silent", "-display", display_}, dir_.Path());
    if (!xwd.Started() || xwd.Wait().exitCode != 0) {
      return {};
    }
    return ParseXwd(xwd.Output());
  }

private:
  TempDir dir_;
  std::optional<ChildProcess> xvfb_;
  std::string display_;
  std::unique_ptr<ScopedEnv> variable_;
  std::string why_;
};

} // namespace quill::test
