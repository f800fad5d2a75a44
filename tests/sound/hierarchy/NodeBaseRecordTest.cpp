// The node-base record of a hierarchy item, written by the bank writer and read into a
// small test sound: a table of records and what each makes of the node, every record
// cut at every byte, and the record through the bank reader (the bank's motion flag, a
// partial load, a failed item).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/banks/CSndBankLoader.h"
#include "sound/core/banks/CSndBankObjectList.h"
#include "sound/core/banks/CSndBankReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "tools/sound/SndBankWriter.h"

namespace {

using quill::test::NodeTest;
using quill::tools::LinearCurve;
using quill::tools::NodeBaseRecord;
using quill::tools::NodeItem;
using quill::tools::SndNodeBaseDesc;
using quill::tools::SndTestBus;
using quill::tools::SndTestContainer;
using quill::tools::SndTestSound;

// These three ids are loaded before a record is read. Ids such as 888, 998 and 999 in the cases
// below belong to nothing, which is how a case names an owner that is not loaded.
constexpr SndUniqueID kParent = 10;
constexpr SndUniqueID kBus = 20;
constexpr SndUniqueID kMotionBus = 21;
constexpr SndUniqueID kSound = 30;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Plain pointers to the objects the fixture created. The fixture keeps the reference that came
// with each Create and gives it back in TearDown, so a check may look at them but must not release
// them.
struct Owners {
  SndTestContainer* parent;
  SndTestBus* bus;
  SndTestBus* motionBus;
};

// A node that may join a parent, a bus and a motion bus, all loaded.
class RecordFixture : public NodeTest {
protected:
  void SetUp() override {
    NodeTest::SetUp();
    owners = {SndTestContainer::Create(kParent), SndTestBus::Create(kBus),
              SndTestBus::Create(kMotionBus, true)};
  }
  // Undoes SetUp in reverse: the owners go first, while what the base fixture set up still stands.
  void TearDown() override {
    owners.parent->Release();
    owners.bus->Release();
    owners.motionBus->Release();
    NodeTest::TearDown();
  }
  // None of them lists the node any more, nor holds its reference.
  void ExpectOwnersLeftAlone() {
    EXPECT_TRUE(owners.parent->children.empty());
    EXPECT_TRUE(owners.bus->children.empty());
    EXPECT_TRUE(owners.motionBus->children.empty());
    // The one reference left is the fixture's own from Create. Call this after the node's release,
    // because a node that is still joined stands in its owners' lists.
    EXPECT_EQ(RefCount(*owners.parent), 1u);
    EXPECT_EQ(RefCount(*owners.bus), 1u);
    EXPECT_EQ(RefCount(*owners.motionBus), 1u);
  }

  Owners owners{};
};

// ---- a table of records -------------------------------------------------------------

struct RecordCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold just
  // letters, digits and underscores.
  const char* name;
  // Starts from a default description, so that a case states just what differs from a plain node.
  std::function<void(SndNodeBaseDesc&)> describe;
  bool feedback; // the bank's motion flag: the part is written and read
  SNDRESULT result;
  // Runs while the node is still alive, for refused records too, so a case can state what a failed
  // read has already changed.
  std::function<void(SndTestSound&, const Owners&)> check;
};

// Found by GoogleTest through argument-dependent lookup. Without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.name;
}

class NodeBaseRecordTest : public RecordFixture, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(NodeBaseRecordTest, MakesTheNodeItDescribes) {
  const RecordCase& c = GetParam();
  SndNodeBaseDesc desc;
  c.describe(desc);
  // The same flag goes to the writer here and to the reader below, so both agree on whether the
  // motion part is in the bytes.
  const std::vector<uint8_t> record = NodeBaseRecord(desc, c.feedback);
  SndTestSound* const sound = SndTestSound::Create(kSound);
  plat::ByteReader reader(record.data(), record.size());
  EXPECT_EQ(sound->SetNodeBaseParams(reader, false, c.feedback), c.result);
  // A refused record may stop anywhere, so the end position means something just for a successful
  // read.
  if (c.result == SND_Success) {
    EXPECT_TRUE(reader.AtEnd()) << "read to its last byte, and no further";
  }
  // An ASSERT that fails inside the check leaves just that lambda. Control comes back here, and
  // the release below still runs, so one failed case does not leak its node into the next.
  c.check(*sound, owners);
  sound->Release();
  ExpectOwnersLeftAlone();
}

