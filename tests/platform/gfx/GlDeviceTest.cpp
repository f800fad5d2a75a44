// What only the OpenGL device has to show: calls the headless device refuses never
// reach GL, effects as programs with every parameter type, the compiler's words with
// the file's lines, no framebuffer left holding a freed image, and each draw reading
// its own vertex input whatever was drawn or released before it.
#include "support/platform/DeviceCaseSupport.h"

#include "platform/gfx/EffectLoader.h"
#include "platform/gfx/GfxIndexBuffer.h"
#include "platform/gfx/GfxVertexBuffer.h"
#include "support/TempDir.h"

#include <optional>

namespace plat::gfx {
namespace {

using test::BackendKind;
using test::CaseDevice;
using test::Probe;

constexpr std::uint32_t W = CaseDevice::kWidth;
constexpr std::uint32_t H = CaseDevice::kHeight;

// --- Refused calls ----------------------------------------------------------------

// A call the headless device refuses, made on a device with a cleared back buffer and
// a quad bound (four vertices, six indices).
struct RefusedCall {
  const char* name;
  GfxResult expected;
  GfxResult (*call)(CaseDevice&, const CaseDevice::QuadGeometry&);
};

// Draws the bound quad in a pass of the case effect with `draw`.
template <class Draw> GfxResult InPass(CaseDevice& d, const CaseDevice::QuadGeometry& quad, Draw draw) {
  GfxDevice* device = d.Device();
  Matrix identity;
  MatrixIdentity(&identity);
  device->BeginScene();
  d.effect->SetTechnique("Color");
  d.effect->Begin(nullptr);
  d.effect->BeginPass(0);
  d.effect->SetMatrix("gWVP", identity);
  d.effect->SetVector("tint", {1, 1, 1, 1});
  d.effect->CommitChanges();
  device->SetVertexDeclaration(quad.declaration.Get());
  device->SetStreamSource(0, quad.vertices.Get(), 0, sizeof(test::QuadVertex));
  device->SetIndices(quad.indices.Get());
  const GfxResult result = draw(device);
  d.effect->EndPass();
  d.effect->End();
  device->EndScene();
  return result;
}

const RefusedCall kRefusedCalls[] = {
    {"LockPastTheEnd", GfxResult::InvalidCall,
     [](CaseDevice&, const CaseDevice::QuadGeometry& q) {
       void* data = nullptr;
       return q.vertices->Lock(q.vertices->GetDesc().length, 4, &data);
     }},
    {"LockLongerThanTheBuffer", GfxResult::InvalidCall,
     [](CaseDevice&, const CaseDevice::QuadGeometry& q) {
       void* data = nullptr;
       return q.indices->Lock(0, q.indices->GetDesc().length + 2, &data);
     }},
    {"BaseVertexPastTheVertices", GfxResult::InvalidCall,
     [](CaseDevice& d, const CaseDevice::QuadGeometry& q) {
       return InPass(d, q, [](GfxDevice* device) {
         return device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 1, 0, 4, 0, 2);
       });
     }},
    {"IndicesPastTheBuffer", GfxResult::InvalidCall,
     [](CaseDevice& d, const CaseDevice::QuadGeometry& q) {
       return InPass(d, q, [](GfxDevice* device) {
         return device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 3, 2);
       });
     }},
    {"IndexOutsideTheGivenRange", GfxResult::InvalidCall,
     [](CaseDevice& d, const CaseDevice::QuadGeometry& q) {
       return InPass(d, q, [](GfxDevice* device) {
         return device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 3, 0, 2);
       });
     }},
    {"DrawOutsideAPass", GfxResult::InvalidCall,
     [](CaseDevice& d, const CaseDevice::QuadGeometry& q) {
       GfxDevice* device = d.Device();
       device->BeginScene();
       device->SetVertexDeclaration(q.declaration.Get());
       device->SetStreamSource(0, q.vertices.Get(), 0, sizeof(test::QuadVertex));
       device->SetIndices(q.indices.Get());
       const GfxResult r = device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2);
       device->EndScene();
       return r;
     }},
    {"TargetsOfTwoSizes", GfxResult::InvalidCall,
     [](CaseDevice& d, const CaseDevice::QuadGeometry& q) {
       const GfxRef<GfxTexture> small = d.Target(Format::A8R8G8B8, W / 2, H / 2);
       const GfxRef<GfxSurface> surface = CaseDevice::Level0(small.Get());
       d.Device()->SetRenderTarget(1, surface.Get());
       const GfxResult r = InPass(d, q, [](GfxDevice* device) {
         return device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2);
       });
       d.Device()->SetRenderTarget(1, nullptr);
       return r;
     }},
    {"TextureOverTheLimit", GfxResult::InvalidCall,
     [](CaseDevice& d, const CaseDevice::QuadGeometry&) {
       GfxRef<GfxTexture> t;
       return d.Device()->CreateTexture(9000, 16, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default,
                                        t.Out());
     }},
    {"BufferOverTheLimit", GfxResult::OutOfVideoMemory,
     [](CaseDevice& d, const CaseDevice::QuadGeometry&) {
       GfxRef<GfxVertexBuffer> b;
       return d.Device()->CreateVertexBuffer(65u * 1024 * 1024, kUsageWriteOnly, Pool::Managed, b.Out());
     }},
    {"ClearDepthWithoutDepth", GfxResult::InvalidCall,
     [](CaseDevice& d, const CaseDevice::QuadGeometry&) {
       d.Device()->SetDepthStencilSurface(nullptr);
       return d.Device()->Clear(kClearTarget | kClearZBuffer, 0xFFFFFFFF, 1.0f, 0);
     }},
};

void PrintTo(const RefusedCall& c, std::ostream* os) {
  *os << c.name;
}

class RefusedCallTest : public ::testing::TestWithParam<RefusedCall> {};

