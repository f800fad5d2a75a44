// What a playing instance gathers up the hierarchy, and what the real game-parameter
// manager makes nodes tell their instances: four nodes (a sound under two containers,
// and a bus that the sound or the middle container routes to) read from writer-made
// records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "platform/system/Random.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "support/sound/SndSyncFakes.h"

namespace {

using quill::test::FakePlaybackInstance;
using quill::test::NodeTest;
using quill::tools::LinearCurve;
using quill::tools::NodeBaseRecord;
using quill::tools::SndNodeBaseDesc;
using quill::tools::SndNodeCurveDesc;
using quill::tools::SndTestBus;
using quill::tools::SndTestContainer;
using quill::tools::SndTestNotice;
using quill::tools::SndTestSound;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Game parameters of the tests.
constexpr uint32_t kDistance = 100; // the sound's volume (0 to -10 dB) and the bus's (0 to -20 dB)
constexpr uint32_t kSpeed = 101;    // the middle container's pitch (0 to +1200 cents)
constexpr uint32_t kBroken = 102;   // the sound's low-pass, through a curve of NaN points
constexpr uint32_t kWind = 103;     // the sound's volume too (0 to -6 dB)

enum class Route { Sound, Middle };

// top 10 (-3 dB, LFE -1 dB, low-pass 1) > middle 11 (-2 dB, pitch -50, low-pass 5, pitch
// curve) > sound 12 (-1 dB, LFE -2 dB, pitch 100, low-pass 10, volume curves); bus 20
// (-4 dB, LFE -0.5 dB, pitch 7, low-pass 2, volume curve).
class FourNodesTest : public NodeTest {
protected:
  void Build(Route route, const std::vector<SndNodeCurveDesc>& moreSoundCurves = {}) {
    top = SndTestContainer::Create(10);
    middle = SndTestContainer::Create(11);
    sound = SndTestSound::Create(12);
    bus = SndTestBus::Create(20);
    bus->SetBase(-40, -5, 7, 2);
    ASSERT_EQ(quill::tools::ReadNodeCurves(*bus, {LinearCurve(kDistance, SndParam_Volume, 1, -20.0f)}),
              SND_Success);

    SndNodeBaseDesc topDesc;
    topDesc.volume.value = -3.0f;
    topDesc.lfe.value = -1.0f;
    topDesc.lpf.value = 1.0f;
    ASSERT_EQ(Read(*top, NodeBaseRecord(topDesc, false)), SND_Success);

    SndNodeBaseDesc middleDesc;
    middleDesc.parentID = 10;
    middleDesc.outputBusID = route == Route::Middle ? 20 : 0;
    middleDesc.volume.value = -2.0f;
    middleDesc.pitch.value = -50.0f;
    middleDesc.lpf.value = 5.0f;
    middleDesc.curves = {LinearCurve(kSpeed, SndParam_Pitch, 1, 1200.0f)};
    ASSERT_EQ(Read(*middle, NodeBaseRecord(middleDesc, false)), SND_Success);

    SndNodeBaseDesc soundDesc;
    soundDesc.parentID = 11;
    soundDesc.outputBusID = route == Route::Sound ? 20 : 0;
    soundDesc.volume.value = -1.0f;
    soundDesc.lfe.value = -2.0f;
    soundDesc.pitch.value = 100.0f;
    soundDesc.lpf.value = 10.0f;
    soundDesc.curves = {LinearCurve(kDistance, SndParam_Volume, 1, -10.0f),
                        LinearCurve(kWind, SndParam_Volume, 3, -6.0f)};
    SndNodeCurveDesc broken = LinearCurve(kBroken, SndParam_Lpf, 2, kNaN);
    broken.points[0].y = kNaN;
    soundDesc.curves.push_back(broken);
    soundDesc.curves.insert(soundDesc.curves.end(), moreSoundCurves.begin(), moreSoundCurves.end());
    ASSERT_EQ(Read(*sound, NodeBaseRecord(soundDesc, false)), SND_Success);
  }
  void TearDown() override {
    for (CSndParameterNodeBase* node :
         {static_cast<CSndParameterNodeBase*>(sound), static_cast<CSndParameterNodeBase*>(middle),
          static_cast<CSndParameterNodeBase*>(top), static_cast<CSndParameterNodeBase*>(bus)}) {
      if (node != nullptr) {
        node->Release();
      }
    }
    NodeTest::TearDown();
  }

