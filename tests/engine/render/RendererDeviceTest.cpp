/*
 * Runs the renderer against a headless device that records each draw, and checks start-up, target
 * sizes, a failed target, a lost device, a display mode change and the copies a frame takes of its
 * scene. The fixture supplies the renderer, device, video manager and scene; Frame() draws once
 * and returns the recorded draws, which Describe() turns into text. Render targets follow the
 * options and back buffer in force when they are created, so tests that change either release the
 * targets and create them again before checking sizes.
 */
#include "support/engine/RendererFixture.h"

#include "engine/core/CGame.h"
#include "engine/render/CCamera.h"
#include "platform/gfx/headless/HeadlessSystem.h"
#include "support/engine/FakeCameraWorld.h"
#include "support/engine/RecordingState.h"

namespace quill::test {
namespace {

// A scene with something in every pass: the G-buffer, a mask, the lit passes, a sprite.
class RendererDeviceTest : public RendererTest {
protected:
  RendererDeviceTest() {
    // The Add helpers return the stored instance, so flags are set in place. Group 3 is what gives
    // this crate its "mask3" draw.
    AddStatic(1, StaticMesh(kCrate)).outlineGroup = 3;
    AddSkinned(2, SkinnedMesh());
    AddStatic(3, StaticMesh(kCrate)).translucent = true;
    AddSprite(1, 5);
  }

