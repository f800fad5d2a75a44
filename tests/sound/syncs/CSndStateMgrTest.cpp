/*
 * Checks how the state manager switches a group between states, moves the offsets of its members
 * through transitions, and tells switch clients, trigger handlers and preparation members. Setting
 * a state reads the target offsets from the fake chunk and hands the differences to
 * TickingTransitions, which stands in for the global transition manager and advances only when a
 * test calls Step(). Tests then look at the chunk's offsets, the running transitions or the
 * recorded calls. Further tests remove clients and handlers in the middle of a notification. One
 * group with one member node and two states is set up for every test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/CSndPreparationAware.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/music/CSndTriggerAware.h"
#include "support/sound/SndSyncFakes.h"
#include "support/sound/SndTablesFixture.h"

namespace {

using quill::test::FakeChunk;
using quill::test::FakeNode;
using quill::test::FakeState;
using quill::test::FakeSwitchAware;

// Runs real transitions on a tick the test advances.
class TickingTransitions final : public CSndTransitionManager {
public:
  // Starts the transition at the current tick and keeps ownership. The returned raw pointer is
  // good until Step() finds the transition finished or a test clears the list, and null tells the
  // caller that the parameters were refused.
  CSndTransition* AddTransitionToList(const SndTransitionParameters& parameters, bool,
                                      SndTransitionList list) override {
    EXPECT_EQ(list, SndTransitionList::States);
    auto transition = std::make_unique<CSndTransition>();
    if (transition->InitParameters(parameters, tick) != SND_Success) {
      return nullptr;
    }
    running.push_back(std::move(transition));
    return running.back().get();
  }
  // Records the request without touching the transition, so a retargeted one keeps running towards
  // its old target.
  void ChangeParameter(CSndTransition* transition, uint32_t target, float newTarget, uint32_t durationMs,
                       uint32_t, SndValueMeaning) override {
    retargets.push_back({transition, target, newTarget, durationMs});
  }
  // Advances every transition to the next tick, dropping the finished ones.
  void Step() {
    ++tick;
    for (auto it = running.begin(); it != running.end();) {
      // Update() returns true when a transition is finished. erase() then yields the next element,
      // while a running one is stepped over, so none is skipped or updated twice.
      it = (*it)->Update(tick) ? running.erase(it) : it + 1;
    }
  }

  struct Retarget {
    CSndTransition* transition;
    uint32_t target;
    float value;
    uint32_t durationMs;
  };
  uint32_t tick = 0;
  std::vector<std::unique_ptr<CSndTransition>> running;
  std::vector<Retarget> retargets;
};

constexpr uint32_t kGroup = 50;
constexpr uint32_t kStateA = 1;
constexpr uint32_t kStateB = 2;

class CSndStateMgrTest : public quill::test::SndTablesFixture {
protected:
  void SetUp() override {
    SndTablesFixture::SetUp();
    // Durations are counted in buffers of this length, rounded up: 210 ms are 10 buffers and 200
    // ms are also 10.
    CSndTransition::SetBufferMilliseconds(21);
    g_pTransitionManager = &transitions;
    ASSERT_EQ(mgr.Init(), SND_Success);
    ASSERT_EQ(mgr.AddStateGroup(kGroup), SND_Success);
    chunk.states[kStateA] = &stateA;
    chunk.states[kStateB] = &stateB;
    node.chunks[kGroup] = &chunk;
    ASSERT_EQ(mgr.AddStateGroupMember(kGroup, &node), SND_Success);
  }
  // Transitions are destroyed first, while the node and chunk they work on still exist. The global
  // pointer is cleared only after Term() has returned.
  void TearDown() override {
    transitions.running.clear();
    mgr.Term();
    g_pTransitionManager = nullptr;
    SndTablesFixture::TearDown();
  }

  TickingTransitions transitions;
  CSndStateMgr mgr;
  // The four numbers are volume, LFE, pitch and low-pass, in the order of the chunk's offsets.
  // Going from A to B changes all but the LFE, so such a change starts three transitions.
  FakeState stateA{0.0f, 0.0f, 0.0f, 0.0f};
  FakeState stateB{-12.0f, 0.0f, 600.0f, 40.0f};
  FakeChunk chunk;
  FakeNode node;
};

TEST_F(CSndStateMgrTest, UnknownGroupsAreReportedAndReadAsStateZero) {
  EXPECT_EQ(mgr.GetState(999), 0u);
  EXPECT_EQ(mgr.SetDefaultTransitionTime(999, 5), SND_StateGroupNotFound);
  EXPECT_EQ(mgr.AddStateTransition(999, 1, 2, 5, false), SND_StateGroupNotFound);
  EXPECT_EQ(mgr.AddStateGroupMember(999, &node), SND_StateGroupNotFound);
  // Setting a state in an unknown group is ignored and does not create the group, so it still
  // reads as 0.
  mgr.SetStateInternal(999, kStateA, false, false);
  EXPECT_EQ(mgr.GetState(999), 0u);
}

TEST_F(CSndStateMgrTest, OffsetsMoveToTheNewStateOverTime) {
  ASSERT_EQ(mgr.SetDefaultTransitionTime(kGroup, 210), SND_Success); // 10 buffers of 21 ms
  // The flag set to true means no transition. State A's offsets are all 0, so the later move to B
  // starts from 0 everywhere.
  mgr.SetStateInternal(kGroup, kStateA, true, false);
  ASSERT_EQ(mgr.GetState(kGroup), kStateA);

  mgr.SetStateInternal(kGroup, kStateB, false, false);
  EXPECT_EQ(mgr.GetState(kGroup), kStateB);
  EXPECT_EQ(node.recalcs, 1);
  ASSERT_EQ(transitions.running.size(), 3u) << "volume, pitch and low-pass move; the LFE stays";
  EXPECT_EQ(chunk.offsets[0], 0.0f) << "the offsets start at the old state's values";

  for (int i = 0; i < 5; ++i) {
    transitions.Step();
  }
  EXPECT_NEAR(chunk.offsets[2], 300.0f, 1e-3f) << "pitch is halfway after half the time";
  EXPECT_NEAR(chunk.offsets[3], 20.0f, 1e-3f);
  // A gain of -12 dB is about 0.25, so halfway from 1 the gain is about 0.63, which is near -4 dB.
  // A fade linear in decibels would stand at -6 here.
  EXPECT_LT(chunk.offsets[0], -3.0f) << "volume fades on its linear gain, so it is past -6 dB only late";
  EXPECT_GT(chunk.offsets[0], -12.0f);

  for (int i = 0; i < 5; ++i) {
    transitions.Step();
  }
  EXPECT_TRUE(transitions.running.empty());
  // The volume goes through a gain and back to decibels, hence the tolerance, while pitch and
  // low-pass land exactly on their targets.
  EXPECT_NEAR(chunk.offsets[0], -12.0f, 0.05f);
  EXPECT_EQ(chunk.offsets[2], 600.0f);
  EXPECT_EQ(chunk.offsets[3], 40.0f);
}

TEST_F(CSndStateMgrTest, TheTransitionTimeComesFromTheStatePairOrTheGroupDefault) {
  EXPECT_EQ(mgr.SetDefaultTransitionTime(kGroup, 1000), SND_Success);
  EXPECT_EQ(mgr.AddStateTransition(kGroup, kStateA, kStateB, 200, false), SND_Success);
  EXPECT_EQ(mgr.AddStateTransition(kGroup, 3, 4, 400, true), SND_Success);
  EXPECT_EQ(mgr.AddStateTransition(kGroup, 3, 4, 300, false),
            SND_Success); // replaces the time of (3, 4) only
  // States 3 and 4 borrow the offsets of A and B, so moving between them changes the volume and
  // gives a transition whose length can be read.
  chunk.states[3] = &stateA;
  chunk.states[4] = &stateB;

  struct Case {
    uint32_t from;
    uint32_t to;
    float buffers; // ceil(ms / 21)
  };
  const Case cases[] = {
      {kStateA, kStateB, 10.0f}, // 200 ms
      {kStateB, kStateA, 48.0f}, // 1000 ms: the pair is one-way
      {3, 4, 15.0f},             // 300 ms
      {4, 3, 20.0f},             // 400 ms: the reverse pair of the two-way addition
  };
  for (const Case& c : cases) {
    mgr.SetStateInternal(kGroup, c.from, true, false);
    transitions.running.clear();
    // Clearing the list destroyed the volume transition. With its slot null the next change adds a
    // new one, whose duration is checked, instead of retargeting one that is gone.
    chunk.running[0] = nullptr;
    mgr.SetStateInternal(kGroup, c.to, false, false);
    ASSERT_FALSE(transitions.running.empty());
    EXPECT_EQ(transitions.running[0]->m_fDuration, c.buffers) << c.from << " to " << c.to;
    transitions.running.clear();
    for (CSndTransition*& slot : chunk.running) {
      slot = nullptr;
    }
  }
}

TEST_F(CSndStateMgrTest, ARunningTransitionIsRetargetedNotDoubled) {
  EXPECT_EQ(mgr.SetDefaultTransitionTime(kGroup, 500), SND_Success);
  mgr.SetStateInternal(kGroup, kStateA, true, false);
  mgr.SetStateInternal(kGroup, kStateB, false, false);
  ASSERT_EQ(transitions.running.size(), 3u);
  // Remembered to show that the change back to A reuses this very transition.
  CSndTransition* const volume = chunk.running[0];

  mgr.SetStateInternal(kGroup, kStateA, false, false);
  EXPECT_EQ(transitions.running.size(), 3u);
  // One retarget for each of the three moving values, volume first, with the new target 0 and the
  // group's default time in milliseconds.
  ASSERT_EQ(transitions.retargets.size(), 3u);
  EXPECT_EQ(transitions.retargets[0].transition, volume);
  EXPECT_EQ(transitions.retargets[0].target, kSndTransitionVolume);
  EXPECT_EQ(transitions.retargets[0].value, 0.0f);
  EXPECT_EQ(transitions.retargets[0].durationMs, 500u);
}

// A repeated state is not a change, so switch clients stay silent, but the offsets are written
// again for members that may have drifted from them.
TEST_F(CSndStateMgrTest, SettingTheCurrentStateAgainReappliesOffsetsAndTellsNoSwitchClient) {
  FakeSwitchAware client;
  ASSERT_EQ(mgr.RegisterSwitch(&client, kGroup), SND_Success);
  EXPECT_EQ(mgr.RegisterSwitch(nullptr, kGroup), SND_InvalidParameter);
  mgr.SetStateInternal(kGroup, kStateB, true, false);
  ASSERT_EQ(client.calls.size(), 1u);
  EXPECT_EQ(client.calls[0], std::make_pair(kStateB, static_cast<CSndRegisteredObj*>(nullptr)));
  transitions.Step(); // without transition time the offsets arrive at the next buffer
  ASSERT_TRUE(transitions.running.empty());
  // The first change has fully arrived by now, so the writes counted from here belong to the
  // repeated set. It writes the four offsets directly and starts no transition.
  const int sets = chunk.sets;

  mgr.SetStateInternal(kGroup, kStateB, false, false);
  EXPECT_EQ(client.calls.size(), 1u);
  EXPECT_EQ(chunk.sets, sets + 4);
  EXPECT_TRUE(transitions.running.empty());
  EXPECT_EQ(chunk.offsets[2], 600.0f);

  mgr.UnregisterSwitch(&client);
  mgr.SetStateInternal(kGroup, kStateA, true, false);
  EXPECT_EQ(client.calls.size(), 1u);
}

// The handler is a plain function without a context argument, so its answer and its log have to be
// globals. The test resets both before it starts.
bool g_handlerTakesOver = false;
std::vector<std::pair<uint32_t, uint32_t>> g_handled;
bool ExternalHandler(uint32_t group, uint32_t state) {
  g_handled.emplace_back(group, state);
  return g_handlerTakesOver;
}

TEST_F(CSndStateMgrTest, TheExternalHandlerMayTakeTheChangeOver) {
  g_handled.clear();
  g_handlerTakesOver = true;
  mgr.SetExternalStateHandler(&ExternalHandler);
  mgr.SetStateInternal(kGroup, kStateB, false, false);
  EXPECT_EQ(g_handled.size(), 1u);
  EXPECT_EQ(mgr.GetState(kGroup), 0u) << "the handler sets the state itself later";

  // Its own later change skips the handler through the no-transition flag.
  mgr.SetStateInternal(kGroup, kStateB, true, false);
  EXPECT_EQ(g_handled.size(), 1u);
  EXPECT_EQ(mgr.GetState(kGroup), kStateB);

  // When the handler returns false it was merely informed, and the manager carries out the change
  // itself.
  g_handlerTakesOver = false;
  mgr.SetStateInternal(kGroup, kStateA, false, false);
  EXPECT_EQ(mgr.GetState(kGroup), kStateA);
}

class FakeTriggerHandler final : public CSndTriggerAware {
public:
  void Trigger(uint32_t triggerID) override { triggers.push_back(triggerID); }
  std::vector<uint32_t> triggers;
};

// Null works as a wildcard on both sides: a handler registered without an object hears triggers
// for any object, and a trigger sent without an object reaches the handlers of all objects.
TEST_F(CSndStateMgrTest, TriggersReachTheRegistrationsOfTheirGameObject) {
  CSndRegisteredObj obj5(5);
  CSndRegisteredObj obj6(6);
  FakeTriggerHandler on5;
  FakeTriggerHandler on6;
  FakeTriggerHandler onAny;
  ASSERT_EQ(mgr.RegisterTrigger(&on5, &obj5), SND_Success);
  ASSERT_EQ(mgr.RegisterTrigger(&on6, &obj6), SND_Success);
  ASSERT_EQ(mgr.RegisterTrigger(&onAny, nullptr), SND_Success);

  mgr.Trigger(77, &obj5);
  EXPECT_EQ(on5.triggers, std::vector<uint32_t>{77});
  EXPECT_TRUE(on6.triggers.empty());
  EXPECT_EQ(onAny.triggers, std::vector<uint32_t>{77});

  // The handler on object 5 has now heard 77 and 78, while the one on object 6 hears its first
  // trigger.
  mgr.Trigger(78, nullptr);
  EXPECT_EQ(on5.triggers.size(), 2u);
  EXPECT_EQ(on6.triggers, std::vector<uint32_t>{78});

  mgr.UnregisterTrigger(&on5);
  mgr.Trigger(79, &obj5);
  EXPECT_EQ(on5.triggers.size(), 2u);
}

// Leaves when it hears a trigger, as a one-shot music context would; may take another
// handler along.
class LeavingTriggerHandler final : public CSndTriggerAware {
public:
  // Unregisters itself while the manager is still walking the handlers, and then perhaps a second
  // one, which may stand before or after it in the walk.
  void Trigger(uint32_t) override {
    ++heard;
    if (mgr != nullptr) {
      mgr->UnregisterTrigger(this);
      if (alsoRemove != nullptr) {
        mgr->UnregisterTrigger(alsoRemove);
      }
    }
  }
  CSndStateMgr* mgr = nullptr;
  CSndTriggerAware* alsoRemove = nullptr;
  int heard = 0;
};

TEST_F(CSndStateMgrTest, AHandlerLeavingWhileTriggeredCostsTheOthersNothing) {
  // Each case: which of four handlers leaves, and which other one (or none) it takes
  // along; every handler still registered when its turn comes must hear the trigger.
  struct Case {
    int leaver;
    int takesAlong; // -1: none
  };
  // The pairs cover a first, middle and last leaver, one taking along a handler already told (2
  // takes 0), one taking along a handler not yet told (1 takes 3), and one removing itself twice
  // (0 takes 0).
  const Case cases[] = {{0, -1}, {1, -1}, {3, -1}, {2, 0}, {1, 3}, {0, 0}};
  for (const Case& c : cases) {
    LeavingTriggerHandler handlers[4];
    for (LeavingTriggerHandler& handler : handlers) {
      ASSERT_EQ(mgr.RegisterTrigger(&handler, nullptr), SND_Success);
    }
    handlers[c.leaver].mgr = &mgr;
    if (c.takesAlong >= 0) {
      handlers[c.leaver].alsoRemove = &handlers[c.takesAlong];
    }
    mgr.Trigger(5, nullptr);
    for (int i = 0; i < 4; ++i) {
      // Handlers are told in registration order, so just a handler behind the leaver can lose its
      // turn. For {1, 3} handler 3 hears nothing, while for {2, 0} handler 0 has already heard the
      // trigger.
      const bool removedBeforeItsTurn = c.takesAlong == i && i > c.leaver;
      EXPECT_EQ(handlers[i].heard, removedBeforeItsTurn ? 0 : 1)
          << "leaver " << c.leaver << ", along " << c.takesAlong << ", handler " << i;
    }
    // The handlers live on the stack for one case, so those still registered must be taken out
    // before the next case reuses the space.
    for (LeavingTriggerHandler& handler : handlers) {
      mgr.UnregisterTrigger(&handler);
    }
  }
}

class FakePreparing final : public CSndPreparationAware {
public:
  SNDRESULT ModifyActiveState(uint32_t gameSyncID, bool prepare) override {
    calls.emplace_back(gameSyncID, prepare);
    // Failure applies to preparing alone, so undoing a preparation goes through even while fail is
    // set.
    return prepare && fail ? SND_InsufficientMemory : SND_Success;
  }
  std::vector<std::pair<uint32_t, bool>> calls;
  bool fail = false;
};

TEST_F(CSndStateMgrTest, PreparingAGameSyncTwiceKeepsOneEntryAndAFailureIsUndone) {
  FakePreparing first;
  FakePreparing second;
  {
    // The lock covers fetching and filling the group and is given back at the closing brace,
    // before PrepareGameSync runs. Asking without a third argument creates the group if needed,
    // whereas the later calls pass false and just look it up.
    const plat::CriticalSectionLock lock(mgr.GetPreparationLock());
    SndPreparationGroup* const group = mgr.GetPreparationGroup(SndGroupType::Switch, 9);
    ASSERT_NE(group, nullptr);
    group->AddMember(&first);
    group->AddMember(&second);
  }
  EXPECT_EQ(mgr.PrepareGameSync(SndGroupType::Switch, 9, 300, true), SND_Success);
  EXPECT_EQ(mgr.PrepareGameSync(SndGroupType::Switch, 9, 300, true), SND_Success);
  // The second request found 300 already prepared and did not call the members again. That one
  // entry is also why a single unprepare below is enough to clear it.
  EXPECT_EQ(first.calls.size(), 1u);
  EXPECT_TRUE(mgr.GetPreparationGroup(SndGroupType::Switch, 9, false)->IsPrepared(300));
  // Switch group 9 and state group 9 are separate, so filling one leaves the other absent.
  EXPECT_EQ(mgr.GetPreparationGroup(SndGroupType::State, 9, false), nullptr);

  EXPECT_EQ(mgr.PrepareGameSync(SndGroupType::Switch, 9, 300, false), SND_Success);
  EXPECT_FALSE(mgr.GetPreparationGroup(SndGroupType::Switch, 9, false)->IsPrepared(300));

  // The members are walked newest first: `second` succeeds, `first` fails, so `second`
  // is unprepared again.
  first.fail = true;
  second.calls.clear();
  EXPECT_EQ(mgr.PrepareGameSync(SndGroupType::Switch, 9, 301, true), SND_InsufficientMemory);
  EXPECT_EQ(second.calls, (std::vector<std::pair<uint32_t, bool>>{{301, true}, {301, false}}));
  EXPECT_FALSE(mgr.GetPreparationGroup(SndGroupType::Switch, 9, false)->IsPrepared(301));
}

TEST_F(CSndStateMgrTest, RemovingGroupsCanKeepThoseInUse) {
  ASSERT_EQ(mgr.AddStateGroup(60), SND_Success);
  // Passing true spares groups that have members. The fixture's group holds the node and stays,
  // while group 60 is empty and goes, until the node is removed below and the first group goes as
  // well.
  mgr.RemoveStateGroups(true);
  EXPECT_EQ(mgr.SetDefaultTransitionTime(kGroup, 1), SND_Success);
  EXPECT_EQ(mgr.SetDefaultTransitionTime(60, 1), SND_StateGroupNotFound);
  EXPECT_EQ(mgr.RemoveStateGroupMember(kGroup, &node), SND_Success);
  mgr.RemoveStateGroups(true);
  EXPECT_EQ(mgr.SetDefaultTransitionTime(kGroup, 1), SND_StateGroupNotFound);
}

} // namespace

TEST_F(CSndStateMgrTest, ASwitchClientLeavingWhileToldCostsTheOthersNothing) {
  // Flipped between A and B before each change, because setting the state that is already current
  // tells no switch client.
  uint32_t nextState = kStateA;
  quill::test::ExpectNoSwitchClientSkipped(
      [&](CSndSwitchAware* client) { return mgr.RegisterSwitch(client, kGroup); },
      [&](CSndSwitchAware* client) { mgr.UnregisterSwitch(client); },
      [&] {
        nextState = nextState == kStateA ? kStateB : kStateA;
        mgr.SetStateInternal(kGroup, nextState, true, false);
      });
}
