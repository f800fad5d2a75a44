// The music engine's start and end over an audio frame that the test runs (no audio
// thread): hooks installed once, Term that ends the music itself and never waits without
// bound, the top-level contexts' bookkeeping, and the segment positions the game reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "MusicTestSupport.h"
#include "platform/system/Clock.h"
#include "sound/music/engine/CSndMusicRoot.h"
#include "sound/music/engine/SndMusicBankHandler.h"
#include "support/sound/SoundEngineFixture.h"

namespace quill::test {
namespace {

// StopMatching takes kNode + 1 for its second node, so the id after this one has to stay free too.
constexpr SndUniqueID kNode = 0x300;

// Music play-started callbacks heard.
int g_started = 0;

// A node whose activity cannot be raised.
class RefusingNode final : public CSndParameterNodeBase {
public:
  explicit RefusingNode(SndUniqueID id) : CSndParameterNodeBase(id) {}
  // The count only moves and nothing is deleted when it reaches zero, because the test keeps this
  // node on its own stack.
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
  // A call with flags 3 adds 1 and a call with any other flags adds 100, so a total of exactly 1
  // proves both one call and the right flags. A single wrong call would show as 100, a right one
  // plus a wrong one as 101.
  bool IncrementActivityCount(uint32_t routes) override {
    raised += routes == 3 ? 1 : 100;
    return false;
  }
  void DecrementActivityCount(uint32_t routes) override { lowered += routes == 3 ? 1 : 100; }
  uint32_t refs = 1;
  int raised = 0;
  int lowered = 0;
};

// Whether the default pool has been made to run out: a build whose pool hands every
// request to the system never does.
bool PoolIsExhausted() {
  // The probe block goes straight back, so asking leaves the pool as it was. The answer holds only
  // while the caller still keeps the blocks that used the pool up.
  void* const block = SND::MemoryMgr::Malloc(g_DefaultPoolId, 16);
  SND::MemoryMgr::Free(g_DefaultPoolId, block);
  return block == nullptr;
}

// Has to be called on every path out of a test that filled the pool, an early skip included.
void FreeAll(const std::vector<void*>& blocks) {
  for (void* block : blocks) {
    SND::MemoryMgr::Free(g_DefaultPoolId, block);
  }
}

// Succeeds only for a first byte of 11 with a size of 4, so a success seen through the bank
// handler shows that both the item and its size arrived unchanged.
SNDRESULT ReadAsMusic(const uint8_t* item, CSndUsageSlot* /*bank*/, uint32_t size) {
  return item[0] == 11 && size == 4 ? SND_Success : SND_NotHandled;
}

// Each test begins with the engine already running and its renderer at hand; a test about starting
// the engine must therefore call Term first.
class MusicEngineTest : public MusicFrameTest {};

// ---- Init and Term -------------------------------------------------------------------------

TEST_F(MusicEngineTest, DefaultSettingsAreALookAheadRatioOfOne) {
  SndMusicSettings settings;
  // Starts from a value that is not the default, so the check for 1 shows that the call really
  // wrote the field.
  settings.streamingLookAheadRatio = 7.0f;
  SND::MusicEngine::GetDefaultInitSettings(settings);
  EXPECT_EQ(settings.streamingLookAheadRatio, 1.0f);
  EXPECT_EQ(renderer->GetLookAheadRatio(), 1.0f) << "a null record means the defaults";
}

// The second Init answers success but drops its settings: the ratio stays 1 although 3 was asked
// for. A second registration with the audio frame would make three buffers count as six music
// frames.
TEST_F(MusicEngineTest, ASecondInitKeepsTheRendererAndRegistersNothingAgain) {
  FakeMusicCtxLog& log = Log();
  ASSERT_NE(FakeMusicCtx::Start(log), nullptr);
  SndMusicSettings other;
  other.streamingLookAheadRatio = 3.0f;
  EXPECT_EQ(SND::MusicEngine::Init(&other), SND_Success);
  EXPECT_EQ(CSndMusicRenderer::Get(), renderer);
  EXPECT_EQ(renderer->GetLookAheadRatio(), 1.0f);
  Frame(3);
  EXPECT_EQ(log.frames.load(), 3) << "one music frame per buffer, not one per Init";
}

TEST_F(MusicEngineTest, TermWithoutMusicReturnsAtOnceAndLeavesNoHook) {
  const uint32_t tick = Tick();
  SND::MusicEngine::Term();
  EXPECT_EQ(CSndMusicRenderer::Get(), nullptr);
  EXPECT_EQ(Tick(), tick) << "no frame was run to wait for";
  SND::MusicEngine::Term(); // nothing left to end
  Frame(2);                 // no extension of a renderer that is gone
  // The state is read back with no frame in between, so the change has to take effect within this
  // call.
  g_pStateMgr->SetStateInternal(kGroup, 9, false, false);
  EXPECT_EQ(State(), 9u) << "no state handler left";
}

TEST_F(MusicEngineTest, TermWithoutAnAudioThreadRunsTheFramesThatEndTheMusic) {
  tools::SndTestSound* const node = Node(kNode);
  FakeMusicCtxLog& log = Log();
  const SndPlayingID id = Post(40, 0);
  ASSERT_NE(FakeMusicCtx::Start(log, node, id), nullptr);
  ASSERT_EQ(renderer->GetNumTopLevelContexts(), 1u);
  SND::MusicEngine::Term();
  EXPECT_EQ(CSndMusicRenderer::Get(), nullptr);
  EXPECT_EQ(log.stops.load(), 1);
  EXPECT_TRUE(log.destroyed.load());
  EXPECT_EQ(node->GetActivityCount(), 0u);
  // This gives back the count that the posting itself holds. The item can disappear here only if
  // the ended context has already returned the count it took for its voice.
  playing.RemoveItemActionCount(id);
  EXPECT_EQ(playing.GetNumItems(), 0u) << "the context's voice was given back";
}

TEST_F(MusicEngineTest, TermGivesUpOnAContextThatNeverEndsAndLeavesItDetached) {
  tools::SndTestSound* const node = Node(kNode);
  FakeMusicCtxLog& log = Log();
  FakeMusicCtx* const stuck = FakeMusicCtx::Start(log, node, Post(41, 0));
  ASSERT_NE(stuck, nullptr);
  // Set before Term, so that the frames Term runs cannot end this context and Term has to reach
  // its limit.
  stuck->neverStops = true;
  SND::MusicEngine::Term();
  EXPECT_EQ(CSndMusicRenderer::Get(), nullptr);
  EXPECT_GE(log.frames.load(), 1) << "frames were run before giving up";
  EXPECT_FALSE(log.destroyed.load());
  EXPECT_EQ(stuck->GetMusicRoot(), nullptr) << "its root went with the renderer";
  // The node gets its activity back although the context is still alive; a context that hangs must
  // not keep its node active after the engine is down.
  EXPECT_EQ(node->GetActivityCount(), 0u);
  stuck->Release(); // its owner lets it go later: nothing of the renderer is reached
  EXPECT_TRUE(log.destroyed.load());
}

TEST_F(MusicEngineTest, AnInitThatCannotMakeItsRendererFailsAndInstallsNothing) {
  // The fixture's engine has to go first, because Init on a running engine returns success without
  // making a renderer.
  SND::MusicEngine::Term();
  ASSERT_EQ(g_pBankMgr->GetExternalBankHandler(), nullptr);
  const std::vector<void*> blocks = ExhaustDefaultPool();
  if (!PoolIsExhausted()) {
    FreeAll(blocks);
    GTEST_SKIP() << "this build's pool does not run out";
  }
  EXPECT_EQ(SND::MusicEngine::Init(nullptr), SND_Fail);
  // The pool is refilled before the state manager is used below, so that what follows is judged on
  // the failed Init and not on the shortage.
  FreeAll(blocks);
  EXPECT_EQ(CSndMusicRenderer::Get(), nullptr);
  EXPECT_EQ(g_pBankMgr->GetExternalBankHandler(), nullptr);
  g_pStateMgr->SetStateInternal(kGroup, 4, false, false);
  EXPECT_EQ(State(), 4u) << "no state handler";
}

TEST_F(MusicEngineTest, TheBankHandlerHandsMusicItemsToTheInstalledReader) {
  const SndExternalBankHandler handler = g_pBankMgr->GetExternalBankHandler();
  ASSERT_EQ(handler, &CSndMusicRenderer::ExternalBankHandler);
  const uint8_t item[9] = {11, 4, 0, 0, 0, 1, 2, 3, 4};
  EXPECT_EQ(handler(item, nullptr, 4), SND_InvalidParameter) << "the music nodes' reader, installed by Init";
  SndSetMusicItemReader(nullptr);
  EXPECT_EQ(handler(item, nullptr, 4), SND_NotHandled) << "no reader: left to the bank reader";
  SndSetMusicItemReader(&ReadAsMusic);
  EXPECT_EQ(handler(item, nullptr, 4), SND_Success);
  // The reader is set through a free function and not through the renderer, so the test takes its
  // own one out itself before ending the engine.
  SndSetMusicItemReader(nullptr);
  SND::MusicEngine::Term();
  EXPECT_EQ(g_pBankMgr->GetExternalBankHandler(), nullptr) << "taken out with the renderer";
}

// ---- top-level contexts ----------------------------------------------------------------------

TEST_F(MusicEngineTest, AContextRaisesItsNodesActivityAndCountsAsAVoiceOfItsPosting) {
  tools::SndTestSound* const node = Node(kNode);
  FakeMusicCtxLog& log = Log();
  const SndPlayingID id = Post(42, 0);
  FakeMusicCtx* const context = FakeMusicCtx::Start(log, node, id);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(node->GetActivityCount(), 1u);
  // With the posting's own count gone, the context's voice is the only thing that keeps the item
  // in the playing manager.
  playing.RemoveItemActionCount(id);
  EXPECT_EQ(playing.GetNumItems(), 1u) << "the context keeps the posting";
  ASSERT_NE(context->GetMusicRoot(), nullptr);
  EXPECT_EQ(context->GetMusicRoot()->GetUserParams().playingID, id);

  SndMusicCtxFade fade;
  // A null object and a playing id of 0 match any object and any posting. With a default fade the
  // context ends inside this call, so the checks below need no frame.
  EXPECT_EQ(renderer->Stop(*node, nullptr, fade, 0), SND_Success);
  EXPECT_TRUE(log.destroyed.load());
  EXPECT_EQ(renderer->GetNumTopLevelContexts(), 0u);
  EXPECT_EQ(node->GetActivityCount(), 0u);
  EXPECT_EQ(playing.GetNumItems(), 0u);
  EXPECT_EQ(renderer->RemoveTopLevelContext(*context), SND_Fail) << "no longer listed";
}

TEST_F(MusicEngineTest, AContextIsRefusedWhenItsRootCannotBeMadeOrItsNodeStaysInactive) {
  FakeMusicCtxLog& log = Log();
  // Built by hand and not through Start, because the context itself needs pool memory and must
  // exist before the pool is used up; only its Init is meant to run short.
  auto* const context = SndNew<FakeMusicCtx>(g_DefaultPoolId, nullptr, log);
  ASSERT_NE(context, nullptr);
  const std::vector<void*> blocks = ExhaustDefaultPool();
  const bool exhausted = PoolIsExhausted();
  const SNDRESULT result = context->Init(nullptr, SndPlaybackInstanceUserParams{});
  FreeAll(blocks);
  // Where the pool does not run out, Init has nothing to fail on, so its result is checked only
  // when the shortage was real. The release below must destroy the context in both cases.
  if (exhausted) {
    EXPECT_EQ(result, SND_Fail);
    EXPECT_EQ(renderer->GetNumTopLevelContexts(), 0u);
  }
  context->Release();
  EXPECT_TRUE(log.destroyed.load());

  RefusingNode node(0x777);
  SNDRESULT refused = SND_Success;
  // Start returns null for a refused context and hands the reason back through its last argument.
  // The activity is still lowered once after the failed raise, so raise and lower stay paired.
  EXPECT_EQ(FakeMusicCtx::Start(Log(), &node, Post(49, 0), nullptr, &refused), nullptr);
  EXPECT_EQ(refused, SND_InsufficientMemory);
  EXPECT_EQ(node.raised, 1) << "raised with flags 3";
  EXPECT_EQ(node.lowered, 1) << "and lowered again";
  EXPECT_EQ(renderer->GetNumTopLevelContexts(), 0u);
  playing.RemoveItemActionCount(49);
  EXPECT_EQ(playing.GetNumItems(), 0u) << "the refused context never joined its posting";
}

TEST_F(MusicEngineTest, AChildContextSharesItsParentsRootAndHoldsTheParentUntilItGoes) {
  FakeMusicCtxLog& topLog = Log();
  FakeMusicCtxLog& childLog = Log();
  FakeMusicCtx* const top = FakeMusicCtx::Start(topLog, nullptr, Post(50, 0));
  ASSERT_NE(top, nullptr);
  auto* const child = SndNew<FakeMusicCtx>(g_DefaultPoolId, nullptr, childLog, top);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->Init(nullptr, SndPlaybackInstanceUserParams{}), SND_Success);
  EXPECT_EQ(child->GetMusicRoot(), top->GetMusicRoot());
  EXPECT_EQ(top->GetFirstChild(), static_cast<CSndChildCtx*>(child));
  // One reference belongs to the top's creator and one to its child.
  EXPECT_EQ(top->GetRefCount(), 2u);
  EXPECT_EQ(renderer->GetNumTopLevelContexts(), 1u) << "only the top of a tree is the renderer's";

