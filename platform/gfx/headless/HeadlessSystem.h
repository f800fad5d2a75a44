#pragma once

#include "platform/gfx/GfxSystem.h"

namespace plat::gfx {

// What every system checks of a CreateDevice call before it makes a device: a place
// for the device (emptied), adapter 0, present parameters the headless device takes.
GfxResult CheckCreateDevice(std::uint32_t adapter, const PresentParams& params, GfxDevice** device);

// Makes headless devices: one adapter, every size and mode the checks accept.
class HeadlessSystem final : public GfxSystem {
public:
  GfxResult CreateDevice(std::uint32_t adapter, const PresentParams& params, GfxDevice** device) override;

private:
  ~HeadlessSystem() override = default;
};

} // namespace plat::gfx