  // The range is half open: Files(m, 0, 3) names resources 0, 1 and 2, and an empty range gives an
  // empty list. Each index in it must hold a resource, since the pointer is used unchecked.
  static std::vector<std::string> Files(const CVideoManager& manager, std::int32_t from, std::int32_t to) {
    std::vector<std::string> files;
    for (std::int32_t i = from; i < to; ++i) {
      files.push_back(FileName(manager.GetResource(i)->FileName()));
    }
    return files;
  }
  std::vector<std::uint32_t> States() const {
    std::vector<std::uint32_t> states;
    using plat::gfx::RenderState;
    for (const RenderState s : {RenderState::SrcBlend, RenderState::DestBlend, RenderState::AlphaBlendEnable,
                                RenderState::ZWriteEnable, RenderState::ZEnable}) {
      // Starts at 0 so that a read which stores nothing shows up as a mismatch: none of the
      // expected frame states is 0.
      std::uint32_t value = 0;
      device->GetRenderState(s, &value);
      states.push_back(value);
    }
    return states;
  }
};

// Values stand in the order States() reads them; a state added there needs its value at the same
// position here.
const std::vector<std::uint32_t> kFrameStates = {5, 6, 1, 1, 1}; // source alpha over inverse, depth on

TEST_F(RendererDeviceTest, InitLoadsThePassesInOrderAndSetsTheFrameStates) {
  // The fixture has already initialised the renderer. Shutting it down lets Init run again with an
  // empty video manager, whose resource numbers then show the load order from 0.
  renderer.Shutdown();
  CVideoManager fresh;
  fresh.SetDevice(device.Get());
  GameServices services = GameServices::Installed();
  services.video = &fresh;
  {
    // Has to be in force before Init, so that the passes load into the fresh manager. That manager
    // is declared outside the block and therefore outlives the scope.
    ScopedGameServices scope(services);
    device->Reset(device->Params()); // back to the device's defaults
    renderer.Init(device.Get(), nullptr, device->Params());
    EXPECT_EQ(States(), kFrameStates);
    EXPECT_EQ(Files(fresh, 0, fresh.ResourceCount()),
              (std::vector<std::string>{"Basic.fx",
                                        "StaticObjectOutline.fx",
                                        "renderShadows.fx",
                                        "renderShadowsAnimations.fx",
                                        "2DTexture.fx",
                                        "edgeDetectRed.fx",
                                        "edgeDetectGreen.fx",
                                        "edgeDetectOrange.fx",
                                        "loadingscreen0.png",
                                        "Trololo.png",
                                        "projectShadows.fx",
                                        "blurShadows.fx",
                                        "BitmapFontShader.fx",
                                        "renderNormals.fx",
                                        "renderNormalsAnimations.fx",
                                        "renderDepth.fx",
                                        "renderDepthAnimations.fx",
                                        "renderStencil.fx",
                                        "renderStencilAnimations.fx",
                                        "FillGBuffer.fx",
                                        "FillGBufferAnimated.fx",
                                        "FillGBufferShift.fx",
                                        "FillGBufferAnimatedShift.fx",
                                        "FillGBufferShift2.fx",
                                        "FillGBufferAnimatedShift2.fx",
                                        "outlineShader.fx",
                                        "diffuseShader.fx",
                                        "diffuseAnimatedShader.fx"}));
    EXPECT_EQ(renderer.ShadowQuality(), 2);
    EXPECT_EQ(renderer.ShadowBlur(), 1);
    EXPECT_EQ(renderer.ScreenFilter(), 0);
    EXPECT_EQ(renderer.Saturation(), 1.0f);
    EXPECT_TRUE(renderer.NormalProjection());
    ASSERT_NE(renderer.Mesh().Sphere(), nullptr);
    // Two poles and 90 ring vertices make 92.
    EXPECT_EQ(renderer.Mesh().Sphere()->GetNumVertices(), 2u + 10u * 9u);
    ASSERT_NE(renderer.Mesh().StaticDeclaration(), nullptr);
    EXPECT_EQ(renderer.Mesh().StaticDeclaration()->GetElements().size(), 4u);
    EXPECT_EQ(renderer.Mesh().SkinnedDeclaration()->GetElements().back().offset, 56u);
    // The renderer lets go first, then the fresh manager drops its device objects, both while the
    // scope still names that manager.
    renderer.Shutdown();
    fresh.OnLostDevice();
  }
  // Runs after the scope has closed, so the renderer leaves the test initialised, as it entered
  // it.
  renderer.Init(device.Get(), nullptr, device->Params());
}

TEST_F(RendererDeviceTest, TheTargetsHaveTheBackBuffersSizeAndTheShadowMapsTheQualitysSize) {
  // Gives the size of a target's top level. The null check lets a missing target fail the
  // comparison instead of crashing the test.
  const auto size = [&](RenderTargetId id) {
    plat::gfx::GfxTexture* texture = renderer.Targets().Texture(id);
    plat::gfx::SurfaceDesc desc;
    if (texture != nullptr) {
      texture->GetLevelDesc(0, &desc);
    }
    return std::pair{desc.width, desc.height};
  };
  EXPECT_EQ(size(RenderTargetId::GBufferA), (std::pair{1024u, 768u}));
  EXPECT_EQ(size(RenderTargetId::BlurBuffer), (std::pair{1024u, 768u}));
  // Shadow maps ignore the back buffer's size: quality 2 gives 512 and quality 3 gives 1024,
  // square in both cases.
  EXPECT_EQ(size(RenderTargetId::ShadowMap1), (std::pair{512u, 512u}));
  // A quality above 3 is held to 3; the maps change size with the next targets.
  renderer.SetGraphicsOptions(7, 255, 0);
  EXPECT_EQ(renderer.ShadowQuality(), 3);
  // The count is passed as an unsigned byte and read back signed: 255 - 256 = -1.
  EXPECT_EQ(renderer.ShadowBlur(), -1);
  renderer.ReleaseRenderTargets();
  renderer.CreateRenderTargets();
  EXPECT_EQ(size(RenderTargetId::ShadowMap0), (std::pair{1024u, 1024u}));
  ASSERT_NE(renderer.Targets().ShadowMapDepth(1), nullptr);
  EXPECT_EQ(renderer.Targets().ShadowMapDepth(1)->GetDesc().width, 1024u);
  // Quality 0 leaves out the shadow maps and their depth surfaces, yet the shadow buffer is still
  // made. Null maps are a normal result here, so no message box may appear.
  renderer.SetGraphicsOptions(0, 1, 0);
  renderer.ReleaseRenderTargets();
  renderer.CreateRenderTargets();
  EXPECT_EQ(renderer.Targets().Texture(RenderTargetId::ShadowMap0), nullptr);
  EXPECT_EQ(renderer.Targets().ShadowMapDepth(0), nullptr);
  EXPECT_NE(renderer.Targets().Texture(RenderTargetId::ShadowBuffer), nullptr);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

TEST_F(RendererDeviceTest, ATargetThatCannotBeMadeSkipsItsPassesAndTheFrameStillPresents) {
  renderer.ReleaseRenderTargets();
  // The first target made is G-buffer A.
  device->FailNext(plat::gfx::GfxCall::CreateTexture, plat::gfx::GfxResult::OutOfVideoMemory);
  // The armed failure is used up by the first texture, so G-buffer B is made normally and one box
  // is shown.
  renderer.CreateRenderTargets();
  EXPECT_EQ(renderer.Targets().Texture(RenderTargetId::GBufferA), nullptr);
  EXPECT_NE(renderer.Targets().Texture(RenderTargetId::GBufferB), nullptr);
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "D3D Error");

  const auto draws = Frame();
  EXPECT_EQ(device->PresentCount(), 1u);
  std::vector<std::string> drawn;
  for (const auto& draw : draws) {
    // A texture must not be read while it is also the target being drawn to.
    EXPECT_FALSE(draw.samplesBoundTarget) << Describe(draw);
    drawn.push_back(Describe(draw));
  }
  // No G-buffer fill and no composite over it; the masks, the shadows, the lit objects
  // and the sprites still draw.
  const std::string alpha = " srcalpha/invsrcalpha";
  // Each line reads target, effect file, technique, then source/destination blend. The outlined
  // crate gives the mask, the translucent crate the lit draw and the sprite the last one; the
  // skinned object leaves no line, as it appears in the G-buffer fill alone.
  EXPECT_EQ(drawn, (std::vector<std::string>{"mask3 renderStencil.fx Basic" + alpha,
                                             "blur blurShadows.fx Basic" + alpha,
                                             "back blurShadows.fx Basic zero/srccolor",
                                             "back StaticObjectDiffuseTextured.fx Basic" + alpha,
                                             "back 2DTexture.fx Basic" + alpha}));
  EXPECT_EQ(plat::RecordedMessageBoxes().size(), 1u) << "the frame shows nothing more";
}

TEST_F(RendererDeviceTest, AfterALostDeviceTheNextFrameDrawsTheSameSequence) {
  const auto before = Describe(Frame());
  device->LoseDevice();
  device->AllowReset();
  // Both owners must release before Reset, because a device refuses to reset while such resources
  // are alive. ObjectsBlockingReset() names whatever is left, so a failure here points at the
  // object.
  renderer.ReleaseDeviceResources();
  video.OnLostDevice();
  EXPECT_EQ(device->ObjectsBlockingReset(), std::vector<std::string>{});
  EXPECT_FALSE(renderer.Deferred().ScreenQuadReady());
  ASSERT_EQ(device->Reset(device->Params()), plat::gfx::GfxResult::Ok);
  renderer.RestoreDeviceResources(device->Params());
  video.OnResetDevice();
  // A reset returns render states to the device's defaults, so the restore has to set the frame
  // states again.
  EXPECT_EQ(States(), kFrameStates);
  EXPECT_TRUE(renderer.Deferred().ScreenQuadReady());
  const auto after = Frame();
  EXPECT_EQ(Describe(after), before);
  for (const auto& draw : after) {
    EXPECT_FALSE(draw.samplesBoundTarget) << Describe(draw);
  }
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

TEST_F(RendererDeviceTest, AfterADisplayModeChangeThePassesUseTheNewSize) {
  // The game drives the reset: the renderer's targets and the video manager's
  // resources go before it and come back after.
  GameServices services = GameServices::Installed();
  // The game drives the fixture's own renderer, so the sizes checked below are read from the
  // object that the game's reset rebuilt.
  services.renderer = &renderer;
  // A test's own headless system: its device writes the frame down.
  const plat::gfx::GfxRef<plat::gfx::GfxSystem> graphics =
      plat::gfx::GfxRef<plat::gfx::GfxSystem>::Adopt(new plat::gfx::HeadlessSystem());
  // Get() hands over a plain pointer while the reference above keeps the system alive. It is
  // declared before the game and so is destroyed after it.
  services.graphics = graphics.Get();
  std::vector<std::string> log;
  RecordingState state("S", log);
  CGame game;
  game.SetServices(services);
  ASSERT_TRUE(game.Initialize(nullptr, &state));
  auto* const gameDevice = dynamic_cast<plat::gfx::HeadlessDevice*>(game.Device());
  ASSERT_NE(gameDevice, nullptr);
  game.SetDisplayMode(800, 600, false);
  EXPECT_EQ(gameDevice->ResetCount(), 1u);
  EXPECT_EQ(renderer.BackBufferWidth(), 800u);
  EXPECT_EQ(renderer.Deferred().ScreenWidth(), 800.0f);
  EXPECT_EQ(renderer.Deferred().ScreenRecord().height, 600.0f);
  plat::gfx::SurfaceDesc desc;
  renderer.Targets().Texture(RenderTargetId::GBufferA)->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.width, 800u);
  EXPECT_EQ(desc.height, 600u);

  gameDevice->ClearRecords();
  // Taken as a baseline after the mode change, so the check measures one present for one Render()
  // whatever the count was before.
  const std::uint32_t presents = gameDevice->PresentCount();
  game.Render();
  EXPECT_EQ(gameDevice->PresentCount(), presents + 1);
  // Guards the loop below: without it, a frame that never drew the orange edge effect would pass
  // with its matrix and size unchecked.
  bool composited = false;
  for (const auto& draw : gameDevice->Draws()) {
    EXPECT_EQ(draw.viewport.width, 800u) << draw.effect.effect;
    if (FileName(draw.effect.effect) == "edgeDetectOrange.fx") {
      composited = true;
      // The screen quad still covers the screen exactly, and the effect is told its size.
      EXPECT_EQ(draw.effect.values.at("gWVP"),
                (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
      EXPECT_EQ(draw.effect.values.at("screenWidth"), std::vector<float>{800});
      EXPECT_EQ(draw.effect.values.at("screenHeight"), std::vector<float>{600});
    }
  }
  EXPECT_TRUE(composited);
  game.Shutdown();
  // Shutting the game down also shuts down the renderer it was given, which then no longer holds
  // the game's device.
  EXPECT_EQ(renderer.Device(), nullptr);
}

TEST_F(RendererDeviceTest, TheFrameLoadsWhatIsPendingAndCopiesWhatItDraws) {
  const std::int32_t texture = video.LoadTexture("../resources/textures/crate.tga");
  video.GetResource(texture)->Release(); // still in use: the frame loads it again
  CAnimatedRenderInstance& walker = *skinned_.front();
  // A marker value in one bone matrix; finding it in the frame's list shows that the palette
  // travelled with the instance.
  walker.palette[10].m[1][2] = 4.5f;
  FrameSource source = Source();
  source.fullScreen = true;
  renderer.DrawFrame(source);
  EXPECT_NE(video.GetResourceObject(texture), nullptr);
  const CFrameLists& lists = video.FrameLists();
  // The counts match the fixture's scene: one opaque crate, one translucent crate, one opaque
  // skinned object and one sprite.
  ASSERT_EQ(lists.staticOpaque.size(), 1u);
  ASSERT_EQ(lists.staticTranslucent.size(), 1u);
  ASSERT_EQ(lists.animatedOpaque.size(), 1u);
  EXPECT_TRUE(lists.animatedTranslucent.empty());
  EXPECT_EQ(lists.animatedOpaque[0].palette[10].m[1][2], 4.5f);
  EXPECT_EQ(lists.spriteCopy.size(), 1u);
  EXPECT_TRUE(lists.fullScreenCopy);
  // The camera's values as the frame copied them.
  EXPECT_EQ(video.View().m[0][0], camera.view.m[0][0]);
}

TEST_F(RendererTest, TheFrameCopiesTheGameCameraAfterItsUpdate) {
  CCamera game;
  FakeCameraWorld world;
  game.SetWorld(&world);
  game.Init(0.7853982f, 4.0f / 3.0f, 1.0f, 2000.0f);
  CMatrix target;
  target.SetIdentity();
  target.RotateY(0.5f);
  // Turning the target and moving it off the origin keeps the view from being a plain identity,
  // which could match even if nothing had been copied.
  target.m[3][0] = 12.0f;
  game.SetTarget(&target);
  game.SetHasTarget(true);
  GameServices services = GameServices::Installed();
  services.camera = &game;
  // Stays in force to the end of the test, so DrawFrame finds this camera rather than the
  // fixture's.
  const ScopedGameServices installed(services);
  game.Update(0.2f); // halfway through its first blend
  renderer.DrawFrame(Source());
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Exact comparison is right here: the frame takes the camera's values over unchanged, so not
      // even a rounding difference is allowed.
      EXPECT_EQ(video.View().m[r][c], game.View().m[r][c]);
      EXPECT_EQ(video.Projection().m[r][c], game.Projection().m[r][c]);
    }
  }
  EXPECT_EQ(video.Eye().x, game.Eye().x);
  EXPECT_EQ(video.Eye().z, game.Eye().z);
  EXPECT_EQ(video.FarPlane(), 2000.0f);
}

} // namespace
} // namespace quill::test
