// Effect share sets (type 18) and custom effects (type 19) from writer-made banks: the
// parameter object made through the effects manager and handed the block, the media
// and game-parameter lists, a re-read that replaces rather than duplicates, items cut
// or counting more than they hold refused without a leak, and the environment values
// an environment starts with.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "HierarchyItemSupport.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/hierarchy/effects/CSndFxCustom.h"
#include "tools/sound/SndFxItems.h"

namespace {

using quill::test::HierarchyItemTest;
using quill::tools::FxCustomItem;
using quill::tools::FxShareSetItem;
using quill::tools::SndFxDesc;
using quill::tools::SndFxRTPCDesc;

// Registers a fake effect plug-in whose parameter object records what it is handed, then reads
// effect items built from a description and checks what the effect object holds afterwards. The
// bytes go either through a bank load, which leaves the object in the index, or straight into
// ReadFromBank on an object the test made and must release. The parameter object comes from the
// factory registered in SetUp, so registration has to precede the reads. A static count of
// terminated parameter objects, set back to zero for each test, shows when one was dropped.
constexpr uint32_t kCompany = 0;
constexpr uint32_t kPluginID = 0x77;
// The key packs the plug-in ID from bit 16, the company from bit 4 and the plug-in type in the low
// bits. With ID 0x77 and company 0 that is 0x770000 plus the type.
constexpr SndPluginID kKey = (kPluginID << 16) | (kCompany << 4) | SndPluginTypeEffect;
// SetUp registers no plug-in under ID 0x78, so a lookup with this key finds no parameter factory.
constexpr SndPluginID kKeyWithoutParams = (0x78u << 16) | SndPluginTypeEffect;

// A parameter object that keeps the block it was given; Init refuses a block that
// starts with 0xEE.
class BlockParams final : public SND::ISndPluginParam {
public:
  static SND::ISndPluginParam* Create(SND::ISndPluginMemAlloc* allocator) {
    // The object lives in the allocator's memory through placement new, so it must end through
    // Term with a matching allocator and never through delete.
    void* const memory = allocator->Malloc(sizeof(BlockParams));
    return memory != nullptr ? new (memory) BlockParams() : nullptr;
  }
  ISndPluginParam* Clone(SND::ISndPluginMemAlloc* allocator) override {
    auto* const clone = static_cast<BlockParams*>(Create(allocator));
    if (clone != nullptr) {
      // Only the block size carries over; the recorded values in set start empty in the clone, so
      // what a clone records is its own.
      clone->block = block;
    }
    return clone;
  }
  SNDRESULT Init(SND::ISndPluginMemAlloc* /*allocator*/, const void* data, uint32_t size) override {
    // The size is tested first because an empty block has no first byte to read. A refusal leaves
    // the object alive, and whoever created it still has to call Term.
    if (size != 0 && static_cast<const uint8_t*>(data)[0] == 0xEE) {
      return SND_Fail;
    }
    block = size;
    return SND_Success;
  }
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override {
    ++s_terms;
    // The destructor has to run by hand before the memory goes back, since the vector owns storage
    // of its own that Free would not release.
    this->~BlockParams();
    allocator->Free(this);
    return SND_Success;
  }
  SNDRESULT SetParamsBlock(const void* /*data*/, uint32_t size) override {
    block = size;
    return SND_Success;
  }
  SNDRESULT SetParam(int16_t paramId, const void* value, uint32_t size) override {
    // Values of another size are accepted but not recorded, so a test sees float parameters only.
    // The copy through memcpy makes no demand on the alignment of the value pointer.
    if (size == sizeof(float)) {
      float v = 0.0f;
      std::memcpy(&v, value, sizeof v);
      set.push_back({paramId, v});
    }
    return SND_Success;
  }

