// Pending actions: when a delayed action runs, how pauses and resumes move it, and what
// a frame does in which order.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "AudioFrameFixture.h"
#include "sound/core/engine/SndFrameGlobals.h"

namespace {

using quill::test::AudioFrameFixture;
using quill::test::FakeAction;
using quill::test::FakeFrameNode;

// Used by most of the tests below as the type of an action that the stop and pause calls do
// affect.
constexpr uint32_t kPlay = kSndActionPlay;

class PendingActions : public AudioFrameFixture {};

// A delay splits into whole buffers of 1024 sample frames and a rest: launchFrame is delay / 1024
// and sampleOffset is delay % 1024. For 3 * 1024 + 5 = 3077 that gives 3 and 5. The event is
// posted at tick 0, so the tick when the action runs equals launchFrame.
struct DelayCase {
  const char* name;
  uint32_t delay;
  uint32_t launchFrame;
  uint32_t sampleOffset;
  uint32_t ranBeforeBuffer; // the tick when it ran
};

void PrintTo(const DelayCase& c, std::ostream* out) {
  *out << c.name;
}

class PendingDelay : public AudioFrameFixture, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(PendingDelay, RunsBeforeItsBufferWithTheRestAsOffset) {
  const DelayCase& c = GetParam();
  FakeAction* const action = MakeAction(1, kPlay, 10, c.delay);
  const SndPlayingID playingID = PostEvent(MakeEvent(5, {action}), 0);
  Frame(6);
  ASSERT_EQ(action->runs.size(), 1u);
  EXPECT_EQ(action->runs[0].launchFrame, c.launchFrame);
  EXPECT_EQ(action->runs[0].sampleOffset, c.sampleOffset);
  EXPECT_EQ(action->runs[0].tick, c.ranBeforeBuffer);
  EXPECT_EQ(action->runs[0].playingID, playingID);
  EXPECT_TRUE(Ended(playingID));
  // A play action hears that it waits only when it has to wait.
  const int waited = c.launchFrame > 0 ? 1 : 0;
  EXPECT_EQ(action->numQueued, waited);
  EXPECT_EQ(action->numLeft, waited);
}

INSTANTIATE_TEST_SUITE_P(Delays, PendingDelay,
                         ::testing::Values(DelayCase{"None", 0, 0, 0, 0},
                                           DelayCase{"UnderOneBuffer", 1023, 0, 1023, 0},
                                           DelayCase{"OneBuffer", 1024, 1, 0, 1},
                                           DelayCase{"ThreeBuffersAndFive", 3 * 1024 + 5, 3, 5, 3}),
                         [](const ::testing::TestParamInfo<DelayCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PendingActions, AnEventEndsOnlyAfterItsLastDelayedAction) {
  FakeAction* const action = MakeAction(1, kPlay, 10, 2048);
  const SndPlayingID playingID = PostEvent(MakeEvent(5, {action}), 0);
  // 2048 is two buffers. After this one the tick is 1 and the action still waits, and its count on
  // the playing ID keeps the event open. The next frame reaches tick 2 and launches it.
  Frame(1);
  EXPECT_FALSE(Ended(playingID));
  EXPECT_EQ(audio.GetNumPending(), 1u);
  Frame(2);
  EXPECT_TRUE(Ended(playingID));
}

TEST_F(PendingActions, EqualLaunchFramesRunInTheOrderQueued) {
  FakeAction* const a = MakeAction(1, kPlay, 10, 2048);
  // The 7 extra samples are less than a buffer, so b is due at tick 2 like a and c. The order goes
  // by launch frame alone: b, queued before c, runs before it in spite of its later offset.
  FakeAction* const b = MakeAction(2, kPlay, 11, 2048 + 7);
  FakeAction* const c = MakeAction(3, kPlay, 12, 2048);
  static_cast<void>(PostEvent(MakeEvent(5, {a, b}), 0));
  static_cast<void>(PostEvent(MakeEvent(6, {c}), 0));
  Frame(4);
  std::vector<std::string> runs;
  for (const std::string& line : log.lines) {
    if (line.rfind("run ", 0) == 0) {
      runs.push_back(line);
    }
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"run 1", "run 2", "run 3"}));
  EXPECT_EQ(b->runs[0].sampleOffset, 7u);
}

