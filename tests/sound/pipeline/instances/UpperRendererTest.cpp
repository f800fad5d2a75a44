// The upper renderer over the recording lower engine: admissions by memory threshold and
// instance limits, refusals that give their play count back, commands that are always
// queued and only processed after the buffer, the active list's links, stop, pause and
// resume of a node's instances, a bank's unload, priorities by distance, and Term with
// instances still alive.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "InstanceTestSupport.h"
#include "sound/core/engine/ISndBankUsage.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/ISndListenerView.h"
#include "sound/pipeline/listeners/CSndListener.h"

namespace {

using quill::test::InstanceTest;

// Tests that need a second sound take kSound + 1 for it, so the ID after this one has to stay free
// as well.
constexpr SndUniqueID kSound = 41;

class UpperRendererTest : public InstanceTest {
protected:
  // Builds a new request for every play, so nothing a play does to its parameters reaches the next
  // one. The result is handed back unchecked because several tests expect a refusal. A playing ID
  // of 0 makes the instance's init fail, which one test below relies on.
  SNDRESULT PlayOnce(CSndParameterNodeBase& node, CSndRegisteredObj* object, SndPlayingID playingID = 7) {
    SndPlaybackParams params = Request(object, playingID);
    return upper->Play(node, nullptr, params);
  }
};

// ---- admissions -----------------------------------------------------------------------------

struct AdmissionCase {
  const char* name;
  // Applied only after the `playing` instances are in. With the tiny threshold set from the start,
  // they would be judged by the rule the row is meant to test.
  bool memoryPressure;
  // 0 means no limit. A row's `playing` list must not be longer than a limit other than 0, or the
  // setup loop would run into the limit before the play under test.
  uint16_t maxInstances;
  // Decides ties at the limit. With false, a new sound of equal priority gets in and the oldest
  // equal goes; with true, the new one is refused. With true and lower ones playing, the newest of
  // them goes: 40 and 40 against 50 kills index 1.
  bool newerWinsOnTie;
  std::vector<float> playing; // oldest first
  // The node's own priority. The instances already playing start with it too, and then have it
  // replaced by their value from `playing`.
  int8_t newPriority;
  // A refused admission is SND_NotHandled. SND_Fail is a different outcome, seen further down when
  // an instance cannot be made or initialised.
  SNDRESULT result;
  int killed; // index into `playing`, -1 for none
};

// The victim is looked for among the lowest priorities. For {49, 60, 49} against 50 under memory
// pressure, the lowest is 49, which is below 50; indexes 0 and 2 share it and the newer one, 2, is
// killed. For {50, 60} the lowest equals the newcomer's 50, so nothing is killed and the newcomer
// is refused.
const AdmissionCase kAdmissions[] = {
    {"ThresholdsOfOneNeverKill", false, 0, false, {10.0f, 20.0f}, 90, SND_Success, -1},
    {"MemoryPressureRefusesAnEqualPriority", true, 0, false, {50.0f, 60.0f}, 50, SND_NotHandled, -1},
    {"MemoryPressureKillsTheNewestOfTheLowest", true, 0, false, {49.0f, 60.0f, 49.0f}, 50, SND_Success, 2},
    {"MemoryPressureRefusesAHigherLowest", true, 0, false, {70.0f}, 50, SND_NotHandled, -1},
    {"LimitReplacesTheOldestOfEquals", false, 2, false, {50.0f, 50.0f}, 50, SND_Success, 0},
    {"LimitWithNewerWinsRefusesAnEqual", false, 2, true, {50.0f, 50.0f}, 50, SND_NotHandled, -1},
    {"LimitWithNewerWinsKillsTheNewestLower", false, 2, true, {40.0f, 40.0f}, 50, SND_Success, 1},
    {"LimitRefusesAgainstAHigherPriority", false, 1, false, {60.0f}, 50, SND_NotHandled, -1},
};

// GoogleTest builds a new fixture for each row, so thresholds changed by one row do not carry over
// to the next.
class Admission : public UpperRendererTest, public ::testing::WithParamInterface<AdmissionCase> {};

// Memory pressure needs instances that were admitted before it; the table runs both kinds
// through one path.
TEST_P(Admission, AdmitsOrRefusesAsTheRulesSay) {
  const AdmissionCase& c = GetParam();
  quill::tools::SndNodeBaseDesc desc;
  desc.maxInstances = c.maxInstances;
  desc.newerWinsOnTie = c.newerWinsOnTie ? 1 : 0;
  desc.priority = c.newPriority;
  quill::tools::SndTestSound* const sound = Sound(kSound, desc);
  // All of a row's instances share one game object, so the rows come out the same whether a limit
  // is counted per object or over all of them.
  CSndRegisteredObj* const object = Register(3);
  for (float priority : c.playing) {
    ASSERT_EQ(PlayOnce(*sound, object), SND_Success);
    // A new instance is appended to the active list, so the last one is the one just played. Its
    // priority is replaced, not added to: a row's 49 ends as 49, although the node's priority is
    // 50.
    upper->GetLastActive()->ApplyParamDelta(SndParam_Priority, false, priority);
  }
  // Taken before the play under test, so that position i here is index i of the row's `playing`
  // list and of its `killed` column.
  const std::vector<CSndPlaybackInstance*> playing = Active();
  if (c.memoryPressure) {
    settings.defaultMemoryThreshold = 1e-9f; // any use at all is over it
  }
  // The thresholds are read at Init; the instances stay.
  upper->ApplyThresholds(settings, platformSettings);

  EXPECT_EQ(PlayOnce(*sound, object), c.result);
  for (size_t i = 0; i < playing.size(); ++i) {
    // These pointers may be read only until ProcessCommands below, which destroys the killed
    // instance.
    EXPECT_EQ(playing[i]->IsBeingKilled(), static_cast<int>(i) == c.killed) << "instance " << i;
  }
  const uint32_t admitted = c.result == SND_Success ? 1u : 0u;
  // A killed instance still counts here, because it stays linked until the commands are processed.
  // With three playing, one killed and one admitted, the count is 4 now and 3 after the
  // processing.
  EXPECT_EQ(upper->GetNumActive(), playing.size() + admitted);
  EXPECT_EQ(sound->GetPlayCount(), playing.size() + admitted) << "a refusal gives its count back";
  upper->ProcessCommands();
  EXPECT_EQ(upper->GetNumActive(), playing.size() + admitted - (c.killed >= 0 ? 1u : 0u))
      << "a killed instance that never started ends with the next processing";
}

// The row's name becomes part of the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rules, Admission, ::testing::ValuesIn(kAdmissions),
                         [](const ::testing::TestParamInfo<AdmissionCase>& info) { return info.param.name; });

