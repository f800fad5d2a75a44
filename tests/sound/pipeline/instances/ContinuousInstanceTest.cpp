// Continuous playback instances through the real upper renderer over the recording lower
// engine: a continuous container's items each get an instance that carries the chain,
// the end of one voice launches the next item (at once, after the container's delay, or
// 10240 samples after a failed voice), cross-fades limited to half an item and started
// that long before its end, short items chained at their end, a trigger rate of at least
// 1024 samples, sample-accurate chaining at the voice's start; a stopped item launches
// nothing, and seeks are refused where the container cross-fades.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "InstanceTestSupport.h"
#include "platform/system/ThreadSafety.h"
#include "sound/core/audio/CSndDynamicSequence.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/ISndHierarchy.h"
#include "sound/hierarchy/containers/CSndContinuousPlaybackInstance.h"
#include "sound/hierarchy/containers/CSndDynSeqPlaybackInstance.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"
#include "tools/sound/SndContainerItems.h"

namespace {

using quill::tools::SndRandomSequenceDesc;

constexpr SndUniqueID kContainer = 900;
constexpr SndUniqueID kFirst = 61;
constexpr SndUniqueID kSecond = 62;

// A sound that plays through the engine's upper renderer, as the sounds of banks will.
class RenderedSound final : public CSndParameterNode {
public:
  explicit RenderedSound(SndUniqueID id) : CSndParameterNode(id) {}
  static RenderedSound* Create(SndUniqueID id) {
    auto* const node = SndNew<RenderedSound>(g_DefaultPoolId, id);
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
    return node;
  }
  uint32_t GetTypeCode() const override { return 4; }
  uint32_t GetCategory() const override { return 3; }
  SNDRESULT Play(SndPlaybackParams& params) override {
    return g_pUpperRenderer->Play(*this, nullptr, params);
  }
};

std::vector<SndDynamicSequenceItemCallbackInfo> g_itemEnds;

void RecordItemEnd(SndCallbackType type, SndCallbackInfo* info) {
  if (type == SndCallback_EndOfDynamicSequenceItem) {
    g_itemEnds.push_back(*static_cast<SndDynamicSequenceItemCallbackInfo*>(info));
  }
}

class ContinuousInstanceTest : public quill::test::InstanceTest {
protected:
  void SetUp() override {
    InstanceTest::SetUp();
    for (SndUniqueID id : {kFirst, kSecond}) {
      made.push_back(RenderedSound::Create(id));
    }
    object = Register(1);
  }
  void TearDown() override {
    // What still plays ends before the nodes go.
    for (CSndPlaybackInstance* instance : Active()) {
      instance->NotifyDestroyed(0);
    }
    upper->ProcessCommands();
    if (container != nullptr) {
      container->RemoveAllChildren();
      container->Release();
    }
    if (posted_ != 0) {
      playing.RemoveItemActionCount(posted_);
      g_pPlayingMgr = nullptr;
      playing.Term();
    }
    InstanceTest::TearDown();
  }

  // A posting of `playingID` whose dynamic-sequence item ends are recorded, as the game's
  // post of an event keeps it; it ends with the test.
  void Post(SndPlayingID playingID) {
    ASSERT_EQ(playing.Init(), SND_Success);
    g_pPlayingMgr = &playing;
    posted_ = playingID;
    SndPlayingItemParams post;
    post.playingID = playingID;
    ASSERT_EQ(playing.AddItem(post, RecordItemEnd, nullptr, SndCallback_EndOfDynamicSequenceItem, 0xE0),
              SND_Success);
    g_itemEnds.clear();
  }

  void Make(uint8_t transitionMode, float transitionMs) {
    SndRandomSequenceDesc desc;
    desc.playMode = 1;
    desc.continuous = true;
    desc.transitionMode = transitionMode;
    desc.transitionTime = transitionMs;
    desc.children = {kFirst, kSecond};
    desc.playlist = {{kFirst, 50}, {kSecond, 50}};
    const quill::tools::SndBankItemDesc item = quill::tools::RandomSequenceItem(kContainer, desc);
    container = CSndRandomSequenceContainer::Create(kContainer, 0);
    ASSERT_EQ(
        container->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size()), false, false),
        SND_Success);
  }
  // The container of that transition plays for the object: its first item's instance,
  // or null when the container could not be read or played.
  CSndContinuousPlaybackInstance* Start(uint8_t transitionMode, float transitionMs) {
    Make(transitionMode, transitionMs);
    if (HasFatalFailure()) {
      return nullptr;
    }
    SndPlaybackParams params = Request(object);
    const SNDRESULT played = container->Play(params);
    EXPECT_EQ(played, SND_Success);
    return played == SND_Success ? Only() : nullptr;
  }
  CSndContinuousPlaybackInstance* Only() {
    const std::vector<CSndPlaybackInstance*> active = Active();
    EXPECT_EQ(active.size(), 1u);
    return active.empty() ? nullptr : dynamic_cast<CSndContinuousPlaybackInstance*>(active[0]);
  }
  // The voice of the only instance ends.
  void End(bool failed = false) {
    CSndContinuousPlaybackInstance* const instance = Only();
    ASSERT_NE(instance, nullptr);
    if (failed) {
      instance->MarkFailed();
    }
    instance->NotifyDestroyed(0);
    upper->ProcessCommands();
  }

  CSndRandomSequenceContainer* container = nullptr;
  CSndRegisteredObj* object = nullptr;
  CSndPlayingMgr playing;

