// Buses at play: ducks from several buses adding up in dB and floored, a second sound
// that does not restart a duck, the recovery time and the release action, instance
// limits counted once by the nearest counting bus, the limit lowered, what a bus adds to
// the parameters of a voice below it, and the states a bus follows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/SndQueuedMsg.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/pipeline/CSndMuteMap.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndNodeStateGroupsWriter.h"

namespace {

using quill::tools::BusItem;
using quill::tools::SndBankItemDesc;
using quill::tools::SndBusDesc;

constexpr SndUniqueID kMaster = 509;
constexpr SndUniqueID kTarget = 510;
constexpr SndUniqueID kDuckerA = 511;
constexpr SndUniqueID kDuckerB = 512;
constexpr SndUniqueID kUnderA = 801;
constexpr SndUniqueID kUnderB = 802;

SndBusDesc Ducker(float volume, uint32_t fadeOutMs = 0, uint32_t fadeInMs = 0, uint32_t recoveryMs = 0) {
  SndBusDesc desc;
  desc.parentBusID = kMaster;
  desc.recoveryMs = recoveryMs;
  desc.duckRules = {{kTarget, volume, fadeOutMs, fadeInMs, 4}};
  return desc;
}

// A mixing target that can be ducked by 12 dB at most.
SndBusDesc Target() {
  SndBusDesc desc;
  desc.parentBusID = kMaster;
  desc.submix = 1;
  desc.maxDuckVolume = -12.0f;
  return desc;
}

class Ducking : public quill::test::BusTest {
protected:
  void LoadScene(const SndBusDesc& a, const SndBusDesc& b = Ducker(-10.0f)) {
    ASSERT_EQ(LoadKept({BusItem(kMaster, {}), BusItem(kTarget, Target()), BusItem(kDuckerA, a),
                        BusItem(kDuckerB, b), Mixer(kUnderA, kDuckerA), Mixer(kUnderB, kDuckerB)}),
              SND_Success);
  }
  float Duck() const { return Bus(kTarget)->GetDuckingVolume(); }
  float EntryOf(SndUniqueID ducker) const {
    const SndDuckItem* const entry = Bus(kTarget)->GetDuckEntry(ducker);
    return entry != nullptr ? entry->m_volume : 0.0f;
  }
  // What the mixing target told the lower engine its volume moved by, all told.
  float Told() const { return lowerEngine.Sum("add volume " + std::to_string(kTarget)); }
};

TEST_F(Ducking, DucksOfTwoBusesAddUpInDbAndStopAtTheFloor) {
  LoadScene(Ducker(-6.0f));
  ASSERT_TRUE(Play(kUnderA));
  EXPECT_EQ(Bus(kDuckerA)->GetDuckState(), SndDuckState::Ducking);
  EXPECT_EQ(Duck(), -6.0f);
  EXPECT_NE(Bus(kTarget)->IsDucked(), nullptr);
  ASSERT_TRUE(Play(kUnderB));
  EXPECT_EQ(EntryOf(kDuckerB), -10.0f);
  EXPECT_EQ(Duck(), -12.0f);
  EXPECT_FLOAT_EQ(Told(), -12.0f);
  // Without recovery time the release is at once: back to B's own duck.
  End(kUnderA);
  EXPECT_EQ(Bus(kDuckerA)->GetDuckState(), SndDuckState::Idle);
  EXPECT_EQ(EntryOf(kDuckerA), 0.0f);
  EXPECT_EQ(Duck(), -10.0f);
  EXPECT_FLOAT_EQ(Told(), -10.0f);
  End(kUnderB);
  EXPECT_EQ(Duck(), 0.0f);
  EXPECT_EQ(Bus(kTarget)->IsDucked(), nullptr);
  EXPECT_FLOAT_EQ(Told(), 0.0f);
  EXPECT_EQ(audio.GetNumPending(), 0u);
}

TEST_F(Ducking, ADuckFadesAndASecondSoundDoesNotRestartIt) {
  LoadScene(Ducker(-6.0f, 210)); // ten buffers
  ASSERT_TRUE(Play(kUnderA));
  const SndDuckItem* const entry = Bus(kTarget)->GetDuckEntry(kDuckerA);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->m_pTransition, nullptr);
  Frame(5);
  const float halfway = entry->m_volume;
  EXPECT_LT(halfway, 0.0f);
  EXPECT_GT(halfway, -6.0f);
  const CSndTransition* const fade = entry->m_pTransition;
  ASSERT_TRUE(Play(kUnderA));
  EXPECT_EQ(entry->m_pTransition, fade);
  EXPECT_EQ(entry->m_volume, halfway);
  Frame(6);
  // Decibel fades step through the engine's tables: near, not exact.
  EXPECT_NEAR(entry->m_volume, -6.0f, 0.01f);
  EXPECT_EQ(entry->m_pTransition, nullptr);
  EXPECT_NEAR(Told(), entry->m_volume, 1e-4f);
  End(kUnderA);
  EXPECT_EQ(Bus(kDuckerA)->GetDuckState(), SndDuckState::Ducking); // one sound still plays
  End(kUnderA);
  EXPECT_EQ(entry->m_volume, 0.0f);
}