// Both devices give the same result; GL draws nothing and reports no error.
TEST_P(RefusedCallTest, NeverReachesGl) {
  for (BackendKind kind : {BackendKind::Headless, BackendKind::OpenGL}) {
    SCOPED_TRACE(test::BackendName(kind));
    CaseDevice d(kind);
    if (kind == BackendKind::OpenGL) {
      QUILL_REQUIRE_GL(d.Window());
    }
    const GfxRef<GfxSurface> back = d.BackBuffer();
    d.Clear(kClearTarget, 0xFF102030);
    d.Set(RenderState::CullMode, RenderValue(Cull::None));
    const CaseDevice::QuadGeometry quad = d.Quad(-1, 1, 1, -1);
    EXPECT_EQ(GetParam().call(d, quad), GetParam().expected);
    d.Check(back.Get(), {Probe{W / 2, H / 2, 0xFF102030, 0}, Probe{1, 1, 0xFF102030, 0}});
    d.ExpectNoGlErrors();
  }
}

INSTANTIATE_TEST_SUITE_P(HeadlessRefuses, RefusedCallTest, ::testing::ValuesIn(kRefusedCalls),
                         [](const ::testing::TestParamInfo<RefusedCall>& info) {
                           return std::string(info.param.name);
                         });

// --- Framebuffers ------------------------------------------------------------------

class GlDeviceTest : public ::testing::Test {
protected:
  CaseDevice d{BackendKind::OpenGL};
};

// A target released while attached, and the back buffer a reset replaced, leave no
// framebuffer naming them; a target made afterwards (which may get the same GL name)
// is not drawn into by a draw that does not bind it.
TEST_F(GlDeviceTest, NoFramebufferKeepsAFreedImage) {
  QUILL_REQUIRE_GL(d.Window());
  GlDevice* gl = d.Gl();
  const CaseDevice::QuadGeometry quad = d.Quad(-1, 1, 1, -1);
  d.Set(RenderState::CullMode, RenderValue(Cull::None));
  {
    const GfxRef<GfxTexture> second = d.Target(Format::A8R8G8B8);
    const GfxRef<GfxSurface> surface = CaseDevice::Level0(second.Get());
    ASSERT_EQ(d.Device()->SetRenderTarget(1, surface.Get()), GfxResult::Ok);
    d.DrawQuad("Three", quad);
    ASSERT_EQ(d.Device()->SetRenderTarget(1, nullptr), GfxResult::Ok);
  }
  EXPECT_EQ(gl->StaleAttachmentCount(), 0u);

  GfxRef<GfxTexture> later = d.Target(Format::A8R8G8B8);
  GfxRef<GfxSurface> laterSurface = CaseDevice::Level0(later.Get());
  GfxRef<GfxSurface> back = d.BackBuffer();
  ASSERT_EQ(d.Device()->SetRenderTarget(0, laterSurface.Get()), GfxResult::Ok);
  d.Clear(kClearTarget, 0xFF000000);
  ASSERT_EQ(d.Device()->SetRenderTarget(0, back.Get()), GfxResult::Ok);
  d.DrawQuad("Three", quad);
  d.Check(laterSurface.Get(), {Probe{W / 2, H / 2, 0xFF000000, 0}});

  // Everything of the default pool goes before a reset.
  d.effect.Reset();
  back.Reset();
  laterSurface.Reset();
  later.Reset();
  PresentParams params = test::WindowedParams(32, 32);
  ASSERT_EQ(d.Device()->Reset(params), GfxResult::Ok);
  EXPECT_EQ(gl->StaleAttachmentCount(), 0u);
  d.Clear(kClearTarget | kClearZBuffer, 0xFF00FF00);
  EXPECT_EQ(gl->StaleAttachmentCount(), 0u);
  d.ExpectNoGlErrors();
}

// A lost device accepts draws and draws nothing; Present says it is lost.
TEST_F(GlDeviceTest, ALostDeviceDrawsNothing) {
  QUILL_REQUIRE_GL(d.Window());
  const GfxRef<GfxSurface> back = d.BackBuffer();
  d.Clear(kClearTarget, 0xFF102030);
  d.Gl()->LoseDevice();
  d.Set(RenderState::CullMode, RenderValue(Cull::None));
  d.DrawQuad("Color", d.Quad(-1, 1, 1, -1));
  d.Clear(kClearTarget, 0xFFFFFFFF);
  EXPECT_EQ(d.Device()->Present(), GfxResult::DeviceLost);
  d.Check(back.Get(), {Probe{W / 2, H / 2, 0xFF102030, 0}});
  d.ExpectNoGlErrors();
}