TEST_F(UpperRendererTest, AnInstanceBeingKilledIsNeverChosenTwice) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(PlayOnce(*sound, nullptr), SND_Success);
    // Both get 49, one below the 50 that a sound has by default, so that either may be killed for
    // a newcomer.
    upper->GetLastActive()->ApplyParamDelta(SndParam_Priority, false, 49.0f);
  }
  const std::vector<CSndPlaybackInstance*> lowest = Active();
  settings.defaultMemoryThreshold = 1e-9f;
  upper->ApplyThresholds(settings, platformSettings);
  // No commands are processed between these two plays, so the first victim is still in the list at
  // the second one. It has to be passed over, or one instance would be killed twice and the other
  // would play on.
  ASSERT_EQ(PlayOnce(*sound, nullptr), SND_Success);
  ASSERT_EQ(PlayOnce(*sound, nullptr), SND_Success);
  EXPECT_TRUE(lowest[0]->IsBeingKilled());
  EXPECT_TRUE(lowest[1]->IsBeingKilled());
  // Besides the two being killed, only the two newcomers at 50 are left. The lowest candidate then
  // equals the third newcomer's 50, and under memory pressure an equal is refused.
  EXPECT_EQ(PlayOnce(*sound, nullptr), SND_NotHandled) << "only equals are left";
}

