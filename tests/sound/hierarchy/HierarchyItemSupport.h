#pragma once
// What the tests of the hierarchy's bank objects share: the node tests' engine with the
// hierarchy's item readers registered (and small test sounds for type 2), loads of
// writer-made banks through the bank reader, and the objects found again by ID.

#include <gtest/gtest.h>

#include <cstdint>

#include "ItemBankSupport.h"
#include "NodeTestSupport.h"
#include "sound/core/engine/CSndIndex.h"
#include "tools/sound/SndBankWriter.h"

namespace quill::test {

class HierarchyItemTest : public ItemBankTest<NodeTest, 77> {
protected:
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
};

} // namespace quill::test
