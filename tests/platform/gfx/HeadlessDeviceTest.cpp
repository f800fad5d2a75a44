/*
 * Pins down which calls the headless graphics device accepts, which result code it gives for the
 * others, and what it writes into its records. Many tests are tables: a row names one change to a
 * good setup, and the loop applies it, makes the call and compares the result. The draw tests
 * start from QuadInPass, which leaves a device inside an open scene and effect pass; one good draw
 * comes first, so that a later refusal can be laid to the row's change. Draws(), Clears() and
 * PresentCount() show whether a refused call left a trace. The remaining tests are fixed sequences
 * in which a call depends on the state left by those before it.
 */
#include "support/platform/GfxTestSupport.h"

#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/headless/HeadlessSystem.h"
#include "platform/gfx/headless/HeadlessTexture.h"
#include "support/ScopedEnv.h"

#include <functional>
#include <optional>
#include <vector>

namespace plat::gfx {
namespace {

using test::MakeDevice;
using test::Quad;
using test::QuadVertex;
using test::WindowedParams;

TEST(HeadlessDeviceTest, CreationChecksThePresentParameters) {
  // A row holds only its departure from WindowedParams(): the loop hands change a fresh copy, so
  // no edit carries over to the next row.
  struct Case {
    std::string name;
    std::function<void(PresentParams&)> change;
    GfxResult expected;
  };
  const std::vector<Case> cases = {
      {"windowed, desktop format", [](PresentParams&) {}, GfxResult::Ok},
      {"full screen X8R8G8B8 at 60 Hz",
       [](PresentParams& p) {
         // The 60 Hz is accepted because windowed is false; the same rate in a windowed row below
         // is refused. The format has to be named too, as the row that only turns windowed off
         // shows.
         p.windowed = false;
         p.backBufferFormat = Format::X8R8G8B8;
         p.refreshRate = 60;
         p.presentationInterval = PresentInterval::Immediate;
       },
       GfxResult::Ok},
      {"full screen needs a format", [](PresentParams& p) { p.windowed = false; }, GfxResult::InvalidCall},
      {"windowed takes no refresh rate", [](PresentParams& p) { p.refreshRate = 60; },
       GfxResult::InvalidCall},
      {"zero width", [](PresentParams& p) { p.backBufferWidth = 0; }, GfxResult::InvalidCall},
      {"absurd height", [](PresentParams& p) { p.backBufferHeight = 100000; }, GfxResult::InvalidCall},
      {"depth buffer without a format", [](PresentParams& p) { p.autoDepthStencilFormat = Format::Unknown; },
       GfxResult::InvalidCall},
      {"depth buffer of a colour format", [](PresentParams& p) { p.autoDepthStencilFormat = Format::R32F; },
       GfxResult::NotAvailable},
      {"back buffer of a float format", [](PresentParams& p) { p.backBufferFormat = Format::R32F; },
       GfxResult::NotAvailable},
  };
  GfxRef<GfxSystem> system = GfxRef<GfxSystem>::Adopt(CreateGfxSystem());
  for (const Case& c : cases) {
    PresentParams p = WindowedParams();
    c.change(p);
    GfxRef<GfxDevice> device;
    EXPECT_EQ(system->CreateDevice(0, p, device.Out()), c.expected) << c.name;
    // Checked beside the result code so that an error returned together with a device, or Ok
    // without one, fails the row.
    EXPECT_EQ(static_cast<bool>(device), c.expected == GfxResult::Ok) << c.name;
  }
  GfxRef<GfxDevice> device;
  // The parameters are the ones the first row passed with, so the refusal can only come from
  // adapter 1.
  EXPECT_EQ(system->CreateDevice(1, WindowedParams(), device.Out()), GfxResult::InvalidCall);
}

// The program's device (the one the environment picks) draws for as long as the
// program runs, and writes nothing down; a test's own does.
TEST(HeadlessDeviceTest, OnlyATestsDeviceWritesItsFramesDown) {
  // Has to stand before the table: CreateGfxSystem() runs while cases is being filled, and it is
  // then that the environment picks the device.
  const quill::test::ScopedEnv headless("QUILL_VIDEO", "headless");
  struct Case {
    const char* name;
    // A raw pointer only until the loop adopts it into a GfxRef, which then owns the system. A row
    // can therefore be run once.
    GfxSystem* system;
    bool writesDown;
  };
  const Case cases[] = {{"picked by the environment", CreateGfxSystem(), false},
                        {"a test's own", new HeadlessSystem(), true}};
  for (const Case& c : cases) {
    GfxRef<GfxSystem> system = GfxRef<GfxSystem>::Adopt(c.system);
    GfxRef<GfxDevice> device;
    ASSERT_EQ(system->CreateDevice(0, WindowedParams(), device.Out()), GfxResult::Ok) << c.name;
    // Clears() is asked of the headless class, so the row stops if the device turns out to be of
    // another kind. For the first row this also proves that the environment variable took effect.
    auto* const headless = dynamic_cast<HeadlessDevice*>(device.Get());
    ASSERT_NE(headless, nullptr) << c.name;
    EXPECT_EQ(device->Clear(kClearTarget, 0, 1.0f, 0), GfxResult::Ok) << c.name;
    // The clear itself succeeds in both rows; only the record differs, one entry for the test's
    // own device and none for the other.
    EXPECT_EQ(headless->Clears().size(), c.writesDown ? 1u : 0u) << c.name;
  }
}

TEST(HeadlessDeviceTest, StartsWithTheBackBufferDepthBufferAndDefaultStates) {
  // A device made without sizes is 1024 wide (the render target test reads that back), so 800 and
  // 600 below can only come from these parameters.
  auto device = MakeDevice(WindowedParams(800, 600));
  GfxRef<GfxSurface> target, depth;
  ASSERT_EQ(device->GetRenderTarget(0, target.Out()), GfxResult::Ok);
  ASSERT_EQ(device->GetDepthStencilSurface(depth.Out()), GfxResult::Ok);
  EXPECT_EQ(target->GetDesc().width, 800u);
  EXPECT_EQ(target->GetDesc().format, Format::X8R8G8B8);
  EXPECT_EQ(depth->GetDesc().format, Format::D24S8);
  GfxRef<GfxSurface> none;
  // An empty slot is NotFound, not InvalidCall: slot 1 exists but nothing is bound to it at the
  // start.
  EXPECT_EQ(device->GetRenderTarget(1, none.Out()), GfxResult::NotFound);
  EXPECT_FALSE(none);
  Viewport v;
  device->GetViewport(&v);
  EXPECT_EQ(v, (Viewport{0, 0, 800, 600, 0, 1}));
  // Starts at 0, so a GetRenderState that left it untouched would fail the check for 1.
  std::uint32_t value = 0;
  device->GetRenderState(RenderState::ZEnable, &value);
  EXPECT_EQ(value, 1u);
  device->GetRenderState(RenderState::CullMode, &value);
  EXPECT_EQ(value, RenderValue(Cull::CounterClockwise));
}

TEST(HeadlessDeviceTest, RenderStatesTakeOnlyTheirValues) {
  auto device = MakeDevice();
  struct Case {
    RenderState state;
    std::uint32_t value;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {RenderState::SrcBlend, RenderValue(Blend::SrcAlpha), true},
      {RenderState::DestBlend, RenderValue(Blend::InvSrcAlpha), true},
      {RenderState::SrcBlend, RenderValue(Blend::Zero), true},
      {RenderState::DestBlend, RenderValue(Blend::SrcColor), true},
      {RenderState::DestBlend, 0, false},
      {RenderState::SrcBlend, 7, false},
      {RenderState::AlphaBlendEnable, 1, true},
      {RenderState::ZWriteEnable, 2, false},
      {RenderState::CullMode, RenderValue(Cull::None), true},
      {RenderState::CullMode, RenderValue(Cull::Clockwise), true},
      {RenderState::CullMode, 4, false},
      {RenderState::ColorWriteEnable, kColorWriteRed, true},
      {RenderState::ColorWriteEnable, kColorWriteAll, true},
      {RenderState::ColorWriteEnable, 16, false},
      {static_cast<RenderState>(99), 0, false},
  };
  // One device serves the whole table, so a state keeps the value of the last accepted row.
  // CullMode 4, for instance, follows Clockwise: the refused call has to leave Clockwise in place,
  // and before is read anew in each row to know that.
  for (const Case& c : cases) {
    std::uint32_t before = 0, after = 0;
    device->GetRenderState(c.state, &before);
    EXPECT_EQ(device->SetRenderState(c.state, c.value), c.accepted ? GfxResult::Ok : GfxResult::InvalidCall)
        << static_cast<int>(c.state) << " = " << c.value;
    device->GetRenderState(c.state, &after);
    EXPECT_EQ(after, c.accepted ? c.value : before) << static_cast<int>(c.state) << " = " << c.value;
  }
}

TEST(HeadlessDeviceTest, TexturesAndSurfacesFollowTheFormatRules) {
  auto device = MakeDevice();
  struct Case {
    std::string name;
    std::uint32_t levels, usage;
    Format format;
    Pool pool;
    GfxResult expected;
  };
  // Each refused row differs from an accepted one in a single argument. Against "colour target",
  // "managed target" changes the pool, "depth format as a colour target" the format, "both usages"
  // the usage bits and "mip chain" the level count; "colour format as depth" changes the format of
  // "depth texture", and "index format" that of "plain texture". A new row should keep to this, or
  // its refusal no longer says which rule was met.
  const std::vector<Case> cases = {
      {"colour target", 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, GfxResult::Ok},
      {"float target", 1, kUsageRenderTarget, Format::R32F, Pool::Default, GfxResult::Ok},
      {"depth texture", 1, kUsageDepthStencil, Format::D24S8, Pool::Default, GfxResult::Ok},
      {"plain texture", 1, 0, Format::A8R8G8B8, Pool::Managed, GfxResult::Ok},
      {"managed target", 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Managed, GfxResult::InvalidCall},
      {"depth format as a colour target", 1, kUsageRenderTarget, Format::D24S8, Pool::Default,
       GfxResult::InvalidCall},
      {"colour format as depth", 1, kUsageDepthStencil, Format::R32F, Pool::Default, GfxResult::InvalidCall},
      {"both usages", 1, kUsageRenderTarget | kUsageDepthStencil, Format::A8R8G8B8, Pool::Default,
       GfxResult::InvalidCall},
      {"mip chain", 0, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, GfxResult::InvalidCall},
      {"index format", 1, 0, Format::Index16, Pool::Managed, GfxResult::InvalidCall},
  };
  for (const Case& c : cases) {
    GfxRef<GfxTexture> texture;
    EXPECT_EQ(device->CreateTexture(64, 32, c.levels, c.usage, c.format, c.pool, texture.Out()), c.expected)
        << c.name;
    EXPECT_EQ(static_cast<bool>(texture), c.expected == GfxResult::Ok) << c.name;
  }
  GfxRef<GfxSurface> surface;
  EXPECT_EQ(device->CreateDepthStencilSurface(256, 256, Format::D24S8, true, surface.Out()), GfxResult::Ok);
  // A colour format is InvalidCall in this call, while the automatic depth buffer of the same
  // format makes CreateDevice answer NotAvailable.
  EXPECT_EQ(device->CreateDepthStencilSurface(256, 256, Format::R32F, true, surface.Out()),
            GfxResult::InvalidCall);
  // The reference still held the surface of the good call when it was passed again, so this checks
  // that a refused creation leaves it empty instead of showing the old surface.
  EXPECT_FALSE(surface);
}

TEST(HeadlessDeviceTest, DeclarationsRefuseMalformedLayouts) {
  auto device = MakeDevice();
  using E = VertexElement;
  // Stream 0, offset 0, three floats: it fills bytes 0 to 11, so 12 is the first offset free for
  // the next element.
  const E position{0, 0, DeclType::Float3, DeclUsage::Position, 0};
  struct Case {
    std::string name;
    std::vector<E> elements;
    bool accepted;
  };
  // The skinned layout packs its elements without gaps: 12 + 12 + 8 + 8 + 16 + 16 = 72 bytes. In
  // "overlapping bytes" the two floats at 8 cover bytes 8 to 15 and run into the position's last
  // four. In "unaligned offset" 14 is clear of the position but no multiple of four. The last two
  // rows have sound offsets and fail on the stream number 9 and the usage index 8 alone.
  const std::vector<Case> cases = {
      {"skinned layout",
       {position,
        {0, 12, DeclType::Float3, DeclUsage::Normal, 0},
        {0, 24, DeclType::Float2, DeclUsage::TexCoord, 0},
        {0, 32, DeclType::Float2, DeclUsage::TexCoord, 1},
        {0, 40, DeclType::Float4, DeclUsage::BlendIndices, 0},
        {0, 56, DeclType::Float4, DeclUsage::BlendWeight, 0}},
       true},
      {"empty", {}, false},
      {"same usage twice", {position, {0, 12, DeclType::Float3, DeclUsage::Position, 0}}, false},
      {"overlapping bytes", {position, {0, 8, DeclType::Float2, DeclUsage::TexCoord, 0}}, false},
      {"unaligned offset", {position, {0, 14, DeclType::Float2, DeclUsage::TexCoord, 0}}, false},
      {"stream out of range", {{9, 0, DeclType::Float3, DeclUsage::Position, 0}}, false},
      {"texture coordinate 8", {position, {0, 12, DeclType::Float2, DeclUsage::TexCoord, 8}}, false},
  };
  for (const Case& c : cases) {
    GfxRef<GfxVertexDeclaration> declaration;
    EXPECT_EQ(device->CreateVertexDeclaration(c.elements, declaration.Out()),
              c.accepted ? GfxResult::Ok : GfxResult::InvalidCall)
        << c.name;
  }
}

TEST(HeadlessDeviceTest, BuffersLockOnceAndOnlyInsideThemselves) {
  auto device = MakeDevice();
  GfxRef<GfxVertexBuffer> vb;
  ASSERT_EQ(device->CreateVertexBuffer(96, kUsageWriteOnly, Pool::Managed, vb.Out()), GfxResult::Ok);
  void* data = nullptr;
  // 90 + 8 = 98, two bytes past the end of the 96-byte buffer.
  EXPECT_EQ(vb->Lock(90, 8, &data), GfxResult::InvalidCall);
  EXPECT_EQ(data, nullptr);
  // A size of 0 does not excuse the offset: 97 is already outside the buffer.
  EXPECT_EQ(vb->Lock(97, 0, &data), GfxResult::InvalidCall);
  // Neither refused lock left the buffer locked, so there is nothing to unlock.
  EXPECT_EQ(vb->Unlock(), GfxResult::InvalidCall);
  ASSERT_EQ(vb->Lock(48, 0, &data), GfxResult::Ok);
  void* again = nullptr;
  // One lock at a time for the buffer. The refused second one does not count either: a single
  // Unlock below ends the locking and the next is refused.
  EXPECT_EQ(vb->Lock(0, 0, &again), GfxResult::InvalidCall);
  EXPECT_EQ(vb->Unlock(), GfxResult::Ok);
  EXPECT_EQ(vb->Unlock(), GfxResult::InvalidCall);

  GfxRef<GfxIndexBuffer> ib;
  // Twelve bytes would hold six 16-bit indices; it is the colour format that is refused.
  EXPECT_EQ(device->CreateIndexBuffer(12, kUsageWriteOnly, Format::A8R8G8B8, Pool::Managed, ib.Out()),
            GfxResult::InvalidCall);
  EXPECT_EQ(device->CreateVertexBuffer(0, 0, Pool::Managed, vb.Out()), GfxResult::InvalidCall);
  EXPECT_EQ(device->CreateVertexBuffer(16, kUsageRenderTarget, Pool::Managed, vb.Out()),
            GfxResult::InvalidCall);
  // A size of 2^31 - 1 bytes is a well-formed request that cannot be met, so it gets a memory
  // error, unlike the zero size and the wrong usage above.
  EXPECT_EQ(device->CreateVertexBuffer(0x7FFFFFFF, 0, Pool::Managed, vb.Out()), GfxResult::OutOfVideoMemory);
}

// A device in a scene and an effect pass, the quad drawn once: where the draw checks
// start from.
struct QuadInPass {
  // Does not draw yet: the tests make the first draw themselves and assert it, which also shows
  // that the unchecked calls in this constructor worked. Recording is switched off before the quad
  // and the effect exist, so nothing from the setup can be written down.
  explicit QuadInPass(bool recording = true) : device(MakeDevice()) {
    if (!recording) {
      device->SetRecording(false);
    }
    quad.emplace(device.Get());
    effect = test::EffectFromText(device.Get(), test::kPassEffect);
    device->BeginScene();
    effect->Begin(nullptr);
    effect->BeginPass(0);
  }
  // Declared first, so it is destroyed last: the effect and the quad let go of their objects while
  // the device still stands.
  GfxRef<HeadlessDevice> device;
  // Optional because the quad needs the finished device, with its recording already set, and so is
  // built in the constructor's body.
  std::optional<Quad> quad;
  GfxRef<GfxEffect> effect;
};

// A draw that would go through, spoiled one way at a time: each spoiled draw fails
// and leaves no record.
TEST(HeadlessDeviceTest, DrawsAreCheckedAgainstEverythingBound) {
  struct Case {
    std::string name;
    std::function<void(HeadlessDevice&, Quad&, GfxEffect&)> spoil;
    // The defaults are the quad's good draw: four vertices and two triangles, which is six indices
    // from index 0. Rows give these fields by position and stop at the one they spoil, so "0, 0,
    // 3" means base vertex 0, lowest index 0 and three vertices.
    std::int32_t baseVertex = 0;
    std::uint32_t minIndex = 0, numVertices = 4, startIndex = 0, primitives = 2;
  };
  // Byte 10 is the sixth 16-bit index, the quad's last. It is rewritten after a draw has already
  // passed with the same buffer, so the device has to look at the contents again and may not rely
  // on the buffer being the same object.
  const auto writeIndex = [](Quad& q, std::uint16_t value) {
    void* data = nullptr;
    q.indices->Lock(10, 2, &data);
    std::memcpy(data, &value, 2);
    q.indices->Unlock();
  };
  // The rows that only change numbers, traced: three vertices from 0 allow indices 0 to 2, but the
  // quad uses 3; three from 1 allow 1 to 3, but it uses 0. Base vertex 1 turns index 3 into vertex
  // 4 of a buffer that ends at 3, and base -1 turns index 0 into vertex -1. Starting at index 1,
  // two triangles need indices 1 to 6, and the last one there is 5.
  const std::vector<Case> cases = {
      {"outside a scene", [](HeadlessDevice& d, Quad&, GfxEffect&) { d.EndScene(); }},
      {"outside an effect pass", [](HeadlessDevice&, Quad&, GfxEffect& e) { e.EndPass(); }},
      {"no declaration", [](HeadlessDevice& d, Quad&, GfxEffect&) { d.SetVertexDeclaration(nullptr); }},
      {"no vertex stream", [](HeadlessDevice& d, Quad&, GfxEffect&) { d.SetStreamSource(0, nullptr, 0, 0); }},
      {"stride shorter than a vertex",
       [](HeadlessDevice& d, Quad& q, GfxEffect&) { d.SetStreamSource(0, q.vertices.Get(), 0, 20); }},
      {"no indices", [](HeadlessDevice& d, Quad&, GfxEffect&) { d.SetIndices(nullptr); }},
      {"vertex buffer locked",
       [](HeadlessDevice&, Quad& q, GfxEffect&) {
         // The lock stays open when the lambda returns; that open lock is what the draw has to
         // notice.
         void* p = nullptr;
         q.vertices->Lock(0, 0, &p);
       }},
      {"index past the vertices", [&](HeadlessDevice&, Quad& q, GfxEffect&) { writeIndex(q, 4); }},
      {"index beyond the declared range", [](HeadlessDevice&, Quad&, GfxEffect&) {}, 0, 0, 3},
      {"index below the declared range", [](HeadlessDevice&, Quad&, GfxEffect&) {}, 0, 1, 3},
      {"base vertex past the buffer", [](HeadlessDevice&, Quad&, GfxEffect&) {}, 1},
      {"negative base vertex", [](HeadlessDevice&, Quad&, GfxEffect&) {}, -1},
      {"more triangles than indices", [](HeadlessDevice&, Quad&, GfxEffect&) {}, 0, 0, 4, 1},
      {"no triangles", [](HeadlessDevice&, Quad&, GfxEffect&) {}, 0, 0, 4, 0, 0},
      {"second target of another size",
       [](HeadlessDevice& d, Quad&, GfxEffect&) {
         GfxRef<GfxTexture> t;
         d.CreateTexture(64, 64, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, t.Out());
         GfxRef<GfxSurface> s;
         t->GetSurfaceLevel(0, s.Out());
         // Target 0 is still the back buffer, 1024 wide, so a 64 by 64 surface beside it does not
         // match. The references t and s end with the lambda, and from then on the device's
         // binding keeps the texture alive.
         d.SetRenderTarget(1, s.Get());
       }},
      {"depth smaller than the target",
       [](HeadlessDevice& d, Quad&, GfxEffect&) {
         GfxRef<GfxSurface> s;
         d.CreateDepthStencilSurface(256, 256, Format::D24S8, true, s.Out());
         d.SetDepthStencilSurface(s.Get());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, because a spoiled binding, lock or index would otherwise carry over
    // into the next.
    QuadInPass in;
    auto& device = in.device;
    Quad& quad = *in.quad;
    auto& effect = in.effect;
    // Without this good draw a refusal below could come from the setup and not from the row's
    // change.
    ASSERT_EQ(quad.Draw(device.Get()), GfxResult::Ok);
    c.spoil(*device.Get(), quad, *effect.Get());
    EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, c.baseVertex, c.minIndex,
                                           c.numVertices, c.startIndex, c.primitives),
              GfxResult::InvalidCall);
    // The one record is the good draw's; the refused draw must not add a second.
    EXPECT_EQ(device->Draws().size(), 1u);
    effect->EndPass();
  }
}

// The same call drawn again after binding: the objects it passed with bound once more
// are no change, but any other object in their place is checked as if it were the first
// draw, whatever the call's numbers.
TEST(HeadlessDeviceTest, ARepeatedDrawIsCheckedAgainstWhatWasBoundSince) {
  struct Case {
    std::string name;
    std::function<void(HeadlessDevice&, Quad&)> bind;
    GfxResult expected;
  };
  const auto bindAgain = [](HeadlessDevice& d, Quad& q) {
    d.SetVertexDeclaration(q.declaration.Get());
    d.SetStreamSource(0, q.vertices.Get(), 0, sizeof(QuadVertex));
    d.SetIndices(q.indices.Get());
  };
  // Every row is drawn with the same numbers, so only the bound objects can make the difference.
  // Three vertices are too few for the four declared. Starting at the second vertex also leaves
  // three of the quad's four. The fifth vertex is index 4, outside the declared 0 to 3. The wide
  // declaration ends at 20 + 16 = 36 bytes, more than the quad's stride.
  const std::vector<Case> cases = {
      {"the same objects", bindAgain, GfxResult::Ok},
      {"a vertex buffer of three vertices",
       [](HeadlessDevice& d, Quad&) {
         GfxRef<GfxVertexBuffer> shorter;
         d.CreateVertexBuffer(3 * sizeof(QuadVertex), kUsageWriteOnly, Pool::Managed, shorter.Out());
         d.SetStreamSource(0, shorter.Get(), 0, sizeof(QuadVertex));
       },
       GfxResult::InvalidCall},
      {"the same vertex buffer from its second vertex",
       [](HeadlessDevice& d, Quad& q) {
         d.SetStreamSource(0, q.vertices.Get(), sizeof(QuadVertex), sizeof(QuadVertex));
       },
       GfxResult::InvalidCall},
      {"indices naming a fifth vertex",
       [](HeadlessDevice& d, Quad&) {
         const std::uint16_t i[6] = {0, 1, 2, 2, 3, 4};
         GfxRef<GfxIndexBuffer> other;
         d.CreateIndexBuffer(sizeof i, kUsageWriteOnly, Format::Index16, Pool::Managed, other.Out());
         test::Upload(other.Get(), i, sizeof i);
         d.SetIndices(other.Get());
       },
       GfxResult::InvalidCall},
      {"a declaration reading past the stride",
       [](HeadlessDevice& d, Quad&) {
         const VertexElement wide[] = {
             {0, 0, DeclType::Float3, DeclUsage::Position, 0},
             {0, 12, DeclType::Float2, DeclUsage::TexCoord, 0},
             {0, 20, DeclType::Float4, DeclUsage::TexCoord, 1},
         };
         GfxRef<GfxVertexDeclaration> declaration;
         d.CreateVertexDeclaration(wide, declaration.Out());
         d.SetVertexDeclaration(declaration.Get());
       },
       GfxResult::InvalidCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuadInPass in;
    auto& device = in.device;
    Quad& quad = *in.quad;
    auto& effect = in.effect;
    ASSERT_EQ(quad.Draw(device.Get()), GfxResult::Ok);
    c.bind(*device.Get(), quad);
    EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2), c.expected);
    EXPECT_EQ(device->Draws().size(), c.expected == GfxResult::Ok ? 2u : 1u);
    // Bound back, the quad draws again.
    bindAgain(*device.Get(), quad);
    // A refusal must not stick: with the quad's own objects back in place the same call passes
    // again, even straight after a failed draw.
    EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2), GfxResult::Ok);
    effect->EndPass();
  }
}