private:
  SndPlayingID posted_ = 0;
};

TEST_F(ContinuousInstanceTest, TheEndOfAnItemLaunchesTheNextOnTheSameChain) {
  Make(0, 0.0f);
  SndPlaybackParams params = Request(object, 5);
  ASSERT_EQ(container->Play(params), SND_Success);
  CSndContinuousPlaybackInstance* const first = Only();
  ASSERT_NE(first, nullptr) << "the container makes its items' instances";
  EXPECT_EQ(first->GetNode()->GetID(), kFirst);
  EXPECT_NE(first->GetSequenceID(), 0u);
  EXPECT_EQ(first->GetPlayHistory().depth, 1u);
  const uint32_t sequence = first->GetSequenceID();

  End();
  CSndContinuousPlaybackInstance* const second = Only();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetNode()->GetID(), kSecond);
  EXPECT_NE(second->GetSequenceID(), sequence)
      << "only a sample-accurate chain keeps one sequence for its voices";
  EXPECT_EQ(second->GetPlayingID(), 5u);
  EXPECT_EQ(second->GetPlayHistory().positions[0], 1u);

  End();
  EXPECT_TRUE(Active().empty()) << "one pass: the chain ends";
  Frame(20);
  EXPECT_TRUE(Active().empty());
}

TEST_F(ContinuousInstanceTest, AFailedVoiceLaunchesTheNextAfter10240Samples) {
  ASSERT_NE(Start(0, 0.0f), nullptr);
  End(true);
  EXPECT_TRUE(Active().empty());
  Frame(10);
  EXPECT_TRUE(Active().empty());
  Frame(1);
  ASSERT_EQ(Active().size(), 1u);
  EXPECT_EQ(Active()[0]->GetNode()->GetID(), kSecond);
}

TEST_F(ContinuousInstanceTest, TheDelayModeWaitsTheTransitionTimeAfterTheEnd) {
  ASSERT_NE(Start(3, 500.0f), nullptr); // 24000 samples
  End();
  Frame(23);
  EXPECT_TRUE(Active().empty());
  Frame(1);
  ASSERT_EQ(Active().size(), 1u);
  EXPECT_EQ(Active()[0]->GetFrameOffset(), 24000u - 23u * 1024u);
}

TEST_F(ContinuousInstanceTest, AStoppedItemLaunchesNothing) {
  CSndContinuousPlaybackInstance* const first = Start(0, 0.0f);
  ASSERT_NE(first, nullptr);
  first->StopImmediately(0, false);
  first->NotifyDestroyed(0);
  upper->ProcessCommands();
  Frame(20);
  EXPECT_TRUE(Active().empty());
}

// An item of a cross-fading chain that ends while it fades out (too short to have
// launched the next before its end) launches nothing.
TEST_F(ContinuousInstanceTest, AnItemEndingWhileItFadesOutInACrossFadeLaunchesNothing) {
  CSndContinuousPlaybackInstance* const first = Start(1, 2000.0f);
  ASSERT_NE(first, nullptr);
  first->NotifyVoiceStarted(40.0f); // too short to cross-fade: the next would start at the end
  upper->ProcessCommands();
  first->StopWithFade(SndFadeRequest{500, 4}, false);
  ASSERT_TRUE(first->IsStoppingWithFade());
  End(); // its sound ends before the fade does
  Frame(20);
  EXPECT_TRUE(Active().empty());
}

TEST_F(ContinuousInstanceTest, SeeksAreRefusedUnderACrossFadingContainer) {
  for (uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
    CSndContinuousPlaybackInstance* const first = Start(mode, 100.0f);
    ASSERT_NE(first, nullptr);
    first->SeekTimeAbsolute(200, false);
    EXPECT_EQ(first->GetSeekFlags() != 0, mode == 0) << "mode " << int{mode};
    first->StopImmediately(0, false);
    first->NotifyDestroyed(0);
    upper->ProcessCommands();
    container->RemoveAllChildren();
    container->Release();
    container = nullptr;
  }
}

