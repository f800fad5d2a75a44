#pragma once

#include "support/platform/GfxTestSupport.h"
#include "support/platform/GlTestSupport.h"

#include "platform/gfx/GfxMath.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace plat::gfx::test {

// The effect the device cases draw with. Its vertex stage reads a position, a texture
// coordinate, a free attribute (TEXCOORD1) and a colour; the colour it hands on is the
// attribute's plus the vertex colour's, so a declaration with either one shows it (GL
// reads an attribute the declaration lacks as 0, 0, 0, 1).
inline constexpr std::string_view kCaseEffect = R"(quillfx 1
param float4x4 gWVP
param float4 tint
param float value
param float2 shift
param texture rur1

technique Color
pass P0 vertex=VS fragment=ColorFS
technique Textured
pass P0 vertex=VS fragment=TexturedFS
technique Three
pass P0 vertex=VS fragment=ThreeFS
technique Value
pass P0 vertex=VS fragment=ValueFS

stage VS
#version 330 core
uniform mat4 gWVP;
layout(location = 0) in vec3 position;
layout(location = 4) in vec2 texCoord;
layout(location = 5) in vec4 extra;
layout(location = 12) in vec4 vertexColor;
out vec2 uv;
out vec4 color;
void main() {
  uv = texCoord;
  color = vec4(extra.rgb + vertexColor.rgb, extra.a * vertexColor.a);
  gl_Position = vec4(position, 1.0) * gWVP;
}
endstage

stage ColorFS
#version 330 core
uniform vec4 tint;
in vec2 uv;
in vec4 color;
layout(location = 0) out vec4 target;
void main() { target = color * tint; }
endstage

stage TexturedFS
#version 330 core
uniform sampler2D rur1;
uniform vec2 shift;
uniform vec4 tint;
in vec2 uv;
in vec4 color;
layout(location = 0) out vec4 target;
void main() { target = texture(rur1, uv + shift) * tint; }
endstage

stage ThreeFS
#version 330 core
uniform vec4 tint;
layout(location = 0) out vec4 first;
layout(location = 1) out vec4 second;
layout(location = 2) out vec4 third;
void main() {
  first = vec4(tint.r, 0.0, 0.0, 1.0);
  second = vec4(0.0, tint.g, 0.0, 1.0);
  third = vec4(0.0, 0.0, tint.b, 1.0);
}
endstage

stage ValueFS
#version 330 core
uniform float value;
layout(location = 0) out vec4 target;
void main() { target = vec4(value, 0.0, 0.0, 1.0); }
endstage
)";

enum class BackendKind { Headless, OpenGL };

inline const char* BackendName(BackendKind kind) {
  return kind == BackendKind::Headless ? "Headless" : "OpenGL";
}

// A pixel expected at (x, y): an ARGB word, each channel within `tolerance`.
struct Probe {
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t argb;
  std::uint32_t tolerance = 1;
};

// A float expected at (x, y) of an R32F target or a depth surface.
struct FloatProbe {
  std::uint32_t x;
  std::uint32_t y;
  float value;
  float tolerance = 0.0f;
};

inline std::uint32_t Channel(std::uint32_t argb, int shift) {
  return (argb >> shift) & 0xFF;
}