// A device that writes nothing down passes a draw repeated with nothing changed at once;
// whatever changed since (a lock, a failure armed, other numbers, the pass or the scene
// ended, the device lost) is met as by a device that records.
TEST(HeadlessDeviceTest, ADeviceThatWritesNothingDownStillChecksARepeatedDraw) {
  // The change and the draw are separate fields because a row alters either the device's state or
  // the numbers of the call; the other stays as in the two good draws.
  struct Case {
    std::string name;
    std::function<void(HeadlessDevice&, Quad&, GfxEffect&)> change;
    std::function<GfxResult(HeadlessDevice&)> draw;
    GfxResult expected;
  };
  const auto same = [](HeadlessDevice& d) {
    return d.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2);
  };
  const auto nothing = [](HeadlessDevice&, Quad&, GfxEffect&) {};
  // A third triangle would need nine indices and the quad has six. The lost device is the odd row:
  // its draw is expected to answer Ok, so a caller cannot learn of the loss from a draw's result.
  const std::vector<Case> cases = {
      {"nothing", nothing, same, GfxResult::Ok},
      {"the indices locked",
       [](HeadlessDevice&, Quad& q, GfxEffect&) {
         void* data = nullptr;
         q.indices->Lock(0, 0, &data);
       },
       same, GfxResult::InvalidCall},
      {"a failure armed",
       [](HeadlessDevice& d, Quad&, GfxEffect&) {
         // An armed failure has to be looked at before a repeated draw is waved through, or it
         // would wait for some later call.
         d.FailNext(GfxCall::DrawIndexedPrimitive, GfxResult::DriverError);
       },
       same, GfxResult::DriverError},
      {"a third triangle asked for", nothing,
       [](HeadlessDevice& d) { return d.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 3); },
       GfxResult::InvalidCall},
      {"another primitive type asked for", nothing,
       [](HeadlessDevice& d) { return d.DrawIndexedPrimitive(static_cast<PrimitiveType>(5), 0, 0, 4, 0, 2); },
       GfxResult::InvalidCall},
      {"the pass ended", [](HeadlessDevice&, Quad&, GfxEffect& e) { e.EndPass(); }, same,
       GfxResult::InvalidCall},
      {"the scene ended", [](HeadlessDevice& d, Quad&, GfxEffect&) { d.EndScene(); }, same,
       GfxResult::InvalidCall},
      {"the device lost", [](HeadlessDevice& d, Quad&, GfxEffect&) { d.LoseDevice(); }, same, GfxResult::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuadInPass in(false);
    auto& device = in.device;
    Quad& quad = *in.quad;
    auto& effect = in.effect;
    ASSERT_EQ(quad.Draw(device.Get()), GfxResult::Ok);
    // The second good draw is the repeat that may pass at once. The change therefore meets a
    // device that has already taken that short way, not one still due for its first full check.
    ASSERT_EQ(same(*device.Get()), GfxResult::Ok);
    c.change(*device.Get(), quad, *effect.Get());
    EXPECT_EQ(c.draw(*device.Get()), c.expected);
    // Holds for the accepted draws as well, so in this test the result codes are the only sign of
    // what the device did.
    EXPECT_TRUE(device->Draws().empty());
  }
}

