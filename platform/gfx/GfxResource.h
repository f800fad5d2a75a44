#pragma once

#include "platform/gfx/GfxObject.h"

namespace plat::gfx {

class GfxDevice;

// An object made by a device, usable only with that device.
class GfxResource : public GfxObject {
public:
  // The device that made it; null once that device is gone, after which every call
  // on the resource fails with GfxResult::InvalidCall.
  virtual GfxDevice* GetDevice() const = 0;

protected:
  using GfxObject::GfxObject;
};

} // namespace plat::gfx
