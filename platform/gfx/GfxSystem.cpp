#include "platform/gfx/GfxSystem.h"

#include "platform/gfx/headless/HeadlessSystem.h"

namespace plat::gfx {

GfxSystem* CreateGfxSystem() {
  // QUILL_VIDEO will choose between backends once there is more than the headless one.
  return new HeadlessSystem();
}

} // namespace plat::gfx
