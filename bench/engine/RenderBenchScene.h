/*
 * Sets up a renderer that can draw frames without a window and takes the setup down again.
 * RenderBenchScene writes its files, moves the process into the tree's Bin folder, gets a device,
 * wires the video manager to it, installs the services and starts the renderer last; its
 * destructor undoes this. BenchCamera and BenchWorld supply fixed answers through GameServices, so
 * the view and the hero stay the same from frame to frame. GridInstances loads two meshes through
 * a scene and builds the FrameSource that the frame benchmarks hand to DrawFrame. The working
 * folder and the installed services belong to the whole process, so the order in which scenes are
 * made and destroyed matters.
 */
#pragma once

// What the renderer's benchmarks share: a resource tree in a temporary folder with
// every effect the passes load (each declaring every parameter they set), a box and a
// skinned walker, a headless device, the video manager and a started renderer
// installed as the game's services.
#include "bench/engine/HeadlessBenchScene.h"
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/base/IGameWorld.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/FrameSource.h"
#include "engine/render/IGameCamera.h"
#include "engine/render/IRenderOwner.h"
#include "platform/gfx/GfxMath.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/gfx/headless/HeadlessSystem.h"
#include "platform/system/Mutex.h"
#include "tools/formats/EffectFileWriter.h"
#include "tools/formats/MebSkinnedWriter.h"
#include "tools/formats/MebStaticWriter.h"
#include "tools/sample/SampleRendererPictures.h"
#include "tools/shaders/SampleEffects.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// The stream is a temporary, closed at the end of its statement, so the file can be read as soon
// as this returns.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Copies a byte container into the std::string that WriteFile takes. The length comes from the
// iterator pair, so zero bytes inside a mesh file are kept.
template <class Bytes> std::string Text(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

// One description is written under many effect file names, so it is the union of what their users
// set. A parameter or technique that a pass newly asks for by name has to be added here as well.
inline plat::gfx::EffectDesc PassEffect() {
  using T = plat::gfx::EffectParamType;
  plat::gfx::EffectDesc desc;
  for (const char* name :
       {"gWVP", "gWorld", "gView", "gProjection", "mView", "matViewProjection", "gInverseWorldTranspose",
        "worldMat", "viewMat", "projMat", "invViewProj", "invView", "cameraWorld", "invProj", "gLightView",
        "gViewProj", "gInvViewProj", "gLightWorldView"}) {
    desc.params.push_back({name, T::Float4x4, 0});
  }
  // The third value is 0 except for worldMatrixArray with 60 and frustumCorners with 4.
  desc.params.push_back({"worldMatrixArray", T::Float4x3, 60});
  for (const char* name : {"gColor", "worldTime", "gamma", "brightness", "saturation", "gSceneAmbience",
                           "screenWidth", "screenHeight", "planeX", "planeY", "attenExponent",
                           "lightIntensity", "intensity", "gFarClip", "gNearClip", "gDir"}) {
    desc.params.push_back({name, T::Float, 0});
  }
  for (const char* name : {"gAmbientLight", "gDiffuseLight", "gDiffuseMtrl", "gAmbientMtrl", "cameraPosition",
                           "lightColor", "lightPosition", "tint"}) {
    desc.params.push_back({name, T::Float4, 0});
  }
  desc.params.push_back({"frustumCorners", T::Float4, 4});
  desc.params.push_back({"shadowMapSize", T::Float2, 0});
  desc.params.push_back({"gLightPosition", T::Float3, 0});
  desc.params.push_back({"gCameraPosition", T::Float3, 0});
  for (const char* name :
       {"rur1", "rur2", "rur3", "ShadowMap", "gDepthMap", "gFrontShadowMap", "gBackShadowMap"}) {
    desc.params.push_back({name, T::Texture, 0});
  }
  // Both techniques have a single pass, P0, whose stages are the bare words VS and FS: this
  // description carries no shader code.
  desc.techniques = {{"Basic", {{"P0", "VS", "FS"}}}, {"SmoothSkinnedAnimation", {{"P0", "VS", "FS"}}}};
  return desc;
}

// A camera 200 units off, looking down at the origin, with the game's planes.
class BenchCamera final : public IGameCamera {
public:
  // The matrices are built once, here. The distance to the origin is the root of 120² + 160² =
  // 40000, which is 200.
  BenchCamera() {
    plat::gfx::MatrixLookAtLH(&view_, plat::gfx::Vec3{0, 120, -160}, plat::gfx::Vec3{0, 0, 0},
                              plat::gfx::Vec3{0, 1, 0});
    // The angle, aspect and two planes are repeated as literals in FieldOfView, Aspect, NearPlane
    // and FarPlane; change them together, or the renderer is told one frustum and draws with
    // another.
    plat::gfx::MatrixPerspectiveFovLH(&projection_, std::numbers::pi_v<float> / 4, 4.0f / 3.0f, 1.0f,
                                      2000.0f);
  }
  // The calls that would move the camera do nothing, so successive iterations draw from the same
  // view.
  void Init(float, float, float, float) override {}
  void SetProjection(float, float, float, float) override {}
  bool HasTarget() const override { return false; }
  void Update(float) override {}
  void Zoom(float) override {}
  void Yaw(float) override {}
  void AdjustScriptHeight(float) override {}
  const CMatrix& View() const override { return view_; }
  const CMatrix& Projection() const override { return projection_; }
  const CVector3& Eye() const override { return eye_; }
  float NearPlane() const override { return 1.0f; }
  float FarPlane() const override { return 2000.0f; }
  float FieldOfView() const override { return std::numbers::pi_v<float> / 4; }
  float Aspect() const override { return 4.0f / 3.0f; }

private:
  CMatrix view_;
  CMatrix projection_;
  // Must equal the eye position given to MatrixLookAtLH in the constructor.
  CVector3 eye_{0, 120, -160};
};

// The play state on top, its hero at the origin.
class BenchWorld final : public IGameWorld {
public:
  BenchWorld() { hero_.SetIdentity(); }
  std::optional<CMatrix> PlayStateHero() const override { return hero_; }
  std::optional<HeroMatrices> CurrentHero() const override { return HeroMatrices{hero_, std::nullopt}; }

private:
  CMatrix hero_;
};

// Stores addresses, not copies: the camera and the world must outlive the scene that gets these
// services. The video field is filled in by the scene's constructor.
inline GameServices CameraAndWorld(BenchCamera& camera, BenchWorld& world) {
  GameServices services;
  services.camera = &camera;
  services.world = &world;
  return services;
}

// Instance i of the frame benchmarks' grid, 50 to a row: every fourth in an outline
// group, every tenth translucent, each with its own key colour.
inline void PlaceInGrid(CRenderInstance& item, std::int32_t mesh, int i) {
  // For i = 123 the instance stands at x = 23 (123 % 50) and z = 2 (123 / 50), with outline group
  // 3, not translucent and key colour 0.123.
  item.meshIndex = mesh;
  item.world.SetIdentity();
  item.world.m[3][0] = static_cast<float>(i % 50);
  item.world.m[3][2] = static_cast<float>(i / 50);
  // The group runs 0, 1, 2, 3 and round again.
  item.outlineGroup = i % 4;
  item.translucent = i % 10 == 0;
  item.keyColor = static_cast<float>(i) * 0.001f;
}

// The smallest owner a mesh load accepts: it keeps the instance handed to ReplaceRenderInstance
// and drops it when it is itself destroyed.
class Owner final : public IRenderOwner {
public:
  CRenderInstance* GetRenderInstance() override { return instance.get(); }
  void ReplaceRenderInstance(PoolPtr<CRenderInstance> fresh) override { instance = std::move(fresh); }
  PoolPtr<CRenderInstance> instance;
};

// What a scene runs on: by default a headless device of 1024 x 768 and effects that
// declare every parameter; or a device of the caller's, and the sample tree's effects,
// whose stages an OpenGL device compiles.
struct RenderBenchOptions {
  plat::gfx::HeadlessDevice* device = nullptr; // the scene takes a reference
  bool sampleEffects = false;
};

// Several scenes can be alive at once, each with a folder of its own, but the working folder stays
// that of the last one made: MakeCurrent switches the services only.
class RenderBenchScene {
public:
  // Relative to Bin, the working folder the constructor sets.
  static constexpr const char* kBox = "../resources/meshes/box.meb";
  static constexpr const char* kWalker = "../resources/meshes/walker.meb";

  // `services` are installed with the scene's video manager in them. Scenes alive at
  // once go in the reverse order of their making.
  explicit RenderBenchScene(GameServices services = {}, const RenderBenchOptions& options = {}) {
    CMemoryPool::GetInstance()->Init();
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    // mkdtemp has replaced the X's in the string's own buffer, so pattern now names the new
    // folder.
    root_ = pattern;
    if (options.sampleEffects) {
      std::string error;
      std::filesystem::create_directories(root_ / "Resources/Shaders");
      if (!tools::WriteSampleEffects(root_ / "Resources/Shaders", error)) {
        std::abort();
      }
    } else {
      // Encoded once, then written under each name below.
      const std::string effect = tools::WriteEffectFile(PassEffect());
      // Every effect the renderer, its passes and the meshes load.
      for (const char* file : {"Basic.fx",
                               "StaticObjectOutline.fx",
                               "renderShadows.fx",
                               "renderShadowsAnimations.fx",
                               "2DTexture.fx",
                               "edgeDetectRed.fx",
                               "edgeDetectGreen.fx",
                               "edgeDetectOrange.fx",
                               "projectShadows.fx",
                               "blurShadows.fx",
                               "renderStencil.fx",
                               "renderStencilAnimations.fx",
                               "renderNormals.fx",
                               "renderNormalsAnimations.fx",
                               "renderDepth.fx",
                               "renderDepthAnimations.fx",
                               "FillGBuffer.fx",
                               "FillGBufferAnimated.fx",
                               "FillGBufferShift.fx",
                               "FillGBufferAnimatedShift.fx",
                               "FillGBufferShift2.fx",
                               "FillGBufferAnimatedShift2.fx",
                               "diffuseShader.fx",
                               "diffuseAnimatedShader.fx",
                               "outlineShader.fx",
                               "StaticObjectDiffuse.fx",
                               "StaticObjectDiffuseTextured.fx",
                               "StaticObjectDiffuseTexturedWithOutline.fx",
                               "StaticObjectSimple.fx",
                               "SmoothSkin.fx",
                               "SmoothSkinTextured.fx",
                               "BitmapFontShader.fx",
                               "deferredAmbientLight.fx",
                               "deferredPointLight.fx"}) {
        WriteFile(root_ / "Resources/Shaders" / file, effect);
      }
    }
    // The loading picture and the overlay the renderer loads at its start.
    if (std::string error; !tools::WriteSampleRendererPictures(root_, error)) {
      std::abort();
    }
    WriteFile(root_ / "Resources/Meshes/box.meb", Text(tools::WriteStaticMeb(tools::OneTriangleStaticMeb())));
    WriteFile(root_ / "Resources/Meshes/walker.meb",
              Text(tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb())));
    std::filesystem::create_directories(root_ / "Bin");
    // Saved before the move so that the destructor can return to it. Bin must exist by now, since
    // current_path throws for a missing folder, and the move must come before the renderer starts
    // and loads its files.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(root_ / "Bin");

    if (options.device != nullptr) {
      device_ = options.device;
      // Balances the Release in the destructor, so with either kind of device the scene holds one
      // reference of its own.
      device_->AddRef();
      params_ = device_->Params();
    } else {
      // 1024 x 768 is 4:3, the aspect BenchCamera reports.
      params_.backBufferWidth = 1024;
      params_.backBufferHeight = 768;
      params_.enableAutoDepthStencil = true;
      params_.autoDepthStencilFormat = plat::gfx::Format::D24S8;
      plat::gfx::GfxSystem* system = new plat::gfx::HeadlessSystem();
      plat::gfx::GfxDevice* device = nullptr;
      system->CreateDevice(0, params_, &device);
      // The scene keeps only the device and gives up the system as soon as the device is made.
      system->Release();
      device_ = static_cast<plat::gfx::HeadlessDevice*>(device);
    }
    video_.SetDevice(device_);
    video_.SetLocks(std::make_shared<plat::Mutex>(), std::make_shared<plat::Mutex>());
    // Overwrites any video manager the caller put in; the other fields pass through unchanged.
    services.video = &video_;
    services_ = services;
    // Install hands back the services that were in place, which the destructor reinstalls.
    before_ = GameServices::Install(services);
    // Last, because it loads through what the steps above prepared: the files, the working folder,
    // the video manager and the services.
    renderer_.Init(device_, nullptr, params_);
  }
  // Users go before what they use: the renderer, then the loaded resources, then the device.
  ~RenderBenchScene() {
    renderer_.Shutdown();
    video_.ReleaseAllResources();
    video_.SetDevice(nullptr);
    device_->Release();
    GameServices::Install(before_);
    // Leaves the tree before deleting it. If scene A is made and then B, B's saved folder is A's
    // Bin; destroying A first would delete the folder B has to return to.
    std::filesystem::current_path(previous_);
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
  }
  // services_ holds the address of video_, and a copy would release the device a second time.
  RenderBenchScene(const RenderBenchScene&) = delete;
  RenderBenchScene& operator=(const RenderBenchScene&) = delete;

  // Makes this scene's services the game's, for a scene that is not the last made.
  void MakeCurrent() const { GameServices::Install(services_); }

  // A file of the tree, by its path from the tree's root.
  void Write(const std::string& path, const std::string& bytes) const { WriteFile(root_ / path, bytes); }
  // The owner lives only for the load; what outlasts the call is the returned index, which goes
  // into an instance's meshIndex.
  std::int32_t StaticMesh(const char* file) {
    Owner owner;
    return video_.LoadMesh(owner, file, false);
  }
  std::int32_t SkinnedMesh(const char* file) {
    Owner owner;
    return video_.LoadAnimation(owner, file, 0, -1);
  }

  plat::gfx::HeadlessDevice& Device() { return *device_; }
  CVideoManager& Video() { return video_; }
  const CVideoManager& Video() const { return video_; }
  CRenderer& Renderer() { return renderer_; }
  const CRenderer& Renderer() const { return renderer_; }

private:
  std::filesystem::path root_;
  std::filesystem::path previous_;
  plat::gfx::PresentParams params_;
  plat::gfx::HeadlessDevice* device_ = nullptr;
  CVideoManager video_;
  // Kept for MakeCurrent, with its video field pointing at video_ above.
  GameServices services_;
  GameServices before_;
  CRenderer renderer_;
};

