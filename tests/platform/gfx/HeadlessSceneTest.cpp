/*
 * Draws a small two-pass frame on a headless device and checks what the device recorded of it.
 * DrawFrame fills two render targets, then samples them in a blended pass over the back buffer.
 * The fixture keeps objects that a device reset requires to be released apart from the managed
 * sphere and quad, which survive it. The tests cover a normal frame, a draw that samples its own
 * target, recovery from a lost device, and a reset of a working one.
 */
#include "support/platform/GfxTestSupport.h"

#include "platform/gfx/EffectLoader.h"
#include "platform/gfx/GfxMath.h"
#include "platform/gfx/GfxMesh.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/MeshShapes.h"
#include "platform/gfx/TextureLoader.h"
#include "support/TempDir.h"

#include <algorithm>
#include <numbers>

namespace plat::gfx {
namespace {

// Reaches the headless object behind the public interface, so its id can be compared with those in
// a DrawRecord. The pointer must be to a live headless resource, since the cast gives null for
// other objects.
std::uint32_t IdOf(GfxSurface* surface) {
  return dynamic_cast<HeadlessResource*>(surface)->Id();
}
std::uint32_t IdOf(GfxTexture* texture) {
  return dynamic_cast<HeadlessResource*>(texture)->Id();
}

// A small frame the way the renderer draws one: a sphere into a two-target G-buffer
// with a loaded texture, then a full-screen quad over the back buffer that reads the
// G-buffer with additive blending.
class HeadlessSceneTest : public ::testing::Test {
protected:
  HeadlessSceneTest() {
    // An 18-byte TGA header, then 2 x 2 pixels of 32 bits, which makes the 16 bytes appended
    // below. 0x28 gives 8 alpha bits and a top-left origin.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 32;
    tga[17] = 0x28;
    tga.append(16, '\x7F');
    crateFile = dir.Write("Textures/Crate.tga", tga).string();
    fillFile = dir.Write("Shaders/FillGBuffer.fx", std::string(test::kPassEffect)).string();
    // EXPECT, because an ASSERT returns a void expression, which a constructor may not do. The
    // sphere is made here and not in CreateDeviceResources because it is managed and outlives a
    // reset.
    EXPECT_EQ(CreateSphere(device.Get(), 5, 10, 10, sphere.Out()), GfxResult::Ok);
    CreateDeviceResources();
    MatrixTranslation(&world, 0, 0, 10);
    Matrix view, projection;
    MatrixLookAtLH(&view, {0, 5, -20}, {0, 0, 0}, {0, 1, 0});
    MatrixPerspectiveFovLH(&projection, std::numbers::pi_v<float> / 4, 320.0f / 240, 1, 2000);
    // World comes first, then view, then projection. The second product reads and writes wvp, so
    // MatrixMultiply must accept an output that is also an input.
    MatrixMultiply(&wvp, world, view);
    MatrixMultiply(&wvp, wvp, projection);
  }

  // What lives in the default pool, made after creation and after every reset.
  void CreateDeviceResources() {
    // Sizes come from the current parameters, so after a reset to 640x480 the targets match the
    // new back buffer.
    const PresentParams& p = device->Params();
    ASSERT_EQ(device->CreateTexture(p.backBufferWidth, p.backBufferHeight, 1, kUsageRenderTarget,
                                    Format::A8R8G8B8, Pool::Default, gbufferA.Out()),
              GfxResult::Ok);
    ASSERT_EQ(device->CreateTexture(p.backBufferWidth, p.backBufferHeight, 1, kUsageRenderTarget,
                                    Format::R32F, Pool::Default, depthTarget.Out()),
              GfxResult::Ok);
    gbufferA->GetSurfaceLevel(0, gbufferASurface.Out());
    depthTarget->GetSurfaceLevel(0, depthTargetSurface.Out());
    ASSERT_EQ(device->GetRenderTarget(0, backBuffer.Out()), GfxResult::Ok);
    ASSERT_EQ(CreateEffectFromFile(device.Get(), fillFile, fill.Out(), nullptr), GfxResult::Ok);
    ASSERT_EQ(CreateEffectFromFile(device.Get(), fillFile, sprite.Out(), nullptr), GfxResult::Ok);
    ASSERT_EQ(CreateTextureFromFileEx(device.Get(), crateFile, kSizeFromFile, kSizeFromFile, 1, 0,
                                      Format::Unknown, Pool::Default, crate.Out()),
              GfxResult::Ok);
  }