TEST(HeadlessDeviceTest, RenderTargetsBindUpToThreeAndSetTheViewport) {
  auto device = MakeDevice();
  GfxRef<GfxTexture> map;
  ASSERT_EQ(device->CreateTexture(256, 256, 1, kUsageRenderTarget, Format::R32F, Pool::Default, map.Out()),
            GfxResult::Ok);
  GfxRef<GfxSurface> surface, depthSurface, back;
  map->GetSurfaceLevel(0, surface.Out());
  device->GetRenderTarget(0, back.Out());
  // Slot 0 may not be emptied, while the depth surface further down may be set to null.
  EXPECT_EQ(device->SetRenderTarget(0, nullptr), GfxResult::InvalidCall);
  // The slots are 0, 1 and 2, so 3 is the first number out of range.
  EXPECT_EQ(device->SetRenderTarget(3, surface.Get()), GfxResult::InvalidCall);
  ASSERT_EQ(device->CreateDepthStencilSurface(256, 256, Format::D24S8, true, depthSurface.Out()),
            GfxResult::Ok);
  // The surfaces are not interchangeable, although both are 256 by 256: a depth surface cannot be
  // a colour target, nor a colour surface the depth buffer.
  EXPECT_EQ(device->SetRenderTarget(0, depthSurface.Get()), GfxResult::InvalidCall);
  EXPECT_EQ(device->SetDepthStencilSurface(surface.Get()), GfxResult::InvalidCall);

  ASSERT_EQ(device->SetRenderTarget(0, surface.Get()), GfxResult::Ok);
  Viewport v;
  device->GetViewport(&v);
  // Nobody set a viewport: binding target 0 resets it to the whole new target. Code that wants a
  // smaller one has to set it after the target.
  EXPECT_EQ(v, (Viewport{0, 0, 256, 256, 0, 1}));
  EXPECT_EQ(device->SetViewport({0, 0, 257, 256, 0, 1}), GfxResult::InvalidCall);
  // The rectangle fits, ending at 110 of 256; the depth range is refused because it runs
  // backwards, from 0.5 down to 0.25.
  EXPECT_EQ(device->SetViewport({10, 10, 100, 100, 0.5f, 0.25f}), GfxResult::InvalidCall);

  // Binding holds a reference, counted on the texture the surface belongs to.
  const std::uint32_t refs = map->RefCount();
  GfxRef<GfxSurface> got;
  ASSERT_EQ(device->GetRenderTarget(0, got.Out()), GfxResult::Ok);
  EXPECT_EQ(got.Get(), surface.Get());
  EXPECT_EQ(map->RefCount(), refs + 1);

  // The shadow-map pass: the map and its own depth surface, then back.
  ASSERT_EQ(device->SetDepthStencilSurface(depthSurface.Get()), GfxResult::Ok);
  EXPECT_EQ(device->Clear(kClearTarget | kClearZBuffer, 0xFFFFFFFF, 1.0f, 0), GfxResult::Ok);
  ASSERT_EQ(device->SetDepthStencilSurface(nullptr), GfxResult::Ok);
  // With no depth surface bound there is nothing for a depth clear to work on. The two calls after
  // it are refused for having no flags at all, and for a depth of 2.0 outside 0 to 1, though that
  // clear asks for colour only.
  EXPECT_EQ(device->Clear(kClearZBuffer, 0, 1.0f, 0), GfxResult::InvalidCall);
  EXPECT_EQ(device->Clear(0, 0, 1.0f, 0), GfxResult::InvalidCall);
  EXPECT_EQ(device->Clear(kClearTarget, 0, 2.0f, 0), GfxResult::InvalidCall);
  ASSERT_EQ(device->SetRenderTarget(0, back.Get()), GfxResult::Ok);
  device->GetViewport(&v);
  // Going back to the back buffer resets the viewport as well, from 256 to the full 1024.
  EXPECT_EQ(v.width, 1024u);
  ASSERT_EQ(device->Clears().size(), 1u);
  // The one accepted clear is recorded with the target bound at the time. The back buffer is bound
  // again by now, so a record that looked up the current target would show the wrong id.
  EXPECT_EQ(device->Clears()[0].targetIds[0], dynamic_cast<HeadlessTexture*>(map.Get())->Level0()->Id());
}