// The word a colour of 0..1 components becomes.
inline std::uint32_t Argb(float a, float r, float g, float b) {
  const auto byte = [](float v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

inline std::string Hex(std::uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", word);
  return text;
}

// One device of either backend, with what the cases draw: the case effect, and
// helpers that make, fill and draw buffers, each call expected to succeed.
class CaseDevice {
public:
  static constexpr std::uint32_t kWidth = 64;
  static constexpr std::uint32_t kHeight = 64;

  explicit CaseDevice(BackendKind kind, std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
    const PresentParams params = WindowedParams(width, height);
    if (kind == BackendKind::Headless) {
      headless_ = MakeDevice(params);
      device_ = headless_.Get();
    } else {
      window_ = std::make_unique<GlWindowDevice>(width, height, params);
      device_ = window_->Device();
    }
    if (device_ != nullptr) {
      effect = EffectFromText(device_, kCaseEffect, "cases.fx");
      // The cases that test depth turn it on.
      Set(RenderState::ZEnable, 0);
    }
  }

  bool Ready() const { return device_ != nullptr; }
  const GlWindowDevice& Window() const { return *window_; }
  GfxDevice* Device() const { return device_; }
  // Null on the headless backend: it keeps no pixels to look at.
  GlDevice* Gl() const { return window_ ? window_->Device() : nullptr; }

  GfxRef<GfxEffect> effect;

  GfxRef<GfxVertexDeclaration> Declaration(std::initializer_list<VertexElement> elements) const {
    GfxRef<GfxVertexDeclaration> d;
    EXPECT_EQ(device_->CreateVertexDeclaration(std::vector<VertexElement>(elements), d.Out()), GfxResult::Ok);
    return d;
  }
  template <class T> GfxRef<GfxVertexBuffer> Vertices(const std::vector<T>& data) const {
    GfxRef<GfxVertexBuffer> b;
    EXPECT_EQ(device_->CreateVertexBuffer(static_cast<std::uint32_t>(data.size() * sizeof(T)),
                                          kUsageWriteOnly, Pool::Managed, b.Out()),
              GfxResult::Ok);
    Upload(b.Get(), data.data(), data.size() * sizeof(T));
    return b;
  }
  GfxRef<GfxIndexBuffer> Indices(const std::vector<std::uint16_t>& data) const {
    GfxRef<GfxIndexBuffer> b;
    EXPECT_EQ(device_->CreateIndexBuffer(static_cast<std::uint32_t>(data.size() * 2), kUsageWriteOnly,
                                         Format::Index16, Pool::Managed, b.Out()),
              GfxResult::Ok);
    Upload(b.Get(), data.data(), data.size() * 2);
    return b;
  }
  GfxRef<GfxTexture> Target(Format format, std::uint32_t width = kWidth,
                            std::uint32_t height = kHeight) const {
    GfxRef<GfxTexture> t;
    EXPECT_EQ(device_->CreateTexture(width, height, 1, kUsageRenderTarget, format, Pool::Default, t.Out()),
              GfxResult::Ok);
    return t;
  }
  static GfxRef<GfxSurface> Level0(GfxTexture* texture) {
    GfxRef<GfxSurface> s;
    EXPECT_EQ(texture->GetSurfaceLevel(0, s.Out()), GfxResult::Ok);
    return s;
  }
  GfxRef<GfxSurface> BackBuffer() const {
    GfxRef<GfxSurface> s;
    EXPECT_EQ(device_->GetRenderTarget(0, s.Out()), GfxResult::Ok);
    return s;
  }
  void Set(RenderState state, std::uint32_t value) const {
    EXPECT_EQ(device_->SetRenderState(state, value), GfxResult::Ok);
  }
  void Clear(std::uint32_t flags, std::uint32_t color, float z = 1.0f) const {
    EXPECT_EQ(device_->Clear(flags, color, z, 0), GfxResult::Ok);
  }

  // One pass of a technique of the case effect over the given geometry, in a scene of
  // its own: gWVP the identity (positions are clip coordinates), tint `tint`, then
  // whatever `more` sets.
  template <class More = void (*)(GfxEffect*)>
  void Draw(
      std::string_view technique, GfxVertexDeclaration* declaration, GfxVertexBuffer* vertices,
      std::uint32_t stride, GfxIndexBuffer* indices, std::uint32_t vertexCount, std::uint32_t triangles,
      const Vec4& tint = {1, 1, 1, 1}, More more = [](GfxEffect*) {}) const {
    Matrix identity;
    MatrixIdentity(&identity);
    EXPECT_EQ(device_->BeginScene(), GfxResult::Ok);
    EXPECT_EQ(effect->SetTechnique(technique), GfxResult::Ok);
    EXPECT_EQ(effect->Begin(nullptr), GfxResult::Ok);
    EXPECT_EQ(effect->BeginPass(0), GfxResult::Ok);
    EXPECT_EQ(effect->SetMatrix("gWVP", identity), GfxResult::Ok);
    EXPECT_EQ(effect->SetVector("tint", tint), GfxResult::Ok);
    more(effect.Get());
    EXPECT_EQ(effect->CommitChanges(), GfxResult::Ok);
    EXPECT_EQ(device_->SetVertexDeclaration(declaration), GfxResult::Ok);
    EXPECT_EQ(device_->SetStreamSource(0, vertices, 0, stride), GfxResult::Ok);
    EXPECT_EQ(device_->SetIndices(indices), GfxResult::Ok);
    EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, vertexCount, 0, triangles),
              GfxResult::Ok);
    EXPECT_EQ(effect->EndPass(), GfxResult::Ok);
    EXPECT_EQ(effect->End(), GfxResult::Ok);
    EXPECT_EQ(device_->EndScene(), GfxResult::Ok);
  }

  // A quad from (left, top) to (right, bottom) in clip coordinates at depth z, texture
  // coordinates 0..1 from its top left, white vertices.
  struct QuadGeometry {
    GfxRef<GfxVertexDeclaration> declaration;
    GfxRef<GfxVertexBuffer> vertices;
    GfxRef<GfxIndexBuffer> indices;
  };
  QuadGeometry Quad(float left, float top, float right, float bottom, float z = 0.5f) const {
    const std::vector<QuadVertex> v = {{left, top, z, 0, 0, 0xFFFFFFFF},
                                       {right, top, z, 1, 0, 0xFFFFFFFF},
                                       {right, bottom, z, 1, 1, 0xFFFFFFFF},
                                       {left, bottom, z, 0, 1, 0xFFFFFFFF}};
    return {Declaration({kQuadLayout[0], kQuadLayout[1], kQuadLayout[2]}), Vertices(v),
            Indices({0, 1, 2, 2, 3, 0})};
  }
  template <class More = void (*)(GfxEffect*)>
  void DrawQuad(
      std::string_view technique, const QuadGeometry& quad, const Vec4& tint = {1, 1, 1, 1},
      More more = [](GfxEffect*) {}) const {
    Draw(technique, quad.declaration.Get(), quad.vertices.Get(), sizeof(QuadVertex), quad.indices.Get(), 4, 2,
         tint, more);
  }

  // What GL read back of a surface; empty on the headless backend, which keeps none.
  std::vector<std::uint32_t> Pixels(GfxSurface* surface) const {
    std::vector<std::uint32_t> pixels;
    if (GlDevice* gl = Gl()) {
      EXPECT_EQ(gl->ReadBack(surface, &pixels), GfxResult::Ok);
    }
    return pixels;
  }

  // A new target of `format`, bound alone as target 0 and cleared to `color`, for
  // draws without culling or blending.
  struct BoundTarget {
    GfxRef<GfxTexture> texture;
    GfxRef<GfxSurface> surface;
  };
  BoundTarget DrawInto(Format format, std::uint32_t color = 0) const {
    BoundTarget t{Target(format), {}};
    t.surface = Level0(t.texture.Get());
    EXPECT_EQ(device_->SetRenderTarget(0, t.surface.Get()), GfxResult::Ok);
    Clear(kClearTarget, color);
    Set(RenderState::CullMode, RenderValue(Cull::None));
    Set(RenderState::AlphaBlendEnable, 0);
    return t;
  }

  // The pixels of a surface agree with the probes (OpenGL only: headless keeps none).
  void Check(GfxSurface* surface, const std::vector<Probe>& probes) const {
    const std::vector<std::uint32_t> pixels = Pixels(surface);
    if (pixels.empty()) {
      return;
    }
    const std::uint32_t width = surface->GetDesc().width;
    for (const Probe& p : probes) {
      const std::uint32_t got = pixels.at(std::size_t{p.y} * width + p.x);
      bool near = true;
      for (int shift : {0, 8, 16, 24}) {
        const int d = static_cast<int>(Channel(got, shift)) - static_cast<int>(Channel(p.argb, shift));
        near = near && static_cast<std::uint32_t>(std::abs(d)) <= p.tolerance;
      }
      EXPECT_TRUE(near) << "at (" << p.x << ", " << p.y << "): " << Hex(got) << ", expected " << Hex(p.argb);
    }
  }
  void Check(GfxSurface* surface, const std::vector<FloatProbe>& probes) const {
    const std::vector<std::uint32_t> pixels = Pixels(surface);
    if (pixels.empty()) {
      return;
    }
    const std::uint32_t width = surface->GetDesc().width;
    for (const FloatProbe& p : probes) {
      const float got = std::bit_cast<float>(pixels.at(std::size_t{p.y} * width + p.x));
      if (p.tolerance == 0.0f) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(p.value))
            << "at (" << p.x << ", " << p.y << "): " << got << ", expected exactly " << p.value;
      } else {
        EXPECT_NEAR(got, p.value, p.tolerance) << "at (" << p.x << ", " << p.y << ")";
      }
    }
  }
  // No GL error since the device was made (OpenGL only).
  void ExpectNoGlErrors() const {
    if (GlDevice* gl = Gl()) {
      EXPECT_TRUE(gl->DebugErrors().empty()) << gl->DebugErrors().front();
    }
  }

private:
  std::unique_ptr<GlWindowDevice> window_;
  GfxRef<HeadlessDevice> headless_;
  GfxDevice* device_ = nullptr;
};

} // namespace plat::gfx::test
