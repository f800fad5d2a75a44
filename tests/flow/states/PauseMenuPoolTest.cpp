#include "engine/base/CMemoryPool.h"
#include "support/flow/PauseTutorialFixture.h"
#include "support/game/PoolUse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill::test {
namespace {

class PauseMenuPoolTest : public PauseTutorialTest, public ::testing::WithParamInterface<std::uint32_t> {};

// With no room, or room for a few records, the pause menu comes and goes through its
// rows, its question and the controls screen: it builds what the pool gives, and
// leaving gives all of it back.
TEST_P(PauseMenuPoolTest, BuildWhatTheyCanAndFreeIt) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  Begin(&other);
  const auto visit = [&] {
    game.PushState(&pause);
    Frame();
    Press(plat::keys::Up);
    Press(plat::keys::Enter);
    Press(plat::keys::Enter);
    Press(plat::keys::Down);
    Press(plat::keys::Down);
    Press(plat::keys::Enter);
    Press(plat::keys::Escape);
    Press(plat::keys::Escape);
    game.ChangeState(&other);
  };
  visit();
  visit();
  const auto before = PoolBytesInUse();
  {
    const PoolFiller filler(GetParam());
    visit();
  }
  EXPECT_EQ(PoolBytesInUse(), before);
  EXPECT_TRUE(CMemoryPool::GetInstance()->CheckConsistency());
}

INSTANTIATE_TEST_SUITE_P(Room, PauseMenuPoolTest, ::testing::Values(0u, 400u, 2000u),
                         [](const auto& info) { return "spare_" + std::to_string(info.param); });

} // namespace
} // namespace quill::test