TEST(HeadlessDeviceTest, ScenesDoNotNestAndPresentWaitsForTheirEnd) {
  auto device = MakeDevice();
  EXPECT_EQ(device->EndScene(), GfxResult::InvalidCall);
  EXPECT_EQ(device->BeginScene(), GfxResult::Ok);
  EXPECT_EQ(device->BeginScene(), GfxResult::InvalidCall);
  EXPECT_EQ(device->Present(), GfxResult::InvalidCall);
  // One EndScene is enough: the refused BeginScene opened nothing that would need its own end.
  EXPECT_EQ(device->EndScene(), GfxResult::Ok);
  EXPECT_EQ(device->Present(), GfxResult::Ok);
  // The Present refused inside the scene is not counted.
  EXPECT_EQ(device->PresentCount(), 1u);
}

TEST(HeadlessDeviceTest, ToldFailuresComeBeforeAnyCheckAndRunOut) {
  auto device = MakeDevice();
  // The last argument is how many calls fail: the first two creations below do and the third, with
  // the same arguments, succeeds.
  device->FailNext(GfxCall::CreateVertexBuffer, GfxResult::OutOfVideoMemory, 2);
  GfxRef<GfxVertexBuffer> vb;
  EXPECT_EQ(device->CreateVertexBuffer(16, kUsageWriteOnly, Pool::Managed, vb.Out()),
            GfxResult::OutOfVideoMemory);
  EXPECT_FALSE(vb);
  EXPECT_EQ(device->CreateVertexBuffer(16, kUsageWriteOnly, Pool::Managed, vb.Out()),
            GfxResult::OutOfVideoMemory);
  EXPECT_EQ(device->CreateVertexBuffer(16, kUsageWriteOnly, Pool::Managed, vb.Out()), GfxResult::Ok);

  device->FailNext(GfxCall::Lock, GfxResult::DriverError);
  // Not null to begin with, so the check after the failed Lock proves that the call cleared the
  // pointer. The made-up address is compared and never read through.
  void* data = reinterpret_cast<void*>(1);
  EXPECT_EQ(vb->Lock(0, 0, &data), GfxResult::DriverError);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(vb->Lock(0, 0, &data), GfxResult::Ok);
  vb->Unlock();

  device->FailNext(GfxCall::Present, GfxResult::DriverError);
  EXPECT_EQ(device->Present(), GfxResult::DriverError);
  // A Present that was told to fail does not count as a frame shown.
  EXPECT_EQ(device->PresentCount(), 0u);
}

TEST(HeadlessDeviceTest, ObjectsOutlivingTheDeviceFailSafely) {
  GfxRef<GfxVertexBuffer> vb;
  GfxRef<GfxTexture> texture;
  {
    // The device lives only in this block. The buffer and the texture outside it do not keep it
    // alive; their references hold just the objects themselves.
    auto device = MakeDevice();
    ASSERT_EQ(device->CreateVertexBuffer(16, 0, Pool::Managed, vb.Out()), GfxResult::Ok);
    ASSERT_EQ(
        device->CreateTexture(8, 8, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, texture.Out()),
        GfxResult::Ok);
  }
  // The buffer has to learn that its device is gone: null is what a caller can test for, where a
  // kept pointer would dangle.
  EXPECT_EQ(vb->GetDevice(), nullptr);
  void* data = nullptr;
  EXPECT_EQ(vb->Lock(0, 0, &data), GfxResult::InvalidCall);
  GfxRef<GfxSurface> surface;
  // The texture can still be called, but handing out its surface takes a living device, so the
  // answer is an error and not a crash.
  EXPECT_EQ(texture->GetSurfaceLevel(0, surface.Out()), GfxResult::InvalidCall);
}

} // namespace
} // namespace plat::gfx
