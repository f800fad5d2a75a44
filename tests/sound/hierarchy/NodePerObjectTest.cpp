// What actions change of a node for one game object or for all: the per-object records,
// their value kinds, fades through the real transition manager and the audio frame,
// mute ratios, effect bypass, resets, the records' end with their game object, and what
// plays and motion voices gather from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "HierarchyFrameSupport.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/SndMathTables.h"
#include "sound/hierarchy/nodes/CSndPerObjectParams.h"
#include "sound/pipeline/CSndMuteMap.h"

namespace {

using quill::test::HierarchyFrameTest;
using quill::tools::NodeBaseRecord;
using quill::tools::SndNodeBaseDesc;
using quill::tools::SndTestBus;
using quill::tools::SndTestContainer;
using quill::tools::SndTestMute;
using quill::tools::SndTestNotice;
using quill::tools::SndTestSound;

// The IDs serve as keys as well as names: AddChild and RemoveChild take them, and a game object's
// list of modified nodes is asked for kSound.
constexpr SndUniqueID kParent = 10;
constexpr SndUniqueID kSound = 30;

// Gives each test one node with known base values and two registered game objects. The tests read
// the outcome from the node's own records and from what the test sound wrote down in notices and
// mutes.
class NodePerObjectTest : public HierarchyFrameTest {
protected:
  // The base values all differ from 0, so an offset that was mistaken for a final value, or the
  // other way round, shows up in the expected numbers.
  void SetUp() override {
    HierarchyFrameTest::SetUp();
    sound = SndTestSound::Create(kSound);
    SndNodeBaseDesc desc;
    desc.volume.value = -2.0f;
    desc.lfe.value = -1.0f;
    desc.pitch.value = 100.0f;
    desc.lpf.value = 10.0f;
    desc.effects = {{0, 500, 1, 0}};
    ASSERT_EQ(Read(*sound, NodeBaseRecord(desc, false)), SND_Success);
    // The motion volume is set apart from the base record. The notices are cleared after it so
    // that a test's count starts at zero with its own first change.
    sound->SetInitialFeedbackVolume(-3.0f, 0.0f, 0.0f);
    sound->notices.clear();
    objectA = Register(1);
    objectB = Register(2);
  }
  // The node is released before the base fixture is torn down. A test that releases the node
  // itself has to set the pointer to null, or it would be released twice here.
  void TearDown() override {
    if (sound != nullptr) {
      sound->Release();
    }
    HierarchyFrameTest::TearDown();
  }

  // Needs at least one notice, since back() on an empty container is undefined. Tests that are not
  // sure of one assert the size first.
  const SndTestNotice& LastNotice() const { return sound->notices.back(); }

