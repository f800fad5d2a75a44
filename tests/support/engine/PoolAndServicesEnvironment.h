#pragma once

#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CVideoManager.h"

#include <gtest/gtest.h>

namespace quill::test {

// The game initialises its pool before anything else allocates and installs its own
// services before anything reaches them; so does every test executable of the engine
// and the layers above, before any singleton builds a pooled container. The game's
// states live until exit and give their objects back to the installed services then.
class PoolAndServicesEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ASSERT_TRUE(CMemoryPool::GetInstance()->Init());
    GameServices services;
    services.video = &CVideoManager::GetInstance();
    services.registry = CObjectRegistry::GetInstance();
    GameServices::Install(services);
  }
};

} // namespace quill::test