// The game closes its window before it lets go of the device, and may still run a
// frame after: the device lets go of GL with the window and goes on answering as the
// headless device does, every call of a frame included.
TEST(GlDeviceWindowTest, ADeviceOutlivesItsWindow) {
  test::GlWindowDevice holder(W, H, test::WindowedParams(W, H));
  QUILL_REQUIRE_GL(holder);
  GlDevice* gl = holder.Device();
  GfxRef<GfxEffect> effect = test::EffectFromText(gl, test::kCaseEffect, "cases.fx");
  GfxRef<GfxTexture> before;
  ASSERT_EQ(gl->CreateTexture(W, H, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, before.Out()),
            GfxResult::Ok);
  ASSERT_EQ(gl->Clear(kClearTarget, 0xFF000000, 1.0f, 0), GfxResult::Ok);
  std::optional<test::Quad> quad(std::in_place, gl);
  const auto drawQuad = [&] {
    Matrix identity;
    MatrixIdentity(&identity);
    EXPECT_EQ(gl->BeginScene(), GfxResult::Ok);
    EXPECT_EQ(effect->SetTechnique("Color"), GfxResult::Ok);
    EXPECT_EQ(effect->Begin(nullptr), GfxResult::Ok);
    EXPECT_EQ(effect->BeginPass(0), GfxResult::Ok);
    effect->SetMatrix("gWVP", identity);
    effect->SetVector("tint", {1, 1, 1, 1});
    EXPECT_EQ(effect->CommitChanges(), GfxResult::Ok);
    EXPECT_EQ(quad->Draw(gl), GfxResult::Ok);
    effect->EndPass();
    effect->End();
    EXPECT_EQ(gl->EndScene(), GfxResult::Ok);
  };
  drawQuad();
  ASSERT_TRUE(holder.GetWindow()->Destroy());

  EXPECT_EQ(gl->Clear(kClearTarget | kClearZBuffer, 0xFFFFFFFF, 1.0f, 0), GfxResult::Ok);
  drawQuad();
  EXPECT_EQ(gl->Present(), GfxResult::Ok);
  GfxRef<GfxTexture> after;
  EXPECT_EQ(gl->CreateTexture(W, H, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, after.Out()),
            GfxResult::Ok);
  EXPECT_EQ(gl->CreateTexture(9000, H, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, after.Out()),
            GfxResult::InvalidCall);
  before.Reset();
  quad.reset();
  effect.Reset();
  EXPECT_EQ(gl->Describe(), "no OpenGL (the window is closed)");
  EXPECT_TRUE(gl->DebugErrors().empty());
}

// Two devices, each with its own window and context, drawing in turns on one thread:
// each makes its own context current for every call, though it asks SDL no more.
TEST(GlContextsTest, TwoDevicesInTurnsDrawEachIntoItsOwn) {
  CaseDevice first(BackendKind::OpenGL);
  QUILL_REQUIRE_GL(first.Window());
  CaseDevice second(BackendKind::OpenGL);
  QUILL_REQUIRE_GL(second.Window());
  const CaseDevice::BoundTarget firstTarget = first.DrawInto(Format::A8R8G8B8, 0xFF000000);
  const CaseDevice::BoundTarget secondTarget = second.DrawInto(Format::A8R8G8B8, 0xFF000000);
  for (int round = 0; round < 2; ++round) {
    first.DrawQuad("Color", first.Quad(-1, 1, 0, -1), {1, 0, 0, 1});
    second.DrawQuad("Color", second.Quad(0, 1, 1, -1), {0, 1, 0, 1});
  }
  first.Check(firstTarget.surface.Get(),
              {Probe{W / 4, H / 2, 0xFFFF0000}, Probe{3 * W / 4, H / 2, 0xFF000000}});
  second.Check(secondTarget.surface.Get(),
               {Probe{W / 4, H / 2, 0xFF000000}, Probe{3 * W / 4, H / 2, 0xFF00FF00}});
  first.ExpectNoGlErrors();
  second.ExpectNoGlErrors();
}

// --- Bindings kept from draw to draw -------------------------------------------------

// A texture of one colour (an ARGB word), made from data as loaded images are.
GfxRef<GfxTexture> Solid(const CaseDevice& d, std::uint32_t argb, const char* name) {
  const std::vector<std::uint32_t> pixels(16, argb);
  GfxRef<GfxTexture> t;
  EXPECT_EQ(d.Device()->CreateTextureWithData(4, 4, Format::A8R8G8B8, Pool::Managed, pixels, name, t.Out()),
            GfxResult::Ok);
  return t;
}

// What the second of two textured draws into one target reads, and where it lands.
struct Between {
  CaseDevice& d;
  GfxRef<GfxTexture>& texture; // what the second draw samples
  const CaseDevice::BoundTarget& target;
  std::uint32_t expected; // the colour it leaves at the centre
};

// Something done between two draws that binds in GL by another way than a draw does.
struct BetweenDraws {
  const char* name;
  void (*run)(Between&);
};

const BetweenDraws kBetweenDraws[] = {
    {"Nothing", [](Between&) {}},
    // Making a target's image binds a texture unit; clearing it attaches it.
    {"TargetMadeAndCleared",
     [](Between& b) {
       const GfxRef<GfxTexture> other = b.d.Target(Format::A8R8G8B8);
       const GfxRef<GfxSurface> surface = CaseDevice::Level0(other.Get());
       ASSERT_EQ(b.d.Device()->SetRenderTarget(0, surface.Get()), GfxResult::Ok);
       b.d.Clear(kClearTarget, 0xFF00FF00);
       ASSERT_EQ(b.d.Device()->SetRenderTarget(0, b.target.surface.Get()), GfxResult::Ok);
     }},
    // A target drawn into and left keeps its framebuffer for when it is bound again;
    // released, it takes that framebuffer along.
    {"KeptTargetReleased",
     [](Between& b) {
       {
         const GfxRef<GfxTexture> other = b.d.Target(Format::A8R8G8B8);
         const GfxRef<GfxSurface> surface = CaseDevice::Level0(other.Get());
         ASSERT_EQ(b.d.Device()->SetRenderTarget(0, surface.Get()), GfxResult::Ok);
         b.d.Clear(kClearTarget, 0xFF00FF00);
         ASSERT_EQ(b.d.Device()->SetRenderTarget(0, b.target.surface.Get()), GfxResult::Ok);
         b.d.Clear(kClearTarget, 0xFF000000);
       }
       EXPECT_EQ(b.d.Gl()->StaleAttachmentCount(), 0u);
     }},
    // GL takes a deleted texture off its units, and may give its name to the next.
    {"TextureReplaced",
     [](Between& b) {
       b.texture.Reset();
       b.texture = Solid(b.d, 0xFF0000FF, "blue");
       b.expected = 0xFF0000FF;
     }},
    {"EffectMade", [](Between& b) { EXPECT_TRUE(test::EffectFromText(b.d.Device(), test::kCaseEffect)); }},
    {"ReadBack", [](Between& b) { EXPECT_FALSE(b.d.Pixels(b.target.surface.Get()).empty()); }},
    {"Present", [](Between& b) { EXPECT_EQ(b.d.Device()->Present(), GfxResult::Ok); }},
    // A clear writes whole images whatever the masks say: the mask a draw set before it
    // holds again for the next draw, red left as the first draw wrote it.
    {"ColorMaskAcrossAClear",
     [](Between& b) {
       b.d.Set(RenderState::ColorWriteEnable, kColorWriteGreen | kColorWriteBlue | kColorWriteAlpha);
       b.d.DrawQuad("Color", b.d.Quad(-1, 1, 1, -1), {0, 0, 0, 1});
       const GfxRef<GfxTexture> other = b.d.Target(Format::A8R8G8B8);
       const GfxRef<GfxSurface> surface = CaseDevice::Level0(other.Get());
       ASSERT_EQ(b.d.Device()->SetRenderTarget(0, surface.Get()), GfxResult::Ok);
       b.d.Clear(kClearTarget, 0xFFFFFFFF);
       ASSERT_EQ(b.d.Device()->SetRenderTarget(0, b.target.surface.Get()), GfxResult::Ok);
       b.expected = 0xFF800000;
     }},
    // A draw that samples its own target copies it through framebuffers of its own.
    {"TargetSampledByItsOwnDraw",
     [](Between& b) {
       b.d.DrawQuad("Textured", b.d.Quad(-1, 1, 1, -1), {0.5f, 0.5f, 0.5f, 1}, [&](GfxEffect* e) {
         EXPECT_EQ(e->SetTexture("rur1", b.target.texture.Get()), GfxResult::Ok);
       });
     }},
};

