#pragma once

#include <atomic>
#include <vector>

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/SndPoolNew.h"

namespace quill::test {

// A node of a given index table that counts its destruction and the game objects it
// was told to forget; it may hold a reference on another object of its table, given
// back when it dies.
class FakeIndexedNode final : public CSndParameterNodeBase {
public:
  FakeIndexedNode(SndUniqueID id, SndIndexTable table, std::atomic<int>* destroyed)
      : CSndParameterNodeBase(id), m_table(table), m_destroyed(destroyed) {}
  ~FakeIndexedNode() override {
    if (m_held != nullptr) {
      m_held->Release();
    }
    if (m_destroyed != nullptr) {
      ++*m_destroyed;
    }
  }

  // Made in the default pool and entered in its table, as a bank makes its objects.
  static FakeIndexedNode* Create(SndUniqueID id, SndIndexTable table = SndIndexTable::AudioNodes,
                                 std::atomic<int>* destroyed = nullptr) {
    auto* node = SndNew<FakeIndexedNode>(g_DefaultPoolId, id, table, destroyed);
    if (node != nullptr) {
      g_pIndex->GetTable(table).Add(*node);
    }
    return node;
  }

  uint32_t AddRef() override { return g_pIndex->GetTable(m_table).AddRefObject(*this); }
  uint32_t Release() override { return g_pIndex->GetTable(m_table).ReleaseObject(*this); }
  void ClearGameObject(CSndRegisteredObj* gameObj) override { forgotten.push_back(gameObj); }

  // Takes over one reference on `other`.
  void Hold(CSndIndexable* other) { m_held = other; }

  std::vector<CSndRegisteredObj*> forgotten;

private:
  const SndIndexTable m_table;
  std::atomic<int>* const m_destroyed;
  CSndIndexable* m_held = nullptr;
};

} // namespace quill::test
