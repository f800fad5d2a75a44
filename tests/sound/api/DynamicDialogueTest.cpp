// Dialogue events resolve on the caller's thread, by ID or by the names of their
// argument values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "sound/core/syncs/CSndDialogueEvent.h"
#include "support/sound/SoundEngineFixture.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndDialogueEventWriter.h"

namespace quill::test {
namespace {

using quill::tools::DialogueEventItem;
using quill::tools::InnerNode;
using quill::tools::SndBankHeaderDesc;
using quill::tools::SndBankWriter;
using quill::tools::SndDecisionNode;
using quill::tools::WriteDialogueEventBody;
using SND::SoundEngine::GetIDFromString;
using SND::SoundEngine::DynamicDialogue::ResolveDialogueEvent;

class DynamicDialogueTest : public SoundEngineFixture {
protected:
  void SetUp() override {
    SoundEngineFixture::SetUp();
    StartOrFail();
    // Greeting(Mood, Place): a happy mood at the harbour, a happy mood anywhere, anything.
    const SndUniqueID happy = GetIDFromString("Happy");
    const SndUniqueID harbour = GetIDFromString("Harbour");
    const std::vector<SndDecisionNode> tree = {
        {0, InnerNode(1, 2)},
        {0, InnerNode(3, 1)},
        {happy, InnerNode(4, 2)},
        {0, 100},       // anything
        {0, 200},       // happy, anywhere
        {harbour, 300}, // happy, at the harbour
    };
    event = CSndDialogueEvent::Create(GetIDFromString("Greeting"));
    ASSERT_NE(event, nullptr);
    const std::vector<uint8_t> body = WriteDialogueEventBody(event->GetID(), {1, 2}, 100, 0, tree);
    ASSERT_EQ(event->SetInitialValues(body.data(), static_cast<uint32_t>(body.size())), SND_Success);
    event->AddToIndex();
  }
  void TearDown() override {
    event->Release();
    SoundEngineFixture::TearDown();
  }
  CSndDialogueEvent* event = nullptr;
};

TEST_F(DynamicDialogueTest, ResolvesByIDAndByNames) {
  const SndUniqueID arguments[] = {GetIDFromString("happy"), GetIDFromString("harbour")};
  EXPECT_EQ(ResolveDialogueEvent(event->GetID(), arguments, 2), 300u);
  const char* names[] = {"HAPPY", "Market"};
  EXPECT_EQ(ResolveDialogueEvent("Greeting", names, 2), 200u);
  const char16_t* wideNames[] = {u"Sad", u"Harbour"};
  EXPECT_EQ(ResolveDialogueEvent(u"greeting", wideNames, 2), 100u);
}

TEST_F(DynamicDialogueTest, ResolvesNothingForAnUnloadedEventOrANameWithoutID) {
  const SndUniqueID arguments[] = {1, 2};
  EXPECT_EQ(ResolveDialogueEvent(GetIDFromString("Farewell"), arguments, 2), 0u);
  const char* withNull[] = {"Happy", nullptr};
  EXPECT_EQ(ResolveDialogueEvent("Greeting", withNull, 2), 0u);
  const char* names[] = {"Happy", "Harbour"};
  EXPECT_EQ(ResolveDialogueEvent(static_cast<const char*>(nullptr), names, 2), 0u);
  EXPECT_EQ(ResolveDialogueEvent(event->GetID(), nullptr, 2), 0u);
  EXPECT_EQ(ResolveDialogueEvent("Greeting", static_cast<const char**>(nullptr), 2), 0u);
  EXPECT_EQ(ResolveDialogueEvent(event->GetID(), arguments, 1), 0u); // fewer than its depth
}

TEST_F(DynamicDialogueTest, ACountOtherThanTheDepthReadsNoName) {
  // Exactly the two names of the event's depth, in a block of their own: a third would lie
  // past it.
  const auto names = std::make_unique<const char*[]>(2);
  names[0] = "Happy";
  names[1] = "Harbour";
  EXPECT_EQ(ResolveDialogueEvent("Greeting", names.get(), 2), 300u);
  EXPECT_EQ(ResolveDialogueEvent("Greeting", names.get(), 3), 0u);
  EXPECT_EQ(ResolveDialogueEvent("Greeting", names.get(), 0x40000000), 0u);
}

// A bank made elsewhere need not list a node's children in key order, nor each key once;
// the event is loaded through the engine from a bank in memory and resolved by ID.
struct OrderCase {
  const char* name;
  uint8_t mode; // 0 best match, 1 weighted
  std::vector<SndDecisionNode> tree;
  std::vector<uint32_t> arguments;
  SndUniqueID expected;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name;
}

// Dialogue events in a bank loaded through the engine from memory.
class DialogueBankTest : public SoundEngineFixture {
protected:
  static constexpr SndUniqueID kEventID = 4242;