  // Stopping gives up the creator's reference only, so the count falls from 2 to 1 and the top
  // stays listed with the renderer.
  ASSERT_EQ(top->_Stop(SndMusicCtxFade{}, -1), SND_Success); // its creator lets go
  EXPECT_FALSE(topLog.destroyed.load()) << "held by its child";
  EXPECT_EQ(renderer->GetNumTopLevelContexts(), 1u);
  // One release takes down the whole tree: the child goes, its hold on the parent goes with it,
  // and the parent then leaves the renderer's list.
  child->Release();
  EXPECT_TRUE(childLog.destroyed.load());
  EXPECT_TRUE(topLog.destroyed.load());
  EXPECT_EQ(renderer->GetNumTopLevelContexts(), 0u);
  playing.RemoveItemActionCount(50);
  EXPECT_EQ(playing.GetNumItems(), 0u);
}

// One stop request against a single running context, and whether that context should end. A
// request has to agree on node, object and posting at once, with 0 matching anything.
struct Matching {
  const char* name;
  bool sameNode;
  SndGameObjectID askedObject; // 0: any
  SndPlayingID askedID;        // 0: any
  bool stopped;
};

// The running context is on kNode, object 5 and posting 43. Asking for posting 44 on the right
// node therefore leaves it alone, while asking for object 5 with posting 0 ends it.
const Matching kMatchings[] = {
    {"AnyObjectAnyPosting", true, 0, 0, true}, {"ItsObject", true, 5, 0, true},
    {"AnotherObject", true, 6, 0, false},      {"ItsPosting", true, 0, 43, true},
    {"AnotherPosting", true, 0, 44, false},    {"AnotherNode", false, 0, 0, false},
};

class StopMatching : public MusicEngineTest, public ::testing::WithParamInterface<Matching> {};

TEST_P(StopMatching, StopsOnlyTheContextsOfTheNodeObjectAndPosting) {
  const Matching& c = GetParam();
  tools::SndTestSound* const node = Node(kNode);
  tools::SndTestSound* const other = Node(kNode + 1);
  CSndRegisteredObj* const five = Register(5);
  // Object 6 must be registered for the lookup below to find it. A null object would mean any
  // object and turn the AnotherObject row into a match.
  Register(6);
  FakeMusicCtxLog& log = Log();
  ASSERT_NE(FakeMusicCtx::Start(log, node, Post(43, 0), five), nullptr);
  // The lookup adds a reference, which the end of the test gives back.
  CSndRegisteredObj* const asked = c.askedObject != 0 ? registry.GetObjAndAddref(c.askedObject) : nullptr;
  EXPECT_TRUE(renderer->PlaysAtTopLevel(*node, five));
  EXPECT_FALSE(renderer->PlaysAtTopLevel(*other, nullptr));
  // This question looks at node and object but not at the posting, so it is true even in the
  // AnotherPosting row and false only for object 6.
  EXPECT_EQ(renderer->PlaysAtTopLevel(*node, asked), c.askedObject != 6);
  // A stop that matches nothing still succeeds, so the result cannot tell the rows apart; the
  // destroyed flag does.
  EXPECT_EQ(renderer->Stop(c.sameNode ? *node : *other, asked, SndMusicCtxFade{}, c.askedID), SND_Success);
  EXPECT_EQ(log.destroyed.load(), c.stopped);
  if (asked != nullptr) {
    asked->Release();
  }
}

// The row's name becomes part of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Contexts, StopMatching, ::testing::ValuesIn(kMatchings),
                         [](const ::testing::TestParamInfo<Matching>& info) { return info.param.name; });

