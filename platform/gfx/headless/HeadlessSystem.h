#pragma once

#include "platform/gfx/GfxSystem.h"

#include <vector>

namespace plat::gfx {

// What every system checks of a CreateDevice call before it makes a device: a place
// for the device (emptied), adapter 0, present parameters the headless device takes.
GfxResult CheckCreateDevice(std::uint32_t adapter, const PresentParams& params, GfxDevice** device);

// Makes headless devices: one adapter, every size and mode the checks accept. Its
// devices write their clears and draws down unless it is told they run for long. It
// lists a few common X8R8G8B8 display modes (kDefaultModes), which a test may replace
// with any set, an empty one included.
class HeadlessSystem final : public GfxSystem {
public:
  static const std::vector<DisplayMode>& DefaultModes();

  explicit HeadlessSystem(bool recording = true) : recording_(recording), modes_(DefaultModes()) {}

  GfxResult CreateDevice(std::uint32_t adapter, const PresentParams& params, GfxDevice** device) override;
  std::uint32_t GetAdapterModeCount(std::uint32_t adapter, Format format) override;
  GfxResult EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t mode,
                             DisplayMode* out) override;

  // The modes listed from now on, in this order; each is listed under its own format.
  void SetDisplayModes(std::vector<DisplayMode> modes) { modes_ = std::move(modes); }

private:
  ~HeadlessSystem() override = default;
  // The listed modes of `format`, in order.
  std::vector<DisplayMode> ModesOf(Format format) const;

  const bool recording_;
  std::vector<DisplayMode> modes_;
};

} // namespace plat::gfx
