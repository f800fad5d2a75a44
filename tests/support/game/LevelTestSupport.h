#pragma once

#include "engine/base/FileNotice.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/render/CGPUMesh.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundManager.h"
#include "game/level/CGameLevel.h"
#include "game/level/CLevelCollision.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/system/MessageBox.h"
#include "support/TempDir.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/RendererFixture.h"
#include "support/engine/ResourceTestSupport.h"
#include "support/engine/ScopedGameServices.h"
#include "support/platform/GfxTestSupport.h"
#include "tools/formats/AABBCollisionWriter.h"
#include "tools/formats/EffectFileWriter.h"
#include "tools/formats/LevelGeometryWriter.h"
#include "tools/formats/LevelObjectsWriter.h"
#include "tools/formats/LightingWriter.h"
#include "tools/formats/MebSkinnedWriter.h"
#include "tools/formats/MebStaticWriter.h"
#include "tools/formats/PngWriter.h"
#include "tools/levels/SampleHero.h"
#include "tools/levels/SampleItems.h"
#include "tools/levels/SampleLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::test {

// What a level needs under `dir`/Resources: every effect the renderer and the level
// load, the name table of prop meshes (one per placement type below 91) with the
// meshes, the two door meshes, the three kinds of retiree with all their clips, their hat
// and the Wheeler's straw, the hero's meshes and the items'. Returns the working
// folder, `dir`/Bin.
inline std::filesystem::path WriteLevelResources(const TempDir& dir) {
  const std::string effect = tools::WriteEffectFile(RendererEffectDesc());
  for (const std::string& file : RendererEffectFiles()) {
    dir.Write("Resources/Shaders/" + file, effect);
  }
  for (const char* file :
       {"deferredPointLight.fx", "deferredAmbientLight.fx", "StaticObjectDiffuseTexturedWithOutline.fx"}) {
    dir.Write(std::string("Resources/Shaders/") + file, effect);
  }
  constexpr std::int32_t kNames = 91;
  dir.Write("Resources/Scripts/LevelObjects.xml", tools::WriteLevelObjectNames(tools::PropNames(kNames)));
  const std::string prop = AsText(tools::WriteStaticMeb(tools::PropMesh()));
  for (std::int32_t type = 1; type < kNames; ++type) {
    dir.Write("Resources/Levels/" + tools::PropMeshName(type), prop);
  }
  const std::string door = AsText(tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb(1.0)));
  dir.Write("Resources/Meshes/DoorOpenClose.meb", door);
  dir.Write("Resources/Meshes/ExitDoorOpenClose.meb", door);
  const float minimum[3] = {-5.0f, 0.0f, -5.0f};
  const float maximum[3] = {5.0f, 30.0f, 5.0f};
  const std::string retiree =
      AsText(tools::WriteSkinnedMeb(tools::BoxSkinnedMeb("retiree", minimum, maximum)));
  for (const std::string& clip : tools::RetireeClipFiles()) {
    dir.Write("Resources/Meshes/" + clip, retiree);
  }
  for (const auto& [name, bytes] : tools::HeroMeshFiles()) {
    dir.Write("Resources/Meshes/" + name, AsText(bytes));
  }
  for (const auto& [name, bytes] : tools::ItemMeshFiles()) {
    dir.Write("Resources/" + name, AsText(bytes));
  }
  dir.Write(std::string("Resources/Meshes/") + tools::kSombreroMeshFile,
            AsText(tools::WriteStaticMeb(tools::PropMesh())));
  const float strawMinimum[3] = {-0.5f, 0.0f, -0.5f};
  const float strawMaximum[3] = {0.5f, 8.0f, 0.5f};
  dir.Write(std::string("Resources/Meshes/") + tools::kStrawMeshFile,
            AsText(tools::WriteSkinnedMeb(tools::BoxSkinnedMeb("straw", strawMinimum, strawMaximum))));
  dir.Write(std::string("Resources/Textures/") + tools::kStrawTextureFile,
            AsText(tools::WritePng(tools::RgbaImage(2, 2))));
  std::filesystem::create_directories(dir.Path() / "Bin");
  return dir.Path() / "Bin";
}

// A resource tree in a temporary folder (the working folder its "Bin"), with every effect
// the renderer and the level load, the prop meshes of every placement type and the two
// door meshes; a headless device; the test's own video manager and registry; the game's
// renderer started on the device (the level's lights and loading frames go to it, and
// it loads the effect library's templates, without their scripts); the sound manager
// started on a recording sound engine. The test writes the level.
class LevelTest : public ::testing::Test {
protected:
  static constexpr std::int32_t kNameCount = 91;
  static constexpr const char* kLevelName = "Test/Level.meb";
  static constexpr const char* kLevelPath = "../resources/Levels/Test/Level.meb";

