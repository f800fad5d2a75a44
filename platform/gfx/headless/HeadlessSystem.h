#pragma once

#include "platform/gfx/GfxSystem.h"

namespace plat::gfx {

// What every system checks of a CreateDevice call before it makes a device: a place
// for the device (emptied), adapter 0, present parameters the headless device takes.
GfxResult CheckCreateDevice(std::uint32_t adapter, const PresentParams& params, GfxDevice** device);

// Makes headless devices: one adapter, every size and mode the checks accept. Its
// devices write their clears and draws down unless it is told they run for long.
class HeadlessSystem final : public GfxSystem {
public:
  explicit HeadlessSystem(bool recording = true) : recording_(recording) {}

  GfxResult CreateDevice(std::uint32_t adapter, const PresentParams& params, GfxDevice** device) override;

private:
  ~HeadlessSystem() override = default;

  const bool recording_;
};

} // namespace plat::gfx