TEST_F(MusicEngineTest, PauseResumeAndSeekReachTheNodesContextsAndAFailureIsReported) {
  // The counter is global because the callback captures nothing, and it keeps its value between
  // tests unless it is cleared here.
  g_started = 0;
  tools::SndTestSound* const node = Node(kNode);
  FakeMusicCtxLog& first = Log();
  FakeMusicCtxLog& second = Log();
  FakeMusicCtx* const a = FakeMusicCtx::Start(
      first, node, Post(45, 0x80, [](SndCallbackType, SndCallbackInfo*) { ++g_started; }));
  // This context has no posting, so its start and its seeks add nothing to g_started.
  FakeMusicCtx* const b = FakeMusicCtx::Start(second, node);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(g_started, 1) << "told when its music started";

  EXPECT_EQ(renderer->Pause(*node, nullptr, SndMusicCtxFade{}), SND_Success);
  EXPECT_TRUE(a->IsPaused());
  EXPECT_TRUE(b->IsPaused());
  Frame();
  EXPECT_EQ(first.frames.load(), 0) << "a paused timeline stands still";
  EXPECT_EQ(renderer->Resume(*node, nullptr, SndMusicCtxFade{}, false), SND_Success);
  Frame();
  EXPECT_EQ(first.frames.load(), 1);

  EXPECT_EQ(renderer->SeekTimeAbsolute(*node, nullptr, 500, false), SND_Success);
  EXPECT_EQ(g_started, 2) << "a seek tells the posting again";
  // Only one of the two contexts fails, yet the whole call must report it. The other is still
  // sought: two seeks on two contexts give the total of 4 below.
  b->seekResult = SND_Fail;
  EXPECT_EQ(renderer->SeekPercent(*node, nullptr, 0.5f, true), SND_Fail);
  EXPECT_EQ(g_started, 3);
  EXPECT_EQ(first.seeks.load() + second.seeks.load(), 4);

  // A failed stop on one context must neither hide behind the other's success nor keep either of
  // them alive.
  a->stopResult = SND_Fail;
  EXPECT_EQ(renderer->Stop(*node, nullptr, SndMusicCtxFade{}, 0), SND_Fail);
  EXPECT_TRUE(first.destroyed.load());
  EXPECT_TRUE(second.destroyed.load());
}

