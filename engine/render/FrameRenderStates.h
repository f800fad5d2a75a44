#pragma once

#include "platform/gfx/GfxTypes.h"

namespace plat::gfx {
class GfxDevice;
}

// The states every pass starts from: alpha blending (source alpha over inverse source
// alpha) with depth test and depth writes on. Set at start-up and again after every
// reset, which returns the device to its defaults.
void SetFrameRenderStates(plat::gfx::GfxDevice& device);

// The source and destination blend factors.
void SetBlend(plat::gfx::GfxDevice& device, plat::gfx::Blend source, plat::gfx::Blend destination);