TEST_F(PendingActions, PausedTwiceAndResumedOnceStaysPaused) {
  FakeAction* const action = MakeAction(1, kPlay, 10, 2048);
  static_cast<void>(PostEvent(MakeEvent(5, {action}), 0));
  Frame(0);
  // Pauses are counted: two pauses give 2, one resume leaves 1, and the action stays in the paused
  // list while five buffers pass.
  audio.PausePendingActions(10, nullptr, false);
  audio.PausePendingActions(10, nullptr, false);
  audio.ResumePausedPendingActions(10, nullptr, false);
  Frame(5);
  EXPECT_TRUE(action->runs.empty());
  EXPECT_EQ(audio.GetNumPaused(), 1u);
  audio.ResumePausedPendingActions(10, nullptr, false);
  EXPECT_EQ(audio.GetNumPaused(), 0u);
  // Paused at tick 0 and released at tick 5, the action is now due at 2 + 5 = 7. These five
  // buffers cover ticks 5 to 9.
  Frame(5);
  EXPECT_EQ(action->runs.size(), 1u);
}

TEST_F(PendingActions, ResumeAllReleasesAtOnce) {
  FakeAction* const action = MakeAction(1, kPlay, 10, 2048);
  static_cast<void>(PostEvent(MakeEvent(5, {action}), 0));
  Frame(0);
  for (int i = 0; i < 3; ++i) {
    audio.PausePendingActions(10, nullptr, false);
  }
  // Passing true drops the whole pause count in one call, where false would need three. The action
  // goes back to the pending list and still has to wait for its tick.
  audio.ResumePausedPendingActions(10, nullptr, true);
  EXPECT_EQ(audio.GetNumPaused(), 0u);
  EXPECT_EQ(audio.GetNumPending(), 1u);
}

TEST_F(PendingActions, AResumedActionIsDelayedByTheBuffersItSpentPaused) {
  FakeAction* const action = MakeAction(1, kPlay, 10, 2048); // due at tick 2
  static_cast<void>(PostEvent(MakeEvent(5, {action}), 0));
  Frame(1);
  audio.PausePendingActionsOfAction(1); // at tick 1
  Frame(3);                             // tick 4
  audio.ResumePendingActionsOfAction(1);
  Frame(6);
  ASSERT_EQ(action->runs.size(), 1u);
  EXPECT_EQ(action->runs[0].tick, 2u + 3u);
}

TEST_F(PendingActions, AStopOnAnAncestorRemovesTheActionsBelowIt) {
  FakeFrameNode* const bus = MakeNode(300);
  FakeFrameNode* const parent = MakeNode(200);
  FakeFrameNode* const child = MakeNode(100);
  // The links differ in kind: child reaches parent through parent, and parent reaches bus through
  // bus. The stop on 300 finds the action on 100 only if the way up follows both.
  child->parent = parent;
  parent->bus = bus;
  FakeAction* const action = MakeAction(1, kPlay, 100, 4096);
  // No node is made for target 999, so no way up leads to 300 and the stop leaves this action
  // pending.
  FakeAction* const elsewhere = MakeAction(2, kPlay, 999, 4096);
  const SndPlayingID playingID = PostEvent(MakeEvent(5, {action}), 0);
  static_cast<void>(PostEvent(MakeEvent(6, {elsewhere}), 0));
  Frame(0);
  audio.StopPendingActions(300, nullptr);
  EXPECT_EQ(audio.GetNumPending(), 1u);
  // The removed action hears that it left the queue though it never ran, and its count on the
  // playing ID is given back. Without that the event could not end.
  EXPECT_EQ(action->numLeft, 1);
  EXPECT_TRUE(Ended(playingID));
  Frame(5);
  EXPECT_TRUE(action->runs.empty());
  EXPECT_EQ(elsewhere->runs.size(), 1u);
}

TEST_F(PendingActions, DuckReleasesSurviveStopsAndPauses) {
  FakeAction* const duck = MakeAction(1, kSndActionDuckRelease, 10, 2048);
  static_cast<void>(PostEvent(MakeEvent(5, {duck}), 0));
  Frame(0);
  audio.StopPendingActions(10, nullptr);
  // The true widens the pause to resume actions, yet the duck release stays in the pending list.
  audio.PausePendingActions(10, nullptr, true);
  EXPECT_EQ(audio.GetNumPending(), 1u);
  EXPECT_EQ(audio.GetNumPaused(), 0u);
}

TEST_F(PendingActions, ResumeActionsArePausedOnlyWhenAskedFor) {
  FakeAction* const resume = MakeAction(1, kSndActionKindResume | 0x10, 10, 2048);
  static_cast<void>(PostEvent(MakeEvent(5, {resume}), 0));
  Frame(0);
  audio.PausePendingActions(10, nullptr, false);
  EXPECT_EQ(audio.GetNumPaused(), 0u);
  // The third argument decides whether pending resume actions are paused too: the same call with
  // false passed over this one.
  audio.PausePendingActions(10, nullptr, true);
  EXPECT_EQ(audio.GetNumPaused(), 1u);
}