TEST_F(Ducking, TheRecoveryTimeHoldsTheDuckUntilTheReleaseAction) {
  LoadScene(Ducker(-6.0f, 0, 0, 100)); // 4800 samples: the release runs four buffers on
  ASSERT_TRUE(Play(kUnderA));
  End(kUnderA);
  EXPECT_EQ(Bus(kDuckerA)->GetDuckState(), SndDuckState::Recovering);
  EXPECT_EQ(audio.GetNumPending(), 1u);
  EXPECT_EQ(EntryOf(kDuckerA), -6.0f);
  Frame(3);
  EXPECT_EQ(EntryOf(kDuckerA), -6.0f);
  Frame(2);
  EXPECT_EQ(Bus(kDuckerA)->GetDuckState(), SndDuckState::Idle);
  EXPECT_EQ(EntryOf(kDuckerA), 0.0f);
  EXPECT_EQ(audio.GetNumPending(), 0u);
}

TEST_F(Ducking, ASoundDuringTheRecoveryKeepsTheDuckAndTheLateReleaseChangesNothing) {
  LoadScene(Ducker(-6.0f, 0, 0, 100));
  ASSERT_TRUE(Play(kUnderA));
  End(kUnderA);
  ASSERT_TRUE(Play(kUnderA));
  EXPECT_EQ(Bus(kDuckerA)->GetDuckState(), SndDuckState::Ducking);
  Frame(6);
  EXPECT_EQ(Bus(kDuckerA)->GetDuckState(), SndDuckState::Ducking);
  EXPECT_EQ(EntryOf(kDuckerA), -6.0f);
  End(kUnderA);
  Frame(6);
  EXPECT_EQ(EntryOf(kDuckerA), 0.0f);
}

// A stop of the ducking bus, or of a bus above it, for every game object drops what waits
// to play under it; the release of a duck it ended is no such thing, and must still come.
struct StopCase {
  const char* name;
  SndUniqueID stopped;
};

class DuckReleaseAfterAStop : public Ducking, public ::testing::WithParamInterface<StopCase> {};

TEST_P(DuckReleaseAfterAStop, TheDuckStillRecovers) {
  LoadScene(Ducker(-6.0f, 0, 0, 100)); // the release four buffers on
  constexpr SndUniqueID kStopID = 950;
  ASSERT_EQ(
      LoadKept({quill::tools::ActionRecordItem(
          kStopID, 0x1010,
          quill::tools::SndActionDesc{GetParam().stopped, 0, 0, 0, quill::tools::ActiveActionParams({})})}),
      SND_Success);
  ASSERT_TRUE(Play(kUnderA));
  End(kUnderA);
  ASSERT_EQ(Bus(kDuckerA)->GetDuckState(), SndDuckState::Recovering);
  CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::Actions).GetPtrAndAddRef(kStopID);
  ASSERT_NE(found, nullptr);
  auto* const stop = static_cast<CSndAction*>(found);
  SndPendingAction record;
  record.pAction = stop;
  stop->Execute(record);
  stop->Release();
  EXPECT_EQ(audio.GetNumPending(), 1u);
  Frame(5);
  EXPECT_EQ(Bus(kDuckerA)->GetDuckState(), SndDuckState::Idle);
  EXPECT_EQ(EntryOf(kDuckerA), 0.0f);
  EXPECT_EQ(Duck(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Buses, DuckReleaseAfterAStop,
                         ::testing::Values(StopCase{"OfTheDuckingBus", kDuckerA},
                                           StopCase{"OfTheMasterBus", kMaster}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.name);
                         });