void PrintTo(const BetweenDraws& c, std::ostream* os) {
  *os << c.name;
}

class GlBindingsTest : public ::testing::TestWithParam<BetweenDraws> {};

// The device sends GL only the bindings that changed since the draw before; whatever
// bound in GL in between, the second draw samples its texture and lands in its target
// at full tint (the first drew at half).
TEST_P(GlBindingsTest, TheNextDrawSeesWhatChangedBetween) {
  CaseDevice d(BackendKind::OpenGL);
  QUILL_REQUIRE_GL(d.Window());
  const CaseDevice::BoundTarget target = d.DrawInto(Format::A8R8G8B8, 0xFF000000);
  GfxRef<GfxTexture> texture = Solid(d, 0xFFFF0000, "red");
  const auto draw = [&](const Vec4& tint) {
    d.DrawQuad("Textured", d.Quad(-1, 1, 1, -1), tint,
               [&](GfxEffect* e) { EXPECT_EQ(e->SetTexture("rur1", texture.Get()), GfxResult::Ok); });
  };
  draw({0.5f, 0.5f, 0.5f, 1});
  d.Check(target.surface.Get(), {Probe{W / 2, H / 2, 0xFF800000}});
  Between between{d, texture, target, 0xFFFF0000};
  GetParam().run(between);
  draw({1, 1, 1, 1});
  d.Check(target.surface.Get(), {Probe{W / 2, H / 2, between.expected}, Probe{1, 1, between.expected}});
  d.ExpectNoGlErrors();
}

INSTANTIATE_TEST_SUITE_P(Between, GlBindingsTest, ::testing::ValuesIn(kBetweenDraws),
                         [](const ::testing::TestParamInfo<BetweenDraws>& info) {
                           return std::string(info.param.name);
                         });

// Two textures that GL first sees in the same draw: making the second one's image
// (which binds a unit) leaves the first in its unit.
TEST(GlTextureUnitsTest, EveryTextureOfAFirstDrawIsInItsUnit) {
  CaseDevice d(BackendKind::OpenGL);
  QUILL_REQUIRE_GL(d.Window());
  const GfxRef<GfxEffect> effect = test::EffectFromText(d.Device(), R"(quillfx 1
param texture first
param texture second
technique T
pass P vertex=VS fragment=FS
stage VS
#version 330 core
layout(location = 0) in vec3 position;
layout(location = 4) in vec2 texCoord;
out vec2 uv;
void main() { uv = texCoord; gl_Position = vec4(position, 1.0); }
endstage
stage FS
#version 330 core
uniform sampler2D first;
uniform sampler2D second;
in vec2 uv;
layout(location = 0) out vec4 target;
void main() { target = texture(first, uv) + texture(second, uv); }
endstage
)",
                                                        "two.fx");
  ASSERT_TRUE(effect);
  const CaseDevice::BoundTarget target = d.DrawInto(Format::A8R8G8B8, 0xFF000000);
  const GfxRef<GfxTexture> red = Solid(d, 0xFFFF0000, "red");
  const GfxRef<GfxTexture> green = Solid(d, 0xFF00FF00, "green");
  const CaseDevice::QuadGeometry quad = d.Quad(-1, 1, 1, -1);
  ASSERT_EQ(d.Device()->BeginScene(), GfxResult::Ok);
  ASSERT_EQ(effect->Begin(nullptr), GfxResult::Ok);
  ASSERT_EQ(effect->BeginPass(0), GfxResult::Ok);
  EXPECT_EQ(effect->SetTexture("first", red.Get()), GfxResult::Ok);
  EXPECT_EQ(effect->SetTexture("second", green.Get()), GfxResult::Ok);
  ASSERT_EQ(effect->CommitChanges(), GfxResult::Ok);
  d.Device()->SetVertexDeclaration(quad.declaration.Get());
  d.Device()->SetStreamSource(0, quad.vertices.Get(), 0, sizeof(test::QuadVertex));
  d.Device()->SetIndices(quad.indices.Get());
  ASSERT_EQ(d.Device()->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2), GfxResult::Ok);
  effect->EndPass();
  effect->End();
  d.Device()->EndScene();
  d.Check(target.surface.Get(), {Probe{W / 2, H / 2, 0xFFFFFF00}});
  d.ExpectNoGlErrors();
}

