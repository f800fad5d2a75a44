#pragma once
// What the node tests share: the engine as a bank load finds it (pool, index, the real
// game-parameter and state managers), the recording upper renderer, and records read
// into nodes as an item reader reads them.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "support/sound/RecordingUpperRenderer.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndNodeBaseWriter.h"
#include "tools/sound/SndTestNodes.h"

namespace quill::test {

class NodeTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine.emplace();
    ASSERT_TRUE(engine->Ok());
    engine->StopManagers();
    m_baseline = engine->PoolUsed();
    ASSERT_TRUE(engine->StartManagers());
  }
  // Every node made was released: the index is empty and, once the managers are gone,
  // the pool holds what it held before.
  void TearDown() override {
    if (engine) {
      EXPECT_EQ(engine->IndexCount(), 0u);
      engine->StopManagers();
      EXPECT_EQ(engine->PoolUsed(), m_baseline);
      engine.reset();
    }
  }

  static SNDRESULT Read(CSndParameterNodeBase& node, const std::vector<uint8_t>& record, bool partial = false,
                        bool feedback = false) {
    plat::ByteReader reader(record.data(), record.size());
    return node.SetNodeBaseParams(reader, partial, feedback);
  }

  // Its reference count, without changing it.
  static uint32_t RefCount(CSndIndexable& object) {
    const uint32_t count = object.AddRef() - 1;
    object.Release();
    return count;
  }

  std::optional<tools::SndBankTestEngine> engine;
  RecordingUpperRenderer renderer;

private:
  uint32_t m_baseline = 0;
};

} // namespace quill::test
