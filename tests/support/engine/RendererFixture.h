/*
 * Builds a whole renderer on a headless device and turns what it draws into text a test can
 * compare. The constructor writes a temporary resource tree, installs the fixture's own services
 * and starts the renderer on them. A test then loads meshes, adds records to the maps and calls
 * Frame, which draws once and returns the device's draw records; Describe turns each into a line
 * naming targets, effect, technique and blending. Members depend on one another through their
 * addresses, so the order in which they are declared matters.
 */
#pragma once

#include "engine/base/GameServices.h"
#include "engine/effects/IEffect.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/FrameSource.h"
#include "engine/render/RenderMaps.h"
#include "platform/gfx/EffectDesc.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/gfx/headless/HeadlessSurface.h"
#include "platform/gfx/headless/HeadlessTexture.h"
#include "platform/system/Clock.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/FakeGameWorld.h"
#include "support/engine/ResourceTestSupport.h"
#include "support/engine/SceneSupport.h"
#include "support/engine/ScopedGameServices.h"
#include "tools/formats/EffectFileWriter.h"
#include "tools/formats/MebSkinnedWriter.h"
#include "tools/formats/MebStaticWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quill::test {

// Every parameter any pass of the renderer sets, in both techniques it selects: an
// effect drops the names it does not declare, so each fixture effect declares them all.
inline plat::gfx::EffectDesc RendererEffectDesc() {
  using T = plat::gfx::EffectParamType;
  plat::gfx::EffectDesc desc;
  // The third value is 0 for all but the two arrays: 60 for worldMatrixArray and 4 for
  // frustumCorners.
  desc.params = {
      {"gWVP", T::Float4x4, 0},
      {"gWorld", T::Float4x4, 0},
      {"gView", T::Float4x4, 0},
      {"gProjection", T::Float4x4, 0},
      {"mView", T::Float4x4, 0},
      {"matViewProjection", T::Float4x4, 0},
      {"gInverseWorldTranspose", T::Float4x4, 0},
      {"worldMatrixArray", T::Float4x3, 60},
      {"gColor", T::Float, 0},
      {"worldTime", T::Float, 0},
      {"gamma", T::Float, 0},
      {"brightness", T::Float, 0},
      {"saturation", T::Float, 0},
      {"gSceneAmbience", T::Float, 0},
      {"screenWidth", T::Float, 0},
      {"screenHeight", T::Float, 0},
      {"gAmbientLight", T::Float4, 0},
      {"gDiffuseLight", T::Float4, 0},
      {"gDiffuseMtrl", T::Float4, 0},
      {"gAmbientMtrl", T::Float4, 0},
      {"gLightPosition", T::Float3, 0},
      {"gCameraPosition", T::Float3, 0},
      {"rur1", T::Texture, 0},
      {"rur2", T::Texture, 0},
      {"rur3", T::Texture, 0},
      {"ShadowMap", T::Texture, 0},
      // The lights.
      {"worldMat", T::Float4x4, 0},
      {"viewMat", T::Float4x4, 0},
      {"projMat", T::Float4x4, 0},
      {"invViewProj", T::Float4x4, 0},
      {"invView", T::Float4x4, 0},
      {"cameraWorld", T::Float4x4, 0},
      {"invProj", T::Float4x4, 0},
      {"cameraPosition", T::Float4, 0},
      {"frustumCorners", T::Float4, 4},
      {"planeX", T::Float, 0},
      {"planeY", T::Float, 0},
      {"attenExponent", T::Float, 0},
      {"lightIntensity", T::Float, 0},
      {"lightColor", T::Float4, 0},
      {"lightPosition", T::Float4, 0},
      {"shadowMapSize", T::Float2, 0},
      // The shadows.
      {"gLightView", T::Float4x4, 0},
      {"gViewProj", T::Float4x4, 0},
      {"gInvViewProj", T::Float4x4, 0},
      {"gLightWorldView", T::Float4x4, 0},
      {"intensity", T::Float, 0},
      {"gFarClip", T::Float, 0},
      {"gNearClip", T::Float, 0},
      {"gDir", T::Float, 0},
      {"gDepthMap", T::Texture, 0},
      {"gFrontShadowMap", T::Texture, 0},
      {"gBackShadowMap", T::Texture, 0},
      // The texts.
      {"tint", T::Float4, 0},
  };
  // Both techniques have a single pass and share FS; only the vertex program differs. Describe
  // prints the technique's name, which shows which of the two a draw selected.
  desc.techniques = {{"Basic", {{"P0", "VS", "FS"}}}, {"SmoothSkinnedAnimation", {{"P0", "SkinVS", "FS"}}}};
  return desc;
}