// --- Vertex input kept from draw to draw ---------------------------------------------

// What a draw reads its vertices through: a declaration, a buffer per stream it reads
// (with the offset and stride it was bound at) and the indices.
struct InputStream {
  GfxRef<GfxVertexBuffer> buffer;
  std::uint32_t offset = 0;
  std::uint32_t stride = 0;
};
struct VertexInput {
  GfxRef<GfxVertexDeclaration> declaration;
  std::vector<InputStream> streams; // from stream 0; streams past them stay as bound
  GfxRef<GfxIndexBuffer> indices;
  std::uint32_t triangles = 2;
};

// A vertex of the Color technique's own colour (the stage's `vertexColor`).
struct ColoredVertex {
  float x, y, z;
  std::uint32_t color;
};

// A quad from `left` to `right` across the whole height, corners clockwise from the top
// left, in one colour.
std::vector<ColoredVertex> ColoredQuad(float left, float right, std::uint32_t color) {
  return {{left, 1, 0.5f, color}, {right, 1, 0.5f, color}, {right, -1, 0.5f, color}, {left, -1, 0.5f, color}};
}

// Probes of the two halves of the target, from the left.
std::vector<Probe> Halves(std::uint32_t left, std::uint32_t right) {
  return {Probe{W / 4, H / 2, left}, Probe{3 * W / 4, H / 2, right}};
}

// Input A: one stream of positions and colours, red over the left half.
VertexInput InputA(const CaseDevice& d) {
  VertexInput a;
  a.declaration = d.Declaration(
      {{0, 0, DeclType::Float3, DeclUsage::Position, 0}, {0, 12, DeclType::Color, DeclUsage::Color, 0}});
  a.streams = {{d.Vertices(ColoredQuad(-1, 0, 0xFFFF0000)), 0, sizeof(ColoredVertex)}};
  a.indices = d.Indices({0, 1, 2, 2, 3, 0});
  return a;
}

// Input B: positions in stream 0 and a float4 in stream 1 (the stage's `extra`), bound
// past a vertex that is not read, green over the right half. It reads no vertex colour,
// which A reads, and A reads no `extra`.
VertexInput InputB(const CaseDevice& d) {
  VertexInput b;
  b.declaration = d.Declaration(
      {{0, 0, DeclType::Float3, DeclUsage::Position, 0}, {1, 0, DeclType::Float4, DeclUsage::TexCoord, 1}});
  const std::vector<float> positions = {0, 1, 0.5f, 1, 1, 0.5f, 1, -1, 0.5f, 0, -1, 0.5f};
  std::vector<float> extra = {0, 0, 1, 1}; // skipped by the offset
  for (int v = 0; v < 4; ++v) {
    extra.insert(extra.end(), {0, 1, 0, 1});
  }
  b.streams = {{d.Vertices(positions), 0, 12}, {d.Vertices(extra), 16, 16}};
  b.indices = d.Indices({0, 1, 2, 2, 3, 0});
  return b;
}

void DrawInput(const CaseDevice& d, const VertexInput& input) {
  GfxDevice* device = d.Device();
  Matrix identity;
  MatrixIdentity(&identity);
  EXPECT_EQ(device->BeginScene(), GfxResult::Ok);
  EXPECT_EQ(d.effect->SetTechnique("Color"), GfxResult::Ok);
  EXPECT_EQ(d.effect->Begin(nullptr), GfxResult::Ok);
  EXPECT_EQ(d.effect->BeginPass(0), GfxResult::Ok);
  EXPECT_EQ(d.effect->SetMatrix("gWVP", identity), GfxResult::Ok);
  EXPECT_EQ(d.effect->SetVector("tint", {1, 1, 1, 1}), GfxResult::Ok);
  EXPECT_EQ(d.effect->CommitChanges(), GfxResult::Ok);
  EXPECT_EQ(device->SetVertexDeclaration(input.declaration.Get()), GfxResult::Ok);
  for (std::uint32_t s = 0; s < input.streams.size(); ++s) {
    const InputStream& stream = input.streams[s];
    EXPECT_EQ(device->SetStreamSource(s, stream.buffer.Get(), stream.offset, stream.stride), GfxResult::Ok);
  }
  EXPECT_EQ(device->SetIndices(input.indices.Get()), GfxResult::Ok);
  EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, input.triangles),
            GfxResult::Ok);
  EXPECT_EQ(d.effect->EndPass(), GfxResult::Ok);
  EXPECT_EQ(d.effect->End(), GfxResult::Ok);
  EXPECT_EQ(device->EndScene(), GfxResult::Ok);
}

// Two inputs drawn in turns into a target, and what A shows.
struct Inputs {
  CaseDevice& d;
  CaseDevice::BoundTarget target;
  VertexInput a;
  VertexInput b;
  std::vector<Probe> showsA = Halves(0xFFFF0000, 0);
  std::vector<Probe> showsB = Halves(0, 0xFF00FF00);
};

// Something done to A's input, or to the device, between two rounds of draws.
struct InputChange {
  const char* name;
  void (*run)(Inputs&);
};