// ---- refusals give their count back ------------------------------------------------------------

TEST_F(UpperRendererTest, AnInstanceWhoseInitFailsIsDestroyedAndItsCountGivenBack) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  // The play has been counted and the instance made by the time its init fails on the ID 0. The
  // checks that follow go through what has to be undone: the active list, the node's play count,
  // the node's own list and the reserved commands.
  EXPECT_EQ(PlayOnce(*sound, nullptr, 0), SND_Fail) << "no playing ID";
  EXPECT_EQ(upper->GetNumActive(), 0u);
  EXPECT_EQ(sound->GetPlayCount(), 0u);
  EXPECT_EQ(sound->GetFirstPlaybackInstance(), nullptr);
  EXPECT_EQ(upper->GetNumReservedCommands(), 0u);
}

TEST_F(UpperRendererTest, AnExternalSourceTheRequestDoesNotSupplyIsRefused) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  CSndSource source;
  // The request carries no external sources, so there is no entry with the ID 1234 to resolve this
  // source against. That is a failure of the play, SND_Fail, not a refusal by priority or limit.
  source.SetSource(8, 1234, 0, 0, 0, 0);
  SndPlaybackParams params = Request();
  EXPECT_EQ(upper->Play(*sound, &source, params), SND_Fail);
  EXPECT_EQ(sound->GetPlayCount(), 0u);
  EXPECT_EQ(upper->GetNumActive(), 0u);
}

TEST_F(UpperRendererTest, AnExternalSourceFromMemoryPlaysItsOwnCopy) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  CSndSource source;
  source.SetSource(8, 1234, 0, 0, 0, 0);
  // Static because the played source points at this very buffer, as the check on `media` shows, so
  // it must outlive the instance, which is still alive when the test body ends.
  static uint8_t media[16] = {};
  const SndExternalSourceInfo info{1234, 1, nullptr, media, sizeof(media), 0};
  SndPlaybackParams params = Request();
  params.pExternalSources = SndExternalSourceArray::Create(&info, 1);
  ASSERT_NE(params.pExternalSources, nullptr);
  EXPECT_EQ(upper->Play(*sound, &source, params), SND_Success);
  // The test gives up its reference before looking at the instance, so what is read below must be
  // held by the instance itself.
  params.pExternalSources->Release();
  ASSERT_EQ(upper->GetNumActive(), 1u);
  const SndSourceInfo& played = upper->GetFirstActive()->GetSourceInfo();
  EXPECT_EQ(played.media, media);
  EXPECT_EQ(played.size, sizeof(media));
  // The codec comes from the external entry, whose second value is 1, and not from the 8 that the
  // sound's source was set up with.
  EXPECT_EQ(played.CodecID(), 1u);
}

// ---- commands ---------------------------------------------------------------------------------

