#pragma once
// What the tests of the hierarchy's bank objects share: the node tests' engine with the
// hierarchy's item readers registered (and small test sounds for type 2), loads of
// writer-made banks through the bank reader, and the objects found again by ID.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "NodeTestSupport.h"
#include "sound/core/banks/CSndBankLoader.h"
#include "sound/core/banks/CSndBankObjectList.h"
#include "sound/core/banks/CSndBankReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "tools/sound/SndBankWriter.h"

namespace quill::test {

class HierarchyItemTest : public NodeTest {
protected:
  void SetUp() override {
    NodeTest::SetUp();
    tools::SndTestNodeReaders::Register(); // sounds; its containers give way to actor-mixers
    SndHierarchyItemReaders::Register();
    ASSERT_EQ(m_reader.Init(), SND_Success);
  }
  void TearDown() override {
    m_kept.clear();
    m_reader.Term();
    SndHierarchyItemReaders::Unregister();
    tools::SndTestNodeReaders::Unregister();
    g_SndOutputTiming = SndOutputTiming{};
    NodeTest::TearDown();
  }

  // One bank of these items; `objects` takes the bank's references.
  SNDRESULT Load(const std::vector<tools::SndBankItemDesc>& items, CSndBankObjectList& objects,
                 uint32_t feedbackFlag = 0) {
    tools::SndBankWriter writer;
    tools::SndBankHeaderDesc header;
    header.bankID = 77;
    header.feedback = feedbackFlag;
    writer.Header(header);
    writer.Hierarchy(items);
    const std::vector<uint8_t> bank = writer.Bytes();
    EXPECT_EQ(m_reader.SetMemory(bank.data(), static_cast<uint32_t>(bank.size())), SND_Success);
    const SNDRESULT result = m_loader.ReadBank(m_reader, SndBankLoadKind::Load, objects, nullptr);
    m_reader.CloseFile();
    return result;
  }
  // A bank whose objects stay until the test ends.
  SNDRESULT LoadKept(const std::vector<tools::SndBankItemDesc>& items, uint32_t feedbackFlag = 0) {
    return Load(items, m_kept.emplace_back(), feedbackFlag);
  }

  // The object of that table and ID, without keeping a reference; null when none.
  template <class T> static T* Find(SndIndexTable table, SndUniqueID id) {
    CSndIndexable* const found = g_pIndex->GetTable(table).GetPtrAndAddRef(id);
    if (found != nullptr) {
      found->Release();
    }
    return static_cast<T*>(found);
  }
  template <class T> static T* FindNode(SndUniqueID id) {
    return static_cast<T*>(Find<CSndParameterNodeBase>(SndIndexTable::AudioNodes, id));
  }
  static uint32_t TableCount(SndIndexTable table) { return g_pIndex->GetTable(table).GetCount(); }

  // An item with its body cut to `size` bytes.
  static tools::SndBankItemDesc Cut(tools::SndBankItemDesc item, size_t size) {
    item.body.resize(size);
    return item;
  }

  uint32_t PoolUsed() const { return engine->PoolUsed(); }

private:
  CSndBankReader m_reader{256};
  CSndBankLoader m_loader;
  std::deque<CSndBankObjectList> m_kept;
};

} // namespace quill::test
