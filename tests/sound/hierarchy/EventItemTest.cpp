// Event items written by the bank writer and read by the bank reader: the action list
// in bank order, the failures of a zero or missing action ID, and the references an
// event holds, one per listing, whether an action is listed twice or by several events.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "HierarchyItemSupport.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndEvent.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndObjectItems.h"

namespace {

using quill::tools::ActionRecordItem;
using quill::tools::EventItem;
using quill::tools::SndActionDesc;
using quill::tools::SndBankItemDesc;

constexpr SndUniqueID kEvent = 700;

class EventItemTest : public quill::test::HierarchyItemTest {
protected:
  void SetUp() override {
    HierarchyItemTest::SetUp();
    std::vector<SndBankItemDesc> actions;
    for (SndUniqueID id : {1, 2, 3}) {
      actions.push_back(ActionRecordItem(id, kSndActionPlay, SndActionDesc{100 + id, 0, 0, 0, std::nullopt}));
    }
    ASSERT_EQ(LoadKept(actions), SND_Success);
  }
  static CSndAction* Action(SndUniqueID id) { return Find<CSndAction>(SndIndexTable::Actions, id); }
  static std::vector<SndUniqueID> Listed(const CSndEvent& event) {
    std::vector<SndUniqueID> ids;
    for (uint32_t i = 0; i < event.GetNumActions(); ++i) {
      ids.push_back(event.GetAction(i)->GetID());
    }
    return ids;
  }
};

struct EventCase {
  const char* name;
  std::vector<SndUniqueID> actions;
  uint32_t extraActions;
  SNDRESULT result;
};

void PrintTo(const EventCase& c, std::ostream* os) {
  *os << c.name;
}

class EventCaseTest : public EventItemTest, public ::testing::WithParamInterface<EventCase> {};

// Through the bank reader: an event that reads joins the event table with its list; one
// that fails is not entered and gives back every reference it had taken.
TEST_P(EventCaseTest, ReadsItsListOrFailsWithoutATrace) {
  const EventCase& c = GetParam();
  {
    CSndBankObjectList objects;
    EXPECT_EQ(Load({EventItem(kEvent, c.actions, c.extraActions)}, objects), c.result);
    CSndEvent* const event = Find<CSndEvent>(SndIndexTable::Events, kEvent);
    if (c.result == SND_Success) {
      ASSERT_NE(event, nullptr);
      EXPECT_EQ(Listed(*event), c.actions);
    } else {
      EXPECT_EQ(event, nullptr);
      EXPECT_EQ(objects.Count(), 0u);
    }
  }
  for (SndUniqueID id : {1, 2, 3}) {
    EXPECT_EQ(RefCount(*Action(id)), 1u) << "action " << id;
  }
}

const EventCase kEventCases[] = {
    {"no_actions", {}, 0, SND_Success},
    {"three_in_bank_order", {3, 1, 2}, 0, SND_Success},
    {"one_listed_twice", {2, 2}, 0, SND_Success},
    {"an_action_id_of_zero_gives_14", {1, 0, 2}, 0, SND_InvalidPoolId},
    {"a_missing_action_gives_2", {1, 99}, 0, SND_Fail},
    {"a_count_larger_than_the_item", {1, 2}, 1, SND_Fail},
    {"a_count_that_would_wrap", {1}, 0x40000000, SND_Fail},
};

INSTANTIATE_TEST_SUITE_P(Lists, EventCaseTest, ::testing::ValuesIn(kEventCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Read by itself, a list that meets a missing action keeps what it linked before it.
TEST_F(EventItemTest, AMissingActionKeepsWhatWasLinked) {
  const SndBankItemDesc item = EventItem(kEvent, {1, 2, 99, 3});
  CSndEvent* const event = CSndEvent::Create(kEvent);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())), SND_Fail);
  EXPECT_EQ(Listed(*event), (std::vector<SndUniqueID>{1, 2}));
  EXPECT_EQ(RefCount(*Action(1)), 2u);
  EXPECT_EQ(RefCount(*Action(3)), 1u);
  EXPECT_EQ(TableCount(SndIndexTable::Events), 0u) << "not entered before it is read";
  EXPECT_EQ(event->Release(), 0u);
  EXPECT_EQ(RefCount(*Action(1)), 1u);
  EXPECT_EQ(RefCount(*Action(2)), 1u);
}

// An action listed twice by one event and one listed by two events are counted once per
// listing; destroying the events in either order gives back exactly those.
TEST_F(EventItemTest, EachListingHoldsItsOwnReference) {
  for (const bool firstGoesFirst : {true, false}) {
    CSndBankObjectList first;
    CSndBankObjectList second;
    ASSERT_EQ(Load({EventItem(kEvent, {1, 1, 2})}, first), SND_Success);
    ASSERT_EQ(Load({EventItem(kEvent + 1, {2, 3})}, second), SND_Success);
    EXPECT_EQ(RefCount(*Action(1)), 3u);
    EXPECT_EQ(RefCount(*Action(2)), 3u);
    EXPECT_EQ(RefCount(*Action(3)), 2u);
    EXPECT_EQ(Listed(*Find<CSndEvent>(SndIndexTable::Events, kEvent)), (std::vector<SndUniqueID>{1, 1, 2}));
    EXPECT_EQ(Listed(*Find<CSndEvent>(SndIndexTable::Events, kEvent + 1)), (std::vector<SndUniqueID>{2, 3}));
    (firstGoesFirst ? first : second).ReleaseAll();
    EXPECT_EQ(RefCount(*Action(2)), 2u);
    (firstGoesFirst ? second : first).ReleaseAll();
    for (SndUniqueID id : {1, 2, 3}) {
      EXPECT_EQ(RefCount(*Action(id)), 1u) << "action " << id;
    }
    EXPECT_EQ(TableCount(SndIndexTable::Events), 0u);
  }
}

// An event a second bank lists again is that bank's object too, and is not read again.
TEST_F(EventItemTest, AnEventListedAgainIsNotReadAgain) {
  CSndBankObjectList first;
  ASSERT_EQ(Load({EventItem(kEvent, {1})}, first), SND_Success);
  CSndBankObjectList second;
  ASSERT_EQ(Load({EventItem(kEvent, {2, 3})}, second), SND_Success);
  EXPECT_EQ(Listed(*Find<CSndEvent>(SndIndexTable::Events, kEvent)), (std::vector<SndUniqueID>{1}));
  EXPECT_EQ(second.Count(), 1u);
  second.ReleaseAll();
  first.ReleaseAll();
}

} // namespace
