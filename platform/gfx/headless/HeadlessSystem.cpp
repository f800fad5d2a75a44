/*
 * Makes headless devices once the call's arguments pass the checks, and answers display mode
 * queries from a replaceable list. Both queries filter that list by format, so a count and the
 * indexes below it agree until the list is replaced.
 */
#include "platform/gfx/headless/HeadlessSystem.h"

#include "platform/gfx/headless/HeadlessDevice.h"

namespace plat::gfx {

// The output is nulled before the other checks, so a caller that passed a valid pointer finds null
// there after a failure.
GfxResult CheckCreateDevice(std::uint32_t adapter, const PresentParams& params, GfxDevice** device) {
  if (device == nullptr) {
    return GfxResult::InvalidCall;
  }
  *device = nullptr;
  if (adapter != 0) {
    return GfxResult::InvalidCall;
  }
  return CheckPresentParams(params);
}

GfxResult HeadlessSystem::CreateDevice(std::uint32_t adapter, const PresentParams& params,
                                       GfxDevice** device) {
  if (const GfxResult check = CheckCreateDevice(adapter, params, device); Failed(check)) {
    return check;
  }
  auto* const made = new HeadlessDevice(params);
  // Set before the caller gets the device, so it holds from the first draw.
  made->SetRecording(recording_);
  *device = made;
  return GfxResult::Ok;
}

const std::vector<DisplayMode>& HeadlessSystem::DefaultModes() {
  static const std::vector<DisplayMode> modes = {
      {640, 480, 60, Format::X8R8G8B8},   {800, 600, 60, Format::X8R8G8B8},
      {1024, 768, 60, Format::X8R8G8B8},  {1280, 720, 60, Format::X8R8G8B8},
      {1280, 1024, 60, Format::X8R8G8B8}, {1920, 1080, 60, Format::X8R8G8B8},
  };
  return modes;
}

std::vector<DisplayMode> HeadlessSystem::ModesOf(Format format) const {
  std::vector<DisplayMode> of;
  for (const DisplayMode& m : modes_) {
    if (m.format == format) {
      of.push_back(m);
    }
  }
  return of;
}

std::uint32_t HeadlessSystem::GetAdapterModeCount(std::uint32_t adapter, Format format) {
  return adapter == 0 ? static_cast<std::uint32_t>(ModesOf(format).size()) : 0;
}

// The index counts within one format: if the list holds formats A, B, A, mode 1 of A is the third
// entry and mode 2 fails. On failure *out is left untouched.
GfxResult HeadlessSystem::EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t mode,
                                           DisplayMode* out) {
  if (out == nullptr || adapter != 0) {
    return GfxResult::InvalidCall;
  }
  const std::vector<DisplayMode> of = ModesOf(format);
  if (mode >= of.size()) {
    return GfxResult::InvalidCall;
  }
  *out = of[mode];
  return GfxResult::Ok;
}

} // namespace plat::gfx