TEST_F(ContinuousInstanceTest, ACrossFadeIsLimitedToHalfTheItemAndStartsThatLongBeforeItsEnd) {
  CSndContinuousPlaybackInstance* const first = Start(2, 2000.0f);
  ASSERT_NE(first, nullptr);
  first->NotifyVoiceStarted(1000.0f); // its voice starts, that long
  upper->ProcessCommands();
  Frame(23); // 500 ms are 24000 samples: 23 buffers and 448 samples
  ASSERT_EQ(Active().size(), 1u);
  EXPECT_FALSE(first->IsStoppingWithFade());
  Frame(1);
  ASSERT_EQ(Active().size(), 2u);
  EXPECT_EQ(Active()[1]->GetNode()->GetID(), kSecond);
  EXPECT_EQ(Active()[1]->GetFrameOffset(), 448u);
  EXPECT_TRUE(first->IsStoppingWithFade()) << "the first fades out as the second fades in";

  // The first, fading out, ends: it launches nothing more.
  first->NotifyDestroyed(0);
  upper->ProcessCommands();
  Frame(20);
  ASSERT_EQ(Active().size(), 1u);
  EXPECT_EQ(Active()[0]->GetNode()->GetID(), kSecond);
}

TEST_F(ContinuousInstanceTest, ItemsUnder50MsChainWithoutCrossFade) {
  CSndContinuousPlaybackInstance* const first = Start(1, 2000.0f);
  ASSERT_NE(first, nullptr);
  first->NotifyVoiceStarted(40.0f); // its voice starts, that long
  upper->ProcessCommands();
  Frame(30);
  EXPECT_EQ(Active().size(), 1u);
  End();
  ASSERT_EQ(Active().size(), 1u);
  EXPECT_EQ(Active()[0]->GetNode()->GetID(), kSecond) << "at the end, at once";
}

TEST_F(ContinuousInstanceTest, ATriggerRateBelow1024SamplesIsRaisedTo1024) {
  CSndContinuousPlaybackInstance* const first = Start(5, 10.0f); // 480 samples
  ASSERT_NE(first, nullptr);
  first->NotifyVoiceStarted(1000.0f); // its voice starts, that long
  upper->ProcessCommands();
  Frame(1);
  EXPECT_EQ(Active().size(), 1u);
  Frame(1);
  ASSERT_EQ(Active().size(), 2u) << "the next starts while the first plays on";
  EXPECT_EQ(Active()[1]->GetFrameOffset(), 0u);
}

// A rate longer than a delay can count waits the longest delay, wherever in its buffer
// the item started: neither the item's own offset added to it nor a rate of no end may
// turn it into the shortest rate, which would start an item every buffer over the ones
// still playing.
struct LongRateCase {
  const char* name;
  float rateMs;
  uint32_t frameOffset; // where in its first buffer the item starts
};

void PrintTo(const LongRateCase& c, std::ostream* os) {
  *os << c.name;
}

class ContinuousLongRateTest : public ContinuousInstanceTest,
                               public ::testing::WithParamInterface<LongRateCase> {};

TEST_P(ContinuousLongRateTest, LaunchesNothingSoon) {
  Make(5, GetParam().rateMs);
  SndPlaybackParams params = Request(object);
  params.frameOffset = GetParam().frameOffset;
  ASSERT_EQ(container->Play(params), SND_Success);
  CSndContinuousPlaybackInstance* const first = Only();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->GetFrameOffset(), GetParam().frameOffset);
  first->NotifyVoiceStarted(1000.0f);
  upper->ProcessCommands();
  Frame(40);
  EXPECT_EQ(Active().size(), 1u) << "no second item within the first second";
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ContinuousLongRateTest,
    ::testing::Values(LongRateCase{"BeyondTheLongestDelayFromMidBuffer", 1.0e12f, 512},
                      LongRateCase{"Infinite", std::numeric_limits<float>::infinity(), 0},
                      LongRateCase{"InfiniteFromMidBuffer", std::numeric_limits<float>::infinity(), 512}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContinuousInstanceTest, SampleAccurateChainingLaunchesTheNextAsTheVoiceStarts) {
  CSndContinuousPlaybackInstance* const first = Start(4, 0.0f);
  ASSERT_NE(first, nullptr);
  first->NotifyVoiceStarted(1000.0f); // its voice starts, that long
  upper->ProcessCommands();
  ASSERT_EQ(Active().size(), 2u) << "its voice exists while the first plays";
  EXPECT_EQ(Active()[1]->GetSequenceID(), first->GetSequenceID());
  EXPECT_FALSE(first->IsStoppingWithFade());
}