// A game that stops the playing ID of a post that failed stops ID 0, which no post bears
// but the duck releases that the buses make.
TEST_F(Ducking, AStopOfPlayingIDZeroLeavesTheDuckReleaseToCome) {
  LoadScene(Ducker(-6.0f, 0, 0, 100));
  ASSERT_TRUE(Play(kUnderA));
  End(kUnderA);
  ASSERT_EQ(Bus(kDuckerA)->GetDuckState(), SndDuckState::Recovering);
  SndMsgStopPlayingID stop{};
  stop.type = SndMsgType::StopPlayingID;
  stop.playingID = 0;
  ASSERT_EQ(audio.GetQueue().Post(stop, sizeof stop), SND_Success);
  Frame(5);
  EXPECT_EQ(Bus(kDuckerA)->GetDuckState(), SndDuckState::Idle);
  EXPECT_EQ(EntryOf(kDuckerA), 0.0f);
  EXPECT_EQ(audio.GetNumPending(), 0u);
}

// A ducking bus whose bank goes while it ducks, or waits for its release, lets its targets
// go back as its release would: nothing else would ever move the entry it left there.
struct UnloadCase {
  const char* name;
  bool ended;        // the sound under it has ended: the bus waits for its release
  uint32_t fadeInMs; // how the target comes back
};

class DuckerUnloaded : public Ducking, public ::testing::WithParamInterface<UnloadCase> {};

