#pragma once

#include <gtest/gtest.h>

#include "sound/core/memory/MemoryMgr.h"

namespace quill::test {

// The memory manager with the engine's default pool, as the engine's managers expect.
class SndDefaultPoolFixture : public ::testing::Test {
protected:
  void SetUp() override {
    SndMemSettings settings;
    settings.maxNumPools = 4;
    ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
    g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 4 * 1024 * 1024, 64, kSndPoolMallocMemory, 16);
    ASSERT_NE(g_DefaultPoolId, kSndInvalidPoolId);
  }
  void TearDown() override {
    if (g_DefaultPoolId != kSndInvalidPoolId) {
      SND::MemoryMgr::DestroyPool(g_DefaultPoolId);
    }
    g_DefaultPoolId = kSndInvalidPoolId;
    SND::MemoryMgr::Term();
  }
};

} // namespace quill::test