TEST_F(UpperRendererTest, EveryStartAndEndIsQueuedWithThePoolExhaustedAndNoneProcessedEarly) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(PlayOnce(*sound, nullptr), SND_Success);
  }
  const std::vector<CSndPlaybackInstance*> instances = Active();
  // Every free item taken by reports nobody has processed yet.
  while (upper->GetNumFreeCommands() > upper->GetNumReservedCommands()) {
    instances[0]->NotifyVoicePaused();
  }
  std::vector<void*> hogs;
  // Sizes halve from 1 MiB down to 16 bytes. The large blocks take the bulk of the pool and the
  // small ones fill the gaps, so that the command queue cannot grow by allocating.
  for (uint32_t size = 1u << 20; size >= 16; size /= 2) {
    // The cap ends the loop where the pool never runs out; the test is then skipped, since it
    // could prove nothing.
    while (hogs.size() < 200000) {
      void* const block = SND::MemoryMgr::Malloc(g_DefaultPoolId, size);
      // Leaves only the inner loop; the next smaller size is tried after it.
      if (block == nullptr) {
        break;
      }
      hogs.push_back(block);
    }
  }
  // GTEST_SKIP returns from the test, so the blocks have to be given back first, or the fixture's
  // teardown would find them missing from the pool.
  if (hogs.size() >= 200000) {
    for (void* block : hogs) {
      SND::MemoryMgr::Free(g_DefaultPoolId, block);
    }
    GTEST_SKIP() << "this build's pool does not run out";
  }
  // Counts the pause reports already waiting. Three instances with a start and an end each must
  // add exactly 6 to it.
  const uint32_t queued = upper->GetNumQueuedCommands();
  for (CSndPlaybackInstance* instance : instances) {
    instance->NotifyVoiceStarted(100.0f);
    instance->NotifyDestroyed(0);
  }
  EXPECT_EQ(upper->GetNumQueuedCommands(), queued + 6) << "each start and end found its item";
  EXPECT_EQ(upper->GetNumActive(), 3u) << "nothing processed inside AddCommand";
  // The end of this instance is queued but not processed, so it can still be called. The reserve
  // is used up by now and the pool is full, so this report finds no item and is counted as
  // dropped.
  instances[1]->NotifyVoiceResumed();
  EXPECT_EQ(upper->GetNumDroppedCommands(), 1u) << "a resume carries nothing and may go";
  for (void* block : hogs) {
    SND::MemoryMgr::Free(g_DefaultPoolId, block);
  }
  upper->ProcessCommands();
  EXPECT_EQ(upper->GetNumActive(), 0u);
  EXPECT_EQ(upper->GetNumQueuedCommands(), 0u);
  EXPECT_EQ(lower.removed.size(), 3u);
  EXPECT_EQ(sound->GetPlayCount(), 0u);
}

TEST_F(UpperRendererTest, ReportsOfADestroyedInstanceQueuedBehindItGoWithIt) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  ASSERT_EQ(PlayOnce(*sound, nullptr), SND_Success);
  CSndPlaybackInstance* const instance = upper->GetFirstActive();
  // Processing this end destroys the instance while its pause report is still waiting behind it.
  // The report has to leave the queue too, or it would be delivered to an object that is gone.
  instance->NotifyDestroyed(1);
  instance->NotifyVoicePaused();
  upper->ProcessCommands();
  EXPECT_EQ(upper->GetNumActive(), 0u);
  EXPECT_EQ(upper->GetNumQueuedCommands(), 0u);
}

TEST_F(UpperRendererTest, UnlinkingKeepsHeadAndTailRight) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(PlayOnce(*sound, nullptr), SND_Success);
  }
  // Not refreshed after the removals below, so each entry may be used only until its own end has
  // been processed. The middle one is kept for last.
  std::vector<CSndPlaybackInstance*> list = Active();
  list[2]->NotifyDestroyed(0); // the tail
  upper->ProcessCommands();
  EXPECT_EQ(upper->GetLastActive(), list[1]);
  EXPECT_EQ(upper->GetNumActive(), 2u);
  list[0]->NotifyDestroyed(0); // the head
  upper->ProcessCommands();
  EXPECT_EQ(upper->GetFirstActive(), list[1]);
  EXPECT_EQ(upper->GetLastActive(), list[1]);
  // With one instance left, head and tail are the same, and removing it has to clear both. A tail
  // left behind would make the next play link itself to a destroyed instance.
  list[1]->NotifyDestroyed(1); // the only one
  upper->ProcessCommands();
  EXPECT_EQ(upper->GetFirstActive(), nullptr);
  EXPECT_EQ(upper->GetLastActive(), nullptr);
  EXPECT_EQ(upper->GetNumActive(), 0u);
  ASSERT_EQ(PlayOnce(*sound, nullptr), SND_Success);
  EXPECT_EQ(upper->GetFirstActive(), upper->GetLastActive()) << "the list starts afresh";
}

