#include "engine/base/CMemoryPool.h"

#include <gtest/gtest.h>

namespace {

// The game initialises its pool before anything else allocates; so do the game's
// tests, before any test builds a pooled container.
class GameEnvironment : public ::testing::Environment {
public:
  void SetUp() override { ASSERT_TRUE(CMemoryPool::GetInstance()->Init()); }
};

[[maybe_unused]] ::testing::Environment* const g_gameEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameEnvironment);

} // namespace