TEST_F(ContinuousInstanceTest, AChainPausedTwiceHandsTheCountToTheNextItemWhichStartsPaused) {
  CSndContinuousPlaybackInstance* const first = Start(0, 0.0f);
  ASSERT_NE(first, nullptr);
  first->PauseWithFade(SndFadeRequest{0, 4});
  first->PauseWithFade(SndFadeRequest{0, 4});
  ASSERT_EQ(first->GetPauseCount(), 2u);
  End();
  CSndContinuousPlaybackInstance* const second = Only();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetNode()->GetID(), kSecond);
  EXPECT_EQ(second->GetPauseCount(), 2u);
  const std::vector<SndVoiceCommand> commands = lower.CommandsOf(second);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0], SndVoiceCommand::PlayPaused);
}

// The fade-in still running when an item ends goes on on the next item: the next one
// joins the same transition and takes up its level, it does not start afresh.
TEST_F(ContinuousInstanceTest, AFadeStillRunningAtTheEndGoesOnOnTheNextItem) {
  Make(0, 0.0f);
  SndPlaybackParams params = Request(object);
  params.transitionMs = 500;
  ASSERT_EQ(container->Play(params), SND_Success);
  CSndContinuousPlaybackInstance* const first = Only();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->HasFade());
  Frame(5);
  const float level = first->GetFadeRatio();
  ASSERT_GT(level, 0.0f);
  ASSERT_LT(level, 1.0f);
  End();
  CSndContinuousPlaybackInstance* const second = Only();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->HasFade()) << "the running fade-in was taken over";
  EXPECT_EQ(second->GetStartState(), 0u);
  Frame(1);
  EXPECT_GT(second->GetFadeRatio(), level) << "it goes on from where the first item was";
  EXPECT_LT(second->GetFadeRatio(), 1.0f);
  Frame(30);
  EXPECT_EQ(second->GetFadeRatio(), 1.0f);
  EXPECT_FALSE(second->HasFade());
}

// What the record hands an item's instance when it is made: a stop fade that ended
// while the item waited stops it at once; a chain paused without a pause fade starts
// it paused.
TEST_F(ContinuousInstanceTest, AHandedOverStopFadeThatEndedStopsTheItemAtOnce) {
  Make(0, 0.0f);
  quill::test::StepRecorder other;
  const SndTransitionParameters stop{&other, kSndFadeStop, 0.0f, -96.3f, 10000, 4, true};
  CSndTransition* const ended = transitions.AddTransitionToList(stop, true, SndTransitionList::Fades);
  ASSERT_NE(ended, nullptr);
  // Ended, but not yet freed: as the manager finds one in the pass that ends it.
  ended->m_uState = static_cast<uint32_t>(SndTransitionState::Done);
  ASSERT_TRUE(transitions.IsTerminated(ended));

  SndContinuousContext context;
  context.pFade = ended;
  context.fadeIsStop = true;
  SndPlaybackParams params = Request(object);
  params.continuousKind = 1;
  params.pContinuousContext = &context;
  auto* const stopped =
      SndNew<CSndContinuousPlaybackInstance>(g_DefaultPoolId, *static_cast<CSndParameterNodeBase*>(made[0]),
                                             nullptr, params, 3u, SndPriorityRecord{}, container);
  EXPECT_EQ(context.pFade, nullptr) << "the record gave it up";
  ASSERT_EQ(stopped->Init(SndPathHandover{}), SND_Success);
  EXPECT_EQ(stopped->GetStartState(), 2u);
  EXPECT_FALSE(stopped->HasFade());
  stopped->Term(1);
  SndDelete(g_DefaultPoolId, stopped);

  SndContinuousContext paused;
  paused.pauseCount = 2;
  params.pContinuousContext = &paused;
  auto* const waiting =
      SndNew<CSndContinuousPlaybackInstance>(g_DefaultPoolId, *static_cast<CSndParameterNodeBase*>(made[0]),
                                             nullptr, params, 3u, SndPriorityRecord{}, container);
  ASSERT_EQ(waiting->Init(SndPathHandover{}), SND_Success);
  EXPECT_EQ(waiting->GetStartState(), 1u);
  waiting->Term(1);
  SndDelete(g_DefaultPoolId, waiting);
}

