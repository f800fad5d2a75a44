#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CVideoManager.h"
#include "support/engine/ScopedGameServices.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

TEST(GameServicesTest, AnInstalledSetIsFoundAndTheOneBeforeComesBack) {
  CVideoManager video;
  CObjectRegistry registry;
  CVideoManager* const before = &GameServices::Video();
  {
    GameServices mine;
    mine.video = &video;
    mine.registry = &registry;
    const ScopedGameServices installed(mine);
    EXPECT_EQ(&GameServices::Video(), &video);
    EXPECT_EQ(&GameServices::Registry(), &registry);
    EXPECT_EQ(GameServices::Installed().input, nullptr);
  }
  EXPECT_EQ(&GameServices::Video(), before);
}

// Reaching a service that was never wired is a fault of the program's start: it stops
// at once and says which service it missed, rather than running on a null manager.
TEST(GameServicesDeathTest, AServiceThatWasNeverInstalledStopsTheProgram) {
  EXPECT_DEATH(
      {
        const ScopedGameServices none{GameServices{}};
        GameServices::Video();
      },
      "video manager");
  EXPECT_DEATH(
      {
        const ScopedGameServices none{GameServices{}};
        GameServices::Registry();
      },
      "object registry");
}

} // namespace
} // namespace quill::test