  // The fixture holds one reference, given back in TearDown.
  SndTestSound* sound = nullptr;
  // Kept alive by the registry, not by the fixture: after UnregisterObject(1) this pointer must
  // not be used again.
  CSndRegisteredObj* objectA = nullptr;
  CSndRegisteredObj* objectB = nullptr;
};

// ---- value kinds ----------------------------------------------------------------------

using Setter = void (CSndParameterNodeBase::*)(CSndRegisteredObj*, uint32_t, float, uint32_t, uint32_t);

// One row of the value kind table: which setter to call, which record field it must move and which
// property ID the notice must carry.
struct KindCase {
  const char* name;
  Setter set;
  SndObjectField field;
  uint32_t property;
  // 0 goes back to the default, 1 sets an absolute value and 2 adds to the present offset.
  uint32_t kind;
  // Has no effect for kind 0: VolumeToDefault passes 7 and still ends at an offset of 0.
  float value;
  // For kind 1 this is the value less the base, so -6 on a volume base of -2 gives -4. For kind 2
  // it is the value plus the earlier 1, so 50 gives 51 for the pitch.
  float offset; // after a first change of +1 relative
};

// Bases: volume -2 dB, LFE -1 dB, pitch 100, low-pass 10, motion volume -3 dB.
const KindCase kKinds[] = {
    {"VolumeToDefault", &CSndParameterNodeBase::SetVolume, SndObjectField::Volume, SndParam_Volume, 0, 7.0f,
     0.0f},
    {"VolumeAbsolute", &CSndParameterNodeBase::SetVolume, SndObjectField::Volume, SndParam_Volume, 1, -6.0f,
     -4.0f},
    {"VolumeRelative", &CSndParameterNodeBase::SetVolume, SndObjectField::Volume, SndParam_Volume, 2, -6.0f,
     -5.0f},
    {"LfeAbsolute", &CSndParameterNodeBase::SetLFE, SndObjectField::Lfe, SndParam_Lfe, 1, -6.0f, -5.0f},
    {"PitchAbsolute", &CSndParameterNodeBase::SetPitch, SndObjectField::Pitch, SndParam_Pitch, 1, 50.0f,
     -50.0f},
    {"PitchRelative", &CSndParameterNodeBase::SetPitch, SndObjectField::Pitch, SndParam_Pitch, 2, 50.0f,
     51.0f},
    {"LowPassAbsolute", &CSndParameterNodeBase::SetLPF, SndObjectField::Lpf, SndParam_Lpf, 1, 30.0f, 20.0f},
    {"LowPassToDefault", &CSndParameterNodeBase::SetLPF, SndObjectField::Lpf, SndParam_Lpf, 0, 30.0f, 0.0f},
    {"MotionVolumeAbsolute", &CSndParameterNodeBase::SetFeedbackVolume, SndObjectField::FeedbackVolume,
     SndParam_FeedbackVolume, 1, -5.0f, -2.0f},
};

class ValueKindTest : public NodePerObjectTest, public ::testing::WithParamInterface<KindCase> {};

// A change without a time is made at once and told with its delta, for the game object.
TEST_P(ValueKindTest, ChangesTheOffsetAtOnceAndTellsTheDelta) {
  // The first change leaves an offset of 1, not 0. Without it an absolute and a relative change
  // would differ only by the base, and a notice with the whole offset would look the same as one
  // with the delta.
  const KindCase& c = GetParam();
  (sound->*c.set)(objectA, 2, 1.0f, SndCurve_Linear, 0);
  (sound->*c.set)(objectA, c.kind, c.value, SndCurve_Linear, 0);
  const CSndPerObjectParams* const record = sound->FindPerObjectRecord(objectA);
  ASSERT_NE(record, nullptr);
  EXPECT_FLOAT_EQ(record->GetOffset(c.field), c.offset);
  // One notice for each of the two changes, the first being the +1.
  ASSERT_EQ(sound->notices.size(), 2u);
  EXPECT_EQ(LastNotice().id, c.property);
  // The notice carries the step from the old offset to the new one. For VolumeAbsolute the offset
  // goes from 1 to -4, so -5 is told.
  EXPECT_FLOAT_EQ(LastNotice().value, c.offset - 1.0f);
  EXPECT_EQ(LastNotice().gameObj, objectA);
  // The change made a record for object A alone: neither the other object nor the global slot,
  // which a null object stands for, got one.
  EXPECT_EQ(sound->FindPerObjectRecord(objectB), nullptr);
  EXPECT_EQ(sound->FindPerObjectRecord(nullptr), nullptr);
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u);
}

// The row's name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Kinds, ValueKindTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return info.param.name; });

// The record stores the distance to the base, -6 - (-2) = -4, and gathering the parameters adds
// the base again: -2 + -4 = -6. Object B has no record and hears the base alone.
TEST_F(NodePerObjectTest, AnAbsoluteVolumeOfMinus6OnABaseOfMinus2PlaysAtMinus6) {
  sound->SetVolume(objectA, 1, -6.0f, SndCurve_Linear, 0);
  EXPECT_FLOAT_EQ(sound->FindPerObjectRecord(objectA)->GetOffset(SndObjectField::Volume), -4.0f);
  SndAudioParams params;
  sound->GetAudioParameters(params, kSndAudioParamAll, objectA, nullptr, nullptr, false);
  EXPECT_FLOAT_EQ(params.volume, -6.0f);
  SndAudioParams other;
  sound->GetAudioParameters(other, kSndAudioParamAll, objectB, nullptr, nullptr, false);
  EXPECT_FLOAT_EQ(other.volume, -2.0f);
}

TEST_F(NodePerObjectTest, AChangeForEveryObjectGoesToTheGlobalRecord) {
  // The global change comes first on purpose. The record made later for object A must not take
  // over the 30, because the global record is added for every object anyway; a copy would give 165
  // in place of 135.
  sound->SetPitch(nullptr, 2, 30.0f, SndCurve_Linear, 0);
  const CSndPerObjectParams* const global = sound->FindPerObjectRecord(nullptr);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->GetGameObject(), nullptr);
  EXPECT_EQ(LastNotice().gameObj, nullptr);
  EXPECT_TRUE(registry.GetModifiedNodeList().Exists(kSound)) << "listed as changed for every object";
  sound->SetPitch(objectA, 2, 5.0f, SndCurve_Linear, 0);
  SndAudioParams params;
  sound->GetAudioParameters(params, kSndAudioParamAll, objectA, nullptr, nullptr, false);
  EXPECT_FLOAT_EQ(params.pitch, 100.0f + 30.0f + 5.0f);
}

