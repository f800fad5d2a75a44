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
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/effects/CTestEffect.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/gfx/headless/HeadlessSystem.h"
#include "platform/system/File.h"
#include "platform/system/Mutex.h"
#include "tools/effects/SampleEffectTree.h"
#include "tools/formats/EffectScriptWriter.h"
#include "tools/shaders/SampleEffects.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kEffects = 50;
constexpr int kParticles = 200;
constexpr float kFrameTime = 1.0f / 60.0f;

// Processor time, so that time spent waiting for a core on a shared machine is left out.
double CpuMs() {
  return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A temporary resource tree with the sample tree's effect files and effect scripts
// (the scripts' pictures are left out: the start-up's own work is what is measured), a
// headless device, a video manager, registry and renderer of the benchmark's own, and
// the working folder in the tree's "Bin".
class EffectScene {
public:
  explicit EffectScene(bool withSampleScripts) {
    CMemoryPool::GetInstance()->Init();
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    root_ = pattern;
    std::string error;
    std::filesystem::create_directories(root_ / "Resources/Shaders");
    if (!tools::WriteSampleEffects(root_ / "Resources/Shaders", error)) {
      std::abort();
    }
    for (const tools::SampleEffectScript& sample : tools::SampleEffectScripts()) {
      if (withSampleScripts) {
        Write(root_ / "Resources/Scripts" / (sample.name + ".effect"), sample.script.Text());
      }
      scripts_.push_back("../resources/scripts/" + sample.name + ".effect");
    }
    std::filesystem::create_directories(root_ / "Bin");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(root_ / "Bin");

    plat::gfx::PresentParams params;
    params.backBufferWidth = 640;
    params.backBufferHeight = 480;
    params.enableAutoDepthStencil = true;
    params.autoDepthStencilFormat = plat::gfx::Format::D24S8;
    plat::gfx::GfxSystem* system = new plat::gfx::HeadlessSystem();
    plat::gfx::GfxDevice* device = nullptr;
    system->CreateDevice(0, params, &device);
    system->Release();
    device_ = static_cast<plat::gfx::HeadlessDevice*>(device);
    video_ = std::make_unique<CVideoManager>();
    video_->SetDevice(device_);
    video_->SetLocks(std::make_shared<plat::Mutex>(), std::make_shared<plat::Mutex>());
    GameServices services;
    services.video = video_.get();
    services.registry = &registry_;
    before_ = GameServices::Install(services);
    renderer_.Init(device_, nullptr, params);
  }
  ~EffectScene() {
    registry_.DestroyAllObjects();
    CEffectLibrary::GetInstance().ReleaseTemplates();
    renderer_.Shutdown();
    video_->ReleaseAllResources();
    video_->SetDevice(nullptr);
    video_.reset();
    device_->Release();
    GameServices::Install(before_);
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  void WriteScript(const std::string& name, const tools::EffectScript& script) {
    Write(root_ / "Resources/Scripts" / (name + ".effect"), script.Text());
  }
  // A video manager of its own for each start-up, as the game has at its one start.
  void FreshVideoManager() {
    CEffectLibrary::GetInstance().ReleaseTemplates();
    video_->ReleaseAllResources();
    video_ = std::make_unique<CVideoManager>();
    video_->SetDevice(device_);
    video_->SetLocks(std::make_shared<plat::Mutex>(), std::make_shared<plat::Mutex>());
    GameServices services = GameServices::Installed();
    services.video = video_.get();
    GameServices::Install(services);
  }

  const std::vector<std::string>& Scripts() const { return scripts_; }
  plat::gfx::HeadlessDevice& Device() { return *device_; }
  const CRenderer& Renderer() const { return renderer_; }

private:
  std::filesystem::path root_;
  std::filesystem::path previous_;
  std::vector<std::string> scripts_;
  plat::gfx::HeadlessDevice* device_ = nullptr;
  std::unique_ptr<CVideoManager> video_;
  CObjectRegistry registry_;
  GameServices before_;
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
  EffectScene scene(false);
  tools::EffectScript spray("particle");
  spray.Property("Duration", 1000).Property("Looped", 1);
  spray.Set("PARTICLE SPAWNER", "ParticleTypes", 1)
      .Set("PARTICLE SPAWNER", "MinParticles", kParticles)
      .Set("PARTICLE SPAWNER", "MaxParticles", kParticles)
      .Set("PARTICLE SPAWNER", "SpawnRate", 0);
  spray.Set("PARTICLE0", "VelocityMinY", 1).Set("PARTICLE0", "VelocityMaxY", 5);
  spray.Set("PARTICLE0", "AccelerationMinY", -2).Set("PARTICLE0", "AccelerationMaxY", -2);
  spray.Set("PARTICLE0", "EndA", 0).Set("PARTICLE0", "EndSize", 3000);
  // Lives longer than any run, so that every effect keeps its 200.
  spray.Set("PARTICLE0", "MinLife", 1000000).Set("PARTICLE0", "MaxLife", 2000000);
  scene.WriteScript("TestParticle", spray);
  CEffectLibrary& library = CEffectLibrary::GetInstance();
  library.LoadTemplates(scene.Renderer());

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
  double effectsMs = 0.0;
  double plainMs = 0.0;
  bool effectsFirst = true;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool measured = (turn == 0) == effectsFirst;
      if (measured) {
        scene.Device().ClearRecords(); // what the device writes down for tests is not the effects' cost
      }
      const double start = CpuMs();
      if (measured) {
        scene.Device().BeginScene();
        for (IEffect* const effect : effects) {
          effect->Update(kFrameTime);
          effect->Render();
        }
        scene.Device().EndScene();
      } else {
        for (Particle& p : plain) {
          AgePlainly(p, type, kFrameTime);
          if (p.age > p.lifetime) {
            p.age = 0.0f;
          }
        }
        benchmark::DoNotOptimize(plain.data());
      }
      (measured ? effectsMs : plainMs) += CpuMs() - start;
    }
    effectsFirst = !effectsFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["effects_ms"] = effectsMs / n;
  state.counters["plain_ms"] = plainMs / n;
  state.counters["effects_over_plain"] = plainMs > 0.0 ? effectsMs / plainMs : 0.0;
  state.counters["pool_free_blocks_before"] = freeBefore;
  state.counters["pool_free_blocks_after"] = CMemoryPool::GetInstance()->FreeBlockCount();
}
BENCHMARK(BM_ParticleEffectsAgainstPlainLoop)->Unit(benchmark::kMillisecond);

void BM_LoadTemplatesAgainstFileReads(benchmark::State& state) {
  EffectScene scene(true);
  CEffectLibrary& library = CEffectLibrary::GetInstance();
  double loadMs = 0.0;
  double readMs = 0.0;
  bool loadFirst = true;
  for (auto _ : state) {
    state.PauseTiming();
    scene.FreshVideoManager();
    state.ResumeTiming();
    for (int turn = 0; turn < 2; ++turn) {
      const bool load = (turn == 0) == loadFirst;
      const double start = CpuMs();
      if (load) {
        library.LoadTemplates(scene.Renderer());
      } else {
        for (const std::string& script : scene.Scripts()) {
          benchmark::DoNotOptimize(plat::ReadWholeFile(script));
        }
      }
      (load ? loadMs : readMs) += CpuMs() - start;
    }
    loadFirst = !loadFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["load_ms"] = loadMs / n;
  state.counters["read_ms"] = readMs / n;
  state.counters["load_over_read"] = readMs > 0.0 ? loadMs / readMs : 0.0;
}
BENCHMARK(BM_LoadTemplatesAgainstFileReads)->Unit(benchmark::kMillisecond);

} // namespace
