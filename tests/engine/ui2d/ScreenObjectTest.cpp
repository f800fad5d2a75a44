#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameLocks.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CVideoManager.h"
#include "engine/ui2d/C2DObject.h"
#include "engine/ui2d/C2DRenderInstance.h"
#include "engine/ui2d/CBitTextRecord.h"
#include "engine/ui2d/IBitTextObject.h"
#include "platform/system/Mutex.h"
#include "support/TempDir.h"
#include "support/platform/GfxTestSupport.h"
#include "tools/formats/BffWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quill::test {
namespace {

// What the owner of a sprite does when it is done with it: the map entry goes, the
// object is destroyed, the record goes back to the pool.
void DisposeSprite(C2DObject& sprite) {
  CObjectRegistry::GetInstance()->RemoveSprite(sprite.id);
  PoolDelete(sprite.record);
  sprite.record = nullptr;
}

CObjectRegistry::SpriteMap& Sprites() {
  return CObjectRegistry::GetInstance()->Sprites();
}

class TestText : public IBitTextObject {
public:
  explicit TestText(std::int32_t font) {
    record = &text;
    text.font = font;
  }
  void Update(float) override {}
  void Render() override {}
  CBitTextRecord text;
};

// The screen objects use the game's own video manager: it gets a headless device, the
// locks and a resource tree for the test, and gives its default-pool objects back after.
class ScreenObjectTest : public ::testing::Test {
protected:
  ScreenObjectTest() : cwd_(MakeBin()) {
    const std::string tga = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x20\x28", 18) + "\1\2\3\4";
    dir_.Write("resources/textures/button.tga", tga);
    dir_.Write("resources/fonts/menu.bff", [] {
      const auto b = tools::WriteBff(tools::SampleBff());
      return std::string(b.begin(), b.end());
    }());
    dir_.Write("resources/fonts/menu.tga", tga);
    manager().SetDevice(device_.Get());
    CGameLocks* const locks = CGameLocks::GetInstance();
    manager().SetLocks(locks->RenderLockHandle(), locks->CameraLockHandle());
    spritesBefore_ = Sprites().size();
    // Resource 0 is never given back by its users; keep the test's textures above it.
    if (manager().ResourceCount() == 0) {
      manager().LoadTexture("../resources/textures/slot0.tga");
    }
  }
  ~ScreenObjectTest() override {
    // Every sprite was disposed of by its owner.
    EXPECT_EQ(Sprites().size(), spritesBefore_);
    manager().OnLostDevice();
    manager().SetDevice(nullptr);
  }

  static CVideoManager& manager() { return CVideoManager::GetInstance(); }
  std::filesystem::path MakeBin() {
    std::filesystem::create_directories(dir_.Path() / "Bin");
    return dir_.Path() / "Bin";
  }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  plat::gfx::GfxRef<plat::gfx::HeadlessDevice> device_ = plat::gfx::test::MakeDevice();
  std::size_t spritesBefore_ = 0;
};

TEST_F(ScreenObjectTest, SpritesTakeConsecutiveIdsAndShareTheirTexture) {
  C2DObject first("button.tga", 10, 20, 30, 40);
  C2DObject second("button.tga", 1, 2, 3, 4);
  EXPECT_EQ(second.id, first.id + 1);
  // Both land in the registry's sprite map, which the frame copies for the renderer.
  ASSERT_EQ(Sprites().size(), spritesBefore_ + 2);
  EXPECT_EQ(Sprites().at(first.id), first.record);
  EXPECT_EQ(Sprites().at(second.id), second.record);
  manager().FrameLists().CopySpriteMap(Sprites());
  EXPECT_EQ(manager().FrameLists().spriteCopy.at(second.id), second.record);

  const C2DRenderInstance& r = *first.record;
  EXPECT_EQ(r.x, 10.0f);
  EXPECT_EQ(r.height, 40.0f);
  EXPECT_EQ(r.scale, 1.0f);
  EXPECT_TRUE(r.visible);
  EXPECT_TRUE(r.secondVisible);
  EXPECT_EQ(r.extentA, -1.0f);
  EXPECT_EQ(r.extentB, -1.0f);
  EXPECT_EQ(r.extra, 0.0f);
  EXPECT_FALSE(r.flag);

  ASSERT_EQ(first.record->texture, second.record->texture);
  const IVideoResource* texture = manager().GetResource(first.record->texture);
  ASSERT_NE(texture, nullptr);
  EXPECT_STREQ(texture->FileName(), "../resources/textures/button.tga");
  EXPECT_NE(texture->Object(), nullptr);
  const std::int32_t uses = texture->useCount;

  // The owner frees the record; the destructor gives back the texture's use.
  {
    C2DObject* const third = PoolNew<C2DObject>("button.tga", 0, 0, 1, 1);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(texture->useCount, uses + 1);
    C2DRenderInstance* const record = third->record;
    CObjectRegistry::GetInstance()->RemoveSprite(third->id);
    PoolDelete(third);
    EXPECT_EQ(texture->useCount, uses);
    PoolDelete(record);
  }
  DisposeSprite(first);
  DisposeSprite(second);
}

TEST_F(ScreenObjectTest, AMissingTextureStillGivesAnIndex) {
  C2DObject sprite("nothing-here.tga", 0, 0, 1, 1);
  ASSERT_NE(sprite.record, nullptr);
  EXPECT_GE(sprite.record->texture, 0);
  EXPECT_EQ(manager().GetResourceObject(sprite.record->texture), nullptr);
  EXPECT_EQ(Sprites().count(sprite.id), 1u);
  DisposeSprite(sprite);
}

TEST_F(ScreenObjectTest, TextsGiveBackTheirFontOnlyWhenItLoaded) {
  const std::int32_t font = manager().LoadFont("../resources/fonts/menu.bff", "../resources/fonts/menu.tga");
  ASSERT_GE(font, 0);
  manager().LoadFont("../resources/fonts/menu.bff", "../resources/fonts/menu.tga");
  const CFontRecord* record = manager().GetFont(font);
  const std::int32_t uses = record->useCount;
  {
    TestText failed(-1); // its font did not load
    TestText past(manager().FontCount());
  }
  EXPECT_EQ(record->useCount, uses);
  {
    TestText text(font);
    EXPECT_GT(text.id, 0u);
  }
  EXPECT_EQ(record->useCount, uses - 1);
}

} // namespace
} // namespace quill::test