  uint32_t block = 0;
  std::vector<std::pair<int16_t, float>> set;
  // Being static, the count outlives the objects it counts and can be read after they are gone; it
  // also carries over between tests unless SetUp resets it.
  static inline int s_terms = 0;
};

// Registration takes an effect factory next to the parameter factory. These tests need only the
// parameters, so this one makes no effect.
SND::ISndPlugin* NoPlugin(SND::ISndPluginMemAlloc* /*allocator*/) {
  return nullptr;
}

class FxShareSetTest : public HierarchyItemTest {
protected:
  void SetUp() override {
    HierarchyItemTest::SetUp();
    BlockParams::s_terms = 0;
    ASSERT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, kCompany, kPluginID, &NoPlugin,
                                             &BlockParams::Create),
              SND_Success);
  }
  void TearDown() override {
    CSndEffectsMgr::Term();
    HierarchyItemTest::TearDown();
  }

public:
  // Public because the damage cases call it from lambdas outside the fixture. The media indices 0
  // and 3 leave a gap on purpose, and the curve drives parameter 2 from 0 to 10 while game
  // parameter 9 goes from 0 to 1.
  static SndFxDesc Full() {
    SndFxDesc desc;
    desc.pluginID = kKey;
    desc.params = {1, 2, 3, 4, 5, 6};
    desc.media = {{0, 500}, {3, 503}};
    SndFxRTPCDesc curve;
    curve.rtpcID = 9;
    curve.paramID = 2;
    curve.curveID = 31;
    curve.scaling = 1;
    curve.points = {{0.0f, 0.0f, 4}, {1.0f, 10.0f, 4}};
    desc.rtpc = {curve};
    return desc;
  }
};

TEST_F(FxShareSetTest, AShareSetHoldsItsParametersMediaAndCurves) {
  ASSERT_EQ(LoadKept({FxShareSetItem(300, Full()), FxCustomItem(301, Full())}), SND_Success);
  for (const SndIndexTable table : {SndIndexTable::FxShareSets, SndIndexTable::FxCustoms}) {
    auto* const fx = Find<CSndFxBase>(table, table == SndIndexTable::FxShareSets ? 300 : 301);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->GetFXID(), kKey);
    ASSERT_NE(fx->GetFXParam(), nullptr);
    // The fake stores the size it was initialised with, and Full writes six parameter bytes.
    EXPECT_EQ(static_cast<BlockParams*>(fx->GetFXParam())->block, 6u);
    EXPECT_EQ(fx->GetMediaID(0), 500u);
    EXPECT_EQ(fx->GetMediaID(3), 503u);
    // Media are looked up by their written index, not by their position in the list: index 3 finds
    // the second entry, while index 1 was never written and gives 0.
    EXPECT_EQ(fx->GetMediaID(1), 0u);
    ASSERT_EQ(fx->GetNumRTPC(), 1u);
    EXPECT_EQ(fx->GetRTPC(0).rtpcID, 9u);
    EXPECT_EQ(fx->GetRTPC(0).paramID, 2u);
    EXPECT_EQ(fx->GetRTPC(0).curveID, 31u);
    EXPECT_EQ(fx->GetRTPC(0).numPoints, 2u);
    EXPECT_EQ(fx->GetRTPC(0).points[1].y, 10.0f);
  }
}

TEST_F(FxShareSetTest, WithoutAPlugInTheRestIsStillRead) {
  SndFxDesc desc = Full();
  desc.pluginID = 0xFFFFFFFF;
  ASSERT_EQ(LoadKept({FxShareSetItem(300, desc)}), SND_Success);
  auto* const fx = Find<CSndFxShareSet>(SndIndexTable::FxShareSets, 300);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->GetFXParam(), nullptr);
  // The all-ones plug-in ID is not kept as it stands; the effect reports 0 as its ID afterwards.
  EXPECT_EQ(fx->GetFXID(), 0u);
  EXPECT_EQ(fx->GetNumMedia(), 2u);
  EXPECT_EQ(fx->GetNumRTPC(), 1u);
}

