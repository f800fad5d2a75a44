#pragma once
// What the music node tests share: the node tests' engine with a bank's usage slot, the
// music items read through the music engine's item reader as a bank hands them over,
// and the nodes found again by ID.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/banks/SndBankFormat.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/hierarchy/NodeTestSupport.h"
#include "sound/music/nodes/SndMusicItemReaders.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "tools/sound/SndMusicItems.h"

namespace quill::test {

class MusicNodeTest : public NodeTest {
protected:
  void SetUp() override {
    NodeTest::SetUp();
    g_SndOutputTiming = SndOutputTiming{}; // 48000 Hz
    slot.emplace(engine->bankMgr, 77, g_DefaultPoolId);
  }
  void TearDown() override {
    ReleaseAll();
    slot.reset();
    g_SndOutputTiming = SndOutputTiming{};
    NodeTest::TearDown();
  }

  // The item as the bank reader hands it to the music engine: its header, then its body.
  static std::vector<uint8_t> Framed(const tools::SndBankItemDesc& item) {
    std::vector<uint8_t> bytes(kSndItemHeaderSize);
    bytes[0] = static_cast<uint8_t>(item.type);
    const auto size = static_cast<uint32_t>(item.body.size());
    for (uint32_t i = 0; i < 4; ++i) {
      bytes[1 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    bytes.insert(bytes.end(), item.body.begin(), item.body.end());
    return bytes;
  }
  // Read into the bank's slot, which keeps the node until the test ends.
  SNDRESULT Read(const tools::SndBankItemDesc& item) {
    const std::vector<uint8_t> bytes = Framed(item);
    return SndMusicItemReaders::ReadItem(bytes.data(), &*slot, static_cast<uint32_t>(item.body.size()));
  }
  // Without the kept reference.
  template <class T> static T* Find(SndUniqueID id) {
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id);
    if (found != nullptr) {
      found->Release();
    }
    return dynamic_cast<T*>(static_cast<CSndParameterNodeBase*>(found));
  }
  // Gives back what the slot kept, children first (they were read first).
  void ReleaseAll() {
    CSndBankObjectList& objects = slot->GetObjects();
    for (uint32_t i = objects.Count(); i-- > 0;) {
      if (auto* const node = dynamic_cast<CSndParameterNodeBase*>(objects.Get(i))) {
        node->RemoveAllChildren();
      }
    }
    objects.ReleaseAll();
  }

  std::optional<CSndUsageSlot> slot;
};

// Samples at 48000 Hz.
inline int32_t Ms(double ms) {
  return static_cast<int32_t>(ms * 48.0);
}

} // namespace quill::test