// A dynamic sequence's item tells the game it is done when its sound ended well, and
// only then.
TEST_F(ContinuousInstanceTest, ADynamicSequenceItemReportsItsEndForReason0Only) {
  ASSERT_NO_FATAL_FAILURE(Post(7));
  int customInfo = 0;
  CSndDynamicSequence* const sequence =
      CSndDynamicSequence::Create(7, SND::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition);
  ASSERT_NE(sequence, nullptr);
  for (uint32_t reason : {1u, 0u}) {
    auto* const instance = SndNew<CSndDynSeqPlaybackInstance>(
        g_DefaultPoolId, *static_cast<CSndParameterNodeBase*>(made[0]), nullptr, Request(object, 7), 3u,
        SndPriorityRecord{}, *sequence, kFirst, &customInfo);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->Init(SndPathHandover{}), SND_Success);
    instance->Term(reason);
    SndDelete(g_DefaultPoolId, instance);
    EXPECT_EQ(g_itemEnds.size(), reason == 0 ? 1u : 0u) << "reason " << reason;
  }
  sequence->Release();
  ASSERT_EQ(g_itemEnds.size(), 1u);
  EXPECT_EQ(g_itemEnds[0].audioNodeID, kFirst);
  EXPECT_EQ(g_itemEnds[0].pCustomInfo, &customInfo);
  EXPECT_EQ(g_itemEnds[0].playingID, 7u);
}

// The hierarchy's side a dynamic sequence needs to start an item: a context for it.
class SequenceHierarchy final : public ISndHierarchy {
public:
  void ProcessTransitionsList(uint32_t) override {}
  void ProcessPathsList(uint32_t) override {}
  CSndAction* CreateAction(uint32_t, SndUniqueID) override { return nullptr; }
  CSndIndexable* CreateFxCustom(SndUniqueID, SndPluginID) override { return nullptr; }
  CSndParameterNodeBase* CreatePluginSound(SndUniqueID, CSndIndexable&) override { return nullptr; }
  bool IsSourcePluginEffect(CSndIndexable&) override { return false; }
  bool IsSourcePluginSound(CSndParameterNodeBase&) override { return false; }
  CSndParameterNodeBase* GetMasterBusAndAddRef() override { return nullptr; }
  SndContinuousContext* CreateContinuousContext(CSndDynamicSequence&) override { return &context; }
  SndContinuousContext context;
};

// The game's edit of the playlist, under its lock.
bool EnqueueItem(CSndDynamicSequence& sequence, SndUniqueID id, void* customInfo) NO_THREAD_SAFETY_ANALYSIS {
  const bool queued = sequence.LockPlaylist().Enqueue(id, 0, customInfo);
  static_cast<void>(sequence.UnlockPlaylist());
  return queued;
}

// A dynamic sequence's item is played with the sequence as the maker of its instance:
// the instance is the sequence's variant, carrying the item's custom information, and
// reports the item's end.
TEST_F(ContinuousInstanceTest, ADynamicSequenceMakesItsItemsInstances) {
  ASSERT_NO_FATAL_FAILURE(Post(9));
  SequenceHierarchy sequenceHierarchy;
  ISndHierarchy* const saved = g_pHierarchy;
  g_pHierarchy = &sequenceHierarchy;
  CSndDynamicSequence* const sequence =
      CSndDynamicSequence::Create(9, SND::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition);
  ASSERT_NE(sequence, nullptr);
  sequence->SetGameObject(object);
  int customInfo = 0;
  ASSERT_TRUE(EnqueueItem(*sequence, kSecond, &customInfo));
  sequence->HandleCommand(CSndDynamicSequence::kCmdPlay, 0, 4);

  const std::vector<CSndPlaybackInstance*> active = Active();
  ASSERT_EQ(active.size(), 1u);
  auto* const item = dynamic_cast<CSndDynSeqPlaybackInstance*>(active[0]);
  ASSERT_NE(item, nullptr) << "the sequence made its own variant";
  EXPECT_EQ(item->GetNode()->GetID(), kSecond);
  EXPECT_NE(item->GetSequenceID(), 0u);
  item->NotifyDestroyed(0);
  upper->ProcessCommands();
  ASSERT_EQ(g_itemEnds.size(), 1u);
  EXPECT_EQ(g_itemEnds[0].pCustomInfo, &customInfo);
  EXPECT_EQ(g_itemEnds[0].audioNodeID, kSecond);

  sequence->HandleCommand(CSndDynamicSequence::kCmdStop, 0, 4);
  sequence->SetGameObject(nullptr);
  sequence->Release();
  g_pHierarchy = saved;
}

} // namespace
