#pragma once

#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/effects/IEffect.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/system/Clock.h"
#include "platform/system/MessageBox.h"
#include "platform/system/Mutex.h"
#include "platform/system/Random.h"
#include "support/TempDir.h"
#include "support/engine/FakeGameWorld.h"
#include "support/engine/ResourceTestSupport.h"
#include "support/engine/ScopedGameServices.h"
#include "support/platform/GfxTestSupport.h"
#include "tools/formats/EffectScriptWriter.h"
#include "tools/formats/EffectFileWriter.h"
#include "tools/formats/MebStaticWriter.h"
#include "tools/shaders/SampleEffects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quill::test {

// The visual effects on their own resource tree: the effect files they draw with (the
// sample tree's, so that what the effects set is checked against what the files
// declare), a texture and a mesh, a headless device, a video manager, object registry
// and game world of the test's own, the effect library among the installed services
// and the test clock, whose wall clock seeds the random generator at each Load.
//
// A test writes the scripts it needs, then starts the renderer, which loads the
// twenty templates; or it loads one effect of its own with Loaded.
class EffectTest : public ::testing::Test {
public:
  static constexpr std::int64_t kSeed = 1234567;
  static constexpr const char* kTexture = "../resources/textures/dot.tga";
  static constexpr const char* kMesh = "../resources/meshes/can.meb";
  static constexpr const char* kFixtureScript = "../resources/scripts/Fixture.effect";

protected:
  EffectTest() : cwd_(PrepareTree()), services_(MakeServices()) {
    plat::SetClockSource(&clock_);
    clock_.SetUnixTime(kSeed);
    video.SetDevice(device.Get());
    video.SetLocks(std::make_shared<plat::Mutex>(), std::make_shared<plat::Mutex>());
    plat::ClearRecordedMessageBoxes();
  }
  ~EffectTest() override {
    registry.DestroyAllObjects();
    renderer.Shutdown();
    video.OnLostDevice();
    plat::SetClockSource(nullptr);
  }

  std::filesystem::path PrepareTree() {
    for (const plat::gfx::EffectDesc& effect : tools::SampleEffects()) {
      if (effect.path == "Particle.fx" || effect.path == "Decal.fx" ||
          effect.path == "StaticObjectSimple.fx") {
        dir_.Write("resources/shaders/" + effect.path, tools::WriteEffectFile(effect));
      }
    }
    dir_.Write("resources/textures/dot.tga", TinyTga());
    dir_.Write("resources/meshes/can.meb", AsText(tools::WriteStaticMeb(tools::OneTriangleStaticMeb())));
    std::filesystem::create_directories(dir_.Path() / "Bin");
    return dir_.Path() / "Bin";
  }
  GameServices MakeServices() {
    GameServices services;
    services.video = &video;
    services.registry = &registry;
    services.world = &world;
    services.effects = &library;
    return services;
  }

  // Writes "../resources/scripts/<name>.effect".
  void WriteScript(const std::string& name, const tools::EffectScript& script) {
    dir_.Write("resources/scripts/" + name + ".effect", script.Text());
  }
  // Starts the renderer on the headless device: the effect library loads its templates
  // from the scripts written so far.
  void Start() { renderer.Init(device.Get(), nullptr, device->Params()); }

  // An effect of class T read from `script` (as "Fixture.effect"), with a render
  // instance of its own at the identity, owned by the test.
  template <class T> PoolPtr<T> Loaded(const tools::EffectScript& script) {
    WriteScript("Fixture", script);
    PoolPtr<T> effect = MakePooled<T>();
    PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>();
    instance->world.SetIdentity();
    instance->ambient = {1, 1, 1, 1};
    instance->visible = true;
    effect->ReplaceRenderInstance(std::move(instance));
    effect->Load(kFixtureScript);
    return effect;
  }

  // The draws the device wrote down since the last call.
  std::vector<plat::gfx::DrawRecord> TakeDraws() {
    const auto draws = device->Draws();
    std::vector<plat::gfx::DrawRecord> out(draws.begin(), draws.end());
    device->ClearRecords();
    return out;
  }

  static CMatrix At(float x, float y, float z) {
    CMatrix m;
    m.SetIdentity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
  }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  plat::ManualClock clock_;
  plat::gfx::GfxRef<plat::gfx::HeadlessDevice> device = plat::gfx::test::MakeDevice();
  CVideoManager video;
  CObjectRegistry registry;
  FakeGameWorld world;
  CEffectLibrary& library = CEffectLibrary::GetInstance();
  ScopedGameServices services_;
  CRenderer renderer;
};

} // namespace quill::test
