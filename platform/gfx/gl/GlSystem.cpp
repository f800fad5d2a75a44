/*
 * Lists display modes through SDL and creates GL devices on SDL windows. CreateDevice works as a
 * chain of checks, from arguments to window to context to driver functions, and each failure after
 * the argument check prints its reason and returns NotAvailable. Nothing is written to the
 * caller's device pointer here until every step has succeeded.
 */
#include "platform/gfx/gl/GlSystem.h"

#include "platform/gfx/headless/HeadlessSystem.h"

#include "platform/window/Window.h"
#include "platform/window/sdl/GlContext.h"
#include "platform/window/sdl/GlDriverPin.h"
#include "platform/window/sdl/SdlWindow.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <vector>

namespace plat::gfx {
namespace {

GfxResult NotAvailable(const char* why, const char* detail) {
  std::fprintf(stderr, "OpenGL 3.3 is not available: %s%s%s\n", why, detail[0] != '\0' ? ": " : "", detail);
  return GfxResult::NotAvailable;
}

// The first display's modes of `format`, in SDL's order.
std::vector<DisplayMode> DisplayModesOf(std::uint32_t adapter, Format format) {
  std::vector<DisplayMode> modes;
  // Only adapter 0 and X8R8G8B8 have modes; anything else yields an empty list, so a count of 0
  // and no valid index.
  if (adapter != 0 || format != Format::X8R8G8B8 || SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    return modes;
  }
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    // SDL counts 24 bits for a 32-bit pixel whose last byte is unused, so a test for 32 would drop
    // the usual desktop modes.
    if (SDL_GetDisplayMode(0, i, &mode) != 0 || SDL_BITSPERPIXEL(mode.format) < 24 || mode.w <= 0 ||
        mode.h <= 0) {
      continue;
    }
    modes.push_back({static_cast<std::uint32_t>(mode.w), static_cast<std::uint32_t>(mode.h),
                     static_cast<std::uint32_t>(mode.refresh_rate > 0 ? mode.refresh_rate : 0), format});
  }
  return modes;
}

} // namespace

std::uint32_t GlSystem::GetAdapterModeCount(std::uint32_t adapter, Format format) {
  return static_cast<std::uint32_t>(DisplayModesOf(adapter, format).size());
}

GfxResult GlSystem::EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t mode,
                                     DisplayMode* out) {
  if (out == nullptr || adapter != 0) {
    return GfxResult::InvalidCall;
  }
  // The list is built anew for each call with the same filter as GetAdapterModeCount, so indexes
  // agree as long as the display's modes do not change in between.
  const std::vector<DisplayMode> modes = DisplayModesOf(adapter, format);
  if (mode >= modes.size()) {
    return GfxResult::InvalidCall;
  }
  *out = modes[mode];
  return GfxResult::Ok;
}

GfxResult GlSystem::CreateDevice(std::uint32_t adapter, const PresentParams& params, GfxDevice** device) {
  if (const GfxResult check = CheckCreateDevice(adapter, params, device); Failed(check)) {
    return check;
  }
  // A window of another backend fails the cast and gives null, which ends in the same refusal as a
  // missing or closed window.
  auto* sdl =
      params.deviceWindow != nullptr ? dynamic_cast<SdlWindow*>(params.deviceWindow->Backend()) : nullptr;
  SDL_Window* window = sdl != nullptr ? sdl->Handle() : nullptr;
  if (window == nullptr) {
    return NotAvailable("the device window is not an open SDL window", "");
  }
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
    return NotAvailable("the window could not be opened for OpenGL", "");
  }
  // The X driver cannot make a context for a window another program destroyed, and
  // crashes trying.
  if (sdl->SystemWindowLost()) {
    return NotAvailable("another program destroyed the window", "");
  }
  // SDL reads these attributes when a context is created, so they must be set before
  // CreateGlContext.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, options_.debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
  void* const context = CreateGlContext(window);
  if (context == nullptr) {
    return NotAvailable("no context", SDL_GetError());
  }
  GlApi gl;
  const char* missing = "";
  if (!gl.Load(&SDL_GL_GetProcAddress, &missing)) {
    // No device owns the context yet, so it has to be deleted here or it would leak.
    DeleteGlContext(window, context);
    return NotAvailable("the driver lacks", missing);
  }
  PinGlDriverForSanitizers();
  *device = new GlDevice(params, sdl, context, gl, options_);
  return GfxResult::Ok;
}

} // namespace plat::gfx