  SndAudioParams Gather(CSndRegisteredObj* gameObj, uint32_t mask = kSndAudioParamAll, bool busPending = true,
                        SndAudioParams* ranges = nullptr) {
    SndAudioParams params;
    EXPECT_EQ(sound->GetAudioParameters(params, mask, gameObj, nullptr, ranges, busPending), SND_Success);
    return params;
  }

  static void Set(uint32_t rtpcID, float value, CSndRegisteredObj* gameObj = nullptr) {
    ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(rtpcID, value, gameObj), SND_Success);
  }

  SndTestContainer* top = nullptr;
  SndTestContainer* middle = nullptr;
  SndTestSound* sound = nullptr;
  SndTestBus* bus = nullptr;
  CSndRegisteredObj objectG{1};
  CSndRegisteredObj objectH{2};
};

// ---- a table of gatherings ----------------------------------------------------------

struct GatherCase {
  const char* name;
  Route route;
  bool busPending;
  uint32_t mask;
  bool forObjectG; // else for no game object
  SndAudioParams expected;
};

void PrintTo(const GatherCase& c, std::ostream* os) {
  *os << c.name;
}

class GatherTest : public FourNodesTest, public ::testing::WithParamInterface<GatherCase> {};

// Game parameters: the distance is 50 globally and 100 for G, the speed 25 globally.
// For G the sound's curve gives -10 dB, for no object -5; the bus follows global values
// only, -10 dB; the middle's pitch curve +300 cents.
TEST_P(GatherTest, AddsTheTermsOfEveryNodeOnTheWay) {
  const GatherCase& c = GetParam();
  Build(c.route);
  Set(kDistance, 50.0f);
  Set(kDistance, 100.0f, &objectG);
  Set(kSpeed, 25.0f);
  Set(kBroken, 50.0f);
  const SndAudioParams got = Gather(c.forObjectG ? &objectG : nullptr, c.mask, c.busPending);
  EXPECT_NEAR(got.volume, c.expected.volume, 1e-4);
  EXPECT_NEAR(got.lfe, c.expected.lfe, 1e-4);
  EXPECT_NEAR(got.pitch, c.expected.pitch, 1e-4);
  EXPECT_NEAR(got.lpf, c.expected.lpf, 1e-4) << "the NaN curve adds nothing";
}

const GatherCase kGatherCases[] = {
    {"the_sounds_bus_with_the_bus_pending",
     Route::Sound,
     true,
     kSndAudioParamAll,
     true,
     {-30.0f, -3.5f, 357.0f, 18.0f}},
    {"the_sounds_bus_without_the_bus_pending",
     Route::Sound,
     false,
     kSndAudioParamAll,
     true,
     {-16.0f, -3.0f, 350.0f, 16.0f}},
    {"the_middles_bus_with_the_bus_pending",
     Route::Middle,
     true,
     kSndAudioParamAll,
     true,
     {-30.0f, -3.5f, 357.0f, 18.0f}},
    {"the_middles_bus_without_the_bus_pending",
     Route::Middle,
     false,
     kSndAudioParamAll,
     true,
     {-16.0f, -3.0f, 350.0f, 16.0f}},
    {"volume_only", Route::Sound, true, kSndAudioParamVolume, true, {-30.0f, 0.0f, 0.0f, 0.0f}},
    {"pitch_and_low_pass_only",
     Route::Sound,
     true,
     kSndAudioParamPitch | kSndAudioParamLpf,
     true,
     {0.0f, 0.0f, 357.0f, 18.0f}},
    {"lfe_only", Route::Middle, true, kSndAudioParamLfe, true, {0.0f, -3.5f, 0.0f, 0.0f}},
    {"no_game_object_takes_the_global_value",
     Route::Sound,
     true,
     kSndAudioParamAll,
     false,
     {-25.0f, -3.5f, 357.0f, 18.0f}},
};