  LevelTest() : cwd_(MakeTree()), services_(MakeServices()) {
    video.SetDevice(device.Get());
    video.SetLocks(std::make_shared<plat::Mutex>(), std::make_shared<plat::Mutex>());
    renderer.Init(device.Get(), nullptr, device->Params());
    CSoundManager::GetInstance().Start();
    sound.calls.clear();
    plat::ClearRecordedMessageBoxes();
    ClearNotedUnusableFiles();
  }
  ~LevelTest() override {
    level.Unload();
    registry.DestroyAllObjects();
    registry.ClearRenderInstances();
    registry.ClearAnimatedInstances();
    CSoundManager::GetInstance().Shutdown();
    renderer.Deferred().DeleteLights();
    renderer.Shutdown();
    video.OnLostDevice();
  }

  std::filesystem::path MakeTree() { return WriteLevelResources(dir_); }
  GameServices MakeServices() {
    GameServices services;
    services.video = &video;
    services.registry = &registry;
    services.renderer = &renderer;
    services.soundEngine = &sound;
    services.effects = &CEffectLibrary::GetInstance();
    return services;
  }

  void WriteNames(const std::vector<std::optional<std::string>>& names) {
    dir_.Write("Resources/Scripts/LevelObjects.xml", tools::WriteLevelObjectNames(names));
  }
  // The level's geometry file, with a lighting file without lights beside it.
  void WriteLevel(const tools::LevelGeometryFile& geometry, const std::string& name = kLevelName) {
    dir_.Write("Resources/Levels/" + name, AsText(tools::WriteLevelGeometry(geometry)));
    WriteLighting({}, name);
  }
  void WriteCollision(const std::vector<tools::AABBCollisionBox>& boxes,
                      const std::string& name = kLevelName) {
    dir_.Write("Resources/Levels/" + name + ".AABBcollision", AsText(tools::WriteAABBCollision(boxes)));
  }
  void WriteLighting(const std::vector<tools::LightingEntry>& lights, const std::string& name = kLevelName) {
    dir_.Write("Resources/Levels/" + name + ".lighting", AsText(tools::WriteLighting(lights)));
  }
  // The room with one placement of each type, its collision boxes and lights (none)
  // beside it.
  void WriteRoom(const std::vector<std::int32_t>& types, const std::string& name = kLevelName) {
    WriteLevel(tools::RoomWithPlacements(types), name);
    WriteCollision(tools::RoomCollisionBoxes(), name);
  }

  // The object the i-th placement of RoomWithPlacements made: the one whose render
  // instance stands on its spot (doors stand a little off it).
  static CVector3 Spot(std::size_t i) {
    return CVector3(-85.0f + 20.0f * static_cast<float>(i % 9), 0.0f,
                    -85.0f + 20.0f * static_cast<float>(i / 9));
  }
  IGameObject* ObjectAt(const CVector3& spot) {
    for (const auto& [id, instance] : registry.StaticInstances()) {
      const auto& m = instance->world.m;
      if (m[3][0] == spot.x && m[3][2] == spot.z) {
        return FindOwner(id);
      }
    }
    return nullptr;
  }
  // The object of an ID among the registry's and the level's.
  IGameObject* FindOwner(std::uint32_t id) const {
    for (const auto* list : {&registry.Objects(), &level.OwnedObjects()}) {
      for (IGameObject* object : *list) {
        if (object->GetID() == id) {
          return object;
        }
      }
    }
    return nullptr;
  }
  // Destroys the registry's objects, their instances out of the maps first (the
  // decals the level keeps stay drawn).
  void DestroyRegistered() {
    for (IGameObject* object : registry.Objects()) {
      registry.RemoveRenderInstance(object);
      registry.RemoveAnimatedInstance(object);
    }
    registry.DestroyAllObjects();
  }
  bool RegistryOwns(const IGameObject* object) const {
    const auto& objects = registry.Objects();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
  }
  static bool Holds(const PoolVector<IGameObject*>& list, const IGameObject* object) {
    return std::find(list.begin(), list.end(), object) != list.end();
  }
  CGPUMesh* Mesh(std::int32_t index) const {
    IVideoResource* resource = video.GetResource(index);
    return resource != nullptr && resource->Kind() == VideoResourceKind::Mesh
               ? static_cast<CGPUMesh*>(resource)
               : nullptr;
  }
  const CDeferredRenderer::LightList& Lights() const { return renderer.Deferred().Lights(); }
  // The lines said on standard error about files the game goes on without.
  std::vector<std::string> Notes() const { return NotedUnusableFiles(); }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const plat::MessageBoxRecord& box : plat::RecordedMessageBoxes()) {
      out.push_back(box.caption + ": " + box.text);
    }
    return out;
  }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  plat::gfx::GfxRef<plat::gfx::HeadlessDevice> device = plat::gfx::test::MakeDevice();
  CVideoManager video;
  CObjectRegistry registry;
  CRenderer renderer;
  RecordingSoundEngine sound;
  ScopedGameServices services_;
  CGameLevel level;
};

} // namespace quill::test