// ---- fades --------------------------------------------------------------------------

TEST_F(NodePerObjectTest, AChangeWithATimeFadesAndASecondOneRetargetsIt) {
  // A time of 210 ms takes ten frames here, so after five the linear fade stands halfway from 0 to
  // -6, at -3.
  sound->SetVolume(objectA, 2, -6.0f, SndCurve_Linear, 210);
  EXPECT_TRUE(sound->notices.empty()) << "the fade tells each step";
  const CSndPerObjectParams* const record = sound->FindPerObjectRecord(objectA);
  // Kept only to compare addresses later. The record drops its pointer when the fade ends, and
  // this one must not be followed after that.
  CSndTransition* const fade = record->GetTransition(SndObjectField::Volume);
  ASSERT_NE(fade, nullptr);
  Frame(5);
  EXPECT_FLOAT_EQ(record->GetOffset(SndObjectField::Volume), -3.0f);

  // The new target is -10 - (-2) = -8 and the fade goes on from where it stands, -3, not from 0 or
  // from the old target. Its 105 ms take five frames.
  sound->SetVolume(objectA, 1, -10.0f, SndCurve_Linear, 105);
  EXPECT_EQ(record->GetTransition(SndObjectField::Volume), fade) << "retargeted, not another";
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 1u);
  Frame(5);
  EXPECT_FLOAT_EQ(record->GetOffset(SndObjectField::Volume), -8.0f) << "-10 on a base of -2";
  EXPECT_EQ(record->GetTransition(SndObjectField::Volume), nullptr);
  // The first half tells steps that add up to -3 and the second half steps that add up to -5. A
  // receiver that only adds up deltas therefore ends at the record's offset, up to rounding.
  float sum = 0.0f;
  for (const SndTestNotice& notice : sound->notices) {
    EXPECT_EQ(notice.gameObj, objectA);
    sum += notice.value;
  }
  EXPECT_NEAR(sum, -8.0f, 1e-5f) << "the deltas add up to the change";
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u);
}

TEST_F(NodePerObjectTest, AFadeToTheValueItHasIsNoFade) {
  // Kind 0 aims at an offset of 0, which is what the field already has. No transition is started
  // in spite of the 500 ms, and the change is told at once with a delta of 0.
  sound->SetLPF(objectA, 0, 0.0f, SndCurve_Linear, 500);
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u);
  ASSERT_EQ(sound->notices.size(), 1u);
  EXPECT_EQ(LastNotice().value, 0.0f);
}

// Changes far past any level a bank means, one after another: the offset stays a number,
// at every step of the fades between such offsets too, and keeps its sign.
struct ExtremeCase {
  const char* name;
  struct Change {
    uint32_t kind;
    float value;
    uint32_t timeMs;
  };
  std::vector<Change> changes;
  float end; // 0 for a last change back to the default
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name for a failing
// case, not the raw bytes of the struct.
void PrintTo(const ExtremeCase& c, std::ostream* os) {
  *os << c.name;
}

class ExtremeValueTest : public NodePerObjectTest, public ::testing::WithParamInterface<ExtremeCase> {};

// Just below the largest float, about 3.4e38, so that two of them added up would overflow to
// infinity.
constexpr float kHugeDb = 3.0e38f;
// The bound on an offset's size, about 1.7e38. With both ends at half the range, the distance
// between them is at most the largest float, so a fade from one end to the other can still compute
// its span without overflow.
constexpr float kHalfRange = std::numeric_limits<float>::max() / 2.0f;

TEST_P(ExtremeValueTest, KeepsTheOffsetANumber) {
  const ExtremeCase& c = GetParam();
  for (const ExtremeCase::Change& change : c.changes) {
    sound->SetVolume(objectA, change.kind, change.value, SndCurve_Linear, change.timeMs);
    const CSndPerObjectParams* const record = sound->FindPerObjectRecord(objectA);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(std::isfinite(record->GetOffset(SndObjectField::Volume))) << "at once";
    // Twelve frames are enough for the fades of 105 and 210 ms, which take five and ten, but not
    // for one of 420 ms, which takes twenty. That one is still running when the next change
    // arrives.
    for (int frame = 0; frame < 12; ++frame) {
      Frame();
      const float offset = record->GetOffset(SndObjectField::Volume);
      ASSERT_TRUE(std::isfinite(offset)) << "frame " << frame << ": " << offset;
    }
  }
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u);
  // Compared exactly: a fade has to land on its target, or on the bound, and not merely close to
  // it.
  EXPECT_EQ(sound->FindPerObjectRecord(objectA)->GetOffset(SndObjectField::Volume), c.end);
}