// The effect files the renderer, its passes and the fixture's meshes load.
inline const std::vector<std::string>& RendererEffectFiles() {
  // MakeTree writes the same effect under each of these names, so the file name is all that tells
  // one effect's draws from another's. An effect the renderer newly loads has to be added here, or
  // the tree will not hold it.
  static const std::vector<std::string> files = {"Basic.fx",
                                                 "StaticObjectOutline.fx",
                                                 "renderShadows.fx",
                                                 "renderShadowsAnimations.fx",
                                                 "2DTexture.fx",
                                                 "edgeDetectRed.fx",
                                                 "edgeDetectGreen.fx",
                                                 "edgeDetectOrange.fx",
                                                 "projectShadows.fx",
                                                 "blurShadows.fx",
                                                 "BitmapFontShader.fx",
                                                 "deferredAmbientLight.fx",
                                                 "deferredPointLight.fx",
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
                                                 "diffuseAnimatedShader.fx",
                                                 "StaticObjectDiffuse.fx",
                                                 "StaticObjectDiffuseTextured.fx",
                                                 "SmoothSkin.fx",
                                                 "SmoothSkinTextured.fx"};
  return files;
}

// A visual effect as the translucent pass meets it: it notes the matrices it is given
// and how often it is asked to draw.
class RecordingEffect final : public IEffect {
public:
  void Update(float) override {}
  void Render() override { ++renders; }
  void Load(std::string_view) override {}
  // Keeps only the latest pair, while renders goes on counting across frames; a test that draws
  // twice sees the matrices of the second.
  void SetMatrices(const CMatrix& v, const CMatrix& p) override {
    view = v;
    projection = p;
  }
  void CopyTo(IEffect&) const override {}

  int renders = 0;
  CMatrix view;
  CMatrix projection;
};

// A resource tree with every effect file the frame uses, a headless device, a video
// manager of the test's own, a camera and input installed as the game's services, and
// a renderer started on them. The test fills the maps the frame copies.
class RendererTest : public ::testing::Test {
protected:
  // Relative to the Bin folder that MakeTree returns as the working directory, so ".." leads back
  // to the root of the temporary tree.
  static constexpr const char* kBox = "../resources/meshes/box.meb";
  static constexpr const char* kCrate = "../resources/meshes/crate.meb";
  static constexpr const char* kWalker = "../resources/meshes/walker.meb";

  // Members are initialised in the order of their declaration: dir_ exists before MakeTree writes
  // into it, and the video manager, camera, world and input exist before MakeServices takes their
  // addresses.
  RendererTest() : cwd_(MakeTree()), services_(MakeServices()) {
    // Set before the renderer starts, so that time read through this clock source moves only as
    // the test decides.
    plat::SetClockSource(&clock_);
    video.SetDevice(device.Get());
    video.SetLocks(std::make_shared<plat::Mutex>(), std::make_shared<plat::Mutex>());
    // Drops the boxes recorded by earlier tests, but before Init, so that one raised while the
    // renderer starts can still be seen.
    plat::ClearRecordedMessageBoxes();
    renderer.Init(device.Get(), nullptr, device->Params());
  }
  ~RendererTest() override {
    // Runs in the destructor's body, while the device, the video manager and the installed
    // services are all still alive.
    renderer.Shutdown();
    video.OnLostDevice();
    // The clock source points at clock_, which is about to be destroyed; left in place, it would
    // dangle into the next test. It goes last so that the shutdown above still runs on the manual
    // clock.
    plat::SetClockSource(nullptr);
  }