TEST_P(DuckerUnloaded, ItsTargetRecovers) {
  ASSERT_EQ(LoadKept({BusItem(kMaster, {}), BusItem(kTarget, Target())}), SND_Success);
  ASSERT_EQ(
      LoadKept({BusItem(kDuckerA, Ducker(-6.0f, 0, GetParam().fadeInMs, 100)), Mixer(kUnderA, kDuckerA)}),
      SND_Success);
  ASSERT_TRUE(Play(kUnderA));
  if (GetParam().ended) {
    End(kUnderA);
  }
  ASSERT_EQ(EntryOf(kDuckerA), -6.0f);
  UnloadLast();
  ASSERT_EQ(Bus(kDuckerA), nullptr);
  Frame(12); // past the recovery time and the fade back
  EXPECT_EQ(EntryOf(kDuckerA), 0.0f);
  EXPECT_EQ(Duck(), 0.0f);
  EXPECT_EQ(Bus(kTarget)->IsDucked(), nullptr);
  EXPECT_NEAR(Told(), 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Buses, DuckerUnloaded,
                         ::testing::Values(UnloadCase{"WhileRecovering", true, 0},
                                           UnloadCase{"WhileRecoveringWithAFadeBack", true, 105},
                                           UnloadCase{"WhileDucking", false, 0}),
                         [](const ::testing::TestParamInfo<UnloadCase>& info) {
                           return std::string(info.param.name);
                         });

// A bank's duck volumes far past any level: the ducked mixing bus's volume, moved by each
// change of its ducking total, must come back to its own when the ducks end.
struct ExtremeDuckCase {
  const char* name;
  float duckVolume;
  float maxDuckVolume;
};

class ExtremeDucks : public Ducking, public ::testing::WithParamInterface<ExtremeDuckCase> {};

TEST_P(ExtremeDucks, LeaveTheTargetsVolumeAsItWas) {
  SndBusDesc target = Target();
  target.volume = -6.0f;
  target.maxDuckVolume = GetParam().maxDuckVolume;
  ASSERT_EQ(LoadKept({BusItem(kMaster, {}), BusItem(kTarget, target),
                      BusItem(kDuckerA, Ducker(GetParam().duckVolume)),
                      BusItem(kDuckerB, Ducker(GetParam().duckVolume)), Mixer(kUnderA, kDuckerA),
                      Mixer(kUnderB, kDuckerB)}),
            SND_Success);
  lowerEngine.calls.clear();
  ASSERT_TRUE(Play(kUnderA));
  ASSERT_TRUE(Play(kUnderB));
  EXPECT_TRUE(std::isfinite(Duck()));
  End(kUnderA);
  End(kUnderB);
  EXPECT_EQ(Duck(), 0.0f);
  // The volume the lower engine keeps for the bus, moved as it moves it.
  float volume = -6.0f;
  for (const auto& call : lowerEngine.calls) {
    if (call.what == "add volume " + std::to_string(kTarget)) {
      volume += call.value;
      EXPECT_TRUE(std::isfinite(volume)) << call.value;
    }
  }
  EXPECT_FLOAT_EQ(volume, -6.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Buses, ExtremeDucks,
    ::testing::Values(ExtremeDuckCase{"BoostsAddingUpPastTheLargestFloat", 3.0e38f, -96.3f},
                      ExtremeDuckCase{"CutsUnderAFloorAsDeep", -1.0e30f, -1.0e30f}),
    [](const ::testing::TestParamInfo<ExtremeDuckCase>& info) { return std::string(info.param.name); });

// A duck only ever lowers a bus: a bank's duck level above 0 dB, or a floor of the
// ducking above it, leaves the bus at its own volume rather than raising it, with or
// without anything playing under the ducking bus.
struct BoostCase {
  const char* name;
  float maxDuckVolume;
  float duckVolume;
  bool playing;
};

class DuckAboveZero : public Ducking, public ::testing::WithParamInterface<BoostCase> {};

TEST_P(DuckAboveZero, NeverRaisesTheTarget) {
  const BoostCase& c = GetParam();
  SndBusDesc target = Target();
  target.volume = -6.0f;
  target.maxDuckVolume = c.maxDuckVolume;
  lowerEngine.calls.clear();
  ASSERT_EQ(LoadKept({BusItem(kMaster, {}), BusItem(kTarget, target), BusItem(kDuckerA, Ducker(c.duckVolume)),
                      BusItem(kDuckerB, Ducker(-10.0f)), Mixer(kUnderA, kDuckerA), Mixer(kUnderB, kDuckerB)}),
            SND_Success);
  if (c.playing) {
    ASSERT_TRUE(Play(kUnderA));
  }
  EXPECT_EQ(Duck(), 0.0f);
  EXPECT_FLOAT_EQ(Bus(kTarget)->GetAccumulatedVolume(1), -6.0f);
  EXPECT_LE(Told(), 0.0f);
  if (c.playing) {
    End(kUnderA);
  }
  EXPECT_EQ(Duck(), 0.0f);
  EXPECT_FLOAT_EQ(Bus(kTarget)->GetAccumulatedVolume(1), -6.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Buses, DuckAboveZero,
    ::testing::Values(BoostCase{"AFloorAboveZeroWithNothingPlaying", 6.0f, -10.0f, false},
                      BoostCase{"AFloorAboveZeroWhileADuckPlays", 6.0f, -10.0f, true},
                      BoostCase{"ADuckLevelAboveZero", -96.3f, 6.0f, true},
                      BoostCase{"BothAboveZero", 12.0f, 6.0f, true}),
    [](const ::testing::TestParamInfo<BoostCase>& info) { return std::string(info.param.name); });

TEST_F(Ducking, TheRecoveringStateHoldsARunningFadeWhereItIs) {
  LoadScene(Ducker(-6.0f, 210, 0, 100));
  ASSERT_TRUE(Play(kUnderA));
  Frame(3);
  End(kUnderA);
  const float held = EntryOf(kDuckerA);
  EXPECT_GT(held, -6.0f);
  Frame(2);
  EXPECT_NEAR(EntryOf(kDuckerA), held, 0.01f);
  Frame(3);
  EXPECT_EQ(EntryOf(kDuckerA), 0.0f);
}

TEST_F(Ducking, ABusWithoutRulesPostsNoReleaseAction) {
  SndBusDesc quiet;
  quiet.parentBusID = kMaster;
  quiet.recoveryMs = 500;
  LoadScene(quiet);
  ASSERT_TRUE(Play(kUnderA));
  End(kUnderA);
  EXPECT_EQ(Bus(kDuckerA)->GetDuckState(), SndDuckState::Idle);
  EXPECT_EQ(audio.GetNumPending(), 0u);
}

TEST_F(Ducking, AHundredBusesDuckOneTargetAndA101stMakesNoEntry) {
  std::vector<SndBankItemDesc> items = {BusItem(kMaster, {}), BusItem(kTarget, Target())};
  for (uint32_t i = 0; i < 101; ++i) {
    items.push_back(BusItem(1000 + i, Ducker(-0.1f)));
    items.push_back(Mixer(3000 + i, 1000 + i));
  }
  ASSERT_EQ(LoadKept(items), SND_Success);
  for (uint32_t i = 0; i < 101; ++i) {
    ASSERT_TRUE(Play(3000 + i));
  }
  EXPECT_EQ(Bus(kTarget)->GetNumDuckEntries(), 100u);
  EXPECT_EQ(Bus(kTarget)->GetDuckEntry(1100), nullptr);
  for (uint32_t i = 0; i < 101; ++i) {
    End(3000 + i);
  }
}

TEST_F(Ducking, ADuckEntryTellsItsBusOfEveryChangeOfTheTotalAndEndsItsFade) {
  LoadScene(Ducker(-6.0f));
  ASSERT_TRUE(Play(kUnderA));
  auto* const entry = const_cast<SndDuckItem*>(Bus(kTarget)->GetDuckEntry(kDuckerA));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->m_pBus, Bus(kTarget));
  entry->TransUpdateValue(kSndTransitionDuck, -4.0f, false);
  EXPECT_FLOAT_EQ(Told(), -4.0f);
  // Under the floor the total does not move: nothing is told.
  ASSERT_TRUE(Play(kUnderB));
  const size_t calls = lowerEngine.calls.size();
  entry->TransUpdateValue(kSndTransitionDuck, -5.0f, true);
  EXPECT_EQ(lowerEngine.calls.size(), calls);
  EXPECT_EQ(Duck(), -12.0f);
  End(kUnderB);
  End(kUnderA);

  // An entry's running fade goes with its Term.
  SndDuckItem item;
  ASSERT_EQ(item.Init(Bus(kTarget)), SND_Success);
  EXPECT_EQ(item.m_volume, 0.0f);
  EXPECT_EQ(item.m_pTransition, nullptr);
  SndTransitionParameters parameters;
  parameters.user = &item;
  parameters.targetParameter = kSndTransitionDuck;
  parameters.startValue = -4.0f;
  parameters.targetValue = 0.0f;
  parameters.durationMs = 1000;
  parameters.shape = 4;
  parameters.dBMode = true;
  item.m_pTransition = transitions.AddTransitionToList(parameters, true, SndTransitionList::Fades);
  ASSERT_NE(item.m_pTransition, nullptr);
  ASSERT_EQ(item.Term(), SND_Success);
  EXPECT_EQ(item.m_pTransition, nullptr);
  Frame(1);
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u);
}

// ---- limits --------------------------------------------------------------------------

class BusLimits : public quill::test::BusTest {
protected:
  // Each play also joins the renderer's playing list, so that kills find it.
  bool PlayListed(SndUniqueID nodeID, float priority = 50.0f) {
    renderer.playing.push_back({Node(nodeID), nullptr, priority});
    return Play(nodeID, priority);
  }
};

TEST_F(BusLimits, ALimitOverTheBusStopsTheLowestAndLoweringItStopsTheSurplus) {
  SndBusDesc limited;
  limited.maxInstances = 3;
  limited.limitHere = 1;
  ASSERT_EQ(LoadKept({BusItem(kMaster, {}),
                      BusItem(520,
                              [&] {
                                SndBusDesc d = limited;
                                d.parentBusID = kMaster;
                                return d;
                              }()),
                      Mixer(820, 520)}),
            SND_Success);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(PlayListed(820, 40.0f + static_cast<float>(i)));
  }
  EXPECT_TRUE(renderer.requests.empty());
  EXPECT_EQ(Bus(520)->GetBusPlayCount(), 3u);
  EXPECT_TRUE(PlayListed(820, 60.0f));
  ASSERT_EQ(renderer.requests.size(), 1u);
  EXPECT_EQ(renderer.requests[0].scopeNodeID, 520u);
  EXPECT_EQ(renderer.requests[0].gameObj, nullptr);
  EXPECT_EQ(renderer.killed[0].priority, 40.0f);
  End(820); // the killed instance's count goes back
  renderer.requests.clear();
  Bus(520)->SetMaxNumInstances(1, nullptr);
  ASSERT_EQ(renderer.requests.size(), 2u);
  EXPECT_EQ(renderer.requests[0].priority, kSndPriorityAboveAll);
  EXPECT_EQ(Bus(520)->GetMaxNumInstances(), 1u);
  // A change for one game object does nothing on a bus.
  renderer.requests.clear();
  CSndRegisteredObj* const obj = Register(42);
  Bus(520)->SetMaxNumInstances(0, obj);
  EXPECT_EQ(Bus(520)->GetMaxNumInstances(), 1u);
  for (int i = 0; i < 3; ++i) {
    End(820);
  }
}