// A single change of 3.0e38 already stops at about 1.7e38, and a second one in the same direction
// stays there. In the last row the fade runs from -1.7e38 to +1.7e38, a span that just fits in a
// float.
const ExtremeCase kExtremeCases[] = {
    {"TwoRelativeChangesDownAndAFadeBack", {{2, -kHugeDb, 0}, {2, -kHugeDb, 0}, {0, 0.0f, 210}}, 0.0f},
    {"TwoRelativeChangesUpAtOnce", {{2, kHugeDb, 0}, {2, kHugeDb, 0}}, kHalfRange},
    {"ARelativeChangeRetargetsARunningFade", {{2, -kHugeDb, 420}, {2, -kHugeDb, 105}}, -kHalfRange},
    {"AFadeFromOneEndToTheOther", {{2, -kHugeDb, 0}, {1, kHugeDb, 210}}, kHalfRange},
};

INSTANTIATE_TEST_SUITE_P(Changes, ExtremeValueTest, ::testing::ValuesIn(kExtremeCases),
                         [](const ::testing::TestParamInfo<ExtremeCase>& info) { return info.param.name; });

// ---- mute ---------------------------------------------------------------------------

TEST_F(NodePerObjectTest, UnmutingAnObjectNeverMutedMakesNoRecord) {
  // Having no record means not muted, so there is nothing to undo. An unmute must neither make a
  // record, nor list the node as modified on the object, nor tell a ratio, even when it is given a
  // time.
  sound->Unmute(objectA, SndCurve_Linear, 0);
  sound->Unmute(nullptr, SndCurve_Linear, 0);
  sound->UnmuteAll(SndCurve_Linear, 100);
  EXPECT_EQ(sound->GetNumObjectRecords(), 0u);
  EXPECT_EQ(sound->FindPerObjectRecord(nullptr), nullptr);
  EXPECT_EQ(objectA->GetModifiedNodes(), nullptr);
  EXPECT_TRUE(sound->mutes.empty());
}

struct MuteCase {
  const char* name;
  bool forAll;
  uint32_t timeMs;
};

class MuteFadeTest : public NodePerObjectTest, public ::testing::WithParamInterface<MuteCase> {};

// A mute ends at a ratio of exactly 0, an unmute at exactly 1, told for the object (with
// its record as the key) or for all.
TEST_P(MuteFadeTest, EndsAtZeroAndComesBackToOne) {
  const MuteCase& c = GetParam();
  // A null object asks for the global record, in Mute, Unmute and FindPerObjectRecord alike.
  CSndRegisteredObj* const object = c.forAll ? nullptr : objectA;
  sound->Mute(object, SndCurve_Linear, c.timeMs);
  // Two frames more than a fade of 210 ms needs, so the faded and the immediate cases can share
  // the checks below.
  Frame(12);
  // Used again after the unmute, which works because the record stays in place when its ratio is
  // back at 1.
  const CSndPerObjectParams* const record = sound->FindPerObjectRecord(object);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetMuteRatio(), 0.0f);
  ASSERT_FALSE(sound->mutes.empty());
  const SndTestMute& muted = sound->mutes.back();
  EXPECT_EQ(muted.ratio, 0.0f);
  EXPECT_EQ(muted.all, c.forAll);
  EXPECT_EQ(muted.gameObj, object);
  EXPECT_EQ(muted.muteKey, record);
  // The first ratio told by a fade is a step on the way down. A mute made at once tells 0 straight
  // away.
  if (c.timeMs != 0) {
    EXPECT_GT(sound->mutes.front().ratio, 0.0f) << "faded";
  }

  // Asked for object A in the global cases too: the global record's ratio applies to each object,
  // so the map holds one entry whichever record was muted.
  CSndMuteMap map;
  SndAudioParams params;
  sound->GetAudioParameters(params, kSndAudioParamAll, objectA, &map, nullptr, false);
  ASSERT_EQ(map.Count(), 1u);
  EXPECT_EQ(map[0].key.owner, record);
  EXPECT_EQ(map[0].ratio, 0.0f);

  sound->Unmute(object, SndCurve_Linear, c.timeMs);
  Frame(12);
  EXPECT_EQ(record->GetMuteRatio(), 1.0f);
  EXPECT_EQ(sound->mutes.back().ratio, 1.0f);
  // A fresh map is needed, because the first one still holds the entry of the mute.
  CSndMuteMap after;
  sound->GetAudioParameters(params, kSndAudioParamAll, objectA, &after, nullptr, false);
  EXPECT_EQ(after.Count(), 0u) << "a ratio of 1 is not entered";
}