  // Must drop each reference that CreateDeviceResources takes: while default-pool objects are
  // held, Reset returns InvalidCall. The sphere and quad stay, being managed.
  void ReleaseDeviceResources() {
    for (GfxRef<GfxSurface>* s : {&gbufferASurface, &depthTargetSurface, &backBuffer}) {
      s->Reset();
    }
    gbufferA.Reset();
    depthTarget.Reset();
    fill.Reset();
    sprite.Reset();
    crate.Reset();
  }

  // Ignores the results of the calls along the way and returns that of Present, so on a lost
  // device it still runs to the end and reports DeviceLost.
  GfxResult DrawFrame() {
    GfxDevice* d = device.Get();
    d->SetRenderTarget(0, depthTargetSurface.Get());
    d->SetRenderTarget(1, gbufferASurface.Get());
    d->Clear(kClearTarget | kClearZBuffer, 0, 1.0f, 0);
    d->BeginScene();
    fill->SetTechnique("Basic");
    fill->Begin(nullptr);
    fill->BeginPass(0);
    fill->SetMatrix("gWVP", wvp);
    fill->SetMatrix("gWorld", world);
    fill->SetTexture("rur1", crate.Get());
    fill->SetFloat("brightness", 1.0f); // not in this effect: ignored
    fill->CommitChanges();
    sphere->DrawSubset(0);
    fill->EndPass();
    fill->End();
    d->EndScene();

    // Both G-buffer surfaces leave the target slots before their textures are sampled: slot 0
    // takes the back buffer and slot 1 is emptied. Left bound, they would make the composite a
    // draw that reads its own target.
    d->SetRenderTarget(0, backBuffer.Get());
    d->SetRenderTarget(1, nullptr);
    d->Clear(kClearTarget, 0, 1.0f, 0);
    d->BeginScene();
    d->SetRenderState(RenderState::SrcBlend, RenderValue(Blend::One));
    d->SetRenderState(RenderState::DestBlend, RenderValue(Blend::One));
    sprite->Begin(nullptr);
    sprite->BeginPass(0);
    sprite->SetTexture("rur1", gbufferA.Get());
    sprite->SetTexture("rur2", depthTarget.Get());
    sprite->SetFloat("gamma", 0.5f);
    sprite->CommitChanges();
    quad.Draw(d);
    sprite->EndPass();
    sprite->End();
    d->SetRenderState(RenderState::SrcBlend, RenderValue(Blend::SrcAlpha));
    d->SetRenderState(RenderState::DestBlend, RenderValue(Blend::InvSrcAlpha));
    d->EndScene();
    return d->Present();
  }

