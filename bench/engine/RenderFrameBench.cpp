// What one frame costs the renderer on the headless device: 2,000 static and 200
// skinned instances (some translucent, some outlined) through the full frame, against a
// plain copy of the same records, the floor any frame that snapshots them pays. The
// two alternate in each iteration; the ratio is the counter to read.
#include "HeadlessBenchScene.h"
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/FrameSource.h"
#include "engine/render/IRenderOwner.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/system/Mutex.h"
#include "tools/formats/EffectFileWriter.h"
#include "tools/formats/MebSkinnedWriter.h"
#include "tools/formats/MebStaticWriter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kStatic = 2000;
constexpr int kSkinned = 200;

template <class Bytes> std::string Text(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Every effect the frame and the meshes load, declaring every parameter the passes set.
plat::gfx::EffectDesc PassEffect() {
  using T = plat::gfx::EffectParamType;
  plat::gfx::EffectDesc desc;
  for (const char* name :
       {"gWVP", "gWorld", "gView", "gProjection", "mView", "matViewProjection", "gInverseWorldTranspose"}) {
    desc.params.push_back({name, T::Float4x4, 0});
  }
  desc.params.push_back({"worldMatrixArray", T::Float4x3, 60});
  for (const char* name : {"gColor", "worldTime", "gamma", "brightness", "saturation", "gSceneAmbience",
                           "screenWidth", "screenHeight"}) {
    desc.params.push_back({name, T::Float, 0});
  }
  for (const char* name : {"gAmbientLight", "gDiffuseLight", "gDiffuseMtrl", "gAmbientMtrl"}) {
    desc.params.push_back({name, T::Float4, 0});
  }
  desc.params.push_back({"gLightPosition", T::Float3, 0});
  desc.params.push_back({"gCameraPosition", T::Float3, 0});
  for (const char* name : {"rur1", "rur2", "rur3", "ShadowMap"}) {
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

// A resource tree in a temporary folder, a headless device, the video manager and a
// started renderer, and the scene's records in the maps the frame copies.
class Scene {
public:
  Scene() {
    CMemoryPool::GetInstance()->Init();
    const std::string effect = tools::WriteEffectFile(PassEffect());
    for (const char* file :
         {"Basic.fx", "StaticObjectOutline.fx", "renderShadows.fx", "renderShadowsAnimations.fx",
          "2DTexture.fx", "edgeDetectRed.fx", "edgeDetectGreen.fx", "edgeDetectOrange.fx",
          "projectShadows.fx", "blurShadows.fx", "renderStencil.fx", "renderStencilAnimations.fx",
          "FillGBuffer.fx", "FillGBufferAnimated.fx", "outlineShader.fx", "StaticObjectDiffuse.fx",
          "SmoothSkin.fx"}) {
      folder_.Write(std::filesystem::path("resources/shaders") / file, effect);
    }
    folder_.Write("resources/meshes/box.meb", Text(tools::WriteStaticMeb(tools::OneTriangleStaticMeb())));
    folder_.Write("resources/meshes/walker.meb", Text(tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb())));

    const plat::gfx::PresentParams params = quill::bench::BenchParams(1024, 768);
    device_ = quill::bench::CreateHeadlessDevice(params);
    video_.SetDevice(device_);
    video_.SetLocks(std::make_shared<plat::Mutex>(), std::make_shared<plat::Mutex>());
    GameServices services;
    services.video = &video_;
    before_ = GameServices::Install(services);
    renderer_.Init(device_, nullptr, params);

    Owner owner;
    const std::int32_t box = video_.LoadMesh(owner, "../resources/meshes/box.meb", false);
    const std::int32_t walker = video_.LoadAnimation(owner, "../resources/meshes/walker.meb", 0, -1);
    for (int i = 0; i < kStatic; ++i) {
      auto& item = statics_.emplace_back(std::make_unique<CRenderInstance>());
      Place(*item, box, i);
      staticMap_[static_cast<std::uint32_t>(i)] = item.get();
    }
    for (int i = 0; i < kSkinned; ++i) {
      auto& item = skinned_.emplace_back(std::make_unique<CAnimatedRenderInstance>());
      Place(*item, walker, i);
      animatedMap_[static_cast<std::uint32_t>(i)] = item.get();
    }
    source_.staticInstances = &staticMap_;
    source_.animatedInstances = &animatedMap_;
    source_.width = 1024;
    source_.height = 768;
  }
  ~Scene() {
    renderer_.Shutdown();
    video_.ReleaseAllResources();
    video_.SetDevice(nullptr);
    device_->Release();
    GameServices::Install(before_);
  }

  void DrawFrame() {
    device_->ClearRecords(); // what the device writes down for tests is not the frame's cost
    renderer_.DrawFrame(source_);
  }
  // The plain reference: every record copied by value, as the frame's snapshot does.
  void CopyRecords(std::vector<CRenderInstance>& statics,
                   std::vector<CAnimatedRenderInstance>& skinned) const {
    statics.clear();
    skinned.clear();
    for (const auto& [id, item] : staticMap_) {
      statics.push_back(*item);
    }
    for (const auto& [id, item] : animatedMap_) {
      skinned.push_back(*item);
    }
  }

private:
  static void Place(CRenderInstance& item, std::int32_t mesh, int i) {
    item.meshIndex = mesh;
    item.world.SetIdentity();
    item.world.m[3][0] = static_cast<float>(i % 50);
    item.world.m[3][2] = static_cast<float>(i / 50);
    item.outlineGroup = i % 4;
    item.translucent = i % 10 == 0;
    item.keyColor = static_cast<float>(i) * 0.001f;
  }

  quill::bench::BenchFolder folder_;
  plat::gfx::HeadlessDevice* device_ = nullptr;
  CVideoManager video_;
  GameServices before_;
  CRenderer renderer_;
  RenderInstanceMap staticMap_;
  AnimatedInstanceMap animatedMap_;
  std::vector<std::unique_ptr<CRenderInstance>> statics_;
  std::vector<std::unique_ptr<CAnimatedRenderInstance>> skinned_;
  FrameSource source_;
};

void BM_RenderFrameAgainstCopy(benchmark::State& state) {
  Scene scene;
  std::vector<CRenderInstance> statics;
  std::vector<CAnimatedRenderInstance> skinned;
  statics.reserve(kStatic);
  skinned.reserve(kSkinned);
  quill::bench::RunAlternating(
      state, "frame", "copy", [] {}, [&] { scene.DrawFrame(); },
      [&] {
        scene.CopyRecords(statics, skinned);
        benchmark::DoNotOptimize(statics.data());
        benchmark::DoNotOptimize(skinned.data());
      });
}
BENCHMARK(BM_RenderFrameAgainstCopy)->Unit(benchmark::kMillisecond);

} // namespace
