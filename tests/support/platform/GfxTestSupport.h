/*
 * Builds what graphics tests need to draw without a window: a headless device, an effect parsed
 * from text, and a full-extent quad in vertex and index buffers. A test makes the device first,
 * since effects and quads are created from it. The helpers check their own steps with gtest, so a
 * failure is recorded in the calling test. Those that return an object use EXPECT and carry on
 * after a failure, while the buffer upload uses ASSERT and stops before copying.
 */
#pragma once

#include "platform/gfx/EffectParser.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxEffect.h"
#include "platform/gfx/GfxRef.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/gfx/headless/HeadlessSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace plat::gfx::test {

// The game's start-up parameters: 1024 x 768 windowed with a D24S8 depth buffer.
inline PresentParams WindowedParams(std::uint32_t width = 1024, std::uint32_t height = 768) {
  PresentParams p;
  p.backBufferWidth = width;
  p.backBufferHeight = height;
  p.backBufferFormat = Format::Unknown;
  p.windowed = true;
  p.enableAutoDepthStencil = true;
  p.autoDepthStencilFormat = Format::D24S8;
  return p;
}

// The system reference is local and is released on return, so the caller holds only the device.
// The downcast relies on the device having come from a HeadlessSystem.
inline GfxRef<HeadlessDevice> MakeDevice(const PresentParams& params = WindowedParams()) {
  GfxRef<GfxSystem> system = GfxRef<GfxSystem>::Adopt(new HeadlessSystem());
  GfxDevice* device = nullptr;
  EXPECT_EQ(system->CreateDevice(0, params, &device), GfxResult::Ok);
  return GfxRef<HeadlessDevice>::Adopt(static_cast<HeadlessDevice*>(device));
}

// A view, not a copy: the text must outlive the span. The length is that of the view, so no
// terminating zero is counted.
inline std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// An effect with the parameters the passes set, in both techniques the renderer uses.
inline constexpr std::string_view kPassEffect = R"(quillfx 1
param float4x4 gWVP
param float4x4 gWorld
param float4x3 worldMatrixArray[60]
param float4 frustumCorners[4]
param float4 gAmbientLight
param float3 gLightPosition
param float2 shadowMapSize
param float gamma
param texture rur1
param texture rur2
technique Basic
pass P0 vertex=VS fragment=FS
technique SmoothSkinnedAnimation
pass Skin vertex=SkinVS fragment=FS
pass Outline vertex=SkinVS fragment=FS
stage VS
void main() {}
endstage
stage SkinVS
void main() {}
endstage
stage FS
void main() {}
endstage
)";

// Parses the text into a description, then has the device build the effect from it. Both steps
// share one error string, which is printed with whichever check fails.
inline GfxRef<GfxEffect> EffectFromText(GfxDevice* device, std::string_view text,
                                        std::string_view path = "test.fx") {
  EffectDesc desc;
  std::string errors;
  EXPECT_EQ(ParseEffect(Bytes(text), path, &desc, &errors), GfxResult::Ok) << errors;
  GfxRef<GfxEffect> effect;
  EXPECT_EQ(device->CreateEffect(desc, effect.Out(), &errors), GfxResult::Ok) << errors;
  return effect;
}

// The screen quad's vertex: float3 position, float2 texture coordinate, colour word.
struct QuadVertex {
  float x, y, z, u, v;
  std::uint32_t color;
};

// Offsets follow QuadVertex: three floats fill bytes 0 to 11, two more 12 to 19, and the colour
// word starts at 20, giving a stride of 24. Change the two together.
inline constexpr VertexElement kQuadLayout[] = {
    {0, 0, DeclType::Float3, DeclUsage::Position, 0},
    {0, 12, DeclType::Float2, DeclUsage::TexCoord, 0},
    {0, 20, DeclType::Color, DeclUsage::Color, 0},
};

// The ASSERTs need a void function and leave only this one, so the caller continues after a failed
// lock. `bytes` must fit in the buffer.
template <class Buffer> void Upload(Buffer* buffer, const void* data, std::size_t bytes) {
  void* target = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &target), GfxResult::Ok);
  std::memcpy(target, data, bytes);
  ASSERT_EQ(buffer->Unlock(), GfxResult::Ok);
}

// The two-triangle quad of the screen passes, in managed buffers.
struct Quad {
  GfxRef<GfxVertexDeclaration> declaration;
  GfxRef<GfxVertexBuffer> vertices;
  GfxRef<GfxIndexBuffer> indices;

  explicit Quad(GfxDevice* device) {
    const QuadVertex v[4] = {{-1, 1, 0, 0, 0, 0xFFFFFFFF},
                             {1, 1, 0, 1, 0, 0xFFFFFFFF},
                             {1, -1, 0, 1, 1, 0xFFFFFFFF},
                             {-1, -1, 0, 0, 1, 0xFFFFFFFF}};
    // Both triangles share the diagonal from corner 0 (top left) to corner 2 (bottom right).
    const std::uint16_t i[6] = {0, 1, 2, 2, 3, 0};
    EXPECT_EQ(device->CreateVertexDeclaration(kQuadLayout, declaration.Out()), GfxResult::Ok);
    EXPECT_EQ(device->CreateVertexBuffer(sizeof v, kUsageWriteOnly, Pool::Managed, vertices.Out()),
              GfxResult::Ok);
    EXPECT_EQ(
        device->CreateIndexBuffer(sizeof i, kUsageWriteOnly, Format::Index16, Pool::Managed, indices.Out()),
        GfxResult::Ok);
    Upload(vertices.Get(), v, sizeof v);
    Upload(indices.Get(), i, sizeof i);
  }

  // Binds it and draws its two triangles.
  GfxResult Draw(GfxDevice* device) const {
    device->SetVertexDeclaration(declaration.Get());
    device->SetStreamSource(0, vertices.Get(), 0, sizeof(QuadVertex));
    device->SetIndices(indices.Get());
    // Four vertices and two triangles, so six indices are read; only this call's result reaches
    // the caller.
    return device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2);
  }
};

} // namespace plat::gfx::test