// A game parameter that lifted the limit (0, none) and then sets one below what plays
// stops the surplus at once, as lowering any other limit does.
TEST_F(BusLimits, ALimitSetAfterNoneStopsTheSurplus) {
  constexpr uint32_t kLimitParameter = 140;
  SndBusDesc limited;
  limited.parentBusID = kMaster;
  limited.maxInstances = 3;
  limited.limitHere = 1;
  limited.curves = {quill::tools::LinearCurve(kLimitParameter, SndParam_MaxInstances, 1, 10.0f)};
  ASSERT_EQ(LoadKept({BusItem(kMaster, {}), BusItem(520, limited), Mixer(820, 520)}), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kLimitParameter, 0.0f, nullptr), SND_Success); // no limit
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(PlayListed(820, 40.0f + static_cast<float>(i)));
  }
  EXPECT_TRUE(renderer.requests.empty());
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kLimitParameter, 20.0f, nullptr), SND_Success); // 2
  EXPECT_EQ(renderer.requests.size(), 3u) << "five play under a limit of two";
  for (const auto& request : renderer.requests) {
    EXPECT_EQ(request.priority, kSndPriorityAboveAll);
  }
  for (int i = 0; i < 5; ++i) {
    End(820);
  }
}

TEST_F(BusLimits, AnInstanceIsCountedOnceByTheNearestCountingBus) {
  SndBusDesc parent;
  parent.parentBusID = kMaster;
  parent.maxInstances = 1;
  parent.limitHere = 1;
  SndBusDesc counting;
  counting.parentBusID = 530;
  counting.maxInstances = 5;
  counting.limitHere = 1;
  SndBusDesc passing;
  passing.parentBusID = 530;
  ASSERT_EQ(LoadKept({BusItem(kMaster, {}), BusItem(530, parent), BusItem(531, counting),
                      BusItem(532, passing), Mixer(831, 531), Mixer(832, 532)}),
            SND_Success);
  ASSERT_TRUE(PlayListed(831));
  ASSERT_TRUE(PlayListed(831));
  EXPECT_EQ(Bus(531)->GetBusPlayCount(), 2u);
  EXPECT_EQ(Bus(530)->GetBusPlayCount(), 0u);
  EXPECT_TRUE(renderer.requests.empty());
  // Under a bus that does not count its own, the parent counts.
  ASSERT_TRUE(PlayListed(832));
  EXPECT_EQ(Bus(532)->GetBusPlayCount(), 0u);
  EXPECT_EQ(Bus(530)->GetBusPlayCount(), 1u);
  PlayListed(832);
  ASSERT_EQ(renderer.requests.size(), 1u);
  EXPECT_EQ(renderer.requests[0].scopeNodeID, 530u);
  End(832);
  End(832);
  EXPECT_EQ(Bus(530)->GetBusPlayCount(), 0u);
  End(831);
  End(831);
  EXPECT_EQ(Bus(531)->GetBusPlayCount(), 0u);
  EXPECT_FALSE(Bus(531)->IsActive());
}