INSTANTIATE_TEST_SUITE_P(Mutes, MuteFadeTest,
                         ::testing::Values(MuteCase{"OneObjectAtOnce", false, 0},
                                           MuteCase{"OneObjectFaded", false, 210},
                                           MuteCase{"AllObjectsAtOnce", true, 0},
                                           MuteCase{"AllObjectsFaded", true, 210}),
                         [](const ::testing::TestParamInfo<MuteCase>& info) { return info.param.name; });

// The global record is told first, then object A. Object B has a record, but its ratio is already
// 1, so it gets no call and the count stays at two.
TEST_F(NodePerObjectTest, UnmuteAllReachesOnlyWhatIsMuted) {
  sound->Mute(nullptr, SndCurve_Linear, 0);
  sound->Mute(objectA, SndCurve_Linear, 0);
  sound->SetVolume(objectB, 2, -1.0f, SndCurve_Linear, 0); // a record, not muted
  sound->mutes.clear();
  sound->UnmuteAll(SndCurve_Linear, 0);
  ASSERT_EQ(sound->mutes.size(), 2u);
  EXPECT_TRUE(sound->mutes[0].all);
  EXPECT_EQ(sound->mutes[1].gameObj, objectA);
  EXPECT_EQ(sound->FindPerObjectRecord(objectB)->GetMuteRatio(), 1.0f);
}

// A mute with a fade followed, in the same frame, by an unmute of every object: the fade
// has not stepped yet, so the ratio still reads 1, and the unmute must still undo it.
struct UnmuteAtOnceCase {
  const char* name;
  bool muteAll; // else object A
  // A plain function pointer is enough, as the lambdas in the table capture nothing.
  void (*unmute)(CSndParameterNodeBase& node);
};

void PrintTo(const UnmuteAtOnceCase& c, std::ostream* os) {
  *os << c.name;
}

class UnmuteAtOnceTest : public NodePerObjectTest, public ::testing::WithParamInterface<UnmuteAtOnceCase> {};

TEST_P(UnmuteAtOnceTest, UndoesAMuteWhoseFadeHasNotStepped) {
  const UnmuteAtOnceCase& c = GetParam();
  CSndRegisteredObj* const muted = c.muteAll ? nullptr : objectA;
  sound->Mute(muted, SndCurve_Linear, 420);
  const CSndPerObjectParams* const record = sound->FindPerObjectRecord(muted);
  ASSERT_NE(record, nullptr);
  // This is the trap: a test of the present ratio alone would take the record for unmuted, skip it
  // and let the fade run down to silence. The running fade has to be looked at as well.
  ASSERT_EQ(record->GetMuteRatio(), 1.0f) << "no step yet";
  c.unmute(*sound);
  // A fade of 420 ms takes twenty frames, so had it survived the unmute, the ratio would have
  // reached 0 by now.
  Frame(30);
  EXPECT_EQ(record->GetMuteRatio(), 1.0f) << "unmuted, not faded to silence";
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u);
}

// An unmute with a null object is paired only with a mute of every object, and UnmuteAllObjects
// only with a mute of one. UnmuteAll has to undo both kinds.
const UnmuteAtOnceCase kUnmuteAtOnceCases[] = {
    {"UnmuteOfEveryObjectAfterAMuteOfEveryObject", true,
     [](CSndParameterNodeBase& node) { node.Unmute(nullptr, SndCurve_Linear, 0); }},
    {"UnmuteAllAfterAMuteOfEveryObject", true,
     [](CSndParameterNodeBase& node) { node.UnmuteAll(SndCurve_Linear, 0); }},
    {"UnmuteAllAfterAMuteOfOneObject", false,
     [](CSndParameterNodeBase& node) { node.UnmuteAll(SndCurve_Linear, 0); }},
    {"UnmuteAllObjectsAfterAMuteOfOneObject", false,
     [](CSndParameterNodeBase& node) { node.UnmuteAllObjects(SndCurve_Linear, 0); }},
};

INSTANTIATE_TEST_SUITE_P(Unmutes, UnmuteAtOnceTest, ::testing::ValuesIn(kUnmuteAtOnceCases),
                         [](const ::testing::TestParamInfo<UnmuteAtOnceCase>& info) {
                           return info.param.name;
                         });