TEST_F(UpperRendererTest, StartedHooksRunWhenProcessed) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  ASSERT_EQ(PlayOnce(*sound, nullptr), SND_Success);
  CSndPlaybackInstance* const instance = upper->GetFirstActive();
  // The lower engine's report only queues a command, so the instance does not count as started
  // until the processing below.
  quill::test::RecordingLowerEngine::Start(*instance, 300.0f);
  EXPECT_FALSE(instance->IsStarted());
  upper->ProcessCommands();
  EXPECT_TRUE(instance->IsStarted());
}

// ---- a node's instances ----------------------------------------------------------------------

TEST_F(UpperRendererTest, StopPauseAndResumeReachOnlyTheMatchingInstances) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  quill::tools::SndTestSound* const other = Sound(kSound + 1);
  CSndRegisteredObj* const a = Register(1);
  CSndRegisteredObj* const b = Register(2);
  ASSERT_EQ(PlayOnce(*sound, a, 10), SND_Success);
  ASSERT_EQ(PlayOnce(*sound, b, 11), SND_Success);
  ASSERT_EQ(PlayOnce(*sound, a, 12), SND_Success);
  ASSERT_EQ(PlayOnce(*other, a, 10), SND_Success);
  const std::vector<CSndPlaybackInstance*> list = Active();
  // A playing ID of 0 matches any. The list holds sound/a/10, sound/b/11, sound/a/12 and
  // other/a/10, so node and object together pick entries 0 and 2.
  upper->PausePlaybackInstances(*sound, a, 0, 4, 0);
  EXPECT_TRUE(list[0]->IsPaused());
  EXPECT_FALSE(list[1]->IsPaused());
  EXPECT_TRUE(list[2]->IsPaused());
  EXPECT_FALSE(list[3]->IsPaused()) << "another node";
  // The ID 12 narrows the same node and object down to entry 2, and entry 0 stays paused.
  upper->ResumePlaybackInstances(*sound, a, 0, 4, 12, false);
  EXPECT_TRUE(list[0]->IsPaused()) << "another playing ID";
  EXPECT_FALSE(list[2]->IsPaused());
  // A null object matches every object, so all three instances of the node stop, the one on b
  // included.
  upper->StopPlaybackInstances(*sound, nullptr, 0, 4, 0);
  EXPECT_TRUE(list[0]->IsStopRequested());
  EXPECT_TRUE(list[1]->IsStopRequested());
  EXPECT_TRUE(list[2]->IsStopRequested());
  EXPECT_FALSE(list[3]->IsStopRequested());
}

class CountingBank final : public ISndBankUsage {
public:
  // Only counts, so that the test can tell a slot given back once from one given back twice or not
  // at all.
  void Release(bool) override { ++releases; }
  int releases = 0;
};

TEST_F(UpperRendererTest, ABanksUnloadStopsWhatPlaysFromItAtOnce) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(PlayOnce(*sound, nullptr), SND_Success);
  }
  const std::vector<CSndPlaybackInstance*> list = Active();
  CountingBank bank;
  // The three instances cover the ways to depend on a bank: entry 0 holds its slot, entry 1 is
  // named by the lower engine as reading from it, and entry 2 does neither and must play on.
  list[0]->SetBankSlot(&bank);
  lower.readBank = &bank;
  lower.bankReaders = {list[1]};
  upper->StopAllPlaybackInstancesUsingBank(bank);
  EXPECT_TRUE(list[0]->IsStopRequested());
  EXPECT_TRUE(list[1]->IsStopRequested());
  EXPECT_FALSE(list[2]->IsStopRequested());
  ASSERT_EQ(lower.busFxRemovals.size(), 1u);
  EXPECT_EQ(lower.busFxRemovals[0], &bank);
  // The bank must still be alive here, because the stopped instances go during this processing and
  // entry 0 then calls Release on it.
  upper->ProcessCommands();
  EXPECT_EQ(bank.releases, 1) << "the slot is given back once, at Term";
}

// ---- priorities by distance -------------------------------------------------------------------

struct DistanceCase {
  const char* name;
  bool listener;
  // Distance along z from a listener at the origin.
  float distance;
  float scaling; // the game object's attenuation scaling
  int32_t bound; // listener index, -1 for none
  float expected;
  float maxDistance;
};

