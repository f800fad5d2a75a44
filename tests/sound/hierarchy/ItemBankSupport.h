#pragma once
// Banks of writer-made hierarchy items, read by the bank reader with the hierarchy's
// item readers registered (and small test sounds for type 2), over whichever engine
// fixture `Base` the tests stand on.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "sound/core/banks/CSndBankLoader.h"
#include "sound/core/banks/CSndBankObjectList.h"
#include "sound/core/banks/CSndBankReader.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndTestNodes.h"

namespace quill::test {

template <class Base, uint32_t kBankID> class ItemBankTest : public Base {
protected:
  void SetUp() override {
    Base::SetUp();
    tools::SndTestNodeReaders::Register(); // sounds; its containers give way to actor-mixers
    SndHierarchyItemReaders::Register();
    ASSERT_EQ(m_reader.Init(), SND_Success);
  }
  void TearDown() override {
    for (CSndBankObjectList& objects : m_kept) {
      objects.ReleaseAll();
    }
    m_kept.clear();
    m_reader.Term();
    SndHierarchyItemReaders::Unregister();
    tools::SndTestNodeReaders::Unregister();
    g_SndOutputTiming = SndOutputTiming{};
    Base::TearDown();
  }

  // One bank of these items; `objects` takes the bank's references.
  SNDRESULT Load(const std::vector<tools::SndBankItemDesc>& items, CSndBankObjectList& objects,
                 uint32_t feedbackFlag = 0) {
    tools::SndBankWriter writer;
    tools::SndBankHeaderDesc header;
    header.bankID = kBankID;
    header.feedback = feedbackFlag;
    writer.Header(header);
    writer.Hierarchy(items);
    return LoadBytes(writer.Bytes(), objects);
  }
  // A whole bank as bytes, however they were made.
  SNDRESULT LoadBytes(const std::vector<uint8_t>& bank, CSndBankObjectList& objects) {
    EXPECT_EQ(m_reader.SetMemory(bank.data(), static_cast<uint32_t>(bank.size())), SND_Success);
    const SNDRESULT result = m_loader.ReadBank(m_reader, SndBankLoadKind::Load, objects, nullptr);
    m_reader.CloseFile();
    return result;
  }
  SNDRESULT LoadBytesKept(const std::vector<uint8_t>& bank) { return LoadBytes(bank, m_kept.emplace_back()); }
  // A bank whose objects stay until the test ends.
  SNDRESULT LoadKept(const std::vector<tools::SndBankItemDesc>& items, uint32_t feedbackFlag = 0) {
    return Load(items, m_kept.emplace_back(), feedbackFlag);
  }
  // The bank loaded last lets its objects go.
  void UnloadLast() {
    m_kept.back().ReleaseAll();
    m_kept.pop_back();
  }

private:
  CSndBankReader m_reader{256};
  CSndBankLoader m_loader;
  std::deque<CSndBankObjectList> m_kept;
};

} // namespace quill::test