TEST_F(PendingActions, WithoutBuffersMessagesRunButNoPendingActionLaunches) {
  FakeAction* const action = MakeAction(1, kPlay, 10, 1024);
  static_cast<void>(PostEvent(MakeEvent(5, {action}), 0));
  SndMsgSetRTPC rtpc{};
  rtpc.type = SndMsgType::SetRTPC;
  rtpc.rtpcID = 42;
  rtpc.value = 3.0f;
  rtpc.gameObj = kSndAllGameObjects;
  Post(rtpc);
  // A frame of zero buffers still handles the queued messages, so the action becomes pending and
  // the parameter is set. The tick stays at 0, and an action due at tick 1 cannot launch.
  Frame(0);
  float value = 0.0f;
  bool specific = true;
  EXPECT_TRUE(g_pRTPCMgr->GetRTPCValue(42, nullptr, value, specific));
  EXPECT_EQ(value, 3.0f);
  EXPECT_EQ(audio.GetBufferTick(), 0u);
  EXPECT_EQ(audio.GetNumPending(), 1u);
  EXPECT_EQ(pipeline.numRendered, 0);
  EXPECT_TRUE(hierarchy.transitionTicks.empty());
}

TEST_F(PendingActions, NoPipelineMeansNoBuffer) {
  g_pPipeline = nullptr;
  FakeAction* const action = MakeAction(1, kPlay, 10, 1024);
  static_cast<void>(PostEvent(MakeEvent(5, {action}), 0));
  Frame(3);
  EXPECT_EQ(audio.GetBufferTick(), 0u);
  EXPECT_EQ(audio.GetNumPending(), 1u);
}

// The two callbacks below are plain function pointers without a context, so they write here. The
// log outlives a test, which is why its user clears it first.
std::vector<std::string> s_extensionLog;
void ExtensionA(bool last) {
  s_extensionLog.push_back(last ? "A last" : "A");
}
void ExtensionB(bool last) {
  s_extensionLog.push_back(last ? "B last" : "B");
}

TEST_F(PendingActions, AFrameRunsItsStepsInOrderForEachBuffer) {
  s_extensionLog.clear();
  audio.AddBehavioralExtension(&ExtensionA);
  audio.AddBehavioralExtension(&ExtensionB);
  FakeAction* const action = MakeAction(1, kPlay, 10, 1024);
  static_cast<void>(PostEvent(MakeEvent(5, {action}), 0));
  Frame(2);
  // The action is due at tick 1, so it runs after the first buffer is rendered and before the
  // second one's transitions. Motion comes once, after the frame's last buffer.
  const std::vector<std::string> expected = {"transitions 1", "paths 1", "render", "notifications", "run 1",
                                             "transitions 2", "paths 2", "render", "notifications", "motion"};
  EXPECT_EQ(log.lines, expected);
  // The extensions are called once for each buffer, the latest added first, and with false as
  // their argument.
  EXPECT_EQ(s_extensionLog, (std::vector<std::string>{"B", "A", "B", "A"}));
  EXPECT_EQ(audio.GetBufferTick(), 2u);
  audio.RemoveBehavioralExtension(&ExtensionB);
  audio.CallBehavioralExtensions(true);
  EXPECT_EQ(s_extensionLog.back(), "A last");
}

TEST_F(PendingActions, NoHierarchySkipsTransitionsAndPaths) {
  g_pHierarchy = nullptr;
  Frame(2);
  EXPECT_EQ(audio.GetBufferTick(), 2u);
  EXPECT_TRUE(hierarchy.transitionTicks.empty());
}

TEST_F(PendingActions, TheSequenceNumberMovesPerMessageAndPerLaunchedAction) {
  FakeAction* const action = MakeAction(1, kPlay, 10, 1024);
  static_cast<void>(PostEvent(MakeEvent(5, {action}), 0));
  // Read once the post is queued, so the 2 expected below come from the frame's own work: 1 for
  // handling the message and 1 for the launch at tick 1.
  const uint32_t before = g_SndSequenceNumber;
  Frame(2);
  EXPECT_EQ(g_SndSequenceNumber - before, 2u); // the post, then its launch
}

// Fills the default pool so that no list node can be had any more.
std::vector<void*> ExhaustPool() {
  std::vector<void*> blocks;
  // The large blocks take the bulk in few calls, then the smaller sizes fill the gaps until even
  // 16 bytes cannot be had.
  for (uint32_t size : {4096u, 256u, 16u}) {
    while (void* block = SND::MemoryMgr::Malloc(g_DefaultPoolId, size)) {
      blocks.push_back(block);
    }
  }
  return blocks;
}

