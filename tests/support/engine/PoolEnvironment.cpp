#include "engine/core/CMemoryPool.h"

#include <gtest/gtest.h>

namespace {

// The game initialises its pool before anything else allocates; so do the engine's
// tests, before any singleton builds a pooled container.
class PoolEnvironment : public ::testing::Environment {
public:
  void SetUp() override { ASSERT_TRUE(CMemoryPool::GetInstance()->Init()); }
};

[[maybe_unused]] ::testing::Environment* const g_poolEnvironment =
    ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

} // namespace