  void SetUp() override {
    SoundEngineFixture::SetUp();
    StartOrFail();
  }
  void TearDown() override {
    if (bankID != 0) {
      EXPECT_EQ(SND::SoundEngine::UnloadBank(bankID), SND_Success);
    }
    SoundEngineFixture::TearDown();
  }

  SNDRESULT LoadItems(const std::vector<quill::tools::SndBankItemDesc>& items) {
    SndBankWriter writer;
    SndBankHeaderDesc header;
    header.bankID = 0xD1A1;
    writer.Header(header);
    writer.Hierarchy(items);
    const std::vector<uint8_t> bytes = writer.Bytes();
    image.resize((bytes.size() + sizeof(Block) - 1) / sizeof(Block));
    std::memcpy(image.data(), bytes.data(), bytes.size());
    SndUniqueID loaded = 0;
    const SNDRESULT result =
        SND::SoundEngine::LoadBank(image.data(), static_cast<uint32_t>(bytes.size()), loaded);
    if (result == SND_Success) {
      bankID = loaded;
    }
    return result;
  }

  struct alignas(16) Block {
    uint8_t bytes[16];
  };
  std::vector<Block> image; // a bank in memory starts on 16 bytes
  SndUniqueID bankID = 0;
};

class DialogueTreeOrderTest : public DialogueBankTest, public ::testing::WithParamInterface<OrderCase> {
protected:
  // Loads a bank holding only the event, with one argument group per argument.
  void LoadEvent(const OrderCase& c) {
    const std::vector<uint32_t> groups(c.arguments.size(), 1);
    ASSERT_EQ(LoadItems({DialogueEventItem(kEventID, groups, 100, c.mode, c.tree)}), SND_Success);
  }
};

TEST_P(DialogueTreeOrderTest, ResolvesAsIfTheChildrenWereSortedByKey) {
  const OrderCase& c = GetParam();
  LoadEvent(c);
  // Weighted candidates are drawn at random: every draw must give the one expected.
  for (int draw = 0; draw < 20; ++draw) {
    EXPECT_EQ(ResolveDialogueEvent(kEventID, c.arguments.data(), static_cast<uint32_t>(c.arguments.size())),
              c.expected);
  }
}

const OrderCase kOrderCases[] = {
    {"DefaultListedLastStillMatchesAnything",
     0,
     {{0, InnerNode(1, 3)}, {9, 900}, {5, 500}, {0, 100}},
     {7},
     100},
    {"KeysListedDescendingAreFound", 0, {{0, InnerNode(1, 3)}, {9, 900}, {5, 500}, {0, 100}}, {9}, 900},
    {"AnInnerLevelOutOfOrderIsWalked",
     0,
     {{0, InnerNode(1, 2)},
      {8, InnerNode(3, 3)},
      {0, InnerNode(6, 1)},
      {30, 830},
      {20, 820},
      {10, 810},
      {0, 100}},
     {8, 10},
     810},
    {"BacktrackingFindsTheDefaultListedFirstAtItsLevel",
     0,
     {{0, InnerNode(1, 2)}, {8, InnerNode(3, 1)}, {0, InnerNode(4, 1)}, {30, 830}, {0, 100}},
     {8, 10},
     100},
    // Weight 100 is certain: the exact child of weight 100 wins over the default of weight 0.
    {"WeightedModeCollectsTheExactAndTheDefaultChild",
     1,
     {{0, InnerNode(1, 2)}, {5, 500, 100, 100}, {0, 100, 0, 100}},
     {5},
     500},
    {"TheFirstOfTwoEqualKeysIsTheOneThatCounts",
     0,
     {{0, InnerNode(1, 4)}, {0, 100}, {5, 501}, {5, 502}, {9, 900}},
     {5},
     501},
};

INSTANTIATE_TEST_SUITE_P(Trees, DialogueTreeOrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// A dialogue event with arguments whose paths are all gone writes a tree of no nodes. It
// names nothing to play, and resolves to nothing; the bank it came in loads with it, so
// that the bank's other objects are not lost for it.
TEST_F(DialogueBankTest, AnEventWithoutPathsResolvesNothingAndItsBankLoads) {
  constexpr SndUniqueID kPathless = kEventID + 1;
  ASSERT_EQ(LoadItems({DialogueEventItem(kPathless, {1, 2}, 100, 0, {}),
                       DialogueEventItem(kEventID, {1}, 100, 0, {{0, InnerNode(1, 1)}, {5, 500}})}),
            SND_Success);
  const uint32_t arguments[2] = {5, 0};
  EXPECT_EQ(ResolveDialogueEvent(kPathless, arguments, 2), 0u);
  EXPECT_EQ(ResolveDialogueEvent(kEventID, arguments, 1), 500u);
}

} // namespace
} // namespace quill::test
