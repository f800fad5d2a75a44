#pragma once
// A memory manager with a default pool and the engine's lookup tables, as start-up
// leaves them.

#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/SndMathTables.h"

#include <gtest/gtest.h>

namespace quill::test {

class SndTablesFixture : public ::testing::Test {
protected:
  void SetUp() override {
    const SndMemSettings settings{4};
    ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
    g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 1 << 20, 16, kSndPoolMallocMemory, 0);
    ASSERT_GE(g_DefaultPoolId, 0);
    ASSERT_EQ(SndMathTables::Init(333, 333, 255), SND_Success);
  }
  void TearDown() override {
    SndMathTables::Term();
    SND::MemoryMgr::Term();
    g_DefaultPoolId = kSndInvalidPoolId;
  }
};

} // namespace quill::test