// ---- what a bus adds ----------------------------------------------------------------

class BusParameters : public quill::test::BusTest {};

TEST_F(BusParameters, AMixingBusKeepsItsVolumeForTheMixAndAPlainBusGivesItToTheVoice) {
  SndBusDesc mixing;
  mixing.parentBusID = kMaster;
  mixing.submix = 1;
  mixing.volume = -3.0f;
  mixing.lfe = -1.0f;
  mixing.pitch = 100.0f;
  SndBusDesc plain;
  plain.parentBusID = 540;
  plain.volume = -2.0f;
  plain.pitch = 50.0f;
  plain.lpf = 10.0f;
  SndBusDesc ducker;
  ducker.parentBusID = kMaster;
  ducker.duckRules = {{541, -6.0f, 0, 0, 4}};
  ASSERT_EQ(LoadKept({BusItem(kMaster, {}), BusItem(540, mixing), BusItem(541, plain), BusItem(542, ducker),
                      Mixer(840, 541), Mixer(842, 542)}),
            SND_Success);
  CSndBus* const plainBus = Bus(541);
  CSndBus* const mixingBus = Bus(540);
  EXPECT_FLOAT_EQ(plainBus->GetAccumulatedVolume(0), -2.0f); // stops below the mixing parent
  EXPECT_FLOAT_EQ(plainBus->GetAccumulatedVolume(1), -5.0f);
  EXPECT_FLOAT_EQ(mixingBus->GetAccumulatedLfe(0), -1.0f);
  lowerEngine.calls.clear();
  mixingBus->RefreshLowerEngineVolumes();
  EXPECT_FLOAT_EQ(lowerEngine.Sum("volume 540"), -3.0f);
  EXPECT_FLOAT_EQ(lowerEngine.Sum("lfe 540"), -1.0f);
  EXPECT_EQ(lowerEngine.Count("volume 541"), 0); // not a mixing bus

  const auto gather = [&](CSndMuteMap* muteMap) {
    SndAudioParams params;
    Node(840)->GetAudioParameters(params, kSndAudioParamAll, nullptr, muteMap, nullptr, true);
    return params;
  };
  SndAudioParams params = gather(nullptr);
  EXPECT_FLOAT_EQ(params.volume, -2.0f);
  EXPECT_FLOAT_EQ(params.lfe, 0.0f);
  EXPECT_FLOAT_EQ(params.pitch, 150.0f);
  EXPECT_FLOAT_EQ(params.lpf, 10.0f);

  // A duck on the plain bus reaches the voice's volume and LFE.
  ASSERT_TRUE(Play(842));
  EXPECT_FLOAT_EQ(plainBus->GetAccumulatedVolume(0), -8.0f);
  params = gather(nullptr);
  EXPECT_FLOAT_EQ(params.volume, -8.0f);
  EXPECT_FLOAT_EQ(params.lfe, -6.0f);
  End(842);

  // A muted bus puts its mute level into the voice's mute map.
  mixingBus->Mute(nullptr, 4, 0);
  CSndMuteMap muteMap;
  gather(&muteMap);
  ASSERT_EQ(muteMap.Count(), 1u);
  EXPECT_EQ(muteMap[0].ratio, 0.0f);
  mixingBus->Unmute(nullptr, 4, 0);
  muteMap.Term();

  // Set and reset work on the bus's global record; a game object of its own has none.
  plainBus->SetVolume(nullptr, 1, -6.0f, 4, 0);
  EXPECT_FLOAT_EQ(gather(nullptr).volume, -6.0f);
  EXPECT_FLOAT_EQ(plainBus->GetAccumulatedVolume(0), -6.0f);
  CSndRegisteredObj* const obj = Register(43);
  plainBus->SetVolume(obj, 1, -20.0f, 4, 0);
  EXPECT_FLOAT_EQ(gather(nullptr).volume, -6.0f);
  plainBus->ResetVolume(4, 0);
  EXPECT_FLOAT_EQ(gather(nullptr).volume, -2.0f);
}