TEST_F(FxShareSetTest, APlugInWithoutAParameterFactoryReadsOnWithoutParameters) {
  SndFxDesc desc = Full();
  desc.pluginID = kKeyWithoutParams;
  ASSERT_EQ(LoadKept({FxShareSetItem(300, desc)}), SND_Success);
  auto* const fx = Find<CSndFxShareSet>(SndIndexTable::FxShareSets, 300);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->GetFXParam(), nullptr);
  // Unlike the item without a plug-in, the key is kept although no parameter object could be made
  // for it.
  EXPECT_EQ(fx->GetFXID(), kKeyWithoutParams);
  EXPECT_EQ(fx->GetNumMedia(), 2u);
}

TEST_F(FxShareSetTest, AReReadReplacesTheCurveOfTheSameParameterAndTheParameterObject) {
  auto* const fx = CSndFxShareSet::Create(300);
  ASSERT_NE(fx, nullptr);
  const auto first = FxShareSetItem(300, Full());
  ASSERT_EQ(fx->ReadFromBank(first.body.data(), static_cast<uint32_t>(first.body.size())), SND_Success);
  SndFxDesc again = Full();
  again.params = {9, 9};
  again.media = {{3, 603}};
  again.rtpc[0].points = {{0.0f, 5.0f, 4}};
  // Copied after the points were replaced, so both curves drive parameter 2 with a single point
  // and differ only in their curve ID.
  SndFxRTPCDesc otherCurve = again.rtpc[0];
  otherCurve.curveID = 32;
  again.rtpc.push_back(otherCurve);
  const auto second = FxShareSetItem(300, again);
  ASSERT_EQ(fx->ReadFromBank(second.body.data(), static_cast<uint32_t>(second.body.size())), SND_Success);
  EXPECT_EQ(BlockParams::s_terms, 1) << "the first parameter object went";
  EXPECT_EQ(static_cast<BlockParams*>(fx->GetFXParam())->block, 2u);
  EXPECT_EQ(fx->GetMediaID(3), 603u);
  // Media merge by index across reads: index 3 went from 503 to 603, while index 0, which the
  // second item does not mention, keeps 500.
  EXPECT_EQ(fx->GetMediaID(0), 500u);
  // A curve is matched by its curve ID. Curve 31 is replaced, going from two points to one, and
  // curve 32 is added beside it even though it drives the same parameter, which makes two rather
  // than three.
  ASSERT_EQ(fx->GetNumRTPC(), 2u);
  EXPECT_EQ(fx->GetRTPC(0).curveID, 31u);
  EXPECT_EQ(fx->GetRTPC(0).numPoints, 1u);
  EXPECT_EQ(fx->GetRTPC(0).points[0].y, 5.0f);
  EXPECT_EQ(fx->GetRTPC(1).curveID, 32u);
  fx->Release();
  // The last release also terminates the second parameter object, bringing the count from 1 to 2.
  EXPECT_EQ(BlockParams::s_terms, 2);
}

TEST_F(FxShareSetTest, AParameterObjectThatRefusesItsBlockFailsTheItem) {
  auto* const fx = CSndFxCustom::Create(301);
  SndFxDesc desc = Full();
  // The leading 0xEE makes BlockParams::Init fail, so the object has already been created when the
  // read has to give up.
  desc.params = {0xEE, 1};
  const auto item = FxCustomItem(301, desc);
  EXPECT_EQ(fx->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())), SND_Fail);
  EXPECT_EQ(fx->GetFXParam(), nullptr);
  EXPECT_EQ(BlockParams::s_terms, 1) << "the refused object is terminated";
  fx->Release();
}

// A running instance's clone follows the share set's curve: a game-parameter change
// reaches it through the curve.
TEST_F(FxShareSetTest, ACloneSubscribedFollowsTheCurvesOfTheShareSet) {
  auto* const fx = CSndFxShareSet::Create(300);
  const auto item = FxShareSetItem(300, Full());
  ASSERT_EQ(fx->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())), SND_Success);
  // The clone belongs to the test, not to the share set, and has to be terminated with the
  // allocator it was cloned with.
  auto* const clone = static_cast<BlockParams*>(fx->GetFXParam()->Clone(CSndFxBase::ParamAllocator()));
  ASSERT_NE(clone, nullptr);
  fx->SubscribeRTPC(clone, nullptr);
  // Drops anything recorded during subscribing, so the checks below see only what the change of
  // game parameter 9 delivers.
  clone->set.clear();
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(9, 0.5f, nullptr), SND_Success);
  ASSERT_FALSE(clone->set.empty());
  EXPECT_EQ(clone->set.back().first, 2);
  EXPECT_FLOAT_EQ(clone->set.back().second, 5.0f) << "halfway along the curve from 0 to 10";
  // Unsubscribing comes before Term; otherwise the manager would be left with a pointer to freed
  // memory.
  g_pRTPCMgr->UnSubscribeAll(static_cast<SND::ISndRTPCSubscriber*>(clone));
  clone->Term(CSndFxBase::ParamAllocator());
  fx->Release();
}

