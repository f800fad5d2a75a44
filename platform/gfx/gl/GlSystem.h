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

private:
  ~GlSystem() override = default;

  GlOptions options_;
};

} // namespace plat::gfx
