#include "engine/base/CMemoryPool.h"
#include "engine/base/CPoolAllocator.h"
#include "engine/base/CPoolDeleter.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "flow/menus/CAudioLogoScreen.h"
#include "flow/menus/CLevelSelectMenuText.h"
#include "flow/menus/CMainMenuText.h"
#include "flow/menus/CMenuSprite.h"
#include "flow/menus/COptionsMenuBG.h"
#include "flow/menus/COptionsMenuLabelText.h"
#include "flow/menus/CPauseMenuBG.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/menus/CVarnholtLogo.h"
#include "support/flow/FrontEndFixture.h"
#include "support/game/PoolUse.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace quill::test {
namespace {

// One kind of menu object, made from the game's pool and given back as its screen does.
struct MenuObjectKind {
  const char* name;
  // Makes one; null when the pool had no room for the object itself.
  std::function<void*()> make;
  // Whether it holds a record, and whether the registry's map holds that record.
  std::function<bool(void*)> hasRecord;
  std::function<bool(void*)> registered;
  std::function<void(void*)> dispose;
};

template <class T> MenuObjectKind TextKind(const char* name, std::function<T*()> make) {
  return {name, [make] { return static_cast<void*>(make()); },
          [](void* o) { return static_cast<T*>(o)->record != nullptr; },
          [](void* o) {
            const auto* t = static_cast<T*>(o);
            const auto& texts = CObjectRegistry::GetInstance()->Texts();
            const auto it = texts.find(t->id);
            return it != texts.end() && it->second == t->record;
          },
          [](void* o) { PoolDelete(static_cast<T*>(o)); }};
}

template <class T> MenuObjectKind SpriteKind(const char* name) {
  return {name, [] { return static_cast<void*>(PoolNew<T>()); },
          [](void* o) { return static_cast<T*>(o)->record != nullptr; },
          [](void* o) {
            const auto* s = static_cast<T*>(o);
            const auto& sprites = CObjectRegistry::GetInstance()->Sprites();
            const auto it = sprites.find(s->id);
            return it != sprites.end() && it->second == s->record;
          },
          [](void* o) { DisposeMenuObject(static_cast<T*>(o)); }};
}

void PrintTo(const MenuObjectKind& kind, std::ostream* out) {
  *out << kind.name;
}

std::string KindName(const ::testing::TestParamInfo<MenuObjectKind>& info) {
  return info.param.name;
}

class MenuObjectsPoolTest : public FrontEndTest, public ::testing::WithParamInterface<MenuObjectKind> {};

// A pool nearly full, with room for the object and its record but perhaps not for its
// entry in the registry's map, as a screen meets it when something large took the
// rest: the object is made without a record, or with one it has entered, and never
// raises out of its screen's Enter; given back, it leaves the pool as it found it.
TEST_P(MenuObjectsPoolTest, MadeWhateverRoomThePoolHas) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  const MenuObjectKind& kind = GetParam();
  Start(&other_);
  // The first one loads its font or texture, which stays for the next ones.
  kind.dispose(kind.make());
  const auto before = PoolBytesInUse();
  for (std::uint32_t room = 0; room <= 1024; room += 8) {
    SCOPED_TRACE("room " + std::to_string(room));
    {
      const PoolWithRoom filler(room);
      void* object = nullptr;
      ASSERT_NO_THROW(object = kind.make());
      if (object != nullptr) {
        EXPECT_EQ(kind.hasRecord(object), kind.registered(object))
            << "a record is drawn only while the registry holds it";
        kind.dispose(object);
      }
    }
    ASSERT_EQ(PoolBytesInUse(), before);
  }
  EXPECT_TRUE(CMemoryPool::GetInstance()->CheckConsistency());
}

const MenuObjectKind kKinds[] = {
    TextKind<CMainMenuText>("MainMenuRow",
                            [] { return PoolNew<CMainMenuText>("Options", 0.6f, 0.52f, 0.0f, 0.0f, 1u); }),
    TextKind<CPauseMenuText>("PauseRow",
                             [] { return PoolNew<CPauseMenuText>("Resume", 0.4f, 0.49f, 0.0f, 0.0f, 0u); }),
    TextKind<CLevelSelectMenuText>(
        "LevelSelectRow", [] { return PoolNew<CLevelSelectMenuText>("Back", 0.5f, 0.4f, 0.0f, 0.0f, 2u); }),
    TextKind<COptionsMenuLabelText>(
        "OptionsLabel", [] { return PoolNew<COptionsMenuLabelText>("Gamma", 0.06f, 0.57f, 0.0f, 0.0f); }),
    SpriteKind<CPauseMenuBG>("PauseBackground"),
    SpriteKind<COptionsMenuBG>("OptionsBackground"),
    SpriteKind<CVarnholtLogo>("StudioLogo"),
    SpriteKind<CAudioLogoScreen>("SoundLogo"),
};

INSTANTIATE_TEST_SUITE_P(Kinds, MenuObjectsPoolTest, ::testing::ValuesIn(kKinds), KindName);

} // namespace
} // namespace quill::test
