#include "engine/render/FrameRenderStates.h"

#include "platform/gfx/GfxDevice.h"

void SetFrameRenderStates(plat::gfx::GfxDevice& device) {
  using plat::gfx::Blend;
  using plat::gfx::RenderState;
  SetBlend(device, Blend::SrcAlpha, Blend::InvSrcAlpha);
  device.SetRenderState(RenderState::AlphaBlendEnable, 1);
  device.SetRenderState(RenderState::ZWriteEnable, 1);
  device.SetRenderState(RenderState::ZEnable, 1);
}

void SetBlend(plat::gfx::GfxDevice& device, plat::gfx::Blend source, plat::gfx::Blend destination) {
  device.SetRenderState(plat::gfx::RenderState::SrcBlend, plat::gfx::RenderValue(source));
  device.SetRenderState(plat::gfx::RenderState::DestBlend, plat::gfx::RenderValue(destination));
}