// ---- resets -------------------------------------------------------------------------

TEST_F(NodePerObjectTest, AResetTakesEveryChangedRecordBackToZero) {
  sound->SetVolume(objectA, 2, -4.0f, SndCurve_Linear, 0);
  sound->Mute(objectB, SndCurve_Linear, 0); // a record whose volume is untouched
  sound->SetVolume(nullptr, 2, -2.0f, SndCurve_Linear, 0);
  sound->notices.clear();
  sound->ResetVolume(SndCurve_Linear, 0);
  // Here the object's record is told before the global one, the reverse of the order in UnmuteAll.
  // Each notice holds the way back to zero, +4 and +2, and object B's untouched volume gives none.
  ASSERT_EQ(sound->notices.size(), 2u);
  EXPECT_EQ(sound->notices[0].gameObj, objectA);
  EXPECT_FLOAT_EQ(sound->notices[0].value, 4.0f);
  EXPECT_EQ(sound->notices[1].gameObj, nullptr);
  EXPECT_FLOAT_EQ(sound->notices[1].value, 2.0f);
  EXPECT_EQ(sound->FindPerObjectRecord(objectA)->GetOffset(SndObjectField::Volume), 0.0f);

  sound->SetFeedbackVolume(objectA, 2, -1.0f, SndCurve_Linear, 0);
  // The same with a time: the ten frames below are just what 210 ms need.
  sound->ResetFeedbackVolumeAllObjects(SndCurve_Linear, 210);
  Frame(10);
  EXPECT_EQ(sound->FindPerObjectRecord(objectA)->GetOffset(SndObjectField::FeedbackVolume), 0.0f);
}

// A change with a fade followed, in the same frame, by a reset of every object: the fade
// has not stepped yet, so the offset still reads 0, and the reset must still undo it.
struct ResetAtOnceCase {
  const char* name;
  Setter set;
  void (CSndParameterNodeBase::*reset)(uint32_t, uint32_t);
  SndObjectField field;
};

void PrintTo(const ResetAtOnceCase& c, std::ostream* os) {
  *os << c.name;
}

class ResetAtOnceTest : public NodePerObjectTest, public ::testing::WithParamInterface<ResetAtOnceCase> {};

TEST_P(ResetAtOnceTest, UndoesAChangeWhoseFadeHasNotStepped) {
  const ResetAtOnceCase& c = GetParam();
  (sound->*c.set)(objectA, 2, -6.0f, SndCurve_Linear, 420);
  const CSndPerObjectParams* const record = sound->FindPerObjectRecord(objectA);
  ASSERT_NE(record, nullptr);
  // As with the mutes, the offset alone does not show that a change is under way. A reset that
  // skipped records reading 0 would leave the fade running to -6.
  ASSERT_EQ(record->GetOffset(c.field), 0.0f) << "no step yet";
  (sound->*c.reset)(SndCurve_Linear, 0);
  // Longer than the twenty frames of the fade, so one that was not stopped would show in the
  // offset.
  Frame(30);
  EXPECT_EQ(record->GetOffset(c.field), 0.0f) << "reset, not faded to the change";
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u);
}

const ResetAtOnceCase kResetAtOnceCases[] = {
    {"Volume", &CSndParameterNodeBase::SetVolume, &CSndParameterNodeBase::ResetVolume,
     SndObjectField::Volume},
    {"Lfe", &CSndParameterNodeBase::SetLFE, &CSndParameterNodeBase::ResetLFE, SndObjectField::Lfe},
    {"LowPass", &CSndParameterNodeBase::SetLPF, &CSndParameterNodeBase::ResetLPF, SndObjectField::Lpf},
    {"Pitch", &CSndParameterNodeBase::SetPitch, &CSndParameterNodeBase::ResetPitch, SndObjectField::Pitch},
    {"MotionVolume", &CSndParameterNodeBase::SetFeedbackVolume,
     &CSndParameterNodeBase::ResetFeedbackVolumeAllObjects, SndObjectField::FeedbackVolume},
};

INSTANTIATE_TEST_SUITE_P(Resets, ResetAtOnceTest, ::testing::ValuesIn(kResetAtOnceCases),
                         [](const ::testing::TestParamInfo<ResetAtOnceCase>& info) {
                           return info.param.name;
                         });

// ---- the record's end -------------------------------------------------------------------

