#pragma once

#include "platform/gfx/GfxObject.h"
#include "platform/gfx/GfxResult.h"
#include "platform/gfx/GfxTypes.h"

#include <cstdint>

namespace plat::gfx {

class GfxDevice;

// The entry to a graphics backend: it makes the devices.
class GfxSystem : public GfxObject {
public:
  // Adapter 0 is the only one. A bad adapter or present parameters return
  // InvalidCall; a format or mode the backend cannot show returns NotAvailable.
  virtual GfxResult CreateDevice(std::uint32_t adapter, const PresentParams& params, GfxDevice** device) = 0;

protected:
  GfxSystem() = default;
};

// The backend that goes with the window backend the environment picks
// (CurrentVideoBackend, platform/window/VideoBackend.h): OpenGL for SDL windows,
// headless otherwise. The caller owns one reference. Defined in select/, above the
// backends.
GfxSystem* CreateGfxSystem();

} // namespace plat::gfx
