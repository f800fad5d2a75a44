#pragma once

#include "platform/gfx/GfxSystem.h"

namespace plat::gfx {

// Makes headless devices: one adapter, every size and mode the checks accept.
class HeadlessSystem final : public GfxSystem {
public:
  GfxResult CreateDevice(std::uint32_t adapter, const PresentParams& params, GfxDevice** device) override;

private:
  ~HeadlessSystem() override = default;
};

} // namespace plat::gfx
