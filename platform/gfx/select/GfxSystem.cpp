// The one place that knows every graphics backend. It lives in a folder of its own
// because the backends build on platform/gfx, which therefore never includes them.

#include "platform/gfx/GfxSystem.h"

#include "platform/gfx/headless/HeadlessSystem.h"

namespace plat::gfx {

GfxSystem* CreateGfxSystem() {
  // QUILL_VIDEO will choose between backends once there is more than the headless one.
  return new HeadlessSystem();
}

} // namespace plat::gfx