TEST_F(BusParameters, ABusPreparesAndListsItsChildren) {
  SndBusDesc plain;
  plain.parentBusID = kMaster;
  ASSERT_EQ(LoadKept({BusItem(kMaster, {}), BusItem(560, plain), Mixer(860, 560), Mixer(861, 560)}),
            SND_Success);
  EXPECT_EQ(Bus(560)->PrepareData(), SND_Success);
  Bus(560)->UnPrepareData();
  EXPECT_EQ(Bus(kMaster)->PrepareData(), SND_Success);
  Bus(kMaster)->UnPrepareData();
  SndChildInfo info[4];
  uint32_t count = 0;
  ASSERT_EQ(Bus(kMaster)->GetChildrenInfo(4, info, count, 0), SND_Success);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(info[0].childID, 560u);
  EXPECT_EQ(info[1].parentID, 560u);
  EXPECT_EQ(info[1].depth, 1u);
}

TEST_F(BusParameters, AMixingBusTellsTheLowerEngineOfItsVolumeAndEffects) {
  SndBusDesc mixing;
  mixing.parentBusID = kMaster;
  mixing.submix = 1;
  ASSERT_EQ(LoadKept({BusItem(kMaster, {}), BusItem(550, mixing), Mixer(850, 550)}), SND_Success);
  lowerEngine.calls.clear();
  Bus(550)->SetBusVolume(-4.0f);
  EXPECT_FLOAT_EQ(lowerEngine.Sum("add volume 550"), -4.0f);
  Bus(kMaster)->SetBusVolume(-2.0f); // not mixing: its voices hear it instead
  EXPECT_EQ(lowerEngine.Count("add master volume"), 0);
  ASSERT_EQ(Bus(550)->SetFX(1, 0x900, true), SND_Success);
  EXPECT_EQ(lowerEngine.Count("fx 550 1 2304 set"), 1);
  ASSERT_EQ(Bus(550)->SetFXBypass(0x2, 0x2), SND_Success);
  EXPECT_EQ(lowerEngine.Count("bypass 550 2/2"), 1);
  ASSERT_EQ(Bus(kMaster)->SetFX(0, 0x901, false), SND_Success);
  EXPECT_EQ(lowerEngine.Count("fx master 0 2305"), 1);
  EXPECT_TRUE(Bus(kMaster)->NeedsSubmix());
  Bus(kMaster)->SetBusVolume(-3.0f);
  EXPECT_FLOAT_EQ(lowerEngine.Sum("add master volume"), -1.0f);
}

