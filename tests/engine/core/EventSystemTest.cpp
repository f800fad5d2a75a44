#include "engine/core/CEventSystem.h"

#include "engine/base/CMemoryPool.h"
#include "support/game/PoolUse.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A listener that logs "name:type:data" and may act inside its handler.
class LogListener final : public IListener {
public:
  LogListener(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void HandleEvent(const GameEvent& e) override {
    log_.push_back(name_ + ":" + std::to_string(e.type) + ":" + std::to_string(e.data));
    if (action) {
      action(e);
    }
  }
  std::function<void(const GameEvent&)> action;

private:
  std::string name_;
  std::vector<std::string>& log_;
};

class EventSystemTest : public ::testing::Test {
protected:
  CEventSystem events;
  std::vector<std::string> log;
  LogListener a{"a", log};
  LogListener b{"b", log};
  LogListener c{"c", log};
};

TEST_F(EventSystemTest, PostedEventsWaitForTheDispatchAndGoOutInOrder) {
  events.RegisterListener(17, &a);
  events.RegisterListener(17, &b);
  events.RegisterListener(20, &a);
  events.RegisterListener(17, &a); // a second time: still once
  events.PostEvent(17, 5);
  events.PostEvent(99, 1); // nobody listens
  events.PostEvent(20, 6);
  EXPECT_TRUE(log.empty());
  events.DispatchEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"a:17:5", "b:17:5", "a:20:6"}));
  EXPECT_EQ(events.QueuedCount(), 0u);
}

TEST_F(EventSystemTest, DataWordCarriesAPointer) {
  events.RegisterListener(25, &a);
  const GameEvent* seen = nullptr;
  int target = 0;
  a.action = [&](const GameEvent& e) { seen = reinterpret_cast<const GameEvent*>(e.data); };
  events.PostEvent(25, reinterpret_cast<std::uintptr_t>(&target));
  events.DispatchEvents();
  EXPECT_EQ(reinterpret_cast<const void*>(seen), &target);
}

TEST_F(EventSystemTest, EventsPostedDuringDispatchFollowInTheSamePass) {
  events.RegisterListener(1, &a);
  events.RegisterListener(1, &b);
  events.RegisterListener(2, &c);
  a.action = [&](const GameEvent& e) {
    if (e.type == 1 && e.data == 0) {
      for (int i = 0; i < 50; ++i) { // enough to move the queue's storage
        events.PostEvent(2, static_cast<std::uintptr_t>(100 + i));
      }
    }
  };
  events.PostEvent(1, 0);
  events.PostEvent(1, 1);
  events.DispatchEvents();
  ASSERT_EQ(log.size(), 54u);
  EXPECT_EQ(log[0], "a:1:0");
  EXPECT_EQ(log[1], "b:1:0"); // b still sees the event as posted
  EXPECT_EQ(log[2], "a:1:1");
  EXPECT_EQ(log[3], "b:1:1");
  EXPECT_EQ(log[4], "c:2:100");
  EXPECT_EQ(log[53], "c:2:149");
  EXPECT_EQ(events.QueuedCount(), 0u);
}

TEST_F(EventSystemTest, DroppingTheQueueEndsTheDispatch) {
  events.RegisterListener(0, &a);
  events.RegisterListener(0, &b);
  // a changes the game state: the queue goes, and the new state posts at once.
  a.action = [&](const GameEvent&) {
    events.ClearQueue();
    events.PostEvent(0, 42);
  };
  events.PostEvent(0, 1);
  events.PostEvent(0, 2);
  events.DispatchEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"a:0:1"}));
  // What the new state posted after the drop belongs to the next frame.
  ASSERT_EQ(events.QueuedCount(), 1u);
  a.action = nullptr;
  log.clear();
  events.DispatchEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"a:0:42", "b:0:42"}));
}

TEST_F(EventSystemTest, RegistrationChangesDuringDelivery) {
  events.RegisterListener(3, &a);
  events.RegisterListener(3, &b);
  // a unregisters itself and b, and registers c: the walk survives, b is skipped,
  // c joins this delivery.
  a.action = [&](const GameEvent&) {
    events.UnregisterListener(3, &a);
    events.UnregisterListener(3, &b);
    events.RegisterListener(3, &c);
  };
  events.PostEvent(3, 0);
  events.DispatchEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"a:3:0", "c:3:0"}));
  EXPECT_FALSE(events.IsRegistered(3, &a));
  EXPECT_FALSE(events.IsRegistered(3, &b));
  EXPECT_TRUE(events.IsRegistered(3, &c));
  log.clear();
  events.PostEvent(3, 1);
  events.DispatchEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"c:3:1"}));
}

// A listener that leaves and joins again while an event is delivered is still one
// registration: it hears the event once, whether it was served before it came back or
// not yet. Served again, one that rejoins in its own handler (a menu rebuilt in answer
// to its own event) would be handed the event for ever.
struct RejoinCase {
  const char* name;
  // Who leaves and rejoins type 3 from whose handler ("ab": a's handler, for b).
  std::vector<std::string> rejoins;
  std::vector<std::string> heard;
};

void PrintTo(const RejoinCase& c, std::ostream* os) {
  *os << c.name;
}

class EventRejoinTest : public EventSystemTest, public ::testing::WithParamInterface<RejoinCase> {};

