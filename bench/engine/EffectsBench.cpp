// The visual effects on the headless device.
//
// BM_ParticleEffectsAgainstPlainLoop: one frame of 50 looped particle effects of 200
// particles each (every effect updated, then drawn: one draw per living particle),
// against a plain loop of the same arithmetic over the same particle records without
// any effect, lock or draw. The pool's free-block count before and after the run shows
// that updates and draws allocate nothing.
//
// BM_LoadTemplatesAgainstFileReads: the effect library's start-up over the twenty
// scripts of the sample tree, against reading the same twenty files once each.
//
// Both run on the sample tree's whole effect tree (scripts, pictures, meshes and
// effect files), so that what is measured is the working path: a message box or a
// missing file fails the benchmark.
#include "HeadlessBenchScene.h"
#include "bench/WholeFixture.h"
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/effects/CTestEffect.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "platform/system/File.h"
#include "platform/system/Mutex.h"
#include "tools/effects/SampleEffectTree.h"
#include "tools/formats/EffectScriptWriter.h"
#include "tools/sample/SampleRendererPictures.h"
#include "tools/shaders/SampleEffects.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using quill::bench::RunAlternating;

constexpr int kEffects = 50;
constexpr int kParticles = 200;
constexpr float kFrameTime = 1.0f / 60.0f;

// The sample tree's effect files and its effect tree: the twenty scripts with the
// pictures and meshes they name. A headless device that writes nothing down, as the
// game's, and a video manager, registry and renderer of the benchmark's own.
class EffectScene {
public:
  EffectScene() {
    CMemoryPool::GetInstance()->Init();
    std::string error;
    std::filesystem::create_directories(folder_.Root() / "Resources/Shaders");
    if (!tools::WriteSampleEffects(folder_.Root() / "Resources/Shaders", error) ||
        !tools::WriteSampleEffectTree(folder_.Root(), error) ||
        !tools::WriteSampleRendererPictures(folder_.Root(), error)) {
      std::abort();
    }
    for (const tools::SampleEffectScript& sample : tools::SampleEffectScripts()) {
      scripts_.push_back("../resources/scripts/" + sample.name + ".effect");
    }
    const plat::gfx::PresentParams params = quill::bench::BenchParams(640, 480);
    device_ = quill::bench::CreateHeadlessDevice(params);
    device_->SetRecording(false);
    FreshVideoManager();
    renderer_.Init(device_, nullptr, params);
  }
  ~EffectScene() {
    registry_.DestroyAllObjects();
    CEffectLibrary::GetInstance().ReleaseTemplates();
    renderer_.Shutdown();
    for (std::unique_ptr<CVideoManager>* video : {&video_, &rendererVideo_}) {
      if (*video) {
        (*video)->ReleaseAllResources();
        (*video)->SetDevice(nullptr);
        video->reset();
      }
    }
    device_->Release();
    GameServices::Install(before_);
  }

  void WriteScript(const std::string& name, const tools::EffectScript& script) {
    folder_.Write("Resources/Scripts/" + name + ".effect", script.Text());
  }
  // A video manager of its own for each start-up, as the game has at its one start.
  void FreshVideoManager() {
    CEffectLibrary::GetInstance().ReleaseTemplates();
    if (video_) {
      video_->ReleaseAllResources();
    }
    // The renderer listens to the video manager of its start for device resets until it
    // shuts down: that one is kept as long as the scene, the later ones replace each other.
    if (video_ && !rendererVideo_) {
      rendererVideo_ = std::move(video_);
    }
    video_ = std::make_unique<CVideoManager>();
    video_->SetDevice(device_);
    video_->SetLocks(std::make_shared<plat::Mutex>(), std::make_shared<plat::Mutex>());
    GameServices services;
    services.video = video_.get();
    services.registry = &registry_;
    const GameServices replaced = GameServices::Install(services);
    if (!installed_) {
      before_ = replaced;
      installed_ = true;
    }
  }

  const std::vector<std::string>& Scripts() const { return scripts_; }
  plat::gfx::HeadlessDevice& Device() { return *device_; }
  const CRenderer& Renderer() const { return renderer_; }

private:
  quill::bench::BenchFolder folder_;
  std::vector<std::string> scripts_;
  plat::gfx::HeadlessDevice* device_ = nullptr;
  std::unique_ptr<CVideoManager> video_;
  std::unique_ptr<CVideoManager> rendererVideo_;
  CObjectRegistry registry_;
  GameServices before_;
  bool installed_ = false;
  CRenderer renderer_;
};