// The frame benchmarks' instances of a scene's box and walker on the grid, in the maps
// the frame copies, and the frame's source over them.
class GridInstances {
public:
  // Each mesh is loaded once and its index shared by the instances of that kind. The scene is used
  // only during construction, but the indices mean something only to its video manager.
  GridInstances(RenderBenchScene& scene, int statics, int skinned, std::int32_t width, std::int32_t height) {
    const std::int32_t box = scene.StaticMesh(RenderBenchScene::kBox);
    const std::int32_t walker = scene.SkinnedMesh(RenderBenchScene::kWalker);
    for (int i = 0; i < statics; ++i) {
      // Instances are allocated one by one, so the pointers put in the map stay valid when the
      // vector grows.
      auto& item = statics_.emplace_back(std::make_unique<CRenderInstance>());
      PlaceInGrid(*item, box, i);
      staticMap_[static_cast<std::uint32_t>(i)] = item.get();
    }
    // Numbering restarts at 0 in a map of its own, so walker i stands on the same grid point as
    // box i.
    for (int i = 0; i < skinned; ++i) {
      auto& item = skinned_.emplace_back(std::make_unique<CAnimatedRenderInstance>());
      PlaceInGrid(*item, walker, i);
      animatedMap_[static_cast<std::uint32_t>(i)] = item.get();
    }
    // The source points at this object's own maps, so it is usable only while this object lives.
    source_.staticInstances = &staticMap_;
    source_.animatedInstances = &animatedMap_;
    source_.width = width;
    source_.height = height;
  }
  // Declaring these also rules out moves, after which source_ would still point at the old
  // object's maps.
  GridInstances(const GridInstances&) = delete;
  GridInstances& operator=(const GridInstances&) = delete;

  const FrameSource& Source() const { return source_; }
  const RenderInstanceMap& Statics() const { return staticMap_; }
  const AnimatedInstanceMap& Skinned() const { return animatedMap_; }

private:
  // The maps only borrow the instances; the two vectors below own them.
  RenderInstanceMap staticMap_;
  AnimatedInstanceMap animatedMap_;
  std::vector<std::unique_ptr<CRenderInstance>> statics_;
  std::vector<std::unique_ptr<CAnimatedRenderInstance>> skinned_;
  FrameSource source_;
};

using ::quill::bench::CpuMs;

} // namespace bench
