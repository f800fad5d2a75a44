#include "platform/gfx/gl/GlSystem.h"

#include "platform/gfx/headless/HeadlessSystem.h"

#include "platform/window/Window.h"
#include "platform/window/sdl/GlDriverPin.h"
#include "platform/window/sdl/SdlWindow.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace plat::gfx {
namespace {

GfxResult NotAvailable(const char* why, const char* detail) {
  std::fprintf(stderr, "OpenGL 3.3 is not available: %s%s%s\n", why, detail[0] != '\0' ? ": " : "", detail);
  return GfxResult::NotAvailable;
}

} // namespace

GfxResult GlSystem::CreateDevice(std::uint32_t adapter, const PresentParams& params, GfxDevice** device) {
  if (const GfxResult check = CheckCreateDevice(adapter, params, device); Failed(check)) {
    return check;
  }
  auto* sdl =
      params.deviceWindow != nullptr ? dynamic_cast<SdlWindow*>(params.deviceWindow->Backend()) : nullptr;
  SDL_Window* window = sdl != nullptr ? sdl->Handle() : nullptr;
  if (window == nullptr) {
    return NotAvailable("the device window is not an open SDL window", "");
  }
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
    return NotAvailable("the window could not be opened for OpenGL", "");
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, options_.debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    return NotAvailable("no context", SDL_GetError());
  }
  GlApi gl;
  const char* missing = "";
  if (!gl.Load(&SDL_GL_GetProcAddress, &missing)) {
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    return NotAvailable("the driver lacks", missing);
  }
  PinGlDriverForSanitizers();
  *device = new GlDevice(params, sdl, context, gl, options_);
  return GfxResult::Ok;
}

} // namespace plat::gfx