// The expected value is 50 - 20 * min(distance / reach, 1), where the reach is 100 times the
// object's scaling. At 50 with scaling 1 that is 50 - 10 = 40; with scaling 2 it is 50 / 200 of
// 20, so 45. Beyond the reach, or with no listener, the full 20 comes off, and a bound object
// loses nothing.
const DistanceCase kDistances[] = {
    {"HalfWay", true, 50.0f, 1.0f, -1, 40.0f, 100.0f},
    {"BeyondReach", true, 150.0f, 1.0f, -1, 30.0f, 100.0f},
    {"ScaledReach", true, 50.0f, 2.0f, -1, 45.0f, 200.0f},
    {"BoundToTheListener", true, 50.0f, 1.0f, 0, 50.0f, 100.0f},
    {"NoListener", false, 50.0f, 1.0f, -1, 30.0f, 100.0f},
};

class Distance : public UpperRendererTest, public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(Distance, OffsetsThePriority) {
  const DistanceCase& c = GetParam();
  constexpr SndUniqueID kAttenuation = 902;
  // The curve ends at 100, and that is the reach over which the offset grows to its full size.
  made.push_back(
      quill::tools::SndTestAttenuation::Create(kAttenuation, {{0.0f, 0.0f, 4}, {100.0f, -96.3f, 4}}));
  quill::tools::SndNodeBaseDesc desc;
  desc.applyDistanceOffset = 1;
  desc.priorityOverridesParent = 1;
  desc.distanceOffset = -20;
  desc.positioning = quill::tools::PositioningPart(quill::tools::GameDefinedPositioning(kAttenuation));
  quill::tools::SndTestSound* const sound = Sound(kSound, desc);
  CSndRegisteredObj* const object = Register(4);
  const SndSoundPosition position{{0.0f, 0.0f, c.distance}, {0.0f, 0.0f, 1.0f}};
  ASSERT_EQ(object->SetPosition(&position, 1, MultiPositionType_SingleSource, c.bound), SND_Success);
  // The engine's listeners, listener 0 at the origin; none is active without the mask.
  CSndListener::Init();
  object->SetActiveListeners(c.listener ? 1 : 0);
  object->SetAttenuationScalingFactor(c.scaling);
  float maxDistance = 0.0f;
  const SndPriorityRecord record = CSndUpperRenderer::ComputePriority(*sound, object, maxDistance);
  // The offset goes into the current priority alone; the base keeps the node's 50 in every row.
  EXPECT_FLOAT_EQ(record.base, 50.0f);
  EXPECT_FLOAT_EQ(record.current, c.expected);
  EXPECT_FLOAT_EQ(maxDistance, c.maxDistance);
}

TEST_F(UpperRendererTest, DistancesAreMeasuredFromTheEnginesListenersAndOutOfReachWithoutThem) {
  CSndListener::Init();
  SndListenerPosition pose;
  pose.front[2] = 1.0f;
  pose.top[1] = 1.0f;
  // The listener shares the object's x of 3, so the distance is 8 along z. Were the listener's
  // position left out, the result would be sqrt(73) / 2, about 4.27, instead of 4.
  pose.position[0] = 3.0f;
  ASSERT_EQ(CSndListener::SetPosition(0, pose), SND_Success);
  CSndListener::SetScalingFactor(0, 2.0f);
  CSndRegisteredObj* const object = Register(4);
  const SndSoundPosition position{{3.0f, 0.0f, 8.0f}, {0.0f, 0.0f, 1.0f}};
  ASSERT_EQ(object->SetPosition(&position, 1, MultiPositionType_SingleSource, -1), SND_Success);
  EXPECT_FLOAT_EQ(CSndUpperRenderer::DistanceToListeners(object), 4.0f) << "8 m over the scaling factor";
  // The view is a global that later tests use as well, so it is put back below. The check in
  // between is an EXPECT, which does not return on failure and so cannot skip that step.
  const ISndListenerView* const engines = g_pListenerView;
  g_pListenerView = nullptr;
  EXPECT_FLOAT_EQ(CSndUpperRenderer::DistanceToListeners(object), 1e10f);
  g_pListenerView = engines;
  // The listeners are static state; this clears the moved position and the scaling factor of 2 for
  // the tests that follow.
  CSndListener::Init();
}