const InputChange kInputChanges[] = {
    {"Nothing", [](Inputs&) {}},
    // GL takes a deleted buffer off its bindings, and may give its name to the next.
    {"VertexBufferReplaced",
     [](Inputs& in) {
       in.a.streams[0].buffer.Reset();
       in.a.streams[0].buffer = in.d.Vertices(ColoredQuad(0, 1, 0xFF0000FF));
       in.showsA = Halves(0, 0xFF0000FF);
     }},
    // The lower left triangle of the left half instead of the upper right one.
    {"IndexBufferReplaced",
     [](Inputs& in) {
       in.a.indices.Reset();
       in.a.indices = in.d.Indices({2, 3, 0});
       in.a.triangles = 1;
       in.showsA = {Probe{W / 16, 7 * H / 8, 0xFFFF0000}, Probe{7 * W / 16, H / 8, 0}};
     }},
    // Positions alone: the colour is GL's default attribute, opaque black.
    {"DeclarationReplaced",
     [](Inputs& in) {
       in.a.declaration.Reset();
       in.a.declaration = in.d.Declaration({{0, 0, DeclType::Float3, DeclUsage::Position, 0}});
       in.showsA = Halves(0xFF000000, 0);
     }},
    // A stride that skips every other vertex: the second quad of the buffer, in blue.
    {"StrideChanged",
     [](Inputs& in) {
       std::vector<ColoredVertex> both;
       const auto red = ColoredQuad(-1, 0, 0xFFFF0000);
       const auto blue = ColoredQuad(0, 1, 0xFF0000FF);
       for (std::size_t v = 0; v < 4; ++v) {
         both.insert(both.end(), {red[v], blue[v]});
       }
       in.a.streams[0] = {in.d.Vertices(both), sizeof(ColoredVertex), 2 * sizeof(ColoredVertex)};
       in.showsA = Halves(0, 0xFF0000FF);
     }},
    // Far more inputs than a device would keep, each of them drawn once.
    {"ManyOtherInputs",
     [](Inputs& in) {
       std::vector<ColoredVertex> ring;
       const auto quad = ColoredQuad(-1, 1, 0xFF00FFFF);
       for (std::size_t v = 0; v < 404; ++v) {
         ring.push_back(quad[v % 4]);
       }
       const GfxRef<GfxVertexBuffer> buffer = in.d.Vertices(ring);
       for (std::uint32_t start = 0; start < 400; ++start) {
         VertexInput other{in.a.declaration, {{buffer, start * 16, 16}}, in.a.indices};
         DrawInput(in.d, other);
       }
     }},
    // Managed buffers and declarations live through a reset; the target goes before it.
    {"DeviceReset",
     [](Inputs& in) {
       ASSERT_EQ(in.d.Device()->SetRenderTarget(0, in.d.BackBuffer().Get()), GfxResult::Ok);
       in.target = {};
       in.d.effect.Reset();
       in.d.Gl()->LoseDevice();
       in.d.Gl()->AllowReset();
       ASSERT_EQ(in.d.Device()->Reset(test::WindowedParams(W, H)), GfxResult::Ok);
       in.d.effect = test::EffectFromText(in.d.Device(), test::kCaseEffect, "cases.fx");
       in.d.Set(RenderState::ZEnable, 0);
       in.target = in.d.DrawInto(Format::A8R8G8B8);
     }},
};

void PrintTo(const InputChange& c, std::ostream* os) {
  *os << c.name;
}

class GlVertexInputTest : public ::testing::TestWithParam<InputChange> {};

// Each draw reads the vertices, attributes and indices of its own input, whichever
// input was drawn before and whatever became of the objects of one drawn before.
TEST_P(GlVertexInputTest, EachDrawReadsItsOwnInput) {
  CaseDevice d(BackendKind::OpenGL);
  QUILL_REQUIRE_GL(d.Window());
  Inputs in{d, d.DrawInto(Format::A8R8G8B8), InputA(d), InputB(d)};
  const auto round = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const bool isA : {true, false, true}) {
      SCOPED_TRACE(isA ? "A" : "B");
      d.Clear(kClearTarget, 0);
      DrawInput(d, isA ? in.a : in.b);
      d.Check(in.target.surface.Get(), isA ? in.showsA : in.showsB);
    }
  };
  round("before");
  GetParam().run(in);
  round("after");
  d.ExpectNoGlErrors();
}

INSTANTIATE_TEST_SUITE_P(Between, GlVertexInputTest, ::testing::ValuesIn(kInputChanges),
                         [](const ::testing::TestParamInfo<InputChange>& info) {
                           return std::string(info.param.name);
                         });

// --- Effects -------------------------------------------------------------------------

// One parameter type: its header line, the stages' use of it, how the renderer sets
// it, and the colour the centre of the screen takes.
struct ParamCase {
  const char* name;
  const char* header;
  const char* vertexUniforms; // declarations before the vertex stage's main
  const char* place;          // the vertex stage's position from `p` (vec4)
  const char* fragmentUniforms;
  const char* color; // the fragment stage's colour
  void (*set)(GfxEffect*);
  std::uint32_t expected;
};

std::string ParamEffect(const ParamCase& c) {
  return std::string("quillfx 1\n") + c.header +
         "\ntechnique T\npass P vertex=VS fragment=FS\n"
         "stage VS\n#version 330 core\nlayout(location = 0) in vec3 position;\n" +
         c.vertexUniforms + "\nvoid main() {\n  vec4 p = vec4(position, 1.0);\n  gl_Position = " + c.place +
         ";\n}\nendstage\nstage FS\n#version 330 core\nlayout(location = 0) out vec4 target;\n" +
         c.fragmentUniforms + "\nvoid main() { target = " + c.color + "; }\nendstage\n";
}

Matrix Translation(float x, float y, float z) {
  Matrix m;
  MatrixTranslation(&m, x, y, z);
  return m;
}

