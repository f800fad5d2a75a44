#include "engine/render/FrameRenderStates.h"

#include "platform/gfx/GfxDevice.h"

void SetFrameRenderStates(plat::gfx::GfxDevice& device) {
  using plat::gfx::Blend;
  using plat::gfx::RenderState;
  device.SetRenderState(RenderState::SrcBlend, plat::gfx::RenderValue(Blend::SrcAlpha));
  device.SetRenderState(RenderState::DestBlend, plat::gfx::RenderValue(Blend::InvSrcAlpha));
  device.SetRenderState(RenderState::AlphaBlendEnable, 1);
  device.SetRenderState(RenderState::ZWriteEnable, 1);
  device.SetRenderState(RenderState::ZEnable, 1);
}
