#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "sound/core/memory/MemoryMgr.h"

namespace quill::test {

// A lower-engine pool of its own for each test, as the lower engine creates it; the
// memory manager is started for the test when nothing else started it.
class SndLEnginePoolFixture : public ::testing::Test {
protected:
  void SetUp() override {
    wasInitialized_ = SND::MemoryMgr::IsInitialized();
    if (!wasInitialized_) {
      SndMemSettings settings;
      settings.maxNumPools = 20;
      ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
    }
    savedPool_ = g_LEngineDefaultPoolId;
    g_LEngineDefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 1 << 20, 64, kSndPoolMallocMemory, 16);
    ASSERT_NE(g_LEngineDefaultPoolId, kSndInvalidPoolId);
  }
  void TearDown() override {
    SND::MemoryMgr::DestroyPool(g_LEngineDefaultPoolId);
    g_LEngineDefaultPoolId = savedPool_;
    if (!wasInitialized_) {
      SND::MemoryMgr::Term();
    }
  }
  static uint32_t Used() {
    SND::MemoryMgr::PoolMemInfo info;
    SND::MemoryMgr::GetPoolMemoryUsed(g_LEngineDefaultPoolId, info);
    return info.used;
  }

private:
  bool wasInitialized_ = false;
  SndMemPoolId savedPool_ = kSndInvalidPoolId;
};

} // namespace quill::test
