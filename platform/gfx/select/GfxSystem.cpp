// The one place that knows every graphics backend. It lives in a folder of its own
// because the backends build on platform/gfx, which therefore never includes them.

#include "platform/gfx/GfxSystem.h"

#include "platform/gfx/gl/GlSystem.h"
#include "platform/gfx/headless/HeadlessSystem.h"
#include "platform/window/VideoBackend.h"

namespace plat::gfx {

GfxSystem* CreateGfxSystem() {
  // The device draws into the game's window, so it follows the window's backend.
  if (CurrentVideoBackend() == VideoBackend::Sdl) {
    return new GlSystem();
  }
  // The program's device draws for as long as it runs: written down, its frames would
  // fill the memory.
  return new HeadlessSystem(false);
}

} // namespace plat::gfx