// The particle arithmetic of one update on a bare record, as the reference.
void AgePlainly(Particle& p, const ParticleType& t, float dt) {
  p.age += dt;
  const float u = p.age / p.lifetime;
  p.color.r = t.startColor.r + (t.endColor.r - t.startColor.r) * u;
  p.color.g = t.startColor.g + (t.endColor.g - t.startColor.g) * u;
  p.color.b = t.startColor.b + (t.endColor.b - t.startColor.b) * u;
  p.color.a = t.startColor.a + (t.endColor.a - t.startColor.a) * u;
  p.rotation = t.startRotation + (t.endRotation - t.startRotation) * u;
  const float size = u < 0.5f ? t.size + (t.midSize - t.size) * 2.0f * u
                              : t.midSize + (t.endSize - t.midSize) * 2.0f * (u - 0.5f);
  p.width = size;
  p.height = size;
  for (int axis = 0; axis < 3; ++axis) {
    p.velocity[axis] += p.acceleration[axis] * dt;
    p.world.m[3][axis] += p.velocity[axis] * dt;
  }
}

void BM_ParticleEffectsAgainstPlainLoop(benchmark::State& state) {
  const quill::bench::WholeFixture whole;
  EffectScene scene;
  tools::EffectScript spray("particle");
  spray.Property("Duration", 1000).Property("Looped", 1);
  spray.Set("PARTICLE SPAWNER", "ParticleTypes", 1)
      .Set("PARTICLE SPAWNER", "MinParticles", kParticles)
      .Set("PARTICLE SPAWNER", "MaxParticles", kParticles)
      .Set("PARTICLE SPAWNER", "SpawnRate", 0);
  // A picture of the sample tree's, so that the draws sample a texture as the game's do.
  spray.Set("PARTICLE0", "Texture", "../resources/textures/effects/spark.png");
  spray.Set("PARTICLE0", "VelocityMinY", 1).Set("PARTICLE0", "VelocityMaxY", 5);
  spray.Set("PARTICLE0", "AccelerationMinY", -2).Set("PARTICLE0", "AccelerationMaxY", -2);
  spray.Set("PARTICLE0", "EndA", 0).Set("PARTICLE0", "EndSize", 3000);
  // Lives longer than any run, so that every effect keeps its 200.
  spray.Set("PARTICLE0", "MinLife", 1000000).Set("PARTICLE0", "MaxLife", 2000000);
  scene.WriteScript("TestParticle", spray);
  CEffectLibrary& library = CEffectLibrary::GetInstance();
  library.LoadTemplates(scene.Renderer());
  if (dynamic_cast<CTestEffect*>(library.Template(0)) == nullptr) {
    state.SkipWithError("the particle template did not load");
    return;
  }

  std::vector<IEffect*> effects;
  std::vector<Particle> plain;
  const ParticleType type = dynamic_cast<CTestEffect&>(*library.Template(0)).Types()[0];
  CMatrix view;
  CMatrix projection;
  view.SetIdentity();
  projection.SetIdentity();
  for (int i = 0; i < kEffects; ++i) {
    CMatrix world;
    world.SetIdentity();
    world.m[3][0] = static_cast<float>(i);
    IEffect* const effect = library.CreateEffect(world, 0, 0);
    effect->SetMatrices(view, projection);
    effects.push_back(effect);
    for (const Particle& p : dynamic_cast<CTestEffect&>(*effect).Particles()) {
      plain.push_back(p);
    }
  }

  const std::uint32_t freeBefore = CMemoryPool::GetInstance()->FreeBlockCount();
  RunAlternating(
      state, "effects", "plain", [] {},
      [&] {
        scene.Device().BeginScene();
        for (IEffect* const effect : effects) {
          effect->Update(kFrameTime);
          effect->Render();
        }
        scene.Device().EndScene();
      },
      [&] {
        for (Particle& p : plain) {
          AgePlainly(p, type, kFrameTime);
        }
        benchmark::DoNotOptimize(plain.data());
      });
  state.counters["pool_free_blocks_before"] = freeBefore;
  state.counters["pool_free_blocks_after"] = CMemoryPool::GetInstance()->FreeBlockCount();
  whole.Check(state);
}
BENCHMARK(BM_ParticleEffectsAgainstPlainLoop)->Unit(benchmark::kMillisecond);

void BM_LoadTemplatesAgainstFileReads(benchmark::State& state) {
  const quill::bench::WholeFixture whole;
  EffectScene scene;
  CEffectLibrary& library = CEffectLibrary::GetInstance();
  RunAlternating(
      state, "load", "read", [&] { scene.FreshVideoManager(); },
      [&] { library.LoadTemplates(scene.Renderer()); },
      [&] {
        for (const std::string& script : scene.Scripts()) {
          benchmark::DoNotOptimize(plat::ReadWholeFile(script));
        }
      });
  whole.Check(state);
}
BENCHMARK(BM_LoadTemplatesAgainstFileReads)->Unit(benchmark::kMillisecond);

} // namespace
