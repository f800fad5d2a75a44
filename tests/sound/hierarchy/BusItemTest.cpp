// Buses from banks: a table of bus items and what each bus holds, damaged items refused
// (every cut, counts past the data, a slot past 3, a 101st rule) without a leak, and the
// master bus elected once, by the first bus ever read.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

#include "BusTestSupport.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"

namespace {

using quill::tools::BusItem;
using quill::tools::FeedbackBusItem;
using quill::tools::SndBusDesc;
using quill::tools::SndDuckRuleDesc;

constexpr SndUniqueID kBus = 500;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct BusItemCase {
  const char* name;
  std::function<void(SndBusDesc&)> describe;
  SNDRESULT result;
  std::function<void(const CSndBus&)> check;
};

void PrintTo(const BusItemCase& c, std::ostream* os) {
  *os << c.name;
}

class BusItems : public quill::test::BusTest, public ::testing::WithParamInterface<BusItemCase> {};

TEST_P(BusItems, MakesTheBusItDescribes) {
  const BusItemCase& c = GetParam();
  SndBusDesc desc;
  c.describe(desc);
  CSndBankObjectList objects;
  EXPECT_EQ(Load({BusItem(kBus, desc)}, objects), c.result);
  const CSndBus* const bus = Bus(kBus);
  if (c.result != SND_Success) {
    EXPECT_EQ(bus, nullptr);
    return;
  }
  ASSERT_NE(bus, nullptr);
  c.check(*bus);
  objects.ReleaseAll();
}

INSTANTIATE_TEST_SUITE_P(
    Buses, BusItems,
    ::testing::Values(
        BusItemCase{"Values",
                    [](SndBusDesc& d) {
                      d.volume = -3.04f;
                      d.lfe = 2.05f;
                      d.pitch = -1200.7f;
                      d.lpf = 40.9f;
                      d.maxInstances = 7;
                      d.limitHere = 1;
                      d.killNewest = 1;
                      d.channelMask = 0x33;
                      d.recoveryMs = 500;
                      d.maxDuckVolume = -24.0f;
                    },
                    SND_Success,
                    [](const CSndBus& b) {
                      EXPECT_EQ(b.GetBaseVolume(), -30);
                      EXPECT_EQ(b.GetBaseLFE(), 21);
                      EXPECT_EQ(b.GetBasePitch(), -1200);
                      EXPECT_EQ(b.GetBaseLPF(), 40);
                      EXPECT_EQ(b.GetMaxNumInstances(), 7);
                      EXPECT_NE(b.GetFlags() & kSndNodeNewerWinsOnTie, 0);
                      EXPECT_TRUE(b.LimitsInstances());
                      EXPECT_EQ(b.GetChannelMask(), 0x33u);
                      EXPECT_EQ(b.GetRecoveryTime(), 24000u);
                      EXPECT_EQ(b.GetMaxDuckVolume(), -24.0f);
                      EXPECT_FALSE(b.NeedsSubmix());
                      EXPECT_TRUE(b.IsMasterBus());
                    }},
        BusItemCase{"NotANumberCountsAsZeroAndIntegersSaturate",
                    [](SndBusDesc& d) {
                      d.volume = kNaN;
                      d.lfe = kInf;
                      d.pitch = 1.0e9f;
                      d.lpf = 300.0f;
                      d.maxDuckVolume = kNaN;
                      d.duckRules = {{600, kNaN, 0, 0, 4}};
                    },
                    SND_Success,
                    [](const CSndBus& b) {
                      EXPECT_EQ(b.GetBaseVolume(), 0);
                      EXPECT_EQ(b.GetBaseLFE(), 0);
                      EXPECT_EQ(b.GetBasePitch(), 32767);
                      EXPECT_EQ(b.GetBaseLPF(), 255);
                      EXPECT_EQ(b.GetMaxDuckVolume(), 0.0f);
                      EXPECT_EQ(b.GetNumDuckRules(), 1u);
                    }},
        BusItemCase{"RecoveryTimeSaturates", [](SndBusDesc& d) { d.recoveryMs = 0xFFFFFFFF; }, SND_Success,
                    [](const CSndBus& b) { EXPECT_EQ(b.GetRecoveryTime(), 0xFFFFFFFFu); }},
        BusItemCase{"AnEffectMakesItMix",
                    [](SndBusDesc& d) {
                      d.effects = {{2, 0x700, 1, 0}};
                      d.bypassBits = 0x4;
                    },
                    SND_Success,
                    [](const CSndBus& b) {
                      EXPECT_TRUE(b.NeedsSubmix());
                      EXPECT_EQ(b.GetFXChunk()->slots[2].effectID, 0x700u);
                      EXPECT_EQ(b.GetFXChunk()->bypassBits, 0x4);
                    }},
        BusItemCase{"TheSubmixFlagMakesItMix",
                    [](SndBusDesc& d) {
                      d.submix = 1;
                      d.bypassBits = 0x10;
                    },
                    SND_Success,
                    [](const CSndBus& b) {
                      EXPECT_TRUE(b.NeedsSubmix());
                      EXPECT_TRUE(g_pEnvironmentMgr->GetBypassAll());
                    }},
        BusItemCase{"DuckRules",
                    [](SndBusDesc& d) {
                      d.duckRules = {{600, -6.0f, 100, 200, 3}, {601, -12.0f, 0, 0, 4}};
                    },
                    SND_Success, [](const CSndBus& b) { EXPECT_EQ(b.GetNumDuckRules(), 2u); }},
        BusItemCase{"AHundredRules",
                    [](SndBusDesc& d) {
                      for (uint32_t i = 0; i < 100; ++i) {
                        d.duckRules.push_back({700 + i, -1.0f, 0, 0, 4});
                      }
                    },
                    SND_Success, [](const CSndBus& b) { EXPECT_EQ(b.GetNumDuckRules(), 100u); }},
        BusItemCase{"A101stRuleFails",
                    [](SndBusDesc& d) {
                      for (uint32_t i = 0; i < 101; ++i) {
                        d.duckRules.push_back({700 + i, -1.0f, 0, 0, 4});
                      }
                    },
                    SND_Fail, nullptr},
        BusItemCase{"MoreRulesThanTheItemHolds", [](SndBusDesc& d) { d.extraDuckRules = 0x0FFFFFFF; },
                    SND_Fail, nullptr},
        BusItemCase{"MoreEffectsThanTheItemHolds", [](SndBusDesc& d) { d.extraEffects = 3; }, SND_Fail,
                    nullptr},
        BusItemCase{"MoreCurvesThanTheItemHolds", [](SndBusDesc& d) { d.extraCurves = 500; }, SND_Fail,
                    nullptr},
        BusItemCase{"AnEffectSlotAbove3",
                    [](SndBusDesc& d) {
                      d.effects = {{4, 0x700, 1, 0}};
                    },
                    SND_InvalidParameter, nullptr},
        BusItemCase{"AParentThatIsNotLoaded", [](SndBusDesc& d) { d.parentBusID = 999; }, SND_Fail, nullptr}),
    [](const ::testing::TestParamInfo<BusItemCase>& info) { return std::string(info.param.name); });

class Buses : public quill::test::BusTest {};

TEST_F(Buses, BusItemsCutAtEveryByteAreRefusedWithoutALeak) {
  SndBusDesc desc;
  desc.volume = -2.0f;
  desc.duckRules = {{600, -6.0f, 100, 200, 3}};
  desc.effects = {{0, 0x700, 1, 0}};
  desc.curves = {quill::tools::LinearCurve(5, SndParam_Volume, 1, -10.0f)};
  const quill::tools::SndBankItemDesc whole = BusItem(kBus, desc);
  {
    // The whole item once first: the managers' lists keep the room they grew to.
    CSndBankObjectList objects;
    EXPECT_EQ(Load({whole}, objects), SND_Success);
  }
  const uint32_t used = PoolUsedNow();
  for (size_t size = 0; size < whole.body.size(); ++size) {
    quill::tools::SndBankItemDesc cut = whole;
    cut.body.resize(size);
    CSndBankObjectList objects;
    EXPECT_NE(Load({cut}, objects), SND_Success) << size;
    EXPECT_EQ(Bus(kBus), nullptr) << size;
    objects.ReleaseAll();
    EXPECT_EQ(PoolUsedNow(), used) << size;
  }
}

TEST_F(Buses, ChildBusesJoinTheirParentAndNodesTheirBus) {
  SndBusDesc child;
  child.parentBusID = kBus;
  ASSERT_EQ(LoadKept({BusItem(kBus, {}), BusItem(kBus + 1, child), Mixer(800, kBus + 1)}), SND_Success);
  EXPECT_EQ(Bus(kBus + 1)->GetParentNode(), Bus(kBus));
  EXPECT_EQ(Node(800)->GetOutputBusNode(), Bus(kBus + 1));
  EXPECT_EQ(Bus(kBus)->GetNumChildren(), 1u);
  EXPECT_EQ(Bus(kBus + 1)->GetNumChildren(), 1u);
  // A second bus cannot take a node that has its bus, nor a bus its own parent.
  EXPECT_EQ(Bus(kBus)->AddChild(800), static_cast<SNDRESULT>(21));
  EXPECT_EQ(Bus(kBus + 1)->AddChild(kBus), static_cast<SNDRESULT>(23));
  EXPECT_EQ(Bus(kBus)->AddChild(kBus + 1), static_cast<SNDRESULT>(21));
  EXPECT_EQ(Bus(kBus)->AddChild(0), static_cast<SNDRESULT>(14));
  EXPECT_EQ(Bus(kBus)->AddChild(12345), static_cast<SNDRESULT>(15));
}

TEST_F(Buses, TheMasterBusIsTheFirstBusEverReadAndGoesWithIt) {
  // "Init.bnk" brings the master bus and another; "SoundBank.bnk" its own buses after.
  ASSERT_EQ(LoadKept({BusItem(kBus, {}), BusItem(kBus + 1, {})}), SND_Success);
  CSndBus* master = CSndBus::GetMasterBusAndAddRef();
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->GetID(), kBus);
  master->Release();
  ASSERT_EQ(LoadKept({BusItem(kBus + 2, {}), Mixer(800, kBus + 2)}), SND_Success);
  master = CSndBus::GetMasterBusAndAddRef();
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->GetID(), kBus);
  EXPECT_FALSE(Bus(kBus + 2)->IsMasterBus());
  master->Release();
  UnloadLast();
  // Destroying the master bus forgets it.
  UnloadLast();
  EXPECT_EQ(CSndBus::GetMasterBusAndAddRef(), nullptr);
}

