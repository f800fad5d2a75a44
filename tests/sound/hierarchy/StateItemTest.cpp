// State items written by the bank writer and read by the bank reader: the four offsets
// the state manager reads, and the node that uses the state.
#include <gtest/gtest.h>

#include "HierarchyItemSupport.h"
#include "sound/hierarchy/CSndState.h"
#include "tools/sound/SndBankItems.h"

namespace {

using quill::tools::StateItem;
using StateItemTest = quill::test::HierarchyItemTest;

TEST_F(StateItemTest, ReadsTheFourOffsets) {
  ASSERT_EQ(LoadKept({StateItem(900, -6.0f, -3.0f, 1200.0f, 25.0f), StateItem(901, 0.0f, 0.0f, 0.0f, 0.0f)}),
            SND_Success);
  const CSndState* const state = Find<CSndState>(SndIndexTable::States, 900);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetVolume(), -6.0f);
  EXPECT_EQ(state->GetLfe(), -3.0f);
  EXPECT_EQ(state->GetPitch(), 1200.0f);
  EXPECT_EQ(state->GetLpf(), 25.0f);
  EXPECT_EQ(state->GetUsingNode(), nullptr);
  EXPECT_EQ(Find<CSndState>(SndIndexTable::States, 901)->GetVolume(), 0.0f);
}

TEST_F(StateItemTest, RemembersTheNodeThatUsesIt) {
  CSndState* const state = CSndState::Create(902);
  ASSERT_NE(state, nullptr);
  auto* const node = quill::tools::SndTestSound::Create(30);
  state->SetUsingNode(node);
  EXPECT_EQ(state->GetUsingNode(), node);
  state->SetUsingNode(nullptr);
  EXPECT_EQ(state->GetUsingNode(), nullptr);
  node->Release();
  EXPECT_EQ(state->Release(), 0u);
}

} // namespace
