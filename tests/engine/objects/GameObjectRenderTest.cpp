#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameLocks.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/objects/IGameObject.h"
#include "engine/render/CGPUMesh.h"
#include "engine/render/CVideoManager.h"
#include "support/engine/ResourceTestSupport.h"
#include "support/engine/ScopedGameServices.h"
#include "tools/formats/MebStaticWriter.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quill::test {
namespace {

class Prop final : public IGameObject {
public:
  void Update(float) override {}
  void Render() override {}
};

// Game objects give their uses back to the game's own video manager: it gets a
// headless device, the game's locks and a resource tree for the test.
class GameObjectRenderTest : public ::testing::Test {
protected:
  GameObjectRenderTest() : cwd_(MakeBin()) {
    dir_.Write("resources/shaders/StaticObjectDiffuse.fx", kEffectText);
    dir_.Write("resources/meshes/crate.meb", AsText(tools::WriteStaticMeb(tools::OneTriangleStaticMeb({}))));
    manager().SetDevice(device_.Get());
    CGameLocks* const locks = CGameLocks::GetInstance();
    manager().SetLocks(locks->RenderLockHandle(), locks->CameraLockHandle());
    // Index 0 is never given back by its users; keep the test's meshes above it.
    if (manager().ResourceCount() == 0) {
      manager().LoadTexture("../resources/textures/slot0.tga");
    }
  }
  ~GameObjectRenderTest() override {
    manager().ReleaseAllResources();
    manager().SetDevice(nullptr);
  }
  std::filesystem::path MakeBin() {
    std::filesystem::create_directories(dir_.Path() / "Bin");
    return dir_.Path() / "Bin";
  }
  static CVideoManager& manager() { return CVideoManager::GetInstance(); }

  // A pool-placed object owned by the registry, as the game's creators make them.
  static Prop* Create() {
    Prop* const prop = PoolNew<Prop>();
    CObjectRegistry::GetInstance()->AddObject(prop);
    return prop;
  }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  plat::gfx::GfxRef<plat::gfx::HeadlessDevice> device_ = plat::gfx::test::MakeDevice();
};

TEST_F(GameObjectRenderTest, TheMeshLoaderGivesTheFirstOwnerAFreshPooledInstance) {
  Prop* const first = Create();
  Prop* const second = Create();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetRenderInstance(), nullptr);
  second->ReplaceRenderInstance(MakePooled<CRenderInstance>());
  CRenderInstance* const kept = second->GetRenderInstance();
  ASSERT_NE(kept, nullptr);

  const std::int32_t mesh = manager().LoadMesh(*first, "../resources/meshes/crate.meb", false);
  ASSERT_GT(mesh, 0);
  CRenderInstance* const fresh = first->GetRenderInstance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->meshIndex, mesh);
  EXPECT_NE(fresh->lock, nullptr);
  EXPECT_EQ(fresh->ambient, (RenderColor{1, 1, 1, 1}));

  // The second object finds the mesh and keeps its own instance.
  EXPECT_EQ(manager().LoadMesh(*second, "../resources/meshes/crate.meb", false), mesh);
  EXPECT_EQ(second->GetRenderInstance(), kept);
  EXPECT_EQ(kept->meshIndex, mesh);
  IVideoResource* const resource = manager().GetResource(mesh);
  EXPECT_EQ(resource->useCount, 2);

  // Destroying an object gives its use back; the instance goes with the object.
  const std::weak_ptr<plat::Mutex> lock = fresh->lock;
  CObjectRegistry::GetInstance()->DestroyObject(first);
  EXPECT_EQ(resource->useCount, 1);
  EXPECT_TRUE(lock.expired());
  CObjectRegistry::GetInstance()->DestroyObject(second);
  EXPECT_EQ(resource->useCount, 0);
}

// A mesh whose file is missing is read again each frame and then colours its owner's
// instance; an owner that is gone by then must not be reached.
TEST_F(GameObjectRenderTest, AMeshWaitingForItsFileForgetsAnOwnerThatWent) {
  Prop* const first = Create();
  Prop* const second = Create();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  second->ReplaceRenderInstance(MakePooled<CRenderInstance>());
  const std::int32_t mesh = manager().LoadMesh(*first, "../resources/meshes/late.meb", false);
  ASSERT_GT(mesh, 0);
  // Still not loaded: the second object becomes its owner.
  ASSERT_EQ(manager().LoadMesh(*second, "../resources/meshes/late.meb", false), mesh);
  auto* const waiting = static_cast<CGPUMesh*>(manager().GetResource(mesh));
  EXPECT_EQ(waiting->owner, second);
  CObjectRegistry::GetInstance()->DestroyObject(second);
  EXPECT_EQ(waiting->owner, nullptr);

  dir_.Write("resources/meshes/late.meb", AsText(tools::WriteStaticMeb(tools::OneTriangleStaticMeb({}))));
  manager().LoadPendingResources();
  EXPECT_TRUE(waiting->loaded);
  EXPECT_EQ(waiting->vertexCount, 3u);
  CObjectRegistry::GetInstance()->DestroyObject(first);
}