  quill::test::TempDir dir;
  std::string crateFile, fillFile;
  // Declared before the quad, which is built from it, and before the references to its objects.
  // Members are destroyed in reverse order, so those references go first.
  GfxRef<HeadlessDevice> device = test::MakeDevice(test::WindowedParams(320, 240));
  test::Quad quad{device.Get()};
  GfxRef<GfxMesh> sphere;
  GfxRef<GfxTexture> gbufferA, depthTarget, crate;
  GfxRef<GfxSurface> gbufferASurface, depthTargetSurface, backBuffer;
  GfxRef<GfxEffect> fill, sprite;
  Matrix world, wvp;
};

TEST_F(HeadlessSceneTest, RecordsWhatEachDrawOfAFrameSaw) {
  ASSERT_EQ(DrawFrame(), GfxResult::Ok);
  EXPECT_EQ(device->PresentCount(), 1u);
  ASSERT_EQ(device->Clears().size(), 2u);
  EXPECT_EQ(device->Clears()[0].flags, kClearTarget | kClearZBuffer);
  ASSERT_EQ(device->Draws().size(), 2u);

  const DrawRecord& gbuffer = device->Draws()[0];
  EXPECT_EQ(gbuffer.frame, 0u);
  // Slot 0 is the depth target and slot 1 the color one, as DrawFrame binds them; 0 marks an empty
  // slot.
  EXPECT_EQ(gbuffer.targetIds,
            (std::array<std::uint32_t, 3>{IdOf(depthTargetSurface.Get()), IdOf(gbufferASurface.Get()), 0}));
  EXPECT_NE(gbuffer.depthStencilId, 0u);
  // A sphere of 10 slices and 10 stacks has two caps of 10 triangles and 8 bands of 20: 20 + 160 =
  // 180.
  EXPECT_EQ(gbuffer.primitiveCount, 180u);
  EXPECT_EQ(gbuffer.effect.effect, fillFile);
  EXPECT_EQ(gbuffer.effect.technique, "Basic");
  EXPECT_EQ(gbuffer.effect.pass, "P0");
  EXPECT_EQ(gbuffer.effect.values.at("gWVP"), std::vector<float>(&wvp.m[0][0], &wvp.m[0][0] + 16));
  // Element 14 is row 3, column 2 of the flattened matrix (3 * 4 + 2), which holds the z
  // translation of 10.
  EXPECT_EQ(gbuffer.effect.values.at("gWorld")[14], 10.0f);
  EXPECT_EQ(gbuffer.effect.textures.at("rur1").label, crateFile);
  EXPECT_EQ(gbuffer.effect.textures.count("rur2"), 0u);
  EXPECT_EQ(gbuffer.viewport.width, 320u);
  EXPECT_FALSE(gbuffer.samplesBoundTarget);

  const DrawRecord& composite = device->Draws()[1];
  EXPECT_EQ(composite.target0, "back buffer");
  EXPECT_EQ(composite.targetIds[1], 0u);
  EXPECT_EQ(composite.State(RenderState::SrcBlend), RenderValue(Blend::One));
  EXPECT_EQ(composite.State(RenderState::DestBlend), RenderValue(Blend::One));
  EXPECT_EQ(composite.effect.textures.at("rur1").id, IdOf(gbufferA.Get()));
  EXPECT_EQ(composite.effect.textures.at("rur2").id, IdOf(depthTarget.Get()));
  EXPECT_EQ(composite.effect.values.at("gamma"), std::vector<float>{0.5f});
  EXPECT_EQ(composite.stride, sizeof(test::QuadVertex));
  EXPECT_FALSE(composite.samplesBoundTarget);
}

TEST_F(HeadlessSceneTest, FlagsADrawThatSamplesItsOwnTarget) {
  // This surface is level 0 of gbufferA, so the draw below writes to the same texture it samples.
  device->SetRenderTarget(0, gbufferASurface.Get());
  device->BeginScene();
  sprite->Begin(nullptr);
  sprite->BeginPass(0);
  sprite->SetTexture("rur1", gbufferA.Get());
  sprite->CommitChanges();
  ASSERT_EQ(quad.Draw(device.Get()), GfxResult::Ok);
  sprite->EndPass();
  sprite->End();
  EXPECT_TRUE(device->Draws().back().samplesBoundTarget);
}

TEST_F(HeadlessSceneTest, ALostDeviceIsResetOnceTheDefaultPoolIsReleased) {
  ASSERT_EQ(DrawFrame(), GfxResult::Ok);
  const std::size_t managed = device->LiveObjectCount(Pool::Managed);

  // Lost: drawing goes nowhere, presenting and resetting report the loss.
  device->LoseDevice();
  EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::DeviceLost);
  EXPECT_EQ(DrawFrame(), GfxResult::DeviceLost);
  EXPECT_EQ(device->Draws().size(), 2u);
  EXPECT_EQ(device->Reset(test::WindowedParams(640, 480)), GfxResult::DeviceLost);