TEST_F(Buses, AMotionBusTakesNodesThatRouteElsewhereAsTheirMotionBus) {
  ASSERT_EQ(LoadKept({BusItem(kBus, {}), FeedbackBusItem(kBus + 1, {}), Mixer(870, kBus)}), SND_Success);
  CSndBus* const motion = Bus(kBus + 1);
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->GetCategory(), CSndFeedbackBus::kCategory);
  EXPECT_EQ(motion->AddChild(870), SND_Success);
  EXPECT_EQ(Node(870)->GetFeedbackBusNode(), motion);
  EXPECT_EQ(Node(870)->GetOutputBusNode(), Bus(kBus));
  EXPECT_EQ(motion->AddChild(870), static_cast<SNDRESULT>(5));
  EXPECT_EQ(motion->AddChild(kBus + 1), static_cast<SNDRESULT>(23));
  EXPECT_EQ(motion->RemoveChild(870), SND_Success);
  EXPECT_EQ(Node(870)->GetFeedbackBusNode(), nullptr);
}

// Another writer may route a node's output to one motion bus and its motion to
// another. Each takes the node as its own; the node follows the last, and the first
// must forget it, or it walks a node that is gone once the node's bank is unloaded.
TEST_F(Buses, ANodeTakenByASecondMotionBusLeavesTheFirst) {
  ASSERT_EQ(LoadKept({FeedbackBusItem(kBus, {}), FeedbackBusItem(kBus + 1, {})}), SND_Success);
  quill::tools::SndNodeBaseDesc node;
  node.outputBusID = kBus;
  node.feedback.busID = kBus + 1;
  ASSERT_EQ(LoadKept({quill::tools::ActorMixerItem(870, node, true, {})}, 1), SND_Success);
  EXPECT_EQ(Node(870)->GetFeedbackBusNode(), Bus(kBus + 1));
  const auto children = [](SndUniqueID busID) {
    uint32_t count = 0;
    EXPECT_EQ(Bus(busID)->GetChildrenInfo(0, nullptr, count, 0), SND_Success);
    return count;
  };
  EXPECT_EQ(children(kBus), 0u);
  EXPECT_EQ(children(kBus + 1), 1u);
  UnloadLast();
  EXPECT_EQ(Node(870), nullptr);
  EXPECT_EQ(children(kBus), 0u);
  EXPECT_EQ(children(kBus + 1), 0u);
  // A bus that gives its children a stop reaches none that is gone.
  SndNodeActionParams stop;
  stop.kind = SndNodeActionKind::Stop;
  stop.global = true;
  EXPECT_EQ(Bus(kBus)->ExecuteAction(stop), SND_Success);
}