TEST_P(EventRejoinTest, HearsTheEventOnceAndStaysRegisteredOnce) {
  const RejoinCase& k = GetParam();
  LogListener* const byName[] = {&a, &b, &c};
  const auto listener = [&](char name) { return byName[name - 'a']; };
  for (LogListener* l : byName) {
    events.RegisterListener(3, l);
  }
  std::size_t calls = 0;
  for (const std::string& pair : k.rejoins) {
    LogListener* const target = listener(pair[1]);
    listener(pair[0])->action = [&, target](const GameEvent&) {
      // A stop far past the cases' calls, so that an endless delivery fails the test
      // instead of hanging it.
      if (++calls > 100) {
        return;
      }
      events.UnregisterListener(3, target);
      events.RegisterListener(3, target);
    };
  }
  events.PostEvent(3, 0);
  events.DispatchEvents();
  EXPECT_EQ(log, k.heard);
  for (LogListener* l : byName) {
    l->action = nullptr;
  }
  // Each is registered once: the next event reaches each of them once.
  log.clear();
  events.PostEvent(3, 1);
  events.DispatchEvents();
  EXPECT_EQ(log.size(), 3u);
  for (LogListener* l : byName) {
    EXPECT_TRUE(events.IsRegistered(3, l));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventRejoinTest,
    ::testing::Values(RejoinCase{"itself", {"aa"}, {"a:3:0", "b:3:0", "c:3:0"}},
                      RejoinCase{"the_last_one_itself", {"cc"}, {"a:3:0", "b:3:0", "c:3:0"}},
                      RejoinCase{"one_already_served", {"ba"}, {"a:3:0", "b:3:0", "c:3:0"}},
                      // Not served yet when it left: it hears the event where it rejoined.
                      RejoinCase{"one_not_served_yet", {"ab"}, {"a:3:0", "c:3:0", "b:3:0"}},
                      RejoinCase{"two_for_each_other", {"ab", "ba"}, {"a:3:0", "c:3:0", "b:3:0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two listeners that answer each other's event (or one that answers its own) would
// keep one dispatch going for ever, growing the queue until the pool gives out: the
// queue refuses what passes its bound, says so, and the dispatch ends.
TEST_F(EventSystemTest, ListenersThatKeepPostingCannotHoldTheDispatch) {
  constexpr std::size_t kBound = CEventSystem::kMaxQueuedEvents;
  struct Case {
    const char* name;
    std::int32_t answerTo1, answerTo2; // what each listener posts back (0: nothing)
  };
  const Case cases[] = {{"one_answers_itself", 1, 0}, {"two_answer_each_other", 2, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    struct Poster : IListener {
      CEventSystem* events = nullptr;
      std::int32_t answer = 0;
      std::size_t seen = 0;
      void HandleEvent(const GameEvent&) override {
        // A stop far past the bound, so that an unbounded dispatch fails the test
        // instead of hanging it.
        if (++seen < 8 * kBound && answer != 0) {
          events->PostEvent(answer, seen);
        }
      }
    } first, second;
    first.events = second.events = &events;
    first.answer = k.answerTo1;
    second.answer = k.answerTo2;
    events.RegisterListener(1, &first);
    events.RegisterListener(2, &second);
    events.PostEvent(1, 0);
    testing::internal::CaptureStderr();
    events.DispatchEvents();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.seen + second.seen, kBound);
    EXPECT_EQ(events.QueuedCount(), 0u);
    EXPECT_NE(said.find("more than 65536 events"), std::string::npos) << said;
    // Once the runaway has ended the queue takes events again.
    first.answer = second.answer = 0;
    first.seen = second.seen = 0;
    events.PostEvent(1, 7);
    events.PostEvent(2, 8);
    events.DispatchEvents();
    EXPECT_EQ(first.seen + second.seen, 2u);
    events.UnregisterListener(1, &first);
    events.UnregisterListener(2, &second);
  }
}

// The game's memory can run dry in a long session. Posting or listening then is no
// reason to raise out of the object that asked (a retiree's constructor, a hero's
// update, a handler inside the dispatch): the event or the registration is left out,
// with a word on standard error, and the event system goes on once there is room.
TEST_F(EventSystemTest, AFullPoolLeavesOutWhatItCannotHoldAndRaisesNothing) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  events.RegisterListener(17, &a);
  // A handler that posts during the dispatch while the pool is full.
  a.action = [&](const GameEvent& e) {
    if (e.data == 1) {
      for (std::uintptr_t i = 0; i < 64; ++i) {
        events.PostEvent(17, 100 + i);
      }
    }
  };
  // Queued while there is room: the queue holds it, and no more.
  events.PostEvent(17, 1);
  testing::internal::CaptureStderr();
  {
    const quill::test::PoolWithRoom full(0);
    EXPECT_NO_THROW(events.RegisterListener(20, &b));
    EXPECT_FALSE(events.IsRegistered(20, &b));
    for (std::uintptr_t i = 0; i < 64; ++i) {
      EXPECT_NO_THROW(events.PostEvent(20, i));
    }
    EXPECT_NO_THROW(events.DispatchEvents());
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no room"), std::string::npos) << said;
  EXPECT_EQ(log, (std::vector<std::string>{"a:17:1"}));
  EXPECT_EQ(events.QueuedCount(), 0u);

  // With room again the same calls work, and the dispatch is not stuck.
  log.clear();
  a.action = nullptr;
  events.RegisterListener(20, &b);
  events.PostEvent(20, 5);
  events.PostEvent(17, 6);
  events.DispatchEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"b:20:5", "a:17:6"}));
  events.UnregisterListener(17, &a);
  events.UnregisterListener(20, &b);
}

TEST_F(EventSystemTest, NullAndAbsentListenersChangeNothing) {
  events.RegisterListener(4, nullptr);
  events.UnregisterListener(4, &a);
  EXPECT_FALSE(events.IsRegistered(4, nullptr));
  events.PostEvent(4, 0);
  events.DispatchEvents();
  EXPECT_TRUE(log.empty());
  events.PostEvent(4, 0);
  events.ClearQueue();
  EXPECT_EQ(events.QueuedCount(), 0u);
}

} // namespace