// Follows the chunk pointer without a check. A case must first assert that GetFXChunk is not null,
// since a node without effects has no chunk.
const SndFxSlot& Slot(const SndTestSound& sound, uint32_t slot) {
  return sound.GetFXChunk()->slots[slot];
}

// Each row gives the name, the change to the description, the motion flag, the expected result and
// the check. An effect is written as slot, id, share-set flag and rendered flag; a ranged value as
// value, minimum and maximum.
const RecordCase kRecordCases[] = {
    {"no_effects", [](SndNodeBaseDesc&) {}, false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       // Without effects no chunk is made at all, so code that reads the slots has to expect null.
       EXPECT_EQ(s.GetFXChunk(), nullptr);
       EXPECT_EQ(s.GetFlagsB(), 0);
     }},
    {"one_effect",
     [](SndNodeBaseDesc& d) {
       d.effects = {{2, 500, 1, 0}};
       // Bit 2 belongs to slot 2, the slot filled above.
       d.bypassBits = 0x04;
     },
     false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       ASSERT_NE(s.GetFXChunk(), nullptr);
       EXPECT_EQ(Slot(s, 2).effectID, 500u);
       EXPECT_EQ(Slot(s, 2).shareSet, 1);
       EXPECT_EQ(Slot(s, 0).effectID, 0u);
       EXPECT_EQ(s.GetFXChunk()->bypassBits, 0x04);
       // The test sound notes the slot of each effect change it is told about. One entry means
       // that the single effect was announced once and the empty slots were not.
       EXPECT_EQ(s.updatedFx, (std::vector<uint32_t>{2}));
     }},
    {"four_effects",
     [](SndNodeBaseDesc& d) {
       d.effects = {{0, 501, 0, 0}, {1, 502, 1, 0}, {2, 503, 0, 0}, {3, 504, 1, 0}};
       // Five bits: one for each of the four slots and one above them. All five must come through
       // the read.
       d.bypassBits = 0x1F;
     },
     false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       ASSERT_NE(s.GetFXChunk(), nullptr);
       for (uint32_t slot = 0; slot < 4; ++slot) {
         EXPECT_EQ(Slot(s, slot).effectID, 501u + slot);
         // The share-set flags above alternate 0, 1, 0, 1, which is the slot number modulo two.
         EXPECT_EQ(Slot(s, slot).shareSet, slot % 2);
       }
       EXPECT_EQ(s.GetFXChunk()->bypassBits, 0x1F);
     }},
    {"a_rendered_effect_leaves_its_slot_empty",
     [](SndNodeBaseDesc& d) {
       d.effects = {{1, 600, 0, 1}};
     },
     false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       ASSERT_NE(s.GetFXChunk(), nullptr);
       // Id 600 was in the record but is not kept. The rendered flag alone remains to tell this
       // slot from one that never had an effect.
       EXPECT_EQ(Slot(s, 1).effectID, 0u);
       EXPECT_EQ(Slot(s, 1).rendered, 1);
     }},
    {"slot_four_is_refused_after_the_bypass_bits",
     [](SndNodeBaseDesc& d) {
       d.effects = {{0, 700, 0, 0}, {4, 701, 0, 0}};
       d.bypassBits = 0x03;
     },
     false, SND_InvalidParameter,
     [](SndTestSound& s, const Owners&) {
       ASSERT_NE(s.GetFXChunk(), nullptr);
       // The refusal does not roll back: slot 0, which came before the bad slot, and the bypass
       // bits, which come after the effects, are both in place although the read reports an
       // invalid parameter.
       EXPECT_EQ(Slot(s, 0).effectID, 700u);
       EXPECT_EQ(s.GetFXChunk()->bypassBits, 0x03);
     }},
    {"effects_that_override_the_parent", [](SndNodeBaseDesc& d) { d.effectsOverrideParent = 1; }, false,
     SND_Success, [](SndTestSound& s, const Owners&) { EXPECT_EQ(s.GetFlagsB(), kSndNodeFxOverrideParent); }},
    {"a_missing_output_bus", [](SndNodeBaseDesc& d) { d.outputBusID = 999; }, false, SND_Fail,
     [](SndTestSound& s, const Owners&) { EXPECT_EQ(s.GetOutputBusNode(), nullptr); }},
    {"the_output_bus_joined", [](SndNodeBaseDesc& d) { d.outputBusID = kBus; }, false, SND_Success,
     [](SndTestSound& s, const Owners& o) {
       EXPECT_EQ(s.GetOutputBusNode(), o.bus);
       // Comparing the whole list shows that the node was added exactly once, not merely that it
       // is present.
       EXPECT_EQ(o.bus->children, (std::vector<CSndParameterNodeBase*>{&s}));
     }},
    {"a_parent_not_loaded_is_skipped", [](SndNodeBaseDesc& d) { d.parentID = 888; }, false, SND_Success,
     [](SndTestSound& s, const Owners&) { EXPECT_EQ(s.GetParentNode(), nullptr); }},
    {"the_parent_joined", [](SndNodeBaseDesc& d) { d.parentID = kParent; }, false, SND_Success,
     [](SndTestSound& s, const Owners& o) {
       // A loaded parent is linked from both sides. In the row above, a parent that is not loaded
       // leaves the link null and still succeeds, whereas a missing output bus makes the read
       // fail.
       EXPECT_EQ(s.GetParentNode(), o.parent);
       EXPECT_EQ(o.parent->children, (std::vector<CSndParameterNodeBase*>{&s}));
     }},
    {"a_priority_of_its_own",
     [](SndNodeBaseDesc& d) {
       d.priority = 70;
       d.priorityOverridesParent = 1;
       d.applyDistanceOffset = 1;
       d.distanceOffset = -10;
     },
     false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       // The mask leaves out the other flags, so this case does not depend on their defaults.
       EXPECT_EQ(s.GetFlags() & (kSndNodePriorityOverridesParent | kSndNodeApplyDistanceOffset),
                 kSndNodePriorityOverridesParent | kSndNodeApplyDistanceOffset);
       const SndNodePriority priority = s.GetPriority(nullptr);
       EXPECT_EQ(priority.priority, 70.0f);
       EXPECT_EQ(priority.distanceOffset, -10.0f);
     }},
    {"ranges_of_zero_make_no_ranges",
     [](SndNodeBaseDesc& d) {
       // The values themselves are not zero, but each minimum and maximum is. Ranges are stored
       // just for a spread, so -6 dB with 0 and 0 needs none.
       d.volume = {-6.0f, 0.0f, 0.0f};
       d.pitch = {100.0f, 0.0f, 0.0f};
     },
     false, SND_Success, [](SndTestSound& s, const Owners&) { EXPECT_EQ(s.GetRanges(), nullptr); }},
    {"a_range_that_is_not_zero_is_kept",
     [](SndNodeBaseDesc& d) {
       d.pitch = {0.0f, -100.0f, 100.0f};
     },
     false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       ASSERT_NE(s.GetRanges(), nullptr);
       EXPECT_EQ(s.GetRanges()->pitch.min, -100.0f);
       EXPECT_EQ(s.GetRanges()->pitch.max, 100.0f);
       // One object holds the ranges of all parameters. The pitch range brought it into being, so
       // the volume range exists as well and must read as zero.
       EXPECT_EQ(s.GetRanges()->volume.min, 0.0f);
       EXPECT_EQ(s.GetRanges()->volume.max, 0.0f);
     }},
    {"tenths_of_decibels_round_half_away_from_zero",
     [](SndNodeBaseDesc& d) {
       // Volumes are stored as whole tenths of a decibel: -0.05 becomes -0.5 tenths and rounds to
       // -1, while 0.04 becomes 0.4 and rounds to 0. Adding a half and taking the floor would turn
       // -0.5 into 0, which this case rules out.
       d.volume.value = -0.05f;
       d.lfe.value = 0.04f;
     },
     false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       EXPECT_EQ(s.GetBaseVolume(), -1);
       EXPECT_EQ(s.GetBaseLFE(), 0);
     }},
    {"tenths_of_decibels_the_other_way",
     [](SndNodeBaseDesc& d) {
       // The mirror image: 0.5 tenths goes up to 1 and -0.4 goes to 0, so the rounding is the same
       // on both sides of zero.
       d.volume.value = 0.05f;
       d.lfe.value = -0.04f;
     },
     false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       EXPECT_EQ(s.GetBaseVolume(), 1);
       EXPECT_EQ(s.GetBaseLFE(), 0);
     }},
    {"pitch_and_low_pass_truncate_toward_zero",
     [](SndNodeBaseDesc& d) {
       // Unlike the volumes, these two drop the fraction. A floor would make -12.7 into -13, and
       // rounding would make 55.9 into 56.
       d.pitch.value = -12.7f;
       d.lpf.value = 55.9f;
     },
     false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       EXPECT_EQ(s.GetBasePitch(), -12);
       EXPECT_EQ(s.GetBaseLPF(), 55);
     }},
    {"values_out_of_range_saturate_and_nan_counts_as_zero",
     [](SndNodeBaseDesc& d) {
       // The NaN stands in the minimum and must be stored as 0. The maximum of 3 is there so that
       // a ranges object exists in which to see it.
       d.volume = {1e9f, kNaN, 3.0f};
       d.lfe.value = -1e9f;
       d.pitch.value = kNaN;
       // Low pass ends up between 0 and 255, so 300 stops at 255 instead of wrapping round to 44.
       d.lpf.value = 300.0f;
     },
     false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       EXPECT_EQ(s.GetBaseVolume(), 32767);
       EXPECT_EQ(s.GetBaseLFE(), -32768);
       EXPECT_EQ(s.GetBasePitch(), 0);
       EXPECT_EQ(s.GetBaseLPF(), 255);
       ASSERT_NE(s.GetRanges(), nullptr);
       EXPECT_EQ(s.GetRanges()->volume.min, 0.0f);
       EXPECT_EQ(s.GetRanges()->volume.max, 3.0f);
     }},
    {"negative_low_pass_and_infinite_volume",
     [](SndNodeBaseDesc& d) {
       // Infinity is held at the 16-bit limit like any other value that is too large, and a
       // negative low pass stops at 0 instead of wrapping to a high number.
       d.volume.value = -std::numeric_limits<float>::infinity();
       d.lpf.value = -5.0f;
     },
     false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       EXPECT_EQ(s.GetBaseVolume(), -32768);
       EXPECT_EQ(s.GetBaseLPF(), 0);
     }},
    {"advanced_settings",
     [](SndNodeBaseDesc& d) {
       d.virtualBehavior = 2;
       d.newerWinsOnTie = 1;
       d.maxInstances = 3;
       d.belowThresholdBehavior = 1;
       d.limitOverridesParent = 1;
       d.virtualOverridesParent = 1;
     },
     false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       EXPECT_EQ(s.GetMaxNumInstances(), 3);
       const uint8_t bits =
           kSndNodeNewerWinsOnTie | kSndNodeVirtualOverridesParent | kSndNodeLimitOverridesParent;
       EXPECT_EQ(s.GetFlags() & bits, bits);
       // Starts at 0, so the 2 expected below can come only from the call writing to its argument.
       uint16_t virtualBehavior = 0;
       EXPECT_EQ(s.GetVirtualBehavior(virtualBehavior), 1);
       EXPECT_EQ(virtualBehavior, 2);
     }},
    {"curves_drive_their_parameters",
     [](SndNodeBaseDesc& d) {
       d.curves = {LinearCurve(100, SndParam_Volume, 1, -10.0f),
                   LinearCurve(101, SndParam_Pitch, 2, 1200.0f)};
     },
     false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       EXPECT_TRUE(s.IsRTPCDriven(SndParam_Volume));
       EXPECT_TRUE(s.IsRTPCDriven(SndParam_Pitch));
       // Low-frequency volume has no curve, so this shows that a curve marks its own parameter and
       // not the whole node as driven.
       EXPECT_FALSE(s.IsRTPCDriven(SndParam_Lfe));
     }},
    {"a_curve_past_the_parameters_drives_nothing",
     [](SndNodeBaseDesc& d) { d.curves = {LinearCurve(100, 70, 1, 5.0f)}; }, false, SND_Success,
     [](SndTestSound& s, const Owners&) {
       // Parameter 70 is past the end of the set. A mark made with a wrapped bit index would land
       // on 6, since 70 modulo 32 and 70 modulo 64 are both 6, so that parameter is checked too.
       EXPECT_FALSE(s.IsRTPCDriven(70));
       EXPECT_FALSE(s.IsRTPCDriven(70 % 32));
       EXPECT_FALSE(s.IsRTPCDriven(70 % 64));
     }},
    {"the_motion_part_with_the_banks_flag",
     [](SndNodeBaseDesc& d) {
       // The motion part names its bus first, then a ranged volume and a ranged low pass.
       d.feedback = {kMotionBus, {-3.0f, -1.0f, 1.0f}, {20.0f, 0.0f, 5.0f}};
     },
     true, SND_Success,
     [](SndTestSound& s, const Owners& o) {
       ASSERT_NE(s.GetFeedbackInfo(), nullptr);
       // The motion volume is in tenths of a decibel like the others, so -3.0 gives -30. The
       // motion low pass keeps its float value.
       EXPECT_EQ(s.GetFeedbackInfo()->volume, -30);
       EXPECT_EQ(s.GetFeedbackInfo()->lpf, 20.0f);
       EXPECT_EQ(s.GetFeedbackBusNode(), o.motionBus);
       EXPECT_EQ(o.motionBus->children, (std::vector<CSndParameterNodeBase*>{&s}));
       ASSERT_NE(s.GetRanges(), nullptr);
       EXPECT_EQ(s.GetRanges()->feedbackVolume.max, 1.0f);
       EXPECT_EQ(s.GetRanges()->feedbackLpf.max, 5.0f);
     }},
    {"no_motion_part_without_the_banks_flag",
     [](SndNodeBaseDesc& d) {
       // The description still names a loaded motion bus. With the flag off, none of it may reach
       // the node or join that bus.
       d.feedback = {kMotionBus, {-3.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}};
     },
     false, SND_Success,
     [](SndTestSound& s, const Owners& o) {
       EXPECT_EQ(s.GetFeedbackInfo(), nullptr);
       EXPECT_TRUE(o.motionBus->children.empty());
     }},
    {"a_motion_bus_that_is_not_loaded",
     [](SndNodeBaseDesc& d) {
       d.feedback = {998, {-3.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}};
     },
     true, SND_Fail, [](SndTestSound& s, const Owners&) { EXPECT_EQ(s.GetFeedbackBusNode(), nullptr); }},
    {"more_effects_than_the_item_holds",
     [](SndNodeBaseDesc& d) {
       // One real effect stands behind a count that claims a hundred more. The count is refused as
       // a whole, so even the effect that is present is not set.
       d.effects = {{0, 800, 0, 0}};
       d.extraEffects = 100; // more than the whole rest of the record could hold
     },
     false, SND_Fail,
     [](SndTestSound& s, const Owners&) { EXPECT_EQ(s.GetFXChunk(), nullptr) << "nothing made"; }},
    {"more_curves_than_the_item_holds",
     [](SndNodeBaseDesc& d) {
       // The first curve is complete, yet it must not be left driving the volume when the count of
       // curves is false.
       d.curves = {LinearCurve(100, SndParam_Volume, 1, -10.0f)};
       d.extraCurves = 3;
     },
     false, SND_Fail, [](SndTestSound& s, const Owners&) { EXPECT_FALSE(s.IsRTPCDriven(SndParam_Volume)); }},
    {"more_points_than_the_item_holds",
     [](SndNodeBaseDesc& d) {
       d.curves = {LinearCurve(100, SndParam_Volume, 1, -10.0f)};
       // Here the number of curves is right and the number of points within the curve is not, so
       // the inner count needs its own check.
       d.curves[0].extraPoints = 1000;
     },
     false, SND_Fail, [](SndTestSound& s, const Owners&) { EXPECT_FALSE(s.IsRTPCDriven(SndParam_Volume)); }},
};

