#include "platform/window/sdl/GlContext.h"

#include <SDL2/SDL.h>

namespace plat {
namespace {

// What this thread last made current through these (null: none, or not known to be
// one of ours).
thread_local void* tCurrent = nullptr;

} // namespace

void* CreateGlContext(SDL_Window* window) {
  void* const context = SDL_GL_CreateContext(window);
  if (context != nullptr) {
    tCurrent = context;
  }
  return context;
}

void MakeGlCurrent(SDL_Window* window, void* context) {
  if (context != nullptr && tCurrent == context) {
    return;
  }
  if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context)) == 0) {
    tCurrent = context;
  } else {
    // Whatever SDL has now, it is asked again next time.
    tCurrent = nullptr;
  }
}

void DeleteGlContext(SDL_Window* window, void* context) {
  if (context == nullptr) {
    return;
  }
  if (tCurrent == context || SDL_GL_GetCurrentContext() == context) {
    MakeGlCurrent(window, nullptr);
  }
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

} // namespace plat