INSTANTIATE_TEST_SUITE_P(FourNodes, GatherTest, ::testing::ValuesIn(kGatherCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- ranges -------------------------------------------------------------------------

// Each node draws from each of its ranges, LFE, pitch, low-pass, then volume, into the
// range record; an empty range draws nothing. The sound has volume and pitch ranges,
// the middle a low-pass range.
TEST_F(FourNodesTest, RangesDrawInOrderWithTheSeededGenerator) {
  top = SndTestContainer::Create(10);
  middle = SndTestContainer::Create(11);
  sound = SndTestSound::Create(12);
  SndNodeBaseDesc middleDesc;
  middleDesc.parentID = 10;
  middleDesc.lpf = {0.0f, 0.0f, 10.0f};
  ASSERT_EQ(Read(*middle, NodeBaseRecord(middleDesc, false)), SND_Success);
  SndNodeBaseDesc soundDesc;
  soundDesc.parentID = 11;
  soundDesc.volume = {0.0f, -3.0f, 0.0f};
  soundDesc.pitch = {0.0f, -100.0f, 100.0f};
  ASSERT_EQ(Read(*sound, NodeBaseRecord(soundDesc, false)), SND_Success);

  plat::SRand(7);
  const float r1 = static_cast<float>(plat::Rand());
  const float r2 = static_cast<float>(plat::Rand());
  const float r3 = static_cast<float>(plat::Rand());
  const float r4 = static_cast<float>(plat::Rand());
  plat::SRand(7);
  SndAudioParams ranges;
  const SndAudioParams params = Gather(nullptr, kSndAudioParamAll, false, &ranges);
  EXPECT_FLOAT_EQ(ranges.pitch, -100.0f + r1 * (1.0f / 32767.0f) * 200.0f);
  EXPECT_FLOAT_EQ(ranges.volume, -3.0f + r2 * (1.0f / 32767.0f) * 3.0f);
  EXPECT_FLOAT_EQ(ranges.lpf, r3 * (1.0f / 32767.0f) * 10.0f);
  EXPECT_EQ(ranges.lfe, 0.0f);
  EXPECT_EQ(params.volume, 0.0f) << "ranges go to their own record";
  EXPECT_EQ(static_cast<float>(plat::Rand()), r4) << "three draws, no more";

  plat::SRand(7);
  Gather(nullptr);
  EXPECT_EQ(static_cast<float>(plat::Rand()), r1) << "a gathering without ranges draws nothing";
}

// ---- notifications through the real manager ----------------------------------------

// Whatever moves, each instance's deltas add up to what it would gather now: the sound's
// own curves for its object or globally (sparing objects with values of their own), the
// bus's for global values only, the middle's pitch, and the sound's volume driven by two
// game parameters at once (each move tells only the change of its own curves).
TEST_F(FourNodesTest, TheInstancesDeltasAddUpToWhatTheyGather) {
  Build(Route::Sound);
  FakePlaybackInstance forG(&objectG);
  FakePlaybackInstance forH(&objectH);
  ASSERT_TRUE(sound->AddPlaybackInstance(forG));
  ASSERT_TRUE(sound->AddPlaybackInstance(forH));
  struct Start {
    SndAudioParams g;
    SndAudioParams h;
  } start{Gather(&objectG), Gather(&objectH)};

  auto sum = [](const FakePlaybackInstance& instance, uint32_t property) {
    float total = 0.0f;
    for (const auto& delta : instance.deltas) {
      if (delta.paramID == property) {
        total += delta.value;
      }
    }
    return total;
  };
  auto expectConsistent = [&](const char* step) {
    const SndAudioParams g = Gather(&objectG);
    const SndAudioParams h = Gather(&objectH);
    EXPECT_NEAR(start.g.volume + sum(forG, SndParam_Volume), g.volume, 1e-4) << step;
    EXPECT_NEAR(start.h.volume + sum(forH, SndParam_Volume), h.volume, 1e-4) << step;
    EXPECT_NEAR(start.g.pitch + sum(forG, SndParam_Pitch), g.pitch, 1e-3) << step;
    EXPECT_NEAR(start.h.pitch + sum(forH, SndParam_Pitch), h.pitch, 1e-3) << step;
    for (const auto* instance : {&forG, &forH}) {
      for (const auto& delta : instance->deltas) {
        EXPECT_TRUE(std::isfinite(delta.value)) << step;
      }
    }
  };

  Set(kDistance, 50.0f);
  expectConsistent("distance 50 everywhere");
  Set(kDistance, 100.0f, &objectG);
  expectConsistent("distance 100 for G");
  Set(kWind, 50.0f);
  expectConsistent("wind 50, a second curve on the volume");
  Set(kDistance, 0.0f);
  expectConsistent("distance 0 everywhere but G");
  Set(kWind, 100.0f, &objectH);
  expectConsistent("wind 100 for H");
  Set(kSpeed, 25.0f);
  expectConsistent("speed 25 on the middle node");
  Set(kBroken, 80.0f);
  expectConsistent("the NaN curve moves");
  g_pRTPCMgr->ResetRTPC(kDistance, &objectG);
  expectConsistent("G's own distance reset");

  EXPECT_EQ(sound->RemovePlaybackInstance(forG), SND_Success);
  EXPECT_EQ(sound->RemovePlaybackInstance(forH), SND_Success);
}

TEST_F(FourNodesTest, AGlobalChangeSparesTheObjectsWithValuesOfTheirOwn) {
  Build(Route::Sound);
  Set(kDistance, 100.0f, &objectG);
  sound->notices.clear();
  Set(kDistance, 50.0f);
  // The sound hears its own curve, sparing G, and the bus's, handed down whole (the bus
  // follows global values only); the manager tells them in an order of its own.
  ASSERT_EQ(sound->notices.size(), 2u);
  const bool ownFirst = !sound->notices[0].except.empty();
  const SndTestNotice& own = sound->notices[ownFirst ? 0 : 1];
  const SndTestNotice& fromBus = sound->notices[ownFirst ? 1 : 0];
  EXPECT_EQ(own.gameObj, nullptr);
  EXPECT_EQ(own.except, (std::vector<CSndRegisteredObj*>{&objectG}));
  EXPECT_FLOAT_EQ(own.value, -5.0f);
  EXPECT_TRUE(fromBus.except.empty());
  EXPECT_FLOAT_EQ(fromBus.value, -10.0f);
}

TEST_F(FourNodesTest, BusesHearGlobalChangesOnly) {
  Build(Route::Sound);
  Set(kDistance, 100.0f, &objectG);
  EXPECT_TRUE(bus->notices.empty());
  Set(kDistance, 50.0f);
  ASSERT_EQ(bus->notices.size(), 1u);
  EXPECT_FLOAT_EQ(bus->notices[0].value, -10.0f);
  EXPECT_EQ(bus->notices[0].except.size(), 0u);
}

// Curves of parameters 0 and 32, 4 and 36 are told apart: taking out the curve of one
// leaves the other driven (a bit per parameter number modulo 32 would clear both).
TEST_F(FourNodesTest, UnsettingACurveKeepsEveryOtherParametersBit) {
  Build(Route::Sound,
        {LinearCurve(110, 4, 10, 1.0f), LinearCurve(111, 36, 11, 1.0f), LinearCurve(112, 32, 12, 1.0f)});
  ASSERT_TRUE(sound->IsRTPCDriven(4));
  ASSERT_TRUE(sound->IsRTPCDriven(36));
  ASSERT_TRUE(sound->IsRTPCDriven(32));
  Set(kDistance, 50.0f);
  const float volume = Gather(nullptr).volume;
  const uint32_t recalcs = sound->recalcs;

  sound->UnsetRTPC(36, 11);
  EXPECT_FALSE(sound->IsRTPCDriven(36));
  EXPECT_TRUE(sound->IsRTPCDriven(4));
  sound->UnsetRTPC(32, 12);
  EXPECT_FALSE(sound->IsRTPCDriven(32));
  EXPECT_TRUE(sound->IsRTPCDriven(SndParam_Volume));
  EXPECT_FLOAT_EQ(Gather(nullptr).volume, volume) << "the volume curve still counts";
  EXPECT_EQ(sound->recalcs, recalcs + 2);

  // Two curves on one parameter: the first taken out leaves it driven.
  sound->UnsetRTPC(SndParam_Volume, 1);
  EXPECT_TRUE(sound->IsRTPCDriven(SndParam_Volume));
  sound->UnsetRTPC(SndParam_Volume, 3);
  EXPECT_FALSE(sound->IsRTPCDriven(SndParam_Volume));
}

// ---- the other parameters -----------------------------------------------------------

struct LimitCase {
  const char* name;
  float curveAt100;
  uint16_t expected;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

class InstanceLimitCurveTest : public NodeTest, public ::testing::WithParamInterface<LimitCase> {};

// The game parameter of the instance limit becomes a 16-bit count by saturation,
// truncated, NaN as 0: for the node's limit and for a game object's.
TEST_P(InstanceLimitCurveTest, BecomesASixteenBitLimit) {
  const LimitCase& c = GetParam();
  SndTestSound* const sound = SndTestSound::Create(1);
  SndNodeBaseDesc desc;
  desc.curves = {LinearCurve(120, SndParam_MaxInstances, 1, c.curveAt100)};
  if (std::isnan(c.curveAt100)) {
    desc.curves[0].points[0].y = kNaN;
  }
  ASSERT_EQ(Read(*sound, NodeBaseRecord(desc, false)), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(120, 100.0f, nullptr), SND_Success);
  EXPECT_EQ(sound->GetMaxNumInstances(), c.expected);

  CSndRegisteredObj object(3);
  uint32_t freed = 0;
  ASSERT_TRUE(sound->IncrementPlayCount(50.0f, &object, kSndCountAllRoutes, freed, false));
  ASSERT_NE(sound->GetInstanceCount(&object), nullptr);
  EXPECT_EQ(sound->GetInstanceCount(&object)->limit, c.expected);
  sound->DecrementPlayCount(&object, kSndCountAllRoutes);
  sound->Release();
}

const LimitCase kLimitCases[] = {
    {"three", 3.0f, 3},
    {"truncated", 2.9f, 2},
    {"above_the_range", 1e6f, 65535},
    {"below_the_range", -5.0f, 0},
    {"not_a_number", kNaN, 0},
};

INSTANTIATE_TEST_SUITE_P(Nodes, InstanceLimitCurveTest, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NodeTest, BypassPriorityAndPositioningParametersReachTheirNotifications) {
  SndTestSound* const sound = SndTestSound::Create(1);
  FakePlaybackInstance instance;
  ASSERT_TRUE(sound->AddPlaybackInstance(instance));
  SndNodeBaseDesc desc;
  desc.curves = {
      LinearCurve(130, SndParam_BypassFx0 + 1, 1, 1.0f), LinearCurve(131, SndParam_BypassAllFx, 2, 1.0f),
      LinearCurve(132, SndParam_Priority, 3, 80.0f), LinearCurve(133, SndParam_PanLeftRight, 4, -100.0f)};
  ASSERT_EQ(Read(*sound, NodeBaseRecord(desc, false)), SND_Success);
  sound->notices.clear();

  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(130, 100.0f, nullptr), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(131, 50.0f, nullptr), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(130, 0.0f, nullptr), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(132, 50.0f, nullptr), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(133, 50.0f, nullptr), SND_Success);
  ASSERT_EQ(sound->notices.size(), 5u);
  EXPECT_EQ(instance.bypasses,
            (std::vector<std::pair<uint32_t, uint32_t>>{{0x2, 0x2}, {0x10, 0x10}, {0x0, 0x2}}));
  EXPECT_EQ(sound->notices[3].kind, SndTestNotice::Kind::Param);
  EXPECT_EQ(sound->notices[3].id, uint32_t{SndParam_Priority});
  EXPECT_FLOAT_EQ(sound->notices[3].value, 40.0f) << "the new priority, not a change";
  EXPECT_FLOAT_EQ(sound->GetPriority(nullptr).priority, 40.0f);
  ASSERT_EQ(instance.params.size(), 1u);
  EXPECT_EQ(instance.params[0].paramID, uint32_t{SndParam_PanLeftRight});
  EXPECT_FLOAT_EQ(instance.params[0].value, -50.0f);
  EXPECT_EQ(sound->RemovePlaybackInstance(instance), SND_Success);
  sound->Release();
}

// A value handed on whole (not as a change) sums the curves of every game parameter that
// drives it, whichever of them moved.
TEST_F(NodeTest, AValueDrivenByTwoGameParametersIsHandedOnWhole) {
  SndTestSound* const sound = SndTestSound::Create(1);
  SndNodeBaseDesc desc;
  desc.curves = {LinearCurve(132, SndParam_Priority, 3, 80.0f),
                 LinearCurve(134, SndParam_Priority, 5, 10.0f)};
  ASSERT_EQ(Read(*sound, NodeBaseRecord(desc, false)), SND_Success);
  sound->notices.clear();
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(134, 100.0f, nullptr), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(132, 50.0f, nullptr), SND_Success);
  ASSERT_EQ(sound->notices.size(), 2u);
  EXPECT_FLOAT_EQ(sound->notices[0].value, 10.0f);
  EXPECT_FLOAT_EQ(sound->notices[1].value, 50.0f);
  EXPECT_FLOAT_EQ(sound->GetPriority(nullptr).priority, 50.0f);
  sound->Release();
}

// A node whose priority follows its parent's hands no priority on.
TEST_F(NodeTest, OnlyTheNodeThatDecidesThePriorityTellsItsChange) {
  SndTestContainer* const parent = SndTestContainer::Create(1);
  SndTestSound* const sound = SndTestSound::Create(2);
  SndNodeBaseDesc desc;
  desc.parentID = 1;
  desc.curves = {LinearCurve(132, SndParam_Priority, 3, 80.0f)};
  ASSERT_EQ(Read(*sound, NodeBaseRecord(desc, false)), SND_Success);
  sound->notices.clear();
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(132, 50.0f, nullptr), SND_Success);
  EXPECT_TRUE(sound->notices.empty());
  sound->Release();
  parent->Release();
}