  // Resettable, but not while default-pool objects are held.
  device->AllowReset();
  EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::DeviceNotReset);
  std::vector<std::string> blocking = device->ObjectsBlockingReset();
  std::sort(blocking.begin(), blocking.end());
  // The back buffer, the two target textures, the crate and both effects. The level surfaces held
  // on the targets add no entries of their own. Both lists are sorted so that the test does not
  // depend on their order.
  std::vector<std::string> expected = {"back buffer", "render target", "render target",
                                       crateFile,     fillFile,        fillFile};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(blocking, expected);
  EXPECT_EQ(device->Reset(test::WindowedParams(640, 480)), GfxResult::InvalidCall);
  EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::DeviceNotReset);
  // The refused reset let go of every binding: what needs a target refuses, and nothing
  // reads the target that is not there.
  EXPECT_EQ(device->SetViewport(Viewport{0, 0, 64, 64, 0.0f, 1.0f}), GfxResult::InvalidCall);
  GfxRef<GfxSurface> unbound;
  EXPECT_EQ(device->GetRenderTarget(0, unbound.Out()), GfxResult::NotFound);
  EXPECT_EQ(device->Clear(kClearTarget, 0, 1.0f, 0), GfxResult::Ok); // lost: goes nowhere

  ReleaseDeviceResources();
  EXPECT_TRUE(device->ObjectsBlockingReset().empty());
  // Makes one Reset fail although nothing blocks it. The device stays resettable, and the same
  // call then succeeds.
  device->FailNext(GfxCall::Reset, GfxResult::DriverError);
  EXPECT_EQ(device->Reset(test::WindowedParams(640, 480)), GfxResult::DriverError);
  EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::DeviceNotReset);
  ASSERT_EQ(device->Reset(test::WindowedParams(640, 480)), GfxResult::Ok);
  EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::Ok);
  // Of the four Reset calls so far, only the successful one is counted.
  EXPECT_EQ(device->ResetCount(), 1u);

  // The managed quad and sphere survived; states are back to their defaults.
  EXPECT_EQ(device->LiveObjectCount(Pool::Managed), managed);
  // DrawFrame left SrcAlpha in this state, so reading One shows that the reset restored it.
  std::uint32_t src = 0;
  device->GetRenderState(RenderState::SrcBlend, &src);
  EXPECT_EQ(src, RenderValue(Blend::One));

  CreateDeviceResources();
  ASSERT_EQ(DrawFrame(), GfxResult::Ok);
  // Records outlive the reset: two draws before the loss, none while lost, two now. The new frame
  // is number 1, so the lost Present did not advance the count.
  ASSERT_EQ(device->Draws().size(), 4u);
  const DrawRecord& composite = device->Draws()[3];
  EXPECT_EQ(composite.frame, 1u);
  EXPECT_EQ(composite.target0, "back buffer");
  EXPECT_EQ(composite.targetIds[0], IdOf(backBuffer.Get()));
  EXPECT_EQ(composite.viewport.width, 640u);
  EXPECT_EQ(device->Draws()[2].primitiveCount, 180u);
}

TEST_F(HeadlessSceneTest, ADisplayModeChangeResetsAWorkingDevice) {
  ReleaseDeviceResources();
  PresentParams full = test::WindowedParams(800, 600);
  full.windowed = false;
  full.backBufferFormat = Format::X8R8G8B8;
  full.refreshRate = 60;
  full.presentationInterval = PresentInterval::Immediate;
  // Only carried, never followed: a number stands in for the game's window.
  full.deviceWindow = reinterpret_cast<plat::Window*>(std::uintptr_t{0x5150});
  ASSERT_EQ(device->Reset(full), GfxResult::Ok);
  EXPECT_EQ(device->Params(), full);
  GfxRef<GfxSurface> back;
  device->GetRenderTarget(0, back.Out());
  EXPECT_EQ(back->GetDesc().width, 800u);
  EXPECT_EQ(back->GetDesc().format, Format::X8R8G8B8);
  // Bad parameters leave the device as it was.
  back.Reset();
  // The surface held in back was let go first, which leaves the zero width as the reason for this
  // refusal.
  EXPECT_EQ(device->Reset(test::WindowedParams(0, 600)), GfxResult::InvalidCall);
  EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::Ok);
  EXPECT_EQ(device->Params(), full);
}

} // namespace
} // namespace plat::gfx