// ---- segment positions ---------------------------------------------------------------------

TEST_F(MusicEngineTest, OnlyAPostingThatAskedHasItsSegmentPositionWhileItPlays) {
  FakeMusicCtxLog& asked = Log();
  FakeMusicCtxLog& silent = Log();
  FakeMusicCtx* const withInfo = FakeMusicCtx::Start(asked, nullptr, Post(46, kSndCallbackSegmentInfo));
  FakeMusicCtx* const without = FakeMusicCtx::Start(silent, nullptr, Post(47, 0));
  ASSERT_NE(withInfo, nullptr);
  ASSERT_NE(without, nullptr);
  // The five values all differ, so two fields swapped on the way to the game would show up below.
  withInfo->segment = SndSegmentInfo{-100, 100, 2000, 300, 40};
  without->segment = withInfo->segment;

  SndSegmentInfo info;
  // The entry exists from the moment the context starts, so the query succeeds even before a frame
  // has filled it.
  ASSERT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(46, info, false), SND_Success);
  EXPECT_EQ(info.activeDuration, 0) << "zeroed until the first frame";
  Frame();
  ASSERT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(46, info, false), SND_Success);
  EXPECT_EQ(info.currentPosition, -100) << "read before the frame moves it";
  EXPECT_EQ(info.preEntryDuration, 100);
  EXPECT_EQ(info.activeDuration, 2000);
  EXPECT_EQ(info.postExitDuration, 300);
  EXPECT_EQ(info.remainingLookAheadTime, 40);
  EXPECT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(47, info, false), SND_Fail) << "flag 0x20000 not asked";
  EXPECT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(99, info, false), SND_Fail);

  // The context now refuses to answer, but its entry stays in the table, so the query still
  // succeeds with the older position.
  withInfo->infoResult = SND_Fail;
  Frame();
  ASSERT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(46, info, false), SND_Success);
  EXPECT_EQ(info.currentPosition, -100) << "a context without an answer keeps the last values";

  renderer->StopAllContexts();
  EXPECT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(46, info, false), SND_Fail) << "gone with its context";
  EXPECT_EQ(renderer->GetSegmentInfo().GetNumEntries(), 0u);
}

