#pragma once

#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/gl/GlDevice.h"

namespace plat::gfx {

// Makes OpenGL devices. A device draws into the SDL window of its present parameters
// (`deviceWindow`, opened for OpenGL by the SDL window backend) through an OpenGL 3.3
// core context of its own; a window of another backend, or a system that cannot give
// such a context, makes CreateDevice return NotAvailable, with the reason on standard
// error.
class GlSystem final : public GfxSystem {
public:
  explicit GlSystem(const GlOptions& options = {}) : options_(options) {}

  GfxResult CreateDevice(std::uint32_t adapter, const PresentParams& params, GfxDevice** device) override;
  // The first display's modes, as SDL lists them; 32-bit colour modes stand for
  // X8R8G8B8. None while SDL's video is not running.
  std::uint32_t GetAdapterModeCount(std::uint32_t adapter, Format format) override;
  GfxResult EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t mode,
                             DisplayMode* out) override;

private:
  ~GlSystem() override = default;

  GlOptions options_;
};

} // namespace plat::gfx