// Motion volume: the stored value, or the driving curve's in its place, plus a draw from
// the node's range; motion low-pass: the stored value plus the curve's. The loop-count
// modifier draws from its own range.
TEST_F(NodeTest, MotionValuesAndTheLoopModifier) {
  SndTestBus* const motionBus = SndTestBus::Create(9, true);
  SndTestSound* const sound = SndTestSound::Create(1);
  SndNodeBaseDesc desc;
  desc.feedback = {9, {-3.0f, 0.0f, 2.0f}, {10.0f, 0.0f, 0.0f}};
  ASSERT_EQ(Read(*sound, NodeBaseRecord(desc, true), false, true), SND_Success);
  sound->SetLoopRange(1, 4);

  plat::SRand(3);
  const float r1 = static_cast<float>(plat::Rand());
  const float r2 = static_cast<float>(plat::Rand());
  plat::SRand(3);
  EXPECT_FLOAT_EQ(sound->GetEffectiveFeedbackVolume(nullptr), -3.0f + r1 * (1.0f / 32767.0f) * 2.0f);
  EXPECT_EQ(sound->GetRandomLoopModifier(), static_cast<int32_t>(1.0f + r2 * (1.0f / 32767.0f) * 3.0f));
  EXPECT_FLOAT_EQ(sound->GetEffectiveFeedbackLPF(nullptr), 10.0f) << "an empty range draws nothing";

  ASSERT_EQ(quill::tools::ReadNodeCurves(*sound, {LinearCurve(150, SndParam_FeedbackVolume, 1, -20.0f),
                                                  LinearCurve(151, SndParam_FeedbackLpf, 2, 50.0f)}),
            SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(150, 50.0f, nullptr), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(151, 50.0f, nullptr), SND_Success);
  plat::SRand(3);
  EXPECT_FLOAT_EQ(sound->GetEffectiveFeedbackVolume(nullptr), -10.0f + r1 * (1.0f / 32767.0f) * 2.0f);
  EXPECT_FLOAT_EQ(sound->GetEffectiveFeedbackLPF(nullptr), 35.0f);
  sound->Release();
  motionBus->Release();
}

// A released node takes its curves with it: a later change tells nobody (ASan would
// stop a call into the freed node).
TEST_F(NodeTest, AReleasedNodeTakesItsCurvesAway) {
  SndTestSound* const sound = SndTestSound::Create(1);
  SndNodeBaseDesc desc;
  desc.curves = {LinearCurve(kDistance, SndParam_Volume, 1, -10.0f)};
  ASSERT_EQ(Read(*sound, NodeBaseRecord(desc, false)), SND_Success);
  sound->Release();
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kDistance, 50.0f, nullptr), SND_Success);
}

} // namespace
