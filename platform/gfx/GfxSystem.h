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

  // The full-screen modes of an adapter in one format, in the backend's order (modes
  // that differ only in refresh rate are listed apart). A system that knows no display
  // lists none; a bad adapter lists none.
  virtual std::uint32_t GetAdapterModeCount(std::uint32_t /*adapter*/, Format /*format*/) { return 0; }
  // Mode `mode` of that list; InvalidCall for a bad adapter, index or null `out`.
  virtual GfxResult EnumAdapterModes(std::uint32_t /*adapter*/, Format /*format*/, std::uint32_t /*mode*/,
                                     DisplayMode* /*out*/) {
    return GfxResult::InvalidCall;
  }

protected:
  GfxSystem() = default;
};

// The backend that goes with the window backend the environment picks
// (CurrentVideoBackend, platform/window/VideoBackend.h): OpenGL for SDL windows,
// headless otherwise. The caller owns one reference. Defined in select/, above the
// backends.
GfxSystem* CreateGfxSystem();

} // namespace plat::gfx
