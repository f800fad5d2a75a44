#include "platform/gfx/headless/HeadlessSystem.h"

#include "platform/gfx/headless/HeadlessDevice.h"

namespace plat::gfx {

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
  made->SetRecording(recording_);
  *device = made;
  return GfxResult::Ok;
}

} // namespace plat::gfx