// Names each test after its case instead of its index, so a failure points straight at its row and
// reordering the table renames nothing.
INSTANTIATE_TEST_SUITE_P(Records, NodeBaseRecordTest, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- every cut ----------------------------------------------------------------------

// A record that uses every part: effects, both owners, ranges, curves and the motion part.
SndNodeBaseDesc FullRecord() {
  SndNodeBaseDesc desc;
  // The first and the last slot are used, with one share set and one custom effect.
  desc.effects = {{0, 500, 1, 0}, {3, 501, 0, 0}};
  desc.bypassBits = 0x11;
  desc.outputBusID = kBus;
  desc.parentID = kParent;
  desc.volume = {-3.0f, -1.0f, 1.0f};
  desc.pitch = {100.0f, -50.0f, 50.0f};
  desc.maxInstances = 4;
  desc.curves = {LinearCurve(100, SndParam_Volume, 1, -10.0f), LinearCurve(101, SndParam_Lpf, 2, 20.0f)};
  // Gives the second curve one point more, so the two curves differ in length and the cuts fall
  // inside point lists of different sizes.
  desc.curves[1].points.push_back({200.0f, 40.0f, 4});
  desc.feedback = {kMotionBus, {-2.0f, -1.0f, 0.0f}, {10.0f, 0.0f, 0.0f}};
  return desc;
}

using NodeBaseCutTest = RecordFixture;

// Cut before its last byte, the record is refused (2) wherever the cut falls, and the
// node, released as the item reader releases it, leaves nothing behind: not in the
// index, not in any owner's list, no curve with the manager, no memory (ASan, and the
// pool count at the end).
TEST_F(NodeBaseCutTest, EveryCutIsRefusedWithoutLeavingAnything) {
  const std::vector<uint8_t> record = NodeBaseRecord(FullRecord(), true);
  // Starts at 0, the empty record, and stops one byte short of the whole, which is read after the
  // loop.
  for (size_t cut = 0; cut < record.size(); ++cut) {
    SndTestSound* const sound = SndTestSound::Create(kSound);
    // The cut bytes are copied into a vector of exactly that size. With a shorter length over the
    // full record, a read past the cut would find valid bytes and go unnoticed.
    const std::vector<uint8_t> part(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(Read(*sound, part, false, true), SND_Fail) << "cut at " << cut;
    // A count of 0 means that nobody else still holds the node after the failed read. The next
    // round creates a sound with the same id, so this one has to be gone.
    EXPECT_EQ(sound->Release(), 0u);
    ExpectOwnersLeftAlone();
  }
  // The control: the same bytes uncut must succeed and join the owners. Otherwise each cut could
  // have been refused for some fault in the record itself.
  SndTestSound* const whole = SndTestSound::Create(kSound);
  EXPECT_EQ(Read(*whole, record, false, true), SND_Success);
  EXPECT_EQ(owners.parent->children.size(), 1u);
  EXPECT_EQ(owners.motionBus->children.size(), 1u);
  whole->Release();
  ExpectOwnersLeftAlone();
}

// ---- through the bank reader --------------------------------------------------------

class NodeBankTest : public RecordFixture {
protected:
  void SetUp() override {
    // The base fixture comes first, because registering the readers and opening the bank reader
    // build on what it sets up. TearDown goes the other way.
    RecordFixture::SetUp();
    quill::tools::SndTestNodeReaders::Register();
    ASSERT_EQ(reader.Init(), SND_Success);
  }
  void TearDown() override {
    reader.Term();
    quill::tools::SndTestNodeReaders::Unregister();
    RecordFixture::TearDown();
  }

  // Builds a bank in memory and loads it. It returns a value, so it can use just EXPECT: a fatal
  // ASSERT needs a function returning void. Callers check the result themselves.
  SNDRESULT Load(uint32_t feedbackFlag, const std::vector<quill::tools::SndBankItemDesc>& items,
                 CSndBankObjectList& objects) {
    quill::tools::SndBankWriter writer;
    quill::tools::SndBankHeaderDesc header;
    header.bankID = 77;
    // Set apart from the items, whose bytes are already made, so a test can pair a motion part
    // with a header that does not announce it.
    header.feedback = feedbackFlag;
    writer.Header(header);
    writer.Hierarchy(items);
    const std::vector<uint8_t> bank = writer.Bytes();
    EXPECT_EQ(reader.SetMemory(bank.data(), static_cast<uint32_t>(bank.size())), SND_Success);
    // The result is kept so that the file is closed after a failed load too, and before the bank's
    // bytes go out of scope.
    const SNDRESULT result = loader.ReadBank(reader, SndBankLoadKind::Load, objects, nullptr);
    reader.CloseFile();
    return result;
  }

  // Returns a borrowed pointer, good just while an object list still holds the sound, or null if
  // the id is not in the index.
  static SndTestSound* FindSound(SndUniqueID id) {
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id);
    if (found == nullptr) {
      return nullptr;
    }
    found->Release(); // the bank's list keeps it
    // Goes down one class at a time with no check at run time, so the id must belong to a test
    // sound.
    return static_cast<SndTestSound*>(static_cast<CSndParameterNodeBase*>(found));
  }

  CSndBankReader reader{256};
  CSndBankLoader loader;
};

// The same item bytes, motion part included, in a bank whose header declares motion data
// and in one that does not: only the first reads the part.
TEST_F(NodeBankTest, TheMotionPartIsReadOnlyUnderTheBanksFlag) {
  SndNodeBaseDesc desc;
  desc.feedback = {kMotionBus, {-6.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  const auto item = NodeItem(SndBankItemType::Sound, kSound, desc, true);
  // With flag 0 the item carries bytes that its reader does not use, and the load must still
  // succeed.
  for (const uint32_t flag : {1u, 0u}) {
    CSndBankObjectList objects;
    ASSERT_EQ(Load(flag, {item}, objects), SND_Success) << flag;
    SndTestSound* const sound = FindSound(kSound);
    ASSERT_NE(sound, nullptr);
    if (flag != 0) {
      ASSERT_NE(sound->GetFeedbackInfo(), nullptr);
      EXPECT_EQ(sound->GetFeedbackInfo()->volume, -60);
      EXPECT_EQ(sound->GetFeedbackBusNode(), owners.motionBus);
    } else {
      EXPECT_EQ(sound->GetFeedbackInfo(), nullptr);
      EXPECT_TRUE(owners.motionBus->children.empty());
    }
    // Needed before the next round: the second bank uses the same id and has to make a new node,
    // not meet this one.
    objects.ReleaseAll();
    ExpectOwnersLeftAlone();
  }
}

// A node read again (a partial load) takes only the rendered flags of its effects: its
// other slots, the override, the bypass bits and everything after the effects stay.
TEST_F(NodeBankTest, APartialLoadChangesOnlyEffects) {
  SndNodeBaseDesc first;
  first.effectsOverrideParent = 1;
  first.effects = {{0, 100, 0, 0}, {1, 101, 1, 0}};
  first.bypassBits = 0x01;
  first.outputBusID = kBus;
  first.volume.value = -3.0f;
  CSndBankObjectList firstObjects;
  ASSERT_EQ(Load(0, {NodeItem(SndBankItemType::Sound, kSound, first, false)}, firstObjects), SND_Success);
  SndTestSound* const sound = FindSound(kSound);
  ASSERT_NE(sound, nullptr);
  // Set between the loads, so that the second bank reads its record into the node that is already
  // there.
  sound->rereadWanted = true;

  SndNodeBaseDesc second;
  second.effects = {{0, 100, 0, 1}, {2, 300, 0, 0}};
  // Exactly the bits that the first record left clear. Replacing would give 0x1E and merging 0x1F,
  // so the 0x01 expected below shows that neither took place.
  second.bypassBits = 0x1E;
  second.parentID = kParent;
  second.volume.value = -12.0f;
  second.priority = 90;
  second.priorityOverridesParent = 1;
  CSndBankObjectList secondObjects;
  ASSERT_EQ(Load(0, {NodeItem(SndBankItemType::Sound, kSound, second, false)}, secondObjects), SND_Success);

  ASSERT_NE(sound->GetFXChunk(), nullptr);
  EXPECT_EQ(Slot(*sound, 0).effectID, 0u) << "rendered now: emptied";
  EXPECT_EQ(Slot(*sound, 0).rendered, 1);
  EXPECT_EQ(Slot(*sound, 1).effectID, 101u);
  EXPECT_EQ(Slot(*sound, 2).effectID, 0u) << "a partial load sets no effect";
  EXPECT_EQ(sound->GetFlagsB(), kSndNodeFxOverrideParent);
  EXPECT_EQ(sound->GetFXChunk()->bypassBits, 0x01);
  // Still the first record's -3 dB in tenths. The second record's -12 dB would show as -120.
  EXPECT_EQ(sound->GetBaseVolume(), -30);
  // The second record names a parent that is loaded, so null here means that the parent was not
  // taken, not that it was missing.
  EXPECT_EQ(sound->GetParentNode(), nullptr);
  EXPECT_EQ(sound->GetOutputBusNode(), owners.bus);
  // The first record asked for no priority of its own and the second asked for 90 with the
  // override, so 50 shows that the second was not applied.
  EXPECT_EQ(sound->GetPriority(nullptr).priority, 50.0f);

  // Both lists took part in loading the same node, so the owners can be checked just after both
  // have let go.
  secondObjects.ReleaseAll();
  firstObjects.ReleaseAll();
  ExpectOwnersLeftAlone();
}

// An item whose record fails after joining its owners leaves no half-linked node: the
// reader's release takes it out of both lists.
TEST_F(NodeBankTest, AFailedItemLeavesNoHalfLinkedNode) {
  SndNodeBaseDesc desc;
  desc.outputBusID = kBus;
  desc.parentID = kParent;
  desc.curves = {LinearCurve(100, SndParam_Volume, 1, -10.0f)};
  // The curve claims two points more than it has. The curves come after the owners, so the failure
  // strikes a node that is already linked.
  desc.curves[0].extraPoints = 2;
  CSndBankObjectList objects;
  EXPECT_EQ(Load(0, {NodeItem(SndBankItemType::Sound, kSound, desc, false)}, objects), SND_Fail);
  EXPECT_EQ(FindSound(kSound), nullptr);
  EXPECT_EQ(objects.Count(), 0u);
  // An empty list of children would look the same had the node never joined. One recorded removal
  // shows that it was in the list and was taken out once.
  EXPECT_EQ(owners.parent->removals.size(), 1u);
  EXPECT_EQ(owners.bus->removals.size(), 1u);
  ExpectOwnersLeftAlone();
}

} // namespace
