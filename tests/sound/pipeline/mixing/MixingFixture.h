#pragma once
// What the mixing tests stand on: the memory manager with the engine's default pool and
// the lower engine's pool, and the index where buses and effects are found by ID.

#include <gtest/gtest.h>

#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/memory/MemoryMgr.h"

namespace quill::test {

class MixingFixture : public ::testing::Test {
protected:
  void SetUp() override {
    SndMemSettings settings;
    settings.maxNumPools = 20;
    ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
    g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 4 << 20, 64, kSndPoolMallocMemory, 16);
    g_LEngineDefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 4 << 20, 64, kSndPoolMallocMemory, 16);
    g_pIndex = &m_index;
    ASSERT_EQ(m_index.Init(), SND_Success);
  }
  // The plug-ins a test registered are forgotten with the pools.
  void TearDown() override {
    CSndEffectsMgr::Term();
    m_index.Term();
    g_pIndex = nullptr;
    SND::MemoryMgr::DestroyPool(g_LEngineDefaultPoolId);
    SND::MemoryMgr::DestroyPool(g_DefaultPoolId);
    g_LEngineDefaultPoolId = kSndInvalidPoolId;
    g_DefaultPoolId = kSndInvalidPoolId;
    SND::MemoryMgr::Term();
  }

private:
  CSndIndex m_index;
};

} // namespace quill::test