void GiveBack(const std::vector<void*>& blocks) {
  for (void* block : blocks) {
    static_cast<void>(SND::MemoryMgr::Free(g_DefaultPoolId, block));
  }
}

SndPendingAction* NewRecord(CSndAction* action, SndPlayingID playingID) {
  auto* record = SndNew<SndPendingAction>(g_DefaultPoolId);
  record->pAction = action;
  record->playingID = playingID;
  return record;
}

TEST_F(PendingActions, AnActionDroppedForWantOfAListNodeStillEndsItsEvent) {
  FakeAction* const action = MakeAction(1, kPlay, 10, 2048);
  // Uses up the nodes the list starts with, so that the next record needs one from the pool.
  for (uint32_t i = 0; i < CSndAudioMgr::kInitialListNodes; ++i) {
    audio.EnqueueOrExecuteAction(NewRecord(action, AddPlayingItem(0)));
  }
  const SndPlayingID playingID = AddPlayingItem(0);
  // Made while the pool still has room: only the list node is to fail, not the record.
  SndPendingAction* const dropped = NewRecord(action, playingID);
  const std::vector<void*> blocks = ExhaustPool();
  audio.EnqueueOrExecuteAction(dropped);
  GiveBack(blocks);
  EXPECT_EQ(audio.GetNumPending(), CSndAudioMgr::kInitialListNodes);
  // The post's own count goes as its message ends.
  g_pPlayingMgr->RemoveItemActionCount(playingID);
  EXPECT_TRUE(Ended(playingID));
  // Each queued record holds one reference to the action, and the dropped record has given up its
  // own.
  EXPECT_EQ(action->RefCount(), 1u + CSndAudioMgr::kInitialListNodes);
}

TEST_F(PendingActions, AnActionThePausedListCannotTakeIsRemovedAndEndsItsEvent) {
  FakeAction* const action = MakeAction(1, kPlay, 10, 2048);
  std::vector<SndPlayingID> ids;
  // One more than the initial nodes. The pending list can still get the extra node from the pool,
  // but the paused list, filled after the pool is exhausted, has only its initial ones.
  for (uint32_t i = 0; i <= CSndAudioMgr::kInitialListNodes; ++i) {
    ids.push_back(AddPlayingItem(0));
    audio.EnqueueOrExecuteAction(NewRecord(action, ids.back()));
    // Drops the count that AddPlayingItem left, so that the waiting action alone keeps each
    // playing ID alive.
    g_pPlayingMgr->RemoveItemActionCount(ids.back());
  }
  const std::vector<void*> blocks = ExhaustPool();
  audio.PausePendingActions(10, nullptr, false);
  GiveBack(blocks);
  EXPECT_EQ(audio.GetNumPaused(), CSndAudioMgr::kInitialListNodes);
  EXPECT_EQ(audio.GetNumPending(), 0u);
  // Just one event has ended and one action was told that it left: moving to the paused list does
  // neither.
  EXPECT_EQ(s_ended.size(), 1u);
  EXPECT_EQ(action->numLeft, 1);
}

TEST_F(PendingActions, StopPlayingIDRemovesItsActionsAndStopsItOnTheMasterBus) {
  FakeFrameNode* const master = MakeNode(1);
  hierarchy.masterBus = master;
  FakeAction* const action = MakeAction(2, kPlay, 10, 4096);
  const SndPlayingID playingID = PostEvent(MakeEvent(5, {action}), 0);
  Frame(0);
  SndMsgStopPlayingID stop{};
  stop.type = SndMsgType::StopPlayingID;
  stop.playingID = playingID;
  stop.transitionMs = 300;
  stop.curve = 1;
  Post(stop);
  // No buffer is needed, as both effects come from handling the message: the pending action with
  // this playing ID is removed, and the master bus gets a Stop for it with the message's
  // transition and curve unchanged.
  Frame(0);
  EXPECT_EQ(audio.GetNumPending(), 0u);
  ASSERT_EQ(master->actions.size(), 1u);
  EXPECT_EQ(master->actions[0].kind, SndNodeActionKind::Stop);
  EXPECT_EQ(master->actions[0].playingID, playingID);
  EXPECT_EQ(master->actions[0].transitionMs, 300u);
  EXPECT_EQ(master->actions[0].curve, 1u);
  EXPECT_TRUE(Ended(playingID));
}

} // namespace