TEST_F(NodePerObjectTest, AGameObjectsLastReleaseDropsItsRecord) {
  // Made without the registry, so the test holds the only reference and can decide when the object
  // ends.
  auto* const object = SndNew<CSndRegisteredObj>(g_DefaultPoolId, 77u);
  ASSERT_NE(object, nullptr);
  sound->SetVolume(object, 2, -3.0f, SndCurve_Linear, 420); // the fade still runs
  Frame(2);
  ASSERT_NE(sound->FindPerObjectRecord(object), nullptr);
  ASSERT_NE(object->GetModifiedNodes(), nullptr);
  EXPECT_TRUE(object->GetModifiedNodes()->Exists(kSound));
  // A result of 0 means the object is gone, and its records on the node with it. The pointer must
  // not be used from here on, which is why the next check counts records and does not look one up.
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(sound->GetNumObjectRecords(), 0u);
  // Eighteen of the fade's twenty frames were still to come. Going past them shows that no
  // transition is left that would write to the freed record.
  Frame(25);
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u) << "its fade went, without a step into it";

  sound->SetVolume(objectA, 2, -3.0f, SndCurve_Linear, 0);
  // The same end by another way: object A was registered under 1, and giving it up in the registry
  // takes its record off the node.
  ASSERT_EQ(registry.UnregisterObject(1), SND_Success);
  EXPECT_EQ(sound->GetNumObjectRecords(), 0u) << "unregistered: the registry held the last reference";
}

TEST_F(NodePerObjectTest, ANodeGoesWithItsRecordsAndTheirFades) {
  sound->SetVolume(objectA, 2, -3.0f, SndCurve_Linear, 420);
  sound->Mute(nullptr, SndCurve_Linear, 420);
  // One frame lets both fades start, one on object A's record and one on the global record, so
  // that the node is released in the middle of them.
  Frame();
  sound->Release();
  // Keeps TearDown from releasing the node a second time.
  sound = nullptr;
  Frame(3);
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u);
  ASSERT_EQ(registry.UnregisterObject(1), SND_Success) << "finds no node of that ID to tell";
}

// ---- effect bypass ------------------------------------------------------------------

TEST_F(NodePerObjectTest, BypassBitsOfAnObjectOfAllAndTheBanksOwn) {
  // Bit 0x01 belongs to effect slot 0, and 0x10 is the bit that GetBypassAllFX reads.
  sound->BypassFX(0x01, 0x01, objectA);
  EXPECT_TRUE(sound->IsFXBypassed(0, objectA));
  EXPECT_FALSE(sound->IsFXBypassed(0, objectB)) << "no record: the bank's bits";
  ASSERT_EQ(sound->notices.size(), 1u);
  EXPECT_EQ(LastNotice().kind, SndTestNotice::Kind::Bypass);
  EXPECT_EQ(LastNotice().gameObj, objectA);

  // With a null object the bit goes into the global record and also into object A's own one, which
  // keeps the 0x01 it had.
  sound->BypassFX(0x10, 0x10, nullptr);
  EXPECT_TRUE(sound->GetBypassAllFX(objectA)) << "every object's record took the bit";
  EXPECT_TRUE(sound->GetBypassAllFX(objectB)) << "the global record answers for the others";
  EXPECT_TRUE(sound->IsFXBypassed(0, objectA));

  // The global record still has its bypass, yet object A now reads as not bypassed. An object's
  // own record therefore answers alone and is not combined with the global one, which is why a
  // change for all has to be written into each record.
  sound->ResetBypassFX(kSndFxBypassBits, objectA);
  EXPECT_FALSE(sound->IsFXBypassed(0, objectA));
  EXPECT_FALSE(sound->GetBypassAllFX(objectA));
  EXPECT_TRUE(sound->GetBypassAllFX(objectB));
}

// A bypass of every object, then a first change of anything else for one object: the
// record made for that object keeps the bypass it had until then.
struct FirstRecordCase {
  const char* name;
  void (*change)(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj);
};

