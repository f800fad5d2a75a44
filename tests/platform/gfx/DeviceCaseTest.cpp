// One table of device cases, run on both backends: every call must be accepted alike,
// and on OpenGL the pixels must come out as computed by hand.
#include "support/platform/DeviceCaseSupport.h"

#include "platform/gfx/TextureLoader.h"
#include "support/TempDir.h"

#include <stb/stb_image_write.h>

#include <bit>

namespace plat::gfx {
namespace {

using test::BackendKind;
using test::CaseDevice;
using test::FloatProbe;
using test::Probe;
using test::QuadVertex;

// Probe positions such as W / 2 or H - 1 are derived from the window's size, so they move with it.
// PngFourCorners also builds its picture at exactly this size.
constexpr std::uint32_t W = CaseDevice::kWidth;
constexpr std::uint32_t H = CaseDevice::kHeight;

// Clears without drawing: the back buffer, an ARGB target and a float target in turn, each checked
// before the next is bound.
void ClearColors(CaseDevice& d) {
  const GfxRef<GfxSurface> back = d.BackBuffer();
  d.Clear(kClearTarget | kClearZBuffer, 0xFF204060);
  // Opposite corners, so that a clear reaching only part of the surface misses at least one of
  // them.
  d.Check(back.Get(), {Probe{0, 0, 0xFF204060, 0}, Probe{W - 1, H - 1, 0xFF204060, 0}});

  const GfxRef<GfxTexture> argb = d.Target(Format::A8R8G8B8);
  const GfxRef<GfxSurface> argbSurface = CaseDevice::Level0(argb.Get());
  ASSERT_EQ(d.Device()->SetRenderTarget(0, argbSurface.Get()), GfxResult::Ok);
  // An alpha of 0x80 shows that the clear stores the alpha it is given; an opaque colour could not
  // tell this from a fixed 255.
  d.Clear(kClearTarget, 0x80112233);
  d.Check(argbSurface.Get(), {Probe{W / 2, H / 2, 0x80112233, 0}});

  // An R32F target takes the red byte over 255.
  const GfxRef<GfxTexture> r32 = d.Target(Format::R32F);
  const GfxRef<GfxSurface> r32Surface = CaseDevice::Level0(r32.Get());
  ASSERT_EQ(d.Device()->SetRenderTarget(0, r32Surface.Get()), GfxResult::Ok);
  // Red 0x80 is 128, so the float read back must be 128 / 255, about 0.502. Green and blue would
  // give 0 and alpha 1, so taking the wrong byte shows.
  d.Clear(kClearTarget, 0xFF800000);
  d.Check(r32Surface.Get(), {FloatProbe{3, 5, 128.0f / 255.0f}});
}

// Five triangles side by side, each with its colour in one declaration type: the
// float types as TEXCOORD1 of 1 to 4 components, the colour word as COLOR0.
void TrianglePerVertexFormat(CaseDevice& d) {
  struct Attribute {
    DeclType type;
    DeclUsage usage;
    std::uint8_t index;
    // Appended to each vertex after the position. The colour word travels as the bits of one
    // float, so one vector type serves both kinds of attribute.
    std::vector<float> value; // floats of the attribute (one word for Color)
    std::uint32_t expected;
  };
  // The expected colours show how missing components are filled: 0 for green and blue, 1 for
  // alpha. Float1 with 0.4 must therefore read (0.4, 0, 0, 1), and only Float4 and Color bring an
  // alpha of their own.
  const std::vector<Attribute> formats = {
      {DeclType::Float1, DeclUsage::TexCoord, 1, {0.4f}, test::Argb(1, 0.4f, 0, 0)},
      {DeclType::Float2, DeclUsage::TexCoord, 1, {0.2f, 0.6f}, test::Argb(1, 0.2f, 0.6f, 0)},
      {DeclType::Float3, DeclUsage::TexCoord, 1, {0.8f, 0.4f, 0.2f}, test::Argb(1, 0.8f, 0.4f, 0.2f)},
      {DeclType::Float4,
       DeclUsage::TexCoord,
       1,
       {0.2f, 0.4f, 0.6f, 0.8f},
       test::Argb(0.8f, 0.2f, 0.4f, 0.6f)},
      {DeclType::Color, DeclUsage::Color, 0, {std::bit_cast<float>(0xC0336699u)}, 0xC0336699},
  };
  // Held until the check at the end, since `surface` below is a bare pointer taken from it.
  const CaseDevice::BoundTarget target = d.DrawInto(Format::A8R8G8B8);
  GfxSurface* surface = target.surface.Get();
  std::vector<Probe> probes;
  for (std::size_t k = 0; k < formats.size(); ++k) {
    const Attribute& f = formats[k];
    // Clip space is 2 wide, so five strips of 0.4 fill it: strip 0 runs from -1 to -0.6, strip 2
    // from -0.2 to 0.2.
    const float left = -1.0f + 0.4f * static_cast<float>(k);
    const float right = left + 0.4f;
    std::vector<float> vertices;
    // Two corners at the top and the tip at the bottom. At H / 4, which is y = 0.5, the triangle
    // still has 1.4 / 1.8 of its width, so the strip's middle is well inside.
    for (const auto& [x, y] :
         {std::pair{left, 0.9f}, std::pair{right, 0.9f}, std::pair{(left + right) / 2, -0.9f}}) {
      // Position first, 12 bytes, then the attribute: the declaration below gives the attribute
      // the offset 12 and must follow any change here.
      vertices.insert(vertices.end(), {x, y, 0.5f});
      vertices.insert(vertices.end(), f.value.begin(), f.value.end());
    }
    // Grows with the type, as the vertices are packed without gaps: 16 bytes for Float1, 28 for
    // Float4.
    const std::uint32_t stride = 12 + DeclTypeSize(f.type);
    const auto declaration =
        d.Declaration({{0, 0, DeclType::Float3, DeclUsage::Position, 0}, {0, 12, f.type, f.usage, f.index}});
    const auto buffer = d.Vertices(vertices);
    const auto indices = d.Indices({0, 1, 2});
    d.Draw("Color", declaration.Get(), buffer.Get(), stride, indices.Get(), 3, 1);
    // The middle of strip k in pixels: strip 0 is probed at a tenth of the width, strip 4 at nine
    // tenths.
    const std::uint32_t x = static_cast<std::uint32_t>((static_cast<float>(k) + 0.5f) * W / 5.0f);
    probes.push_back(Probe{x, H / 4, f.expected});
  }
  // The bottom left corner lies outside the first triangle, which has narrowed towards x = -0.8
  // there, so no draw may have touched it.
  probes.push_back(Probe{1, H - 2, 0});
  d.Check(surface, probes);
}

// A full-screen quad of `source` over a target cleared to `destination`.
std::uint32_t BlendOver(CaseDevice& d, Blend src, Blend dst, std::uint32_t destination, const Vec4& source) {
  // A fresh target for each call, so that the blend starts from `destination` alone.
  const GfxRef<GfxTexture> target = d.Target(Format::A8R8G8B8);
  const GfxRef<GfxSurface> surface = CaseDevice::Level0(target.Get());
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning a
  // pixel cannot do.
  EXPECT_EQ(d.Device()->SetRenderTarget(0, surface.Get()), GfxResult::Ok);
  d.Clear(kClearTarget, destination);
  d.Set(RenderState::AlphaBlendEnable, 1);
  d.Set(RenderState::SrcBlend, RenderValue(src));
  d.Set(RenderState::DestBlend, RenderValue(dst));
  d.Set(RenderState::CullMode, RenderValue(Cull::None));
  // The quad's tint is the blend source, so its w is the alpha that the alpha factors use.
  d.DrawQuad("Color", d.Quad(-1, 1, 1, -1), source);
  const std::vector<std::uint32_t> pixels = d.Pixels(surface.Get());
  // The middle pixel, or 0 where no pixels came back. ExpectNear does not look at the number when
  // there is no GL.
  return pixels.empty() ? 0 : pixels.at(std::size_t{H / 2} * W + W / 2);
}

// Hand-computed: destination (a, r, g, b) = 0x80406080 as 0..1, source as given.
constexpr std::uint32_t kDestination = 0x80406080;
// Shifts 24, 16, 8 and 0 pick alpha, red, green and blue. For 0x80406080 they give 128, 64, 96 and
// 128 over 255, about 0.502, 0.251, 0.376 and 0.502.
float DestChannel(int shift) {
  return static_cast<float>((kDestination >> shift) & 0xFF) / 255.0f;
}

// Compares channel by channel and allows one step of 255, since blending and the hand computation
// may round differently.
void ExpectNear(CaseDevice& d, std::uint32_t got, std::uint32_t expected) {
  // Without GL there is no picture to compare; the case has then only shown that its calls were
  // accepted.
  if (d.Gl() == nullptr) {
    return;
  }
  for (int shift : {0, 8, 16, 24}) {
    // Both sides become int before the subtraction, so that a result one step too low gives -1 and
    // not a huge unsigned number.
    const int diff =
        static_cast<int>(test::Channel(got, shift)) - static_cast<int>(test::Channel(expected, shift));
    EXPECT_LE(std::abs(diff), 1) << test::Hex(got) << ", expected " << test::Hex(expected);
  }
}

// Source and destination are added: red is 0.25 + 64/255, about 0.501. Alpha comes to 0.5 +
// 128/255, just above 1, where an 8-bit target saturates.
void BlendOneOne(CaseDevice& d) {
  const Vec4 s{0.25f, 0.5f, 0.125f, 0.5f};
  const std::uint32_t got = BlendOver(d, Blend::One, Blend::One, kDestination, s);
  ExpectNear(
      d, got,
      test::Argb(DestChannel(24) + s.w, DestChannel(16) + s.x, DestChannel(8) + s.y, DestChannel(0) + s.z));
}

// The source only scales what is there: red 64 * 0.5 = 32, green 96 * 0.25 = 24, blue stays 128.
// Alpha is scaled by the source's alpha, 128 * 0.75 = 96.
void BlendZeroSrcColor(CaseDevice& d) {
  const Vec4 s{0.5f, 0.25f, 1.0f, 0.75f};
  const std::uint32_t got = BlendOver(d, Blend::Zero, Blend::SrcColor, kDestination, s);
  ExpectNear(
      d, got,
      test::Argb(DestChannel(24) * s.w, DestChannel(16) * s.x, DestChannel(8) * s.y, DestChannel(0) * s.z));
}

// Alpha is mixed by the same factors as the colours, so the source's alpha is multiplied by
// itself: 0.25 * 0.25 + 0.502 * 0.75, about 0.439. Red gives 0.25 + 0.251 * 0.75, about 0.438.
void BlendSrcAlphaInvSrcAlpha(CaseDevice& d) {
  const Vec4 s{1.0f, 0.5f, 0.0f, 0.25f};
  const float a = s.w;
  const std::uint32_t got = BlendOver(d, Blend::SrcAlpha, Blend::InvSrcAlpha, kDestination, s);
  const auto mix = [&](float src, int shift) { return src * a + DestChannel(shift) * (1 - a); };
  ExpectNear(d, got, test::Argb(mix(s.w, 24), mix(s.x, 16), mix(s.y, 8), mix(s.z, 0)));
}

// Quads at different depths: the nearer wins while depth is written; with writing off
// colours land but the depth stays.
void DepthTestAndWrite(CaseDevice& d) {
  const GfxRef<GfxSurface> back = d.BackBuffer();
  GfxRef<GfxSurface> depth;
  ASSERT_EQ(d.Device()->GetDepthStencilSurface(depth.Out()), GfxResult::Ok);
  // Depth starts at the far end, 1, so that the first quad passes wherever it falls.
  d.Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f);
  d.Set(RenderState::ZEnable, 1);
  d.Set(RenderState::ZWriteEnable, 1);
  d.Set(RenderState::AlphaBlendEnable, 0);
  d.Set(RenderState::CullMode, RenderValue(Cull::None));
  d.DrawQuad("Color", d.Quad(-1, 1, 0.5f, -1, 0.6f), {1, 0, 0, 1}); // left three quarters
  d.DrawQuad("Color", d.Quad(-0.5f, 1, 1, -1, 0.3f), {0, 1, 0, 1}); // right three quarters
  // At 0.45 it passes over the red at 0.6 and fails against the green at 0.3, so depth left of x =
  // -0.5 becomes 0.45.
  d.DrawQuad("Color", d.Quad(-1, 1, 1, -1, 0.45f), {0, 0, 1, 1});   // behind the green only
  // From here colours may land but depth must stay: the yellow quad at 0.4 passes left of the
  // green, where 0.45 is stored.
  d.Set(RenderState::ZWriteEnable, 0);
  d.DrawQuad("Color", d.Quad(-1, 1, 1, -1, 0.4f), {1, 1, 0, 1}); // passes left of the green
  // W / 8 is x = -0.75, which the green quad does not reach; W / 2 is x = 0, where red and green
  // overlap and the nearer must show.
  const std::uint32_t quarter = W / 4;
  d.Check(back.Get(), {Probe{quarter / 2, H / 2, 0xFFFFFF00}, Probe{quarter * 2, H / 2, 0xFF00FF00},
                       Probe{W - 2, H / 2, 0xFF00FF00}});
  // The left probe tells the two depth states apart: 0.45 is the blue quad's depth, and 0.4 would
  // mean that the yellow one wrote its own.
  d.Check(depth.Get(),
          {FloatProbe{quarter / 2, H / 2, 0.45f, 1e-5f}, FloatProbe{quarter * 2, H / 2, 0.3f, 1e-5f}});
}

// A clockwise triangle (as seen on the screen) on the left, a counter-clockwise one on
// the right: culling none draws both, culling clockwise only the right one.
void CullNoneAndClockwise(CaseDevice& d) {
  const GfxRef<GfxSurface> back = d.BackBuffer();
  d.Clear(kClearTarget, 0xFF000000);
  d.Set(RenderState::AlphaBlendEnable, 0);
  // The first three vertices go top left, top right, bottom; the last three go top left, bottom,
  // top right, which turns the other way round.
  const std::vector<QuadVertex> v = {
      {-0.9f, 0.9f, 0.5f, 0, 0, 0xFFFFFFFF},  {-0.1f, 0.9f, 0.5f, 0, 0, 0xFFFFFFFF},
      {-0.5f, -0.9f, 0.5f, 0, 0, 0xFFFFFFFF}, {0.1f, 0.9f, 0.5f, 0, 0, 0xFFFFFFFF},
      {0.5f, -0.9f, 0.5f, 0, 0, 0xFFFFFFFF},  {0.9f, 0.9f, 0.5f, 0, 0, 0xFFFFFFFF},
  };
  const auto declaration = d.Declaration({test::kQuadLayout[0], test::kQuadLayout[1], test::kQuadLayout[2]});
  const auto vertices = d.Vertices(v);
  const auto indices = d.Indices({0, 1, 2, 3, 4, 5});
  d.Set(RenderState::CullMode, RenderValue(Cull::None));
  d.Draw("Color", declaration.Get(), vertices.Get(), sizeof(QuadVertex), indices.Get(), 6, 2, {1, 0, 0, 1});
  d.Set(RenderState::CullMode, RenderValue(Cull::Clockwise));
  // The same triangles again in green over the red ones: where this draw is culled, the red of the
  // first stays.
  d.Draw("Color", declaration.Get(), vertices.Get(), sizeof(QuadVertex), indices.Get(), 6, 2, {0, 1, 0, 1});
  // Left red means culled in the second draw, right green means drawn. The third probe lies
  // between the triangles and must keep the clear colour.
  d.Check(back.Get(), {Probe{W / 4, H / 4, 0xFFFF0000}, Probe{3 * W / 4, H / 4, 0xFF00FF00},
                       Probe{W / 2, H - 2, 0xFF000000}});
}

// A white quad over 0x204060 with only red let through: red rises to 0xFF, while 0x40 and 0x60
// must stay to the bit.
void ColorMaskRedOnly(CaseDevice& d) {
  const GfxRef<GfxSurface> back = d.BackBuffer();
  d.Clear(kClearTarget, 0xFF204060);
  d.Set(RenderState::AlphaBlendEnable, 0);
  d.Set(RenderState::CullMode, RenderValue(Cull::None));
  d.Set(RenderState::ColorWriteEnable, kColorWriteRed);
  d.DrawQuad("Color", d.Quad(-1, 1, 1, -1), {1, 1, 1, 1});
  // Widened again at once, so that the narrow mask does not outlast the draw it is meant for.
  d.Set(RenderState::ColorWriteEnable, kColorWriteAll);
  d.Check(back.Get(), {Probe{W / 2, H / 2, 0xFFFF4060, 0}});
}

void ThreeTargetsInOneDraw(CaseDevice& d) {
  // The arrays keep textures and surfaces alive through the draw and the three checks.
  GfxRef<GfxTexture> targets[3];
  GfxRef<GfxSurface> surfaces[3];
  for (std::uint32_t i = 0; i < 3; ++i) {
    targets[i] = d.Target(Format::A8R8G8B8);
    surfaces[i] = CaseDevice::Level0(targets[i].Get());
    ASSERT_EQ(d.Device()->SetRenderTarget(i, surfaces[i].Get()), GfxResult::Ok);
  }
  // Zero in alpha too, so the 0xFF alpha expected below has to come from the draw.
  d.Clear(kClearTarget, 0);
  d.Set(RenderState::AlphaBlendEnable, 0);
  d.Set(RenderState::CullMode, RenderValue(Cull::None));
  // One channel of the tint is expected in each target: red 1 in the first, green 0.5 as 0x80 in
  // the second, blue 0.25 as 0x40 in the third. Swapped outputs would show at once.
  d.DrawQuad("Three", d.Quad(-1, 1, 1, -1), {1, 0.5f, 0.25f, 1});
  d.Check(surfaces[0].Get(), {Probe{W / 2, H / 2, 0xFFFF0000}});
  d.Check(surfaces[1].Get(), {Probe{W / 2, H / 2, 0xFF008000}});
  d.Check(surfaces[2].Get(), {Probe{W / 2, H / 2, 0xFF000040}});
}

void R32FReadBackExactly(CaseDevice& d) {
  const CaseDevice::BoundTarget target = d.DrawInto(Format::R32F);
  GfxSurface* surface = target.surface.Get();
  // Far outside 0 to 1 and with a long fraction, so clamping or a pass through fewer bits would
  // change it.
  constexpr float kValue = 1234.56789f;
  d.DrawQuad("Value", d.Quad(-1, 1, 0, -1), {1, 1, 1, 1},
             [](GfxEffect* e) { EXPECT_EQ(e->SetFloat("value", kValue), GfxResult::Ok); });
  // The quad covers the left half: W / 2 - 1 is the last column it fills, and the right edge must
  // still read 0.
  d.Check(surface,
          {FloatProbe{1, 1, kValue}, FloatProbe{W / 2 - 1, H - 1, kValue}, FloatProbe{W - 1, 0, 0.0f}});
}

// The callback through which stb hands over the encoded PNG. It appends, so output that arrives in
// several pieces is joined in order.
void AppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// A PNG of the screen's size with four coloured corners, drawn over the screen: each
// corner lands where it belongs, and a one-level texture samples its colours (GL's
// default filter would take it for incomplete and sample black).
void PngFourCorners(CaseDevice& d) {
  std::vector<std::uint8_t> rgba(std::size_t{W} * H * 4, 0);
  // Writes one opaque texel; rows lie top first, four bytes to a texel.
  const auto put = [&](std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = &rgba[(std::size_t{y} * W + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
  };
  // A dark grey, unlike the black the screen is cleared to, so the middle probe shows that the
  // quad was drawn. The corners are set afterwards, or this fill would overwrite them.
  for (std::uint32_t y = 0; y < H; ++y) {
    for (std::uint32_t x = 0; x < W; ++x) {
      put(x, y, 0x10, 0x10, 0x10);
    }
  }
  put(0, 0, 255, 0, 0);
  put(W - 1, 0, 0, 255, 0);
  put(0, H - 1, 0, 0, 255);
  put(W - 1, H - 1, 255, 255, 255);
  std::string png;
  stbi_write_png_to_func(AppendBytes, &png, W, H, 4, rgba.data(), static_cast<int>(W * 4));
  quill::test::TempDir dir;
  const std::string file = dir.Write("corners.png", png).string();
  GfxRef<GfxTexture> texture;
  // Size and format come from the file, and the level count of 1 gives the texture without further
  // mip levels that this case is about.
  ASSERT_EQ(CreateTextureFromFileEx(d.Device(), file, kSizeFromFile, kSizeFromFile, 1, 0, Format::Unknown,
                                    Pool::Default, texture.Out()),
            GfxResult::Ok);
  const GfxRef<GfxSurface> back = d.BackBuffer();
  d.Clear(kClearTarget, 0xFF000000);
  d.Set(RenderState::AlphaBlendEnable, 0);
  d.Set(RenderState::CullMode, RenderValue(Cull::None));
  // Picture and screen have the same size, so one texel falls on one pixel and a single coloured
  // corner texel can be probed.
  d.DrawQuad("Textured", d.Quad(-1, 1, 1, -1), {1, 1, 1, 1},
             [&](GfxEffect* e) { EXPECT_EQ(e->SetTexture("rur1", texture.Get()), GfxResult::Ok); });
  d.Check(back.Get(), {Probe{0, 0, 0xFFFF0000}, Probe{W - 1, 0, 0xFF00FF00}, Probe{0, H - 1, 0xFF0000FF},
                       Probe{W - 1, H - 1, 0xFFFFFFFF}, Probe{W / 2, H / 2, 0xFF101010}});
}

// Drawn into a target (red at its top left, green at its top right), then sampled by
// a screen quad: the picture keeps its way up.
void TargetSampledKeepsOrientation(CaseDevice& d) {
  const GfxRef<GfxTexture> target = d.Target(Format::A8R8G8B8);
  const GfxRef<GfxSurface> surface = CaseDevice::Level0(target.Get());
  const GfxRef<GfxSurface> back = d.BackBuffer();
  ASSERT_EQ(d.Device()->SetRenderTarget(0, surface.Get()), GfxResult::Ok);
  d.Clear(kClearTarget, 0xFF000000);
  d.Set(RenderState::AlphaBlendEnable, 0);
  d.Set(RenderState::CullMode, RenderValue(Cull::None));
  // Red fills the top left quarter and green the top right; the lower half stays black, so a
  // picture turned upside down would show black at the top.
  d.DrawQuad("Color", d.Quad(-1, 1, 0, 0), {1, 0, 0, 1});
  d.DrawQuad("Color", d.Quad(0, 1, 1, 0), {0, 1, 0, 1});
  // Checked in the target itself first, so that a failure tells drawing the picture from sampling
  // it.
  d.Check(surface.Get(), {Probe{2, 2, 0xFFFF0000}, Probe{W - 3, 2, 0xFF00FF00}, Probe{2, H - 3, 0xFF000000}});
  // The target is unbound before it is sampled; reading a target while it is being drawn into is a
  // case of its own, SamplingItsOwnTargetReadsACopy.
  ASSERT_EQ(d.Device()->SetRenderTarget(0, back.Get()), GfxResult::Ok);
  // Blue is not in the picture, so a pixel the textured quad fails to cover gives itself away.
  d.Clear(kClearTarget, 0xFF0000FF);
  d.DrawQuad("Textured", d.Quad(-1, 1, 1, -1), {1, 1, 1, 1},
             [&](GfxEffect* e) { EXPECT_EQ(e->SetTexture("rur1", target.Get()), GfxResult::Ok); });
  d.Check(back.Get(), {Probe{2, 2, 0xFFFF0000}, Probe{W - 3, 2, 0xFF00FF00}, Probe{2, H - 3, 0xFF000000},
                       Probe{W - 3, H - 3, 0xFF000000}});
}

void ResetToNewSize(CaseDevice& d) {
  d.effect.Reset(); // default-pool objects go before a reset
  PresentParams params = test::WindowedParams(48, 32);
  params.deviceWindow = nullptr;
  ASSERT_EQ(d.Device()->Reset(params), GfxResult::Ok);
  // Fetched after the reset, so that the size and pixels checked are those of the new back buffer.
  const GfxRef<GfxSurface> back = d.BackBuffer();
  EXPECT_EQ(back->GetDesc().width, 48u);
  EXPECT_EQ(back->GetDesc().height, 32u);
  // The viewport must follow the reset without being set, or draws would go on covering the old
  // area.
  Viewport v;
  ASSERT_EQ(d.Device()->GetViewport(&v), GfxResult::Ok);
  EXPECT_EQ(v.width, 48u);
  d.Clear(kClearTarget | kClearZBuffer, 0xFF336699);
  // (47, 31) is the last pixel of 48 by 32, so the clear has to reach the whole new size.
  d.Check(back.Get(), {Probe{47, 31, 0xFF336699, 0}, Probe{0, 0, 0xFF336699, 0}});
  // And it draws at the new size.
  d.effect = test::EffectFromText(d.Device(), test::kCaseEffect, "cases.fx");
  // Set anew rather than counted on to have survived the reset.
  d.Set(RenderState::CullMode, RenderValue(Cull::None));
  d.Set(RenderState::AlphaBlendEnable, 0);
  // The right half only, from column 24: the last pixel turns white and the first keeps the clear
  // colour.
  d.DrawQuad("Color", d.Quad(0, 1, 1, -1), {1, 1, 1, 1});
  d.Check(back.Get(), {Probe{47, 31, 0xFFFFFFFF}, Probe{0, 0, 0xFF336699, 0}});
}

// A target sampled by the draw that writes it: the draw reads the picture as it was
// before, a red band at the left shifted right by its own width, not smeared across.
void SamplingItsOwnTargetReadsACopy(CaseDevice& d) {
  constexpr std::uint32_t kWide = 256;
  constexpr std::uint32_t kBand = 8;
  const GfxRef<GfxTexture> target = d.Target(Format::A8R8G8B8, kWide, 16);
  const GfxRef<GfxSurface> surface = CaseDevice::Level0(target.Get());
  ASSERT_EQ(d.Device()->SetRenderTarget(0, surface.Get()), GfxResult::Ok);
  ASSERT_EQ(d.Device()->SetDepthStencilSurface(nullptr), GfxResult::Ok); // smaller than the target
  d.Clear(kClearTarget, 0xFF000000);
  d.Set(RenderState::AlphaBlendEnable, 0);
  d.Set(RenderState::CullMode, RenderValue(Cull::None));
  // Eight of 256 pixels are 2 * 8 / 256 = 0.0625 of clip space, so the band ends at -0.9375.
  const float bandRight = -1.0f + 2.0f * kBand / kWide;
  d.DrawQuad("Color", d.Quad(-1, 1, bandRight, -1), {1, 0, 0, 1});
  d.DrawQuad("Textured", d.Quad(-1, 1, 1, -1), {1, 1, 1, 1}, [&](GfxEffect* e) {
    EXPECT_EQ(e->SetTexture("rur1", target.Get()), GfxResult::Ok);
    // In texture coordinates the shift is -8 / 256, so pixel x reads what stood at x - 8: pixels 8
    // to 15 read the band.
    const Vec4 shift{-static_cast<float>(kBand) / kWide, 0, 0, 0};
    EXPECT_EQ(e->SetVector("shift", shift), GfxResult::Ok);
  });
  // Red is expected up to pixel 15: 0 to 7 read beyond the left edge, where clamping repeats the
  // band. The probes go on to the right end, as a draw reading its own output could carry the red
  // on in steps of 8.
  std::vector<Probe> probes;
  for (std::uint32_t x = 0; x < kWide; x += 4) {
    probes.push_back(Probe{x, 8, x < 2 * kBand ? 0xFFFF0000 : 0xFF000000});
  }
  d.Check(surface.Get(), probes);
}

// A texture parameter never set, and one set back to none after a texture, read white:
// the quads show their tint, not black and not the texture drawn before.
void TextureParameterWithoutTextureReadsWhite(CaseDevice& d) {
  const GfxRef<GfxTexture> blue = d.Target(Format::A8R8G8B8);
  const GfxRef<GfxSurface> blueSurface = CaseDevice::Level0(blue.Get());
  const GfxRef<GfxSurface> back = d.BackBuffer();
  ASSERT_EQ(d.Device()->SetRenderTarget(0, blueSurface.Get()), GfxResult::Ok);
  d.Clear(kClearTarget, 0xFF0000FF);
  // Back to the screen before sampling, so that the blue texture is no longer the target.
  ASSERT_EQ(d.Device()->SetRenderTarget(0, back.Get()), GfxResult::Ok);
  d.Clear(kClearTarget, 0xFF000000);
  d.Set(RenderState::AlphaBlendEnable, 0);
  d.Set(RenderState::CullMode, RenderValue(Cull::None));
  // Must come first: once a later draw has set the parameter, it can no longer stand for one never
  // set.
  d.DrawQuad("Textured", d.Quad(-1, 1, -0.5f, -1), {0.4f, 0.6f, 0.8f, 1});
  d.DrawQuad("Textured", d.Quad(-0.5f, 1, 0, -1), {1, 1, 1, 1},
             [&](GfxEffect* e) { EXPECT_EQ(e->SetTexture("rur1", blue.Get()), GfxResult::Ok); });
  // Follows the blue quad on purpose: a binding left over from it would show blue here in place of
  // the tint.
  d.DrawQuad("Textured", d.Quad(0, 1, 1, -1), {0.2f, 0.4f, 0.6f, 1},
             [&](GfxEffect* e) { EXPECT_EQ(e->SetTexture("rur1", nullptr), GfxResult::Ok); });
  d.Check(back.Get(),
          {Probe{W / 8, H / 2, test::Argb(1, 0.4f, 0.6f, 0.8f)}, Probe{3 * W / 8, H / 2, 0xFF0000FF},
           Probe{3 * W / 4, H / 2, test::Argb(1, 0.2f, 0.4f, 0.6f)}});
}

// A row of the table. The function reports through gtest's assertions, so it returns nothing.
struct DeviceCase {
  const char* name;
  void (*run)(CaseDevice&);
};

// A case runs only if it is listed here. Its name becomes part of a gtest name, so it must be
// unique and made of letters, digits and underscores.
const DeviceCase kCases[] = {
    {"ClearColors", ClearColors},
    {"TrianglePerVertexFormat", TrianglePerVertexFormat},
    {"BlendOneOne", BlendOneOne},
    {"BlendZeroSrcColor", BlendZeroSrcColor},
    {"BlendSrcAlphaInvSrcAlpha", BlendSrcAlphaInvSrcAlpha},
    {"DepthTestAndWrite", DepthTestAndWrite},
    {"CullNoneAndClockwise", CullNoneAndClockwise},
    {"ColorMaskRedOnly", ColorMaskRedOnly},
    {"ThreeTargetsInOneDraw", ThreeTargetsInOneDraw},
    {"R32FReadBackExactly", R32FReadBackExactly},
    {"PngFourCorners", PngFourCorners},
    {"TargetSampledKeepsOrientation", TargetSampledKeepsOrientation},
    {"ResetToNewSize", ResetToNewSize},
    {"SamplingItsOwnTargetReadsACopy", SamplingItsOwnTargetReadsACopy},
    {"TextureParameterWithoutTextureReadsWhite", TextureParameterWithoutTextureReadsWhite},
};

struct CaseOnBackend {
  DeviceCase deviceCase;
  BackendKind backend;
};

// Found by gtest through the argument's namespace, so it has to stay beside CaseOnBackend;
// failures then name the case instead of dumping its bytes.
void PrintTo(const CaseOnBackend& c, std::ostream* os) {
  *os << c.deviceCase.name << " on " << test::BackendName(c.backend);
}

// Pairs the 15 cases with both backends, 30 runs in all, the two runs of a case next to each
// other.
std::vector<CaseOnBackend> AllCases() {
  std::vector<CaseOnBackend> all;
  for (const DeviceCase& c : kCases) {
    for (BackendKind b : {BackendKind::Headless, BackendKind::OpenGL}) {
      all.push_back({c, b});
    }
  }
  return all;
}

class DeviceCaseTest : public ::testing::TestWithParam<CaseOnBackend> {};

TEST_P(DeviceCaseTest, DrawsAsComputed) {
  // A new device for each run, so states, targets and a reset in one case cannot reach the next.
  CaseDevice d(GetParam().backend);
  if (GetParam().backend == BackendKind::OpenGL) {
    // Asked for only in the OpenGL runs, and ahead of the Ready assertion and the case itself.
    QUILL_REQUIRE_GL(d.Window());
  }
  ASSERT_TRUE(d.Ready());
  GetParam().deviceCase.run(d);
  // Reached even when an ASSERT inside the case fails, since that returns from the case function
  // only; GL errors are then reported as well.
  d.ExpectNoGlErrors();
}

INSTANTIATE_TEST_SUITE_P(BothBackends, DeviceCaseTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<CaseOnBackend>& info) {
                           // The backend is part of the name because both runs of a case share its
                           // first half, and gtest wants names unique within a suite.
                           return std::string(info.param.deviceCase.name) + "_" +
                                  test::BackendName(info.param.backend);
                         });

} // namespace
} // namespace plat::gfx