const ParamCase kParamCases[] = {
    {"Float", "param float a", "", "p", "uniform float a;", "vec4(a, 0.0, 0.0, 1.0)",
     [](GfxEffect* e) { EXPECT_EQ(e->SetFloat("a", 0.4f), GfxResult::Ok); }, 0xFF660000},
    {"Float2", "param float2 b", "", "p", "uniform vec2 b;", "vec4(b, 0.0, 1.0)",
     [](GfxEffect* e) {
       EXPECT_EQ(e->SetVector("b", {0.2f, 0.6f, 9, 9}), GfxResult::Ok);
     },
     0xFF339900},
    {"Float3", "param float3 c", "", "p", "uniform vec3 c;", "vec4(c, 1.0)",
     [](GfxEffect* e) {
       const float v[3] = {0.8f, 0.4f, 0.2f};
       EXPECT_EQ(e->SetValue("c", v, sizeof v), GfxResult::Ok);
     },
     0xFFCC6633},
    {"Float4", "param float4 d", "", "p", "uniform vec4 d;", "d",
     [](GfxEffect* e) {
       EXPECT_EQ(e->SetVector("d", {0.2f, 0.4f, 0.6f, 0.8f}), GfxResult::Ok);
     },
     0xCC336699},
    {"Float4Array", "param float4 list[3]", "", "p", "uniform vec4 list[3];", "list[2] - list[0]",
     [](GfxEffect* e) {
       const Vec4 v[3] = {{0.1f, 0.1f, 0.1f, 0}, {0, 0, 0, 0}, {0.5f, 0.3f, 0.1f, 1}};
       EXPECT_EQ(e->SetVectorArray("list", v, 3), GfxResult::Ok);
     },
     0xFF663300},
    {"FloatArray", "param float weights[4]", "", "p", "uniform float weights[4];",
     "vec4(weights[1], weights[3], 0.0, 1.0)",
     [](GfxEffect* e) {
       const float v[4] = {0, 0.2f, 0, 0.8f};
       EXPECT_EQ(e->SetFloatArray("weights", v, 4), GfxResult::Ok);
     },
     0xFF33CC00},
    // A point is a row vector on the left: the translation row moves the quad.
    {"Float4x4", "param float4x4 gWVP", "uniform mat4 gWVP;", "p * gWVP", "", "vec4(1.0)",
     [](GfxEffect* e) { EXPECT_EQ(e->SetMatrix("gWVP", Translation(0.5f, 0.5f, 0)), GfxResult::Ok); },
     0xFFFFFFFF},
    // Four rows of three columns, as a skinning palette is sent: 12 floats a bone.
    {"Float4x3Array", "param float4x3 bones[2]", "uniform mat3x4 bones[2];", "vec4(p * bones[1], 1.0)", "",
     "vec4(1.0)",
     [](GfxEffect* e) {
       const float rows[24] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 9,    9,    9, //
                               1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0};
       EXPECT_EQ(e->SetFloatArray("bones", rows, 24), GfxResult::Ok);
     },
     0xFFFFFFFF},
    // A turn a quarter round and a step up: x' = -y, y' = x + 0.5, which takes the
    // quarter to the lower right and up over the centre. Sent with its rows as columns,
    // the quad would land on the left, away from the probe.
    {"Float4x4Turned", "param float4x4 gWVP", "uniform mat4 gWVP;", "p * gWVP", "", "vec4(1.0)",
     [](GfxEffect* e) {
       const Matrix turned{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0.5f, 0, 1}}};
       EXPECT_EQ(e->SetMatrix("gWVP", turned), GfxResult::Ok);
     },
     0xFFFFFFFF},
    {"Float4x3ArrayTurned", "param float4x3 bones[2]", "uniform mat3x4 bones[2];", "vec4(p * bones[1], 1.0)",
     "", "vec4(1.0)",
     [](GfxEffect* e) {
       const float rows[24] = {1, 0, 0, 0,  1, 0, 0, 0, 1, 9, 9,    9, //
                               0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0.5f, 0};
       EXPECT_EQ(e->SetFloatArray("bones", rows, 24), GfxResult::Ok);
     },
     0xFFFFFFFF},
    // A declared name the stages leave unused is still taken.
    {"OptimisedAway", "param float4 d\nparam float unused", "", "p", "uniform vec4 d;\nuniform float unused;",
     "d",
     [](GfxEffect* e) {
       EXPECT_EQ(e->SetFloat("unused", 1.0f), GfxResult::Ok);
       EXPECT_EQ(e->SetVector("d", {0, 0, 1, 1}), GfxResult::Ok);
     },
     0xFF0000FF},
};

void PrintTo(const ParamCase& c, std::ostream* os) {
  *os << c.name;
}

class GlParamTest : public ::testing::TestWithParam<ParamCase> {};

// The quad covers the screen's lower left quarter; the matrix cases move it to the
// centre. The probe looks just above and right of the centre.
TEST_P(GlParamTest, ReachesTheStages) {
  CaseDevice d(BackendKind::OpenGL);
  QUILL_REQUIRE_GL(d.Window());
  const ParamCase& c = GetParam();
  const GfxRef<GfxEffect> effect = test::EffectFromText(d.Device(), ParamEffect(c), "param.fx");
  ASSERT_TRUE(effect);
  const CaseDevice::BoundTarget target = d.DrawInto(Format::A8R8G8B8);
  GfxSurface* surface = target.surface.Get();
  const bool moves = std::string(c.place) != "p";
  const CaseDevice::QuadGeometry quad = moves ? d.Quad(-1, 0, 0, -1) : d.Quad(-1, 1, 1, -1);
  ASSERT_EQ(d.Device()->BeginScene(), GfxResult::Ok);
  ASSERT_EQ(effect->Begin(nullptr), GfxResult::Ok);
  ASSERT_EQ(effect->BeginPass(0), GfxResult::Ok);
  c.set(effect.Get());
  ASSERT_EQ(effect->CommitChanges(), GfxResult::Ok);
  d.Device()->SetVertexDeclaration(quad.declaration.Get());
  d.Device()->SetStreamSource(0, quad.vertices.Get(), 0, sizeof(test::QuadVertex));
  d.Device()->SetIndices(quad.indices.Get());
  ASSERT_EQ(d.Device()->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2), GfxResult::Ok);
  effect->EndPass();
  effect->End();
  d.Device()->EndScene();
  d.Check(surface, {Probe{W / 2 + 2, H / 2 - 3, c.expected}});
  if (moves) {
    d.Check(surface, {Probe{2, H - 2, 0}});
  }
  d.ExpectNoGlErrors();
}