void PrintTo(const FirstRecordCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstRecordAfterBypassTest : public NodePerObjectTest,
                                   public ::testing::WithParamInterface<FirstRecordCase> {};

TEST_P(FirstRecordAfterBypassTest, KeepsTheBypassOfEveryObject) {
  sound->BypassFX(0x01, 0x01, nullptr);
  ASSERT_TRUE(sound->IsFXBypassed(0, objectB)) << "the global record answers";
  ASSERT_EQ(sound->FindPerObjectRecord(objectB), nullptr);
  // Before this call the global record answers for object B, afterwards its own does. A new record
  // that began without the global bits would switch the effect back on through a change that has
  // nothing to do with it.
  GetParam().change(*sound, objectB);
  ASSERT_NE(sound->FindPerObjectRecord(objectB), nullptr);
  EXPECT_TRUE(sound->IsFXBypassed(0, objectB)) << "still bypassed for this object";
  EXPECT_TRUE(sound->IsFXBypassed(0, objectA)) << "the others still bypassed";
  // Has to clear the bits in object B's own record as well as in the global one, since the former
  // no longer follows the latter.
  sound->ResetBypassFX(kSndFxBypassBits, nullptr);
  EXPECT_FALSE(sound->IsFXBypassed(0, objectB)) << "a reset of every object reaches it";
}

// In the last row the new bit 0x02 has to join the inherited 0x01, not replace it.
const FirstRecordCase kFirstRecordCases[] = {
    {"AVolumeChange",
     [](CSndParameterNodeBase& node, CSndRegisteredObj* gameObj) {
       node.SetVolume(gameObj, 2, -1.0f, SndCurve_Linear, 0);
     }},
    {"AMute",
     [](CSndParameterNodeBase& node, CSndRegisteredObj* gameObj) { node.Mute(gameObj, SndCurve_Linear, 0); }},
    {"ABypassOfAnotherSlot",
     [](CSndParameterNodeBase& node, CSndRegisteredObj* gameObj) { node.BypassFX(0x02, 0x02, gameObj); }},
};

INSTANTIATE_TEST_SUITE_P(Changes, FirstRecordAfterBypassTest, ::testing::ValuesIn(kFirstRecordCases),
                         [](const ::testing::TestParamInfo<FirstRecordCase>& info) {
                           return info.param.name;
                         });

// ---- motion ---------------------------------------------------------------------------

// The motion volumes of the node and its parent, the volumes of the audio buses up to the
// first with an insert effect, then the records' motion offsets.
TEST_F(NodePerObjectTest, MotionParametersGatherTheNodesTheBusesAndTheRecords) {
  // Builds the chain from the sound through its parent to the bus near, and from there to
  // withEffect and far. The three bus volumes differ, so the sum tells which buses were counted.
  SndTestContainer* const parent = SndTestContainer::Create(kParent);
  SndTestBus* const near = SndTestBus::Create(20);
  SndTestBus* const withEffect = SndTestBus::Create(21);
  SndTestBus* const far = SndTestBus::Create(22);
  // SetBase takes the volume in tenths of a decibel: -40 is read back below as -4 dB.
  near->SetBase(-40, 0, 0, 0);
  withEffect->SetBase(-60, 0, 0, 0);
  far->SetBase(-100, 0, 0, 0);
  near->SetParent(withEffect);
  withEffect->SetParent(far);
  ASSERT_EQ(withEffect->SetFX(1, 700, true), SND_Success);
  ASSERT_EQ(parent->AddChild(kSound), SND_Success);
  ASSERT_EQ(near->AddChild(kParent), SND_Success);
  parent->SetInitialFeedbackVolume(-1.0f, 0.0f, 0.0f);
  sound->SetInitialFeedbackLPF(10.0f, 0.0f, 0.0f);
  sound->SetFeedbackVolume(nullptr, 2, -1.0f, SndCurve_Linear, 0);
  sound->SetFeedbackVolume(objectA, 2, -2.0f, SndCurve_Linear, 0);

  // Holds the gathered result and is not one of the node's per-object records, in spite of its
  // name.
  SndFeedbackParams record;
  sound->GetFeedbackParameters(record, objectA, true);
  // In order: the sound's own base, its parent's, the global record's offset and object A's, -7 dB
  // in all.
  EXPECT_FLOAT_EQ(record.volume, -3.0f - 1.0f - 1.0f - 2.0f);
  EXPECT_FLOAT_EQ(record.lpf, 10.0f);
  // Counting the bus with the effect too would give -10, and going on to the last one -20.
  EXPECT_FLOAT_EQ(record.busVolume, -4.0f) << "the bus with the effect and those above stay out";
  EXPECT_EQ(record.busSet, 0xFFFF);
  EXPECT_EQ(record.pFeedbackBus, nullptr);

  // The links are undone before the releases, so no node is left pointing at one that is already
  // gone. The sound itself is left to TearDown.
  near->SetParent(nullptr);
  withEffect->SetParent(nullptr);
  EXPECT_EQ(near->RemoveChild(kParent), SND_Success);
  EXPECT_EQ(parent->RemoveChild(kSound), SND_Success);
  for (CSndParameterNodeBase* node : std::vector<CSndParameterNodeBase*>{parent, near, withEffect, far}) {
    node->Release();
  }
}

} // namespace