INSTANTIATE_TEST_SUITE_P(Priorities, Distance, ::testing::ValuesIn(kDistances),
                         [](const ::testing::TestParamInfo<DistanceCase>& info) { return info.param.name; });

// ---- start and end ------------------------------------------------------------------------------

TEST_F(UpperRendererTest, InitStartsTheLowerEngineAndReturnsItsResult) {
  // The fixture has already started the renderer, so it is ended first and the log emptied. What
  // remains in the log then comes from the Init under test alone.
  upper->Term();
  lower.log.clear();
  lower.initResult = SND_Fail;
  EXPECT_EQ(upper->Init(settings, platformSettings), SND_Fail);
  EXPECT_EQ(lower.log, (std::vector<std::string>{"init"}));
  lower.initResult = SND_Success;
}

TEST_F(UpperRendererTest, TermWithLiveInstancesEndsEveryOneAndLeaksNothing) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  CSndRegisteredObj* const object = Register(6);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(PlayOnce(*sound, object), SND_Success);
  }
  // Puts the three instances into different states before Term: the first with a start still
  // queued, the middle one untouched, the last with a running fade and a queued pause report.
  quill::test::RecordingLowerEngine::Start(*upper->GetFirstActive());
  upper->GetLastActive()->PauseWithFade(SndFadeRequest{200, 4});
  upper->GetLastActive()->NotifyVoicePaused();
  const size_t stopsBefore = lower.all.size();
  upper->Term();
  EXPECT_EQ(lower.all.size(), stopsBefore) << "the lower engine is not told of the stops";
  EXPECT_EQ(lower.log.back(), "term");
  EXPECT_EQ(sound->GetPlayCount(), 0u);
  EXPECT_EQ(sound->GetFirstPlaybackInstance(), nullptr);
  EXPECT_EQ(upper->GetNumActive(), 0u);
  // Runs a frame after Term, so that a fade still registered for a destroyed instance would show
  // itself.
  Frame();
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u) << "fades left behind";
  // The fixture's own teardown finds the pool as it was before the test.
}

} // namespace

namespace {

TEST_F(UpperRendererTest, AChangeOfMotionDevicesResetsTheMotionParametersOfGamePositionedInstances) {
  quill::tools::SndNodeBaseDesc positioned;
  positioned.positioning = quill::tools::PositioningPart(quill::tools::GameDefinedPositioning(0));
  quill::tools::SndTestSound* const game = Sound(kSound, positioned);
  quill::tools::SndTestSound* const flat = Sound(kSound + 1);
  for (quill::tools::SndTestSound* sound : {game, flat}) {
    SndPlaybackParams params = Request();
    params.motionInstance = true;
    ASSERT_EQ(upper->Play(*sound, nullptr, params), SND_Success);
    // Called only for its side effect of computing the motion parameters; the values are not used.
    // Without it there would be nothing for the device change to reset.
    SndEffectiveParams effective;
    upper->GetLastActive()->GetEffectiveParams(effective);
    EXPECT_TRUE(upper->GetLastActive()->AreMotionParamsComputed());
  }
  // `game` was played first and `flat` last, so the first and last active instances below are the
  // positioned and the 2D one.
  upper->AddPlayerDevice(0, 1, 2, nullptr);
  EXPECT_FALSE(upper->GetFirstActive()->AreMotionParamsComputed()) << "positioned by the game";
  EXPECT_TRUE(upper->GetLastActive()->AreMotionParamsComputed()) << "2D";
}

} // namespace