INSTANTIATE_TEST_SUITE_P(EveryType, GlParamTest, ::testing::ValuesIn(kParamCases),
                         [](const ::testing::TestParamInfo<ParamCase>& info) {
                           return std::string(info.param.name);
                         });

// Effects the stages cannot back: InvalidData, no effect, and the reason in words with
// the file's own line numbers.
struct BrokenEffect {
  const char* name;
  const char* text;
  const char* said; // what `errors` starts with, after the file's path
};

// The stages around a fragment stage under test: a vertex stage that places nothing.
#define QUILL_PLAIN_VERTEX_STAGE                                                                             \
  "stage VS\n"                                                                                               \
  "#version 330 core\n"                                                                                      \
  "void main() { gl_Position = vec4(0.0); }\n"                                                               \
  "endstage\n"

const BrokenEffect kBrokenEffects[] = {
    {"CompileError",
     "quillfx 1\n"
     "param float4x4 gWVP\n"
     "technique Basic\n"
     "pass P0 vertex=VS fragment=FS\n"
     "\n"
     "stage VS\n"
     "#version 330 core\n"
     "uniform mat4 gWVP;\n"
     "void main() { gl_Position = vec4(0.0) * gWVP }\n"
     "endstage\n"
     "stage FS\n"
     "#version 330 core\n"
     "out vec4 c;\n"
     "void main() { c = vec4(1.0); }\n"
     "endstage\n",
     "(9): stage VS: "},
    {"FragmentError",
     "quillfx 1\n"
     "technique Basic\n"
     "pass P0 vertex=VS fragment=FS\n" QUILL_PLAIN_VERTEX_STAGE "stage FS\n"
     "#version 330 core\n"
     "out vec4 c;\n"
     "\n"
     "void main() { c = undeclared; }\n"
     "endstage\n",
     "(12): stage FS: "},
    {"LinkError",
     "quillfx 1\n"
     "param float4 u\n"
     "technique Basic\n"
     "pass P0 vertex=VS fragment=FS\n"
     "stage VS\n"
     "#version 330 core\n"
     "uniform vec4 u;\n"
     "void main() { gl_Position = u; }\n"
     "endstage\n"
     "stage FS\n"
     "#version 330 core\n"
     "uniform vec3 u;\n"
     "out vec4 c;\n"
     "void main() { c = vec4(u, 1.0); }\n"
     "endstage\n",
     ": technique Basic, pass P0: does not link: "},
    {"UniformNotInTheHeader",
     "quillfx 1\n"
     "technique Basic\n"
     "pass P0 vertex=VS fragment=FS\n" QUILL_PLAIN_VERTEX_STAGE "stage FS\n"
     "#version 330 core\n"
     "uniform vec4 tint;\n"
     "out vec4 c;\n"
     "void main() { c = tint; }\n"
     "endstage\n",
     ": technique Basic, pass P0: uniform tint is not a parameter of the header"},
    {"UniformOfAnotherType",
     "quillfx 1\n"
     "param float3 tint\n"
     "technique Basic\n"
     "pass P0 vertex=VS fragment=FS\n" QUILL_PLAIN_VERTEX_STAGE "stage FS\n"
     "#version 330 core\n"
     "uniform vec4 tint;\n"
     "out vec4 c;\n"
     "void main() { c = tint; }\n"
     "endstage\n",
     ": technique Basic, pass P0: uniform tint does not match its parameter (vec3)"},
    // A block's uniforms read the block's buffer, which no parameter fills: the stage
    // would draw with whatever that buffer held, not with the parameter's value.
    {"UniformInABlock",
     "quillfx 1\n"
     "param float4 tint\n"
     "technique Basic\n"
     "pass P0 vertex=VS fragment=FS\n" QUILL_PLAIN_VERTEX_STAGE "stage FS\n"
     "#version 330 core\n"
     "layout(std140) uniform Tints { vec4 tint; };\n"
     "out vec4 c;\n"
     "void main() { c = tint; }\n"
     "endstage\n",
     ": technique Basic, pass P0: uniform tint has no location: it lies in a uniform block"},
};

void PrintTo(const BrokenEffect& c, std::ostream* os) {
  *os << c.name;
}

class GlBrokenEffectTest : public ::testing::TestWithParam<BrokenEffect> {};

TEST_P(GlBrokenEffectTest, FailsWithTheCompilersWordsAndTheFilesLines) {
  CaseDevice d(BackendKind::OpenGL);
  QUILL_REQUIRE_GL(d.Window());
  quill::test::TempDir dir;
  const std::string path = dir.Write("Shaders/Broken.fx", GetParam().text).string();
  GfxRef<GfxEffect> effect;
  std::string errors;
  EXPECT_EQ(CreateEffectFromFile(d.Device(), path, effect.Out(), &errors), GfxResult::InvalidData);
  EXPECT_FALSE(effect);
  EXPECT_EQ(errors.rfind(path + GetParam().said, 0), 0u) << errors;
  d.ExpectNoGlErrors();

  // The headless device reads the header only and takes it.
  GfxRef<HeadlessDevice> headless = test::MakeDevice();
  EXPECT_EQ(CreateEffectFromFile(headless.Get(), path, effect.Out(), &errors), GfxResult::Ok);
}

INSTANTIATE_TEST_SUITE_P(Stages, GlBrokenEffectTest, ::testing::ValuesIn(kBrokenEffects),
                         [](const ::testing::TestParamInfo<BrokenEffect>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace plat::gfx