struct Extrapolation {
  const char* name;
  SndSegmentInfo stored;
  bool extrapolate;
  int32_t expected; // after 250 ms
};

// The stored fields are position, pre-entry, active and post-exit durations, then look-ahead. Any
// one duration of at least 1 lets the position run on: 10 + 250 = 260, and -50 + 250 = 200. The
// look-ahead of 5 in NoDurationStandsStill is not a duration and moves nothing.
const Extrapolation kExtrapolations[] = {
    {"ActiveDurationMoves", {10, 0, 1, 0, 0}, true, 260},
    {"PreEntryAloneMoves", {-50, 1, 0, 0, 0}, true, 200},
    {"PostExitAloneMoves", {0, 0, 0, 1, 0}, true, 250},
    {"NoDurationStandsStill", {10, 0, 0, 0, 5}, true, 10},
    {"NegativeDurationsStandStill", {10, -3, -1, 0, 0}, true, 10},
    {"NotAskedStandsStill", {10, 0, 900, 0, 0}, false, 10},
};

class SegmentExtrapolation : public MusicEngineTest, public ::testing::WithParamInterface<Extrapolation> {
protected:
  void TearDown() override {
    // The clock is a local of the test body, so the global source must let go of it before the
    // base teardown runs.
    plat::SetClockSource(nullptr);
    MusicEngineTest::TearDown();
  }
};

