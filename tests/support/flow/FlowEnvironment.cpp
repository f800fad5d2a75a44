#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CVideoManager.h"

#include <gtest/gtest.h>

namespace {

// The game initialises its pool before anything else allocates and installs its own
// services before anything reaches them; so do the flow's tests.
class FlowEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ASSERT_TRUE(CMemoryPool::GetInstance()->Init());
    GameServices services;
    services.video = &CVideoManager::GetInstance();
    services.registry = CObjectRegistry::GetInstance();
    GameServices::Install(services);
  }
};

[[maybe_unused]] ::testing::Environment* const g_flowEnvironment =
    ::testing::AddGlobalTestEnvironment(new FlowEnvironment);

} // namespace
