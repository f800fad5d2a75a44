#include "sound/core/engine/CSndIndex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "support/sound/FakeIndexedNode.h"
#include "support/sound/SndDefaultPoolFixture.h"

namespace {

using quill::test::FakeIndexedNode;

class SndIndex : public quill::test::SndDefaultPoolFixture {
protected:
  void SetUp() override {
    SndDefaultPoolFixture::SetUp();
    g_pIndex = &m_index;
    ASSERT_EQ(m_index.Init(), SND_Success);
  }
  void TearDown() override {
    g_pIndex = nullptr;
    SndDefaultPoolFixture::TearDown();
  }

  CSndIndexItem& Nodes() { return m_index.GetTable(SndIndexTable::AudioNodes); }

  CSndIndex m_index;
};

TEST_F(SndIndex, ObjectsSharingABucketAreEachFoundAndTheNewestFirst) {
  // 7, 7 + 193 and 7 + 2 * 193 chain in the first used bucket; the others sit in 54 and 107.
  const SndUniqueID ids[] = {7, 7 + 193, 7 + 2 * 193, 0x80000000u, 0xFFFFFFFFu};
  for (const SndUniqueID id : ids) {
    ASSERT_NE(FakeIndexedNode::Create(id), nullptr);
  }
  EXPECT_EQ(Nodes().GetCount(), 5u);
  for (const SndUniqueID id : ids) {
    CSndIndexable* const found = Nodes().GetPtrAndAddRef(id);
    ASSERT_NE(found, nullptr) << id;
    EXPECT_EQ(found->GetID(), id);
    EXPECT_EQ(found->Release(), 1u) << "the look-up's reference comes on top of the creator's";
  }
  EXPECT_EQ(Nodes().GetPtrAndAddRef(7 + 3 * 193), nullptr);
  EXPECT_EQ(m_index.GetTable(SndIndexTable::Events).GetPtrAndAddRef(7), nullptr) << "tables are apart";

  CSndIndexItem::Iterator it = Nodes().Begin();
  EXPECT_EQ(it.Get()->GetID(), 7u + 2 * 193) << "the newest object of the first bucket heads it";
  std::multiset<SndUniqueID> walked;
  for (; !it.End(); it.Next()) {
    walked.insert(it.Get()->GetID());
  }
  EXPECT_EQ(walked, std::multiset<SndUniqueID>(std::begin(ids), std::end(ids)));

  for (const SndUniqueID id : ids) {
    CSndIndexable* const found = Nodes().GetPtrAndAddRef(id);
    found->Release();
    found->Release();
  }
  EXPECT_EQ(Nodes().GetCount(), 0u);
  EXPECT_TRUE(Nodes().Begin().End());
}

TEST_F(SndIndex, TheLastReleaseUnlinksAndDestroysWhereverItIsInItsChain) {
  // Middle, head and tail of one chain, each released in turn.
  for (const int victim : {1, 2, 0}) {
    std::atomic<int> destroyed{0};
    FakeIndexedNode* nodes[3];
    for (int i = 0; i < 3; ++i) {
      nodes[i] = FakeIndexedNode::Create(100 + 193 * i, SndIndexTable::AudioNodes, &destroyed);
    }
    EXPECT_EQ(nodes[victim]->AddRef(), 2u);
    EXPECT_EQ(nodes[victim]->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(nodes[victim]->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Nodes().GetPtrAndAddRef(100 + 193 * victim), nullptr);
    for (int i = 0; i < 3; ++i) {
      if (i != victim) {
        CSndIndexable* const other = Nodes().GetPtrAndAddRef(100 + 193 * i);
        ASSERT_NE(other, nullptr) << "victim " << victim << " took " << i << " with it";
        other->Release();
        other->Release();
      }
    }
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(Nodes().GetCount(), 0u);
  }
}

TEST_F(SndIndex, TermGivesBackOneReferenceOfEachEngineMadeNodeAndCustomEffect) {
  std::atomic<int> destroyed{0};
  struct Case {
    SndUniqueID id;
    SndIndexTable table;
    uint32_t extraRefs;
    bool survives;
  };
  const Case cases[] = {
      {0x80000001u, SndIndexTable::AudioNodes, 0, false},
      {0x80000002u, SndIndexTable::AudioNodes, 1, true}, // still referenced by a sound
      {0x80000003u, SndIndexTable::FxCustoms, 0, false},
      {0x00000004u, SndIndexTable::AudioNodes, 0, true}, // a bank's: the bank releases it
      {0x80000005u, SndIndexTable::Events, 0, true},     // only nodes and custom effects
      {0x80000006u, SndIndexTable::FxShareSets, 0, true},
  };
  for (const Case& c : cases) {
    FakeIndexedNode* const node = FakeIndexedNode::Create(c.id, c.table, &destroyed);
    for (uint32_t i = 0; i < c.extraRefs; ++i) {
      node->AddRef();
    }
  }
  m_index.Term();
  int survivors = 0;
  for (const Case& c : cases) {
    CSndIndexable* const found = m_index.GetTable(c.table).GetPtrAndAddRef(c.id);
    EXPECT_EQ(found != nullptr, c.survives) << std::hex << c.id;
    if (found != nullptr) {
      ++survivors;
      while (found->Release() != 0) {
      }
    }
  }
  EXPECT_EQ(destroyed, 6);
  EXPECT_EQ(survivors, 4);
}

TEST_F(SndIndex, TermSurvivesAReleaseThatDestroysTheNextObjectOfTheWalk) {
  // Two engine-made nodes in one chain, the head holding the second: releasing the head
  // gives back one of the second's references, and the walk's own step must not land
  // on a freed object. Both orders of creation put either one first.
  for (const bool holderFirst : {true, false}) {
    std::atomic<int> destroyed{0};
    const SndUniqueID a = 0x80000000u + 10, b = a + 193;
    FakeIndexedNode* held =
        FakeIndexedNode::Create(holderFirst ? a : b, SndIndexTable::AudioNodes, &destroyed);
    FakeIndexedNode* holder =
        FakeIndexedNode::Create(holderFirst ? b : a, SndIndexTable::AudioNodes, &destroyed);
    held->AddRef();
    holder->Hold(held);
    m_index.Term();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(Nodes().GetCount(), 0u);
  }
}

TEST_F(SndIndex, ADyingObjectUnlinksItselfEvenWhenANewerOneTookItsID) {
  // A look-up keeps the old object alive while a new one is entered under the same ID
  // (the newest is found first). The old one's last release must unlink the old one.
  std::atomic<int> destroyed{0};
  FakeIndexedNode* old = FakeIndexedNode::Create(42, SndIndexTable::AudioNodes, &destroyed);
  CSndIndexable* const found = Nodes().GetPtrAndAddRef(42);
  ASSERT_EQ(found, old);
  old->Release();
  FakeIndexedNode* newer = FakeIndexedNode::Create(42, SndIndexTable::AudioNodes, &destroyed);
  EXPECT_EQ(Nodes().GetCount(), 2u);
  found->Release();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Nodes().GetCount(), 1u);
  CSndIndexable* const again = Nodes().GetPtrAndAddRef(42);
  EXPECT_EQ(again, newer) << "the newer object is still the one found";
  again->Release();
  newer->Release();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(Nodes().GetCount(), 0u);
  EXPECT_TRUE(Nodes().Begin().End());
}

// A holder keeps an object alive after its creator let it go, and the creator enters a
// new object of the same ID meanwhile: the old one's last release takes out the old one,
// never the newer that heads the bucket, and the newer stays findable.
TEST_F(SndIndex, TheLastReleaseTakesOutItsOwnObjectWhenTheIDWasEnteredAgain) {
  std::atomic<int> destroyed{0};
  FakeIndexedNode* const old = FakeIndexedNode::Create(11, SndIndexTable::AudioNodes, &destroyed);
  CSndIndexable* const held = Nodes().GetPtrAndAddRef(11);
  ASSERT_EQ(held, old);
  EXPECT_EQ(old->Release(), 1u);
  FakeIndexedNode* const newer = FakeIndexedNode::Create(11, SndIndexTable::AudioNodes, &destroyed);
  EXPECT_EQ(Nodes().GetCount(), 2u);

  EXPECT_EQ(held->Release(), 0u);
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(Nodes().GetCount(), 1u);
  CSndIndexable* const found = Nodes().GetPtrAndAddRef(11);
  EXPECT_EQ(found, newer);
  CSndIndexItem::Iterator it = Nodes().Begin();
  ASSERT_FALSE(it.End());
  EXPECT_EQ(it.Get(), newer) << "the released object left no link behind";
  it.Next();
  EXPECT_TRUE(it.End());
  found->Release();
  newer->Release();
  EXPECT_EQ(destroyed.load(), 2);
  EXPECT_EQ(Nodes().GetCount(), 0u);
}

TEST_F(SndIndex, ConcurrentLookUpsNeverHandOutADyingObject) {
  // Creators make and drop objects while readers look them up and release; each object
  // must die exactly once, and a look-up returns either a live object or null.
  constexpr int kThreads = 4;
  constexpr int kRounds = 3000;
  constexpr SndUniqueID kIds = 16; // few IDs, so that threads meet on each
  std::atomic<int> created{0};
  std::atomic<int> destroyed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Each creator owns every fourth ID, so one ID is never entered twice at once.
        const SndUniqueID id = static_cast<SndUniqueID>((i * kThreads + t) % kIds);
        if (id % kThreads == static_cast<SndUniqueID>(t)) {
          FakeIndexedNode* const node = FakeIndexedNode::Create(id, SndIndexTable::AudioNodes, &destroyed);
          ASSERT_NE(node, nullptr);
          ++created;
          node->Release();
        }
        CSndIndexable* const found = Nodes().GetPtrAndAddRef((id + 1) % kIds);
        if (found != nullptr) {
          EXPECT_EQ(found->GetID(), (id + 1) % kIds);
          found->Release();
        }
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(created.load(), destroyed.load());
  EXPECT_EQ(Nodes().GetCount(), 0u);
}

} // namespace
