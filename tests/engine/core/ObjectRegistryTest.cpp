/*
 * Checks the registry's update pass and the lifetime of its objects, above all when an update
 * itself removes or creates objects. Each LogObject writes its name to g_log when updated and its
 * name with ".dtor" when destroyed, so the log shows who ran, in what order, and who died. Make
 * places an object in pool memory and adds it, after which the registry's destroy calls end its
 * life. The last test covers the maps of render instances and sprites.
 */
#include "engine/base/CMemoryPool.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/objects/IGameObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;

class LogObject final : public IGameObject {
public:
  explicit LogObject(std::string name) : name_(std::move(name)) {}
  ~LogObject() override { g_log.push_back(name_ + ".dtor"); }
  void Update(float) override {
    g_log.push_back(name_);
    // The handler may destroy this very object, so no member is touched after it returns.
    if (onUpdate) {
      onUpdate();
    }
  }
  void Render() override {}
  std::function<void()> onUpdate;

private:
  std::string name_;
};

// Placed in pool memory, as the game places its objects.
LogObject* Make(CObjectRegistry& registry, const char* name) {
  // The pool gives raw bytes and placement new runs the constructor, so such an object must not be
  // ended with a plain delete.
  void* memory = CMemoryPool::GetInstance()->Alloc(sizeof(LogObject));
  auto* object = new (memory) LogObject(name);
  registry.AddObject(object);
  return object;
}

class ObjectRegistryTest : public ::testing::Test {
protected:
  void SetUp() override { g_log.clear(); }
  // Also runs when a test stops at a failed ASSERT, so no object stays behind in the pool.
  void TearDown() override { registry.DestroyAllObjects(); }
  CObjectRegistry registry;
};

TEST_F(ObjectRegistryTest, RemovingDuringTheUpdateSkipsNobody) {
  // Each case removes an object from inside the update of "b" (the second of four).
  struct Case {
    const char* name;
    int removed; // index into a, b, c, d
    std::vector<std::string> updates;
  };
  // With "b" running at index 1, removing "a" moves "c" to index 1; a pass that simply went on to
  // index 2 would skip it. Removing "b" itself shifts "c" the same way, while removing "c" moves
  // nothing that has already run.
  const Case cases[] = {
      {"itself", 1, {"a", "b", "c", "d"}},
      {"one_before", 0, {"a", "b", "c", "d"}},
      {"one_after", 2, {"a", "b", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    LogObject* objs[] = {Make(registry, "a"), Make(registry, "b"), Make(registry, "c"), Make(registry, "d")};
    LogObject* victim = objs[c.removed];
    objs[1]->onUpdate = [&] { registry.DestroyObject(victim); };
    registry.UpdateObjects(0.01f);
    std::vector<std::string> updates;
    // Destructor entries are left out, so only the order of updates is compared.
    for (const auto& entry : g_log) {
      if (entry.find(".dtor") == std::string::npos) {
        updates.push_back(entry);
      }
    }
    EXPECT_EQ(updates, c.updates);
    EXPECT_EQ(registry.Objects().size(), 3u);
    // The cases share one registry, so each must leave it empty; the entries this adds are cleared
    // at the top of the next round.
    registry.DestroyAllObjects();
  }
}

TEST_F(ObjectRegistryTest, DestroyingEverythingDuringTheUpdateEndsThePass) {
  // One of four objects destroys all of them from its update (a level being left),
  // then may create a fresh one, which the same pass still updates.
  struct Case {
    const char* name;
    int destroyer;
    bool createsOne;
    std::vector<std::string> updates;
  };
  // In "second_then_new" the list shrinks from four to none and then holds "new" at index 0,
  // behind where the pass was. The pass must start again from there, not go on at index 2.
  const Case cases[] = {
      {"first", 0, false, {"a"}},
      {"second", 1, false, {"a", "b"}},
      {"last", 3, false, {"a", "b", "c", "d"}},
      {"second_then_new", 1, true, {"a", "b", "new"}},
      {"last_then_new", 3, true, {"a", "b", "c", "d", "new"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    LogObject* objs[] = {Make(registry, "a"), Make(registry, "b"), Make(registry, "c"), Make(registry, "d")};
    CObjectRegistry* const reg = &registry;
    const bool createsOne = c.createsOne;
    // The handler goes with its object: it reads what it needs before the object dies.
    objs[c.destroyer]->onUpdate = [reg, createsOne] {
      CObjectRegistry* const r = reg;
      const bool create = createsOne;
      r->DestroyAllObjects();
      if (create) {
        Make(*r, "new");
      }
    };
    registry.UpdateObjects(0.01f);
    std::vector<std::string> updates;
    for (const auto& entry : g_log) {
      if (entry.find(".dtor") == std::string::npos) {
        updates.push_back(entry);
      }
    }
    EXPECT_EQ(updates, c.updates);
    EXPECT_EQ(registry.Objects().size(), c.createsOne ? 1u : 0u);
    registry.DestroyAllObjects();
  }
}

TEST_F(ObjectRegistryTest, ObjectsCreatedDuringTheUpdateRunInTheSamePass) {
  LogObject* a = Make(registry, "a");
  Make(registry, "b");
  a->onUpdate = [&] {
    a->onUpdate = nullptr;
    Make(registry, "new");
  };
  // A pass that fixed its length at two objects when it began would miss "new".
  registry.UpdateObjects(0.01f);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a", "b", "new"}));
}

TEST_F(ObjectRegistryTest, DestroyRunsTheDestructorAndIgnoresStrangers) {
  LogObject* a = Make(registry, "a");
  Make(registry, "b");
  // Lives on the stack and was never added, so the registry must not destroy it. Its own
  // destructor entry comes only at the end of the test, after the log has been compared.
  LogObject stranger("stranger");
  registry.DestroyObject(&stranger);
  registry.DestroyObject(a);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.dtor"}));
  registry.DestroyAllObjects();
  EXPECT_TRUE(registry.Objects().empty());
  registry.DestroyAllObjects(); // on an empty list: nothing
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.dtor", "b.dtor"}));
}

TEST_F(ObjectRegistryTest, InstanceMapsAreKeyedByObjectId) {
  LogObject* a = Make(registry, "a");
  // The addresses are made up and can only be stored and compared, never followed.
  auto* first = reinterpret_cast<CRenderInstance*>(0x1000);
  auto* second = reinterpret_cast<CRenderInstance*>(0x2000);
  registry.AddRenderInstance(a, first);
  registry.AddRenderInstance(a, second); // replaces
  registry.AddAnimatedInstance(a, reinterpret_cast<CAnimatedRenderInstance*>(0x3000));
  ASSERT_EQ(registry.StaticInstances().size(), 1u);
  // Both calls used the same object's id, so one entry remains and it holds the later pointer.
  EXPECT_EQ(registry.StaticInstances().at(a->GetID()), second);
  registry.RemoveRenderInstance(a);
  EXPECT_TRUE(registry.StaticInstances().empty());
  // The animated instance has the same id but a map of its own, so removing the static one leaves
  // it alone.
  EXPECT_EQ(registry.AnimatedInstances().size(), 1u);
  registry.ClearAnimatedInstances();
  EXPECT_TRUE(registry.AnimatedInstances().empty());
  // A null sprite still makes an entry, so there is something to remove; id 8 was never there and
  // its removal does nothing.
  registry.Sprites()[7] = nullptr;
  registry.RemoveSprite(7);
  registry.RemoveSprite(8);
  EXPECT_TRUE(registry.Sprites().empty());
}

} // namespace