TEST_P(SegmentExtrapolation, MovesOnlyASegmentWithADurationOfOneMillisecondOrMore) {
  const Extrapolation& c = GetParam();
  plat::ManualClock clock(3'000'000); // 3000 ticks a millisecond
  plat::SetClockSource(&clock);
  CSndSegmentInfoRepository& table = renderer->GetSegmentInfo();
  // The entry is made by hand with no context behind it, so no frame overwrites the stored values
  // and the test has to remove it itself.
  ASSERT_EQ(table.CreateEntry(48), SND_Success);
  // The update must come before the clock moves, since the elapsed time is counted from it.
  table.UpdateEntry(48, c.stored);
  // The clock moves 250.999999 ms. Rounding to the nearest would give 251 and miss every moving
  // row by one; dropping the fraction gives 250.
  clock.AdvanceNs(250'000'000 + 999'999); // whole milliseconds only
  SndSegmentInfo info;
  ASSERT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(48, info, c.extrapolate), SND_Success);
  EXPECT_EQ(info.currentPosition, c.expected);
  EXPECT_EQ(info.activeDuration, c.stored.activeDuration);
  table.RemoveEntry(48);
}

INSTANTIATE_TEST_SUITE_P(Positions, SegmentExtrapolation, ::testing::ValuesIn(kExtrapolations),
                         [](const ::testing::TestParamInfo<Extrapolation>& info) { return info.param.name; });

} // namespace
} // namespace quill::test