TEST_F(GameObjectRenderTest, AnObjectCanBeDrawnAsADebugSphere) {
  Prop* const prop = Create();
  ASSERT_NE(prop, nullptr);
  prop->ReplaceRenderInstance(MakePooled<CRenderInstance>());
  CRenderInstance* const instance = prop->GetRenderInstance();
  instance->translucent = true;
  instance->outlineGroup = 3;
  prop->CreateDebugSphere(0.25f);
  ASSERT_EQ(instance->meshIndex, manager().ResourceCount() - 1);
  const IVideoResource* sphere = manager().GetResource(instance->meshIndex);
  EXPECT_STREQ(sphere->FileName(), "debugSphere");
  EXPECT_NE(sphere->Object(), nullptr);
  EXPECT_FALSE(instance->translucent);
  EXPECT_EQ(instance->outlineGroup, 0);
  EXPECT_EQ(instance->ambient, (RenderColor{1, 1, 1, 1}));
  CObjectRegistry::GetInstance()->DestroyObject(prop);
}

// An object reaches the video manager installed among the game's services: with a
// test's own manager installed, the object's mesh use, its place as a waiting mesh's
// owner and its debug sphere all go to that manager, and the game's own is untouched.
TEST_F(GameObjectRenderTest, AnObjectUsesTheInstalledVideoManager) {
  CVideoManager own;
  own.SetDevice(device_.Get());
  own.SetLocks(std::make_shared<plat::Mutex>(), std::make_shared<plat::Mutex>());
  own.LoadTexture("../resources/textures/slot0.tga");
  GameServices services;
  services.video = &own;
  services.registry = CObjectRegistry::GetInstance();
  const std::int32_t gameCount = manager().ResourceCount();
  std::vector<std::int32_t> gameUses;
  for (std::int32_t i = 0; i < gameCount; ++i) {
    gameUses.push_back(manager().GetResource(i)->useCount);
  }
  {
    const ScopedGameServices installed(services);
    Prop* const first = Create();
    Prop* const waiter = Create();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(waiter, nullptr);
    const std::int32_t mesh = own.LoadMesh(*first, "../resources/meshes/crate.meb", false);
    ASSERT_GT(mesh, 0);
    const std::int32_t late = own.LoadMesh(*waiter, "../resources/meshes/late.meb", false);
    ASSERT_GT(late, 0);
    auto* const waiting = static_cast<CGPUMesh*>(own.GetResource(late));
    ASSERT_EQ(waiting->owner, waiter);

    first->CreateDebugSphere(0.5f);
    EXPECT_STREQ(own.GetResource(first->GetRenderInstance()->meshIndex)->FileName(), "debugSphere");
    first->GetRenderInstance()->meshIndex = mesh;

    CObjectRegistry::GetInstance()->DestroyObject(first);
    EXPECT_EQ(own.GetResource(mesh)->useCount, 0);
    CObjectRegistry::GetInstance()->DestroyObject(waiter);
    EXPECT_EQ(waiting->owner, nullptr);
    EXPECT_EQ(own.GetResource(late)->useCount, 0);
  }
  ASSERT_EQ(manager().ResourceCount(), gameCount);
  for (std::int32_t i = 0; i < gameCount; ++i) {
    EXPECT_EQ(manager().GetResource(i)->useCount, gameUses[static_cast<std::size_t>(i)]) << i;
  }
  own.ReleaseAllResources();
}

// Only a mesh index inside the table and above 0 has a use to give back.
struct GiveBackCase {
  const char* name;
  bool beyondTable; // else the index is `index`
  std::int32_t index;
};
// Cases print by name, so a listing never shows their bytes.
void PrintTo(const GiveBackCase& c, std::ostream* os) {
  *os << c.name;
}

class GameObjectGiveBackTest : public GameObjectRenderTest,
                               public ::testing::WithParamInterface<GiveBackCase> {};

TEST_P(GameObjectGiveBackTest, OnlyRealMeshesAreGivenBack) {
  const std::int32_t count = manager().ResourceCount();
  std::vector<std::int32_t> uses;
  for (std::int32_t i = 0; i < count; ++i) {
    uses.push_back(manager().GetResource(i)->useCount);
  }
  {
    Prop prop;
    prop.ReplaceRenderInstance(MakePooled<CRenderInstance>());
    prop.GetRenderInstance()->meshIndex = GetParam().beyondTable ? count : GetParam().index;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(manager().GetResource(i)->useCount, uses[static_cast<std::size_t>(i)]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GameObjectGiveBackTest,
                         ::testing::Values(GiveBackCase{"index_0", false, 0}, GiveBackCase{"none", false, -1},
                                           GiveBackCase{"table_size", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
