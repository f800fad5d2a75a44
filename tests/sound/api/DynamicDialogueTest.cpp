// Dialogue events resolve on the caller's thread, by ID or by the names of their
// argument values.
#include <gtest/gtest.h>

#include "sound/core/syncs/CSndDialogueEvent.h"
#include "support/sound/SoundEngineFixture.h"
#include "tools/sound/SndDialogueEventWriter.h"

namespace quill::test {
namespace {

using quill::tools::InnerNode;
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

} // namespace
} // namespace quill::test