// Routes that are each allowed alone may close a loop between them: an actor-mixer
// routed to a bus whose motion goes to a motion bus that another writer lists as the
// actor-mixer's own child. Counting a play walks parent, bus and motion bus alike, and
// around such a loop it never ends; the link that would close it is refused.
TEST_F(Buses, ALinkClosingALoopThroughBusAndMotionBusIsRefused) {
  constexpr SndUniqueID kMotion = kBus + 1;
  SndBusDesc bus;
  bus.parentBusID = kMotion;
  ASSERT_EQ(LoadKept({FeedbackBusItem(kMotion, {}), BusItem(kBus, bus)}), SND_Success);
  EXPECT_EQ(Bus(kBus)->GetFeedbackBusNode(), Bus(kMotion));
  quill::tools::SndNodeBaseDesc mixer;
  mixer.outputBusID = kBus;
  EXPECT_EQ(LoadKept({quill::tools::ActorMixerItem(870, mixer, false, {kMotion})}),
            static_cast<SNDRESULT>(23));
  EXPECT_EQ(Bus(kMotion)->GetParentNode(), nullptr);
  EXPECT_EQ(Node(870), nullptr) << "the item that failed is not kept";
  // Without the item the same routes joined one at a time meet the same refusal.
  ASSERT_EQ(LoadKept({Mixer(871, kBus)}), SND_Success);
  EXPECT_EQ(Node(871)->AddChild(kMotion), static_cast<SNDRESULT>(23));
  ASSERT_TRUE(Play(871));
  End(871);
}

TEST_F(Buses, TheFirstMotionBusIsTheMasterMotionBus) {
  ASSERT_EQ(LoadKept({FeedbackBusItem(kBus, {}), FeedbackBusItem(kBus + 1, {})}), SND_Success);
  CSndFeedbackBus* const master = CSndFeedbackBus::GetMasterMotionBusAndAddRef();
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->GetID(), kBus);
  master->Release();
  // A later bank that brings none keeps it.
  ASSERT_EQ(LoadKept({BusItem(kBus + 2, {})}), SND_Success);
  CSndFeedbackBus* const taken = CSndFeedbackBus::ClearMasterMotionBus();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->GetID(), kBus);
  EXPECT_EQ(CSndFeedbackBus::GetMasterMotionBusAndAddRef(), nullptr);
  CSndFeedbackBus::SetMasterMotionBus(taken);
  CSndFeedbackBus::SetMasterMotionBus(static_cast<CSndFeedbackBus*>(Bus(kBus + 1))); // one is set already
  CSndFeedbackBus* const again = CSndFeedbackBus::GetMasterMotionBusAndAddRef();
  EXPECT_EQ(again, taken);
  again->Release();
  taken->Release();
}

} // namespace