// ---- damage ------------------------------------------------------------------------

struct DamageCase {
  const char* name;
  SndFxDesc (*make)();
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* out) {
  *out << c.name;
}

class FxDamage : public FxShareSetTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(FxDamage, IsRefusedBeforeAnythingIsMade) {
  auto* const fx = CSndFxShareSet::Create(300);
  const auto item = FxShareSetItem(300, GetParam().make());
  EXPECT_EQ(fx->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())), SND_Fail);
  // A null parameter object and empty lists show that the parts which were well formed are not
  // kept either when a later count is wrong.
  EXPECT_EQ(fx->GetFXParam(), nullptr);
  EXPECT_EQ(fx->GetNumMedia(), 0u);
  EXPECT_EQ(fx->GetNumRTPC(), 0u);
  fx->Release();
}

INSTANTIATE_TEST_SUITE_P(Counts, FxDamage,
                         ::testing::Values(DamageCase{"ParamBlockLargerThanTheItem",
                                                      [] {
                                                        SndFxDesc d = FxShareSetTest::Full();
                                                        // So close to the 32-bit limit that adding an offset
                                                        // wraps: 0xFFFFFFF0 + 16 is 0. A bounds check that
                                                        // adds the size to a 32-bit position could be passed
                                                        // by mistake.
                                                        d.declaredParamSize = 0xFFFFFFF0u;
                                                        return d;
                                                      }},
                                           DamageCase{"MoreMediaThanWritten",
                                                      [] {
                                                        SndFxDesc d = FxShareSetTest::Full();
                                                        d.extraMedia = 3;
                                                        return d;
                                                      }},
                                           DamageCase{"MoreCurvesThanWritten",
                                                      [] {
                                                        SndFxDesc d = FxShareSetTest::Full();
                                                        d.extraRTPC = 1000;
                                                        return d;
                                                      }},
                                           DamageCase{"MorePointsThanWritten",
                                                      [] {
                                                        SndFxDesc d = FxShareSetTest::Full();
                                                        d.rtpc[0].extraPoints = 60000;
                                                        return d;
                                                      }}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(FxShareSetTest, AnItemCutAtEveryByteIsRefusedWithoutALeak) {
  const auto whole = FxShareSetItem(300, Full());
  // Sizes run from the empty item to one byte short of the whole, which would be accepted. The
  // buffer itself stays complete, so only the size argument tells the reader where to stop.
  for (size_t size = 0; size < whole.body.size(); ++size) {
    auto* const fx = CSndFxShareSet::Create(300);
    EXPECT_EQ(fx->ReadFromBank(whole.body.data(), static_cast<uint32_t>(size)), SND_Fail) << size;
    fx->Release();
  }
  EXPECT_EQ(BlockParams::s_terms, 0) << "nothing was made";
}

// ---- environments ------------------------------------------------------------------

TEST_F(FxShareSetTest, AnEnvironmentStartsAtUnitGainOnEverySpeaker) {
  ASSERT_EQ(LoadKept({FxShareSetItem(300, Full())}), SND_Success);
  const SndGameSpeakerVolumes volumes = engine->environmentMgr->GetEnvironmentParams(300);
  for (const float v : volumes.volumes) {
    EXPECT_EQ(v, 1.0f);
  }
  EXPECT_FALSE(engine->environmentMgr->IsBypassed(300));
}

} // namespace