namespace {

// A creator that makes no instance.
class BarrenCreator final : public CSndPlaybackInstanceAware {
public:
  BarrenCreator() : CSndPlaybackInstanceAware(77) {}
  // The counts are fixed because the creator lives on the test's stack and must not be deleted by
  // a release.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  CSndPlaybackInstance* CreatePlaybackInstance(CSndSource*, SndPlaybackParams&,
                                               const SndPriorityRecord&) override {
    ++asked;
    return nullptr;
  }
  int asked = 0;
};

TEST_F(UpperRendererTest, AnInstanceThatCannotBeMadeGivesItsCountBack) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  BarrenCreator creator;
  SndPlaybackParams params = Request();
  params.pCreator = &creator;
  EXPECT_EQ(upper->Play(*sound, nullptr, params), SND_Fail);
  // Asked exactly once: a creator that returns null is not tried again.
  EXPECT_EQ(creator.asked, 1);
  EXPECT_EQ(sound->GetPlayCount(), 0u);
  EXPECT_EQ(upper->GetNumActive(), 0u);
}

// A bank's sound names its codec by the whole plug-in key; the playing instance must
// find the same codec in it, not PCM for every key.
struct BankCodecCase {
  const char* name;
  uint32_t pluginKey;
  // The part of the key above its low 16 bits: 0x40071 gives 4, just as 0x40001 does.
  uint32_t codecID;
};

class UpperRendererBankCodec : public UpperRendererTest, public ::testing::WithParamInterface<BankCodecCase> {};

TEST_P(UpperRendererBankCodec, PlaysWithTheCodecOfItsPluginKey) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  CSndSource source;
  static uint8_t media[16] = {};
  source.SetSourceFromMemory(GetParam().pluginKey, media, 900, 900, 0, sizeof(media),
                             kSndSourceLocationMedia << kSndSourceLocationShift);
  SndPlaybackParams params = Request();
  EXPECT_EQ(upper->Play(*sound, &source, params), SND_Success);
  ASSERT_EQ(upper->GetNumActive(), 1u);
  const SndSourceInfo& played = upper->GetFirstActive()->GetSourceInfo();
  EXPECT_EQ(played.CodecID(), GetParam().codecID);
  // The whole key is kept next to the codec, so two keys with the same codec can still be told
  // apart.
  EXPECT_EQ(played.codecWord, GetParam().pluginKey);
}

INSTANTIATE_TEST_SUITE_P(Keys, UpperRendererBankCodec,
                         ::testing::Values(BankCodecCase{"Pcm", 0x10001, 1}, BankCodecCase{"Adpcm", 0x20001, 2},
                                           BankCodecCase{"Vorbis", 0x40001, 4},
                                           BankCodecCase{"OfACompany", 0x40071, 4}),
                         [](const ::testing::TestParamInfo<BankCodecCase>& info) { return info.param.name; });

TEST_F(UpperRendererTest, AnExternalSourceByFileNameIsStreamedFromIt) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  CSndSource source;
  source.SetSource(8, 55, 0, 0, 0, 0);
  // The first entry is there to be passed over: the ID 55 has to be matched, not the first
  // position taken.
  const SndExternalSourceInfo infos[2] = {{54, 1, u"other.wav", nullptr, 0, 0},
                                          {55, 4, u"voice.ogg", nullptr, 0, 0}};
  SndPlaybackParams params = Request();
  params.pExternalSources = SndExternalSourceArray::Create(infos, 2);
  ASSERT_NE(params.pExternalSources, nullptr);
  EXPECT_EQ(upper->Play(*sound, &source, params), SND_Success);
  // The array is released before the name is read, so the instance must keep the name valid by
  // itself.
  params.pExternalSources->Release();
  ASSERT_EQ(upper->GetNumActive(), 1u);
  const SndSourceInfo& played = upper->GetFirstActive()->GetSourceInfo();
  ASSERT_NE(played.fileName, nullptr);
  EXPECT_EQ(std::u16string(played.fileName), u"voice.ogg");
  EXPECT_EQ(played.CodecID(), 4u);
  EXPECT_EQ(played.Location(), kSndSourceLocationFile);
}

} // namespace