  std::filesystem::path MakeTree() {
    const std::string effect = tools::WriteEffectFile(RendererEffectDesc());
    for (const std::string& file : RendererEffectFiles()) {
      dir_.Write("resources/shaders/" + file, effect);
    }
    dir_.Write("resources/textures/crate.tga", TinyTga());
    dir_.Write("resources/meshes/box.meb", AsText(tools::WriteStaticMeb(tools::OneTriangleStaticMeb())));
    // The mesh stores its texture as art/crate.tga, while the file itself was written to
    // resources/textures, so the stored folder is not where the texture lies.
    dir_.Write("resources/meshes/crate.meb",
               AsText(tools::WriteStaticMeb(tools::OneTriangleStaticMeb({"art/crate.tga"}))));
    dir_.Write("resources/meshes/walker.meb", AsText(tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb())));
    std::filesystem::create_directories(dir_.Path() / "Bin");
    return dir_.Path() / "Bin";
  }
  GameServices MakeServices() {
    GameServices services;
    services.video = &video;
    services.camera = &camera;
    services.world = &world;
    services.input = &input;
    // The fixture has no registry of its own and carries over the one already installed. This is
    // read while the argument for services_ is being made, before the new set replaces the old.
    services.registry = GameServices::Installed().registry;
    return services;
  }

  // Mesh indices, loaded on first use.
  std::int32_t StaticMesh(const char* file) {
    // The owner ends with this call; only the mesh index goes back to the test.
    TestOwner owner;
    return video.LoadMesh(owner, file, false);
  }
  std::int32_t SkinnedMesh() {
    TestOwner owner;
    return video.LoadAnimation(owner, kWalker, 0, -1);
  }

  // Records owned by the test, entered in the maps the frame copies.
  CRenderInstance& AddStatic(std::uint32_t id, std::int32_t mesh) {
    // Each record has its own allocation, so the returned reference and the pointer in the map
    // stay valid when the vector grows.
    auto& record = statics_.emplace_back(std::make_unique<CRenderInstance>());
    record->meshIndex = mesh;
    record->world.SetIdentity();
    // Gives small ids distinct key colours: id 7 becomes 0.07.
    record->keyColor = static_cast<float>(id) / 100.0f;
    // Using an id again points the map at the new record; the earlier one stays alive in statics_
    // but is no longer reached through the map.
    staticMap[id] = record.get();
    return *record;
  }
  CAnimatedRenderInstance& AddSkinned(std::uint32_t id, std::int32_t mesh) {
    auto& record = skinned_.emplace_back(std::make_unique<CAnimatedRenderInstance>());
    record->meshIndex = mesh;
    record->world.SetIdentity();
    record->keyColor = static_cast<float>(id) / 100.0f;
    // Skinned records have a map of their own, so an id used here does not displace a static
    // record with the same id.
    animatedMap[id] = record.get();
    return *record;
  }
  C2DRenderInstance& AddSprite(std::uint32_t id, std::uint8_t layer) {
    auto& record = sprites_.emplace_back(std::make_unique<C2DRenderInstance>());
    record->x = 0.5f;
    record->y = -0.5f;
    record->width = 64;
    record->height = 32;
    record->layer = layer;
    // The path is relative as well, so the working directory must still be Bin when a sprite is
    // added.
    record->texture = video.LoadTexture("../resources/textures/crate.tga");
    spriteMap[id] = record.get();
    return *record;
  }

  // Passes pointers to the fixture's maps rather than copies, so they must stay alive and
  // unchanged until the renderer has copied them.
  FrameSource Source() const {
    FrameSource source;
    source.staticInstances = &staticMap;
    source.animatedInstances = &animatedMap;
    source.sprites = &spriteMap;
    source.texts = &textMap;
    source.width = static_cast<std::int32_t>(device->Params().backBufferWidth);
    source.height = static_cast<std::int32_t>(device->Params().backBufferHeight);
    return source;
  }
  // Draws one frame and returns its draws.
  std::vector<plat::gfx::DrawRecord> Frame() {
    // Cleared first, so that the result holds this frame's draws and none from starting up or from
    // an earlier frame.
    device->ClearRecords();
    renderer.DrawFrame(Source());
    const auto draws = device->Draws();
    // Copied out because the next call clears the device's records; a test can so keep two frames
    // and compare them.
    return {draws.begin(), draws.end()};
  }

  // Gives 0 for a null surface or one that is not headless, the same value Describe skips as an
  // empty target slot.
  static std::uint32_t IdOf(plat::gfx::GfxSurface* surface) {
    auto* headless = dynamic_cast<plat::gfx::HeadlessSurface*>(surface);
    return headless != nullptr ? headless->Id() : 0;
  }
  // A texture is known by the id of its top level surface, so the same number turns up whether it
  // is drawn into or read from.
  static std::uint32_t IdOf(plat::gfx::GfxTexture* texture) {
    auto* headless = dynamic_cast<plat::gfx::HeadlessTexture*>(texture);
    return headless != nullptr && headless->Level0() != nullptr ? headless->Level0()->Id() : 0;
  }
  // The renderer's targets by the names the expectations use.
  std::map<std::uint32_t, std::string> TargetNames() const { return RendererTargetNames(renderer.Targets()); }
  static std::string BlendName(std::uint32_t value) {
    static const char* const names[] = {"?",           "zero",     "one",        "srccolor",
                                        "invsrccolor", "srcalpha", "invsrcalpha"};
    // The value indexes the table directly: 5 gives "srcalpha" and 6 "invsrcalpha", while 0 and
    // anything from 7 up give "?".
    return value < std::size(names) ? names[value] : "?";
  }
  static std::string FileName(const std::string& path) {
    // Accepts both kinds of slash: "../resources/shaders/Basic.fx" becomes "Basic.fx", and a name
    // without a slash is returned whole.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  // "<targets> <effect file> <technique> <source blend>/<destination blend>".
  std::string Describe(const plat::gfx::DrawRecord& draw) const {
    // Names are looked up now, not when the draw was made, so describe draws while the renderer
    // still has the targets they went to.
    const auto names = TargetNames();
    std::string targets;
    for (const std::uint32_t id : draw.targetIds) {
      if (id != 0) {
        const auto it = names.find(id);
        // Targets are joined in slot order, and an id the renderer does not name is shown as a
        // number: ids 12, 0 and 31, with only 12 known as "scene", give "scene+#31".
        targets += (targets.empty() ? "" : "+") + (it != names.end() ? it->second : "#" + std::to_string(id));
      }
    }
    using plat::gfx::RenderState;
    // The blend factors are printed whether or not blending was switched on for the draw. With no
    // target bound the line starts with a space.
    return targets + " " + FileName(draw.effect.effect) + " " + draw.effect.technique + " " +
           BlendName(draw.State(RenderState::SrcBlend)) + "/" + BlendName(draw.State(RenderState::DestBlend));
  }
  std::vector<std::string> Describe(const std::vector<plat::gfx::DrawRecord>& draws) const {
    std::vector<std::string> out;
    for (const auto& draw : draws) {
      out.push_back(Describe(draw));
    }
    return out;
  }

  // Destruction runs in reverse, so the working directory guard ends before the folder it points
  // into.
  TempDir dir_;
  ScopedWorkingDir cwd_;
  plat::ManualClock clock_;
  plat::gfx::GfxRef<plat::gfx::HeadlessDevice> device = plat::gfx::test::MakeDevice();
  CVideoManager video;
  FakeCamera camera;
  // The play state on top, without a hero until a test places one.
  FakeGameWorld world;
  std::vector<std::string> inputLog_;
  // Takes inputLog_ in its initialiser and so has to be declared after it.
  FakeInput input{inputLog_};
  // Declared after the services it refers to, so it is gone before any of them is destroyed.
  ScopedGameServices services_;
  RenderInstanceMap staticMap;
  AnimatedInstanceMap animatedMap;
  SpriteRecordMap spriteMap;
  TextRecordMap textMap;
  // These vectors own the records; the maps above hold bare pointers to them.
  std::vector<std::unique_ptr<CRenderInstance>> statics_;
  std::vector<std::unique_ptr<CAnimatedRenderInstance>> skinned_;
  std::vector<std::unique_ptr<C2DRenderInstance>> sprites_;
  CRenderer renderer;
};

} // namespace quill::test
