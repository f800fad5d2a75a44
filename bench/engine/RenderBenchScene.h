#pragma once

// What the renderer's benchmarks share: a resource tree in a temporary folder with
// every effect the passes load (each declaring every parameter they set), a box and a
// skinned walker, a headless device, the video manager and a started renderer
// installed as the game's services.
#include "bench/engine/HeadlessBenchScene.h"
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/IRenderOwner.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/gfx/headless/HeadlessSystem.h"
#include "platform/system/Mutex.h"
#include "tools/formats/EffectFileWriter.h"
#include "tools/formats/MebSkinnedWriter.h"
#include "tools/formats/MebStaticWriter.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace bench {

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

template <class Bytes> std::string Text(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

inline plat::gfx::EffectDesc PassEffect() {
  using T = plat::gfx::EffectParamType;
  plat::gfx::EffectDesc desc;
  for (const char* name :
       {"gWVP", "gWorld", "gView", "gProjection", "mView", "matViewProjection", "gInverseWorldTranspose",
        "worldMat", "viewMat", "projMat", "invViewProj", "invView", "cameraWorld", "invProj", "gLightView",
        "gViewProj", "gInvViewProj", "gLightWorldView"}) {
    desc.params.push_back({name, T::Float4x4, 0});
  }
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
  desc.techniques = {{"Basic", {{"P0", "VS", "FS"}}}, {"SmoothSkinnedAnimation", {{"P0", "VS", "FS"}}}};
  return desc;
}

class Owner final : public IRenderOwner {
public:
  CRenderInstance* GetRenderInstance() override { return instance.get(); }
  void ReplaceRenderInstance(PoolPtr<CRenderInstance> fresh) override { instance = std::move(fresh); }
  PoolPtr<CRenderInstance> instance;
};

class RenderBenchScene {
public:
  static constexpr const char* kBox = "../resources/meshes/box.meb";
  static constexpr const char* kWalker = "../resources/meshes/walker.meb";

  // `services` are installed with the scene's video manager in them.
  explicit RenderBenchScene(GameServices services = {}) {
    CMemoryPool::GetInstance()->Init();
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    root_ = pattern;
    const std::string effect = tools::WriteEffectFile(PassEffect());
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
                             "FillGBuffer.fx",
                             "FillGBufferAnimated.fx",
                             "outlineShader.fx",
                             "StaticObjectDiffuse.fx",
                             "SmoothSkin.fx",
                             "BitmapFontShader.fx",
                             "deferredAmbientLight.fx",
                             "deferredPointLight.fx"}) {
      WriteFile(root_ / "resources/shaders" / file, effect);
    }
    WriteFile(root_ / "resources/meshes/box.meb", Text(tools::WriteStaticMeb(tools::OneTriangleStaticMeb())));
    WriteFile(root_ / "resources/meshes/walker.meb",
              Text(tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb())));
    std::filesystem::create_directories(root_ / "Bin");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(root_ / "Bin");

    params_.backBufferWidth = 1024;
    params_.backBufferHeight = 768;
    params_.enableAutoDepthStencil = true;
    params_.autoDepthStencilFormat = plat::gfx::Format::D24S8;
    plat::gfx::GfxSystem* system = new plat::gfx::HeadlessSystem();
    plat::gfx::GfxDevice* device = nullptr;
    system->CreateDevice(0, params_, &device);
    system->Release();
    device_ = static_cast<plat::gfx::HeadlessDevice*>(device);
    video_.SetDevice(device_);
    video_.SetLocks(std::make_shared<plat::Mutex>(), std::make_shared<plat::Mutex>());
    services.video = &video_;
    before_ = GameServices::Install(services);
    renderer_.Init(device_, nullptr, params_);
  }
  ~RenderBenchScene() {
    renderer_.Shutdown();
    video_.ReleaseAllResources();
    video_.SetDevice(nullptr);
    device_->Release();
    GameServices::Install(before_);
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  RenderBenchScene(const RenderBenchScene&) = delete;
  RenderBenchScene& operator=(const RenderBenchScene&) = delete;

  // A file of the tree, by its path from the tree's root.
  void Write(const std::string& path, const std::string& bytes) const { WriteFile(root_ / path, bytes); }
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
  GameServices before_;
  CRenderer renderer_;
};

using ::quill::bench::CpuMs;

} // namespace bench