// ---- states -------------------------------------------------------------------------

// A state of a bank whose offsets are no finite numbers, set on a mixing bus: the bus
// keeps its own values, as a node keeps them when its own record holds such numbers.
struct BadStateCase {
  const char* name;
  float volume, lfe, pitch, lpf;
};

class BusBadState : public quill::test::BusTest, public ::testing::WithParamInterface<BadStateCase> {};

TEST_P(BusBadState, LeavesTheBusAtItsOwnValues) {
  constexpr uint32_t kGroup = 70;
  constexpr uint32_t kBadState = 2;
  constexpr SndUniqueID kBadStateObject = 702;
  ASSERT_EQ(engine->stateMgr->AddStateGroup(kGroup), SND_Success);
  const BadStateCase& c = GetParam();
  SndBusDesc mixing;
  mixing.parentBusID = kMaster;
  mixing.submix = 1;
  mixing.volume = -6.0f;
  mixing.stateGroups = quill::tools::StateGroupsPart({{kGroup, 0, {{kBadState, kBadStateObject}}}});
  ASSERT_EQ(LoadKept({quill::tools::StateItem(kBadStateObject, c.volume, c.lfe, c.pitch, c.lpf),
                      BusItem(kMaster, {}), BusItem(kTarget, mixing), Mixer(kUnderA, kTarget)}),
            SND_Success);
  lowerEngine.calls.clear();
  g_pStateMgr->SetStateInternal(kGroup, kBadState, false, false);
  Frame(2);
  EXPECT_FLOAT_EQ(Bus(kTarget)->GetAccumulatedVolume(0), -6.0f);
  EXPECT_FLOAT_EQ(Bus(kTarget)->GetAccumulatedLfe(0), 0.0f);
  for (const auto& call : lowerEngine.calls) {
    EXPECT_TRUE(std::isfinite(call.value)) << call.what;
  }
  SndAudioParams params;
  Node(kUnderA)->GetAudioParameters(params, kSndAudioParamAll, nullptr, nullptr, nullptr, true);
  EXPECT_FLOAT_EQ(params.pitch, 0.0f);
  EXPECT_FLOAT_EQ(params.lpf, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Buses, BusBadState,
    ::testing::Values(BadStateCase{"VolumeNaN", std::nanf(""), 0.0f, 0.0f, 0.0f},
                      BadStateCase{"LfeInfinite", 0.0f, std::numeric_limits<float>::infinity(), 0.0f, 0.0f},
                      BadStateCase{"PitchAndLowPassNaN", 0.0f, 0.0f, std::nanf(""), std::nanf("")},
                      BadStateCase{"VolumeBelowAnyLevel", -std::numeric_limits<float>::infinity(), 0.0f, 0.0f,
                                   0.0f}),
    [](const ::testing::TestParamInfo<BadStateCase>& info) { return std::string(info.param.name); });

} // namespace
