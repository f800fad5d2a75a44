// Action items written by the bank writer and read by the bank reader: a table of every
// bank kind, with and without its parameter block, and the action each makes; delays
// in samples of the output rate; the random parts of delays and fades; a play action
// read again by a second bank; the kinds no bank may name.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "HierarchyItemSupport.h"
#include "platform/system/Random.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/hierarchy/actions/CSndActionBreak.h"
#include "sound/hierarchy/actions/CSndActionBypassFX.h"
#include "sound/hierarchy/actions/CSndActionExcept.h"
#include "sound/hierarchy/actions/CSndActionMute.h"
#include "sound/hierarchy/actions/CSndActionPause.h"
#include "sound/hierarchy/actions/CSndActionPlay.h"
#include "sound/hierarchy/actions/CSndActionResume.h"
#include "sound/hierarchy/actions/CSndActionSeek.h"
#include "sound/hierarchy/actions/CSndActionSetLfe.h"
#include "sound/hierarchy/actions/CSndActionSetLpf.h"
#include "sound/hierarchy/actions/CSndActionSetPitch.h"
#include "sound/hierarchy/actions/CSndActionSetRTPC.h"
#include "sound/hierarchy/actions/CSndActionSetState.h"
#include "sound/hierarchy/actions/CSndActionSetSwitch.h"
#include "sound/hierarchy/actions/CSndActionSetVolume.h"
#include "sound/hierarchy/actions/CSndActionStop.h"
#include "sound/hierarchy/actions/CSndActionTrigger.h"
#include "sound/hierarchy/actions/CSndActionUseState.h"
#include "tools/sound/SndActionItems.h"

namespace {

using quill::test::HierarchyItemTest;
using quill::tools::ActionRecordItem;
using quill::tools::ActiveActionParams;
using quill::tools::BypassActionParams;
using quill::tools::GroupActionParams;
using quill::tools::PauseSpecific;
using quill::tools::PlayActionParams;
using quill::tools::ResumeSpecific;
using quill::tools::RTPCActionParams;
using quill::tools::SeekActionParams;
using quill::tools::SndActionDesc;
using quill::tools::SndActionFadeDesc;
using quill::tools::SndExceptionsDesc;
using quill::tools::ValueSpecific;

// Every item is written under this ID and looked up by it, unless a test is about ID 0. The target
// differs from it, so a mix-up of the two shows.
constexpr SndUniqueID kAction = 500;
constexpr SndUniqueID kTarget = 40;

// Returns a copy of the IDs the action holds. An action whose class keeps no exceptions gives an
// empty list instead of a failure, which lets ExpectNoBlock be used on actions of any class.
std::vector<SndUniqueID> Exceptions(const CSndAction& action) {
  const auto* const except = dynamic_cast<const CSndActionExcept*>(&action);
  if (except == nullptr) {
    return {};
  }
  const SndElementIDList list = except->GetExceptions();
  return {list.ids, list.ids + list.count};
}

// What every action read without a parameter block shows: a linear curve, no fade, no
// exception.
void ExpectNoBlock(const CSndAction& action) {
  EXPECT_EQ(action.GetCurve(), 4u);
  EXPECT_EQ(action.GetTiming(), nullptr);
  EXPECT_TRUE(Exceptions(action).empty());
  // The flag shares the type word with the type and the curve, so it is masked out here and not
  // read through GetActionType.
  EXPECT_EQ(action.GetTypeWord() & kSndActionParamsRead, 0u);
}

void ExpectFade(const CSndAction& action, uint32_t time, uint32_t min, uint32_t max, uint32_t curve) {
  // Asserted because the next lines read through the pointer. The assertion leaves only this
  // helper: the rest of the caller's check still runs.
  ASSERT_NE(action.GetTiming(), nullptr);
  EXPECT_EQ(action.GetTiming()->transition, time);
  EXPECT_EQ(action.GetTiming()->transitionMin, min);
  EXPECT_EQ(action.GetTiming()->transitionMax, max);
  EXPECT_EQ(action.GetCurve(), curve);
}

// The action as the class the kind makes; a failure, and an empty action of that class
// to go on with, when it is of another.
template <class T> const T& As(const CSndAction& action) {
  const auto* const typed = dynamic_cast<const T*>(&action);
  if (typed != nullptr) {
    return *typed;
  }
  ADD_FAILURE() << "made of another class";
  // Static, so the reference handed back stays valid after the return. It is made at the first
  // mismatch for a given class and then reused.
  static const T fallback(0, 0);
  return fallback;
}

// One row of the table. The description is a function and not a value, so the parameter bytes are
// built when the test runs and not while the table is initialised.
struct ActionCase {
  const char* name;
  uint32_t type;
  std::function<SndActionDesc()> describe;
  std::function<void(const CSndAction&)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages in
// place of raw bytes.
void PrintTo(const ActionCase& c, std::ostream* os) {
  *os << c.name;
}

// The empty optional means that the item is written with no parameter block at all. That is not
// the same as With({}), which passes a block of zero bytes.
SndActionDesc Plain() {
  return SndActionDesc{kTarget, 0, 0, 0, std::nullopt};
}
// The same target and zero delays as Plain, so that a row's two forms differ by the block alone.
SndActionDesc With(std::vector<uint8_t> params) {
  return SndActionDesc{kTarget, 0, 0, 0, std::move(params)};
}

// Time 300, random part from 10 to 90, curve 7. The four values differ from each other and from
// the default curve 4, so a field read from the wrong place fails ExpectFade.
const SndActionFadeDesc kFade{300, 10, 90, 7};

// The upper digits of a type pick the class and the lower ones its scope and binding: 0x1010 and
// 0x1041 both make a CSndActionStop. Rows named "plain" pin the defaults an action has without a
// block, and rows with a block use values other than those defaults wherever the check is to prove
// that the block was read.
const ActionCase kActionCases[] = {
    {"stop_plain", 0x1010, Plain,
     [](const CSndAction& a) {
       // Called for its failure report alone; the cast to void drops the reference it returns.
       static_cast<void>(As<CSndActionStop>(a));
       ExpectNoBlock(a);
       EXPECT_FALSE(As<CSndActionStop>(a).GetFlag());
     }},
    {"stop_with_block", 0x1041,
     [] {
       return With(ActiveActionParams(kFade, {}, {{7, 8, 7}}));
     },
     [](const CSndAction& a) {
       ExpectFade(a, 300, 10, 90, 7);
       EXPECT_EQ(Exceptions(a), (std::vector<SndUniqueID>{7, 8})) << "an ID listed twice is kept once";
     }},
    {"pause_plain", 0x2011, Plain,
     [](const CSndAction& a) {
       ExpectNoBlock(a);
       // True is the default without a block. The next row writes false, so a reader that skipped
       // the byte would fail there.
       EXPECT_TRUE(As<CSndActionPause>(a).PausesPendingResumes());
     }},
    {"pause_with_block", 0x2020, [] { return With(ActiveActionParams(kFade, PauseSpecific(false))); },
     [](const CSndAction& a) {
       ExpectFade(a, 300, 10, 90, 7);
       EXPECT_FALSE(As<CSndActionPause>(a).PausesPendingResumes());
     }},
    {"resume_plain", 0x3010, Plain,
     [](const CSndAction& a) {
       ExpectNoBlock(a);
       // Here the default is false, the reverse of the pause, and the next row writes true.
       EXPECT_FALSE(As<CSndActionResume>(a).IsMasterResume());
     }},
    {"resume_with_block", 0x3021, [] { return With(ActiveActionParams(kFade, ResumeSpecific(true))); },
     [](const CSndAction& a) {
       EXPECT_TRUE(As<CSndActionResume>(a).IsMasterResume());
       // The byte written by ResumeSpecific shows through both calls.
       EXPECT_TRUE(As<CSndActionResume>(a).GetFlag());
     }},
    {"play_plain", 0x4011, Plain,
     [](const CSndAction& a) {
       ExpectNoBlock(a);
       // With no block there is no bank ID to read, and the action reports the constant for none,
       // not 0.
       EXPECT_EQ(As<CSndActionPlay>(a).GetBankID(), kSndNoBankID);
     }},
    {"play_with_block", 0x4011,
     [] {
       return With(PlayActionParams(kFade, 1234, {{5, 6}}));
     },
     [](const CSndAction& a) {
       ExpectFade(a, 300, 10, 90, 7);
       // The bank ID comes out of the parameter block, so a play without a block cannot have one.
       EXPECT_EQ(a.GetBankID(), 1234u);
       EXPECT_NE(a.GetTypeWord() & kSndActionParamsRead, 0u);
       EXPECT_EQ(a.GetActionType(), kSndActionPlay) << "the flag and curve stay out of the type";
     }},
    {"mute_plain", 0x6010, Plain, [](const CSndAction& a) { static_cast<void>(As<CSndActionMute>(a)); }},
    {"unmute_with_block", 0x7020, [] { return With(ActiveActionParams(kFade)); },
     [](const CSndAction& a) {
       static_cast<void>(As<CSndActionMute>(a));
       ExpectFade(a, 300, 10, 90, 7);
       // A meaning of 2 is what pitch and volume actions also show without a block. This block
       // holds a fade and no value, so the meaning has to stay at that default.
       EXPECT_EQ(As<CSndActionMute>(a).GetValueMeaning(), 2u) << "mute reads no value";
     }},
    {"pitch_plain", 0x8010, Plain,
     [](const CSndAction& a) {
       ExpectNoBlock(a);
       EXPECT_EQ(As<CSndActionSetPitch>(a).GetValueMeaning(), 2u);
       EXPECT_EQ(As<CSndActionSetPitch>(a).GetValue(), 0.0f);
     }},
    {"pitch_with_block", 0x8011,
     [] { return With(ActiveActionParams(kFade, ValueSpecific(1, 1200.0f, -50.0f, 50.0f))); },
     [](const CSndAction& a) {
       // ValueSpecific takes the meaning, the value and the two ends of its random range, in that
       // order. The four differ, so each getter is tied to its own field.
       const auto& pitch = As<CSndActionSetPitch>(a);
       EXPECT_EQ(pitch.GetValueMeaning(), 1u);
       EXPECT_EQ(pitch.GetValue(), 1200.0f);
       EXPECT_EQ(pitch.GetValueMin(), -50.0f);
       EXPECT_EQ(pitch.GetValueMax(), 50.0f);
     }},
    {"reset_pitch_plain", 0x9020, Plain,
     [](const CSndAction& a) { EXPECT_EQ(As<CSndActionSetPitch>(a).GetValueMeaning(), 2u); }},
    {"volume_plain", 0xA010, Plain,
     [](const CSndAction& a) {
       EXPECT_EQ(As<CSndActionSetVolume>(a).GetValueMeaning(), 2u);
       EXPECT_EQ(As<CSndActionSetVolume>(a).GetValue(), 0.0f);
     }},
    {"volume_with_block", 0xA011,
     [] { return With(ActiveActionParams(kFade, ValueSpecific(2, -6.0f, 0.0f, 0.0f))); },
     [](const CSndAction& a) { EXPECT_EQ(As<CSndActionSetVolume>(a).GetValue(), -6.0f); }},
    {"reset_volume_with_block", 0xB040, [] { return With(ActiveActionParams(kFade, {}, {{9}})); },
     [](const CSndAction& a) { EXPECT_EQ(Exceptions(a), (std::vector<SndUniqueID>{9})); }},
    {"lfe_plain", 0xC010, Plain,
     [](const CSndAction& a) { EXPECT_EQ(As<CSndActionSetLfe>(a).GetValueMeaning(), 2u); }},
    {"lfe_with_block", 0xD021,
     [] { return With(ActiveActionParams(kFade, ValueSpecific(0, 3.0f, 0.0f, 0.0f))); },
     [](const CSndAction& a) { EXPECT_EQ(As<CSndActionSetLfe>(a).GetValue(), 3.0f); }},
    {"lpf_plain", 0xE010, Plain,
     [](const CSndAction& a) { EXPECT_EQ(As<CSndActionSetLpf>(a).GetValue(), 0.0f); }},
    {"lpf_with_block", 0xF011,
     [] { return With(ActiveActionParams(kFade, ValueSpecific(1, 40.0f, 0.0f, 10.0f))); },
     [](const CSndAction& a) { EXPECT_EQ(As<CSndActionSetLpf>(a).GetValueMax(), 10.0f); }},
    {"use_state_plain", 0x10010, Plain,
     [](const CSndAction& a) { static_cast<void>(As<CSndActionUseState>(a)); }},
    {"unuse_state_with_empty_block", 0x11010, [] { return With({}); },
     [](const CSndAction& a) { static_cast<void>(As<CSndActionUseState>(a)); }},
    {"set_state_plain", 0x12000, Plain,
     [](const CSndAction& a) {
       // Without a block both IDs read as 0.
       EXPECT_EQ(As<CSndActionSetState>(a).GetStateGroupID(), 0u);
       EXPECT_EQ(As<CSndActionSetState>(a).GetStateID(), 0u);
     }},
    {"set_state_with_block", 0x12000, [] { return With(GroupActionParams(71, 72)); },
     [](const CSndAction& a) {
       // Group and state get different numbers, so a reader that swapped them would fail.
       EXPECT_EQ(As<CSndActionSetState>(a).GetStateGroupID(), 71u);
       EXPECT_EQ(As<CSndActionSetState>(a).GetStateID(), 72u);
     }},
    {"set_switch_plain", 0x60011, Plain,
     [](const CSndAction& a) { EXPECT_EQ(As<CSndActionSetSwitch>(a).GetSwitchGroupID(), 0u); }},
    {"set_switch_with_block", 0x60011, [] { return With(GroupActionParams(81, 82)); },
     [](const CSndAction& a) {
       // The writer helper is the one used for states: group first, then the switch state.
       EXPECT_EQ(As<CSndActionSetSwitch>(a).GetSwitchGroupID(), 81u);
       EXPECT_EQ(As<CSndActionSetSwitch>(a).GetSwitchStateID(), 82u);
     }},
    {"set_game_parameter_plain", 0x61000, Plain,
     [](const CSndAction& a) { EXPECT_EQ(As<CSndActionSetRTPC>(a).GetValue(), 0.0f); }},
    {"set_game_parameter_with_block", 0x61001, [] { return With(RTPCActionParams(91, 0.25f)); },
     [](const CSndAction& a) {
       EXPECT_EQ(As<CSndActionSetRTPC>(a).GetRTPCID(), 91u);
       EXPECT_EQ(As<CSndActionSetRTPC>(a).GetValue(), 0.25f);
     }},
    {"bypass_plain", 0x70010, Plain,
     [](const CSndAction& a) {
       // The defaults are no bypass and a mask with all eight bits set.
       EXPECT_FALSE(As<CSndActionBypassFX>(a).IsBypass());
       EXPECT_EQ(As<CSndActionBypassFX>(a).GetEffectMask(), 0xFF);
     }},
    {"bypass_with_block", 0x70011, [] { return With(BypassActionParams(true, 0x05, {{3}})); },
     [](const CSndAction& a) {
       EXPECT_TRUE(As<CSndActionBypassFX>(a).IsBypass());
       // 0x05 has bits 0 and 2 set, unlike the default 0xFF, so the mask must have come from the
       // block.
       EXPECT_EQ(As<CSndActionBypassFX>(a).GetEffectMask(), 0x05);
       EXPECT_EQ(Exceptions(a), (std::vector<SndUniqueID>{3}));
     }},
    {"reset_bypass_plain", 0x80020, Plain,
     [](const CSndAction& a) { static_cast<void>(As<CSndActionBypassFX>(a)); }},
    {"break_plain", 0x90010, Plain, [](const CSndAction& a) { static_cast<void>(As<CSndActionBreak>(a)); }},
    {"trigger_plain", 0xA0000, Plain,
     [](const CSndAction& a) { static_cast<void>(As<CSndActionTrigger>(a)); }},
    {"seek_plain", 0xB0010, Plain,
     [](const CSndAction& a) {
       // Without a block the seek is to time 0: not a percentage, and with no snap to a marker.
       const auto& seek = As<CSndActionSeek>(a);
       EXPECT_FALSE(seek.IsPercentage());
       EXPECT_FALSE(seek.SnapsToMarker());
       EXPECT_EQ(seek.GetValue(), 0.0f);
     }},
    {"seek_with_block", 0xB0041,
     [] { return With(SeekActionParams(true, 50.0f, -5.0f, 5.0f, true, {{12}})); },
     [](const CSndAction& a) {
       // Both flags are written as true against defaults of false. The range of -5 to 5 is kept
       // next to the value as read and is not added to it here.
       const auto& seek = As<CSndActionSeek>(a);
       EXPECT_TRUE(seek.IsPercentage());
       EXPECT_TRUE(seek.SnapsToMarker());
       EXPECT_EQ(seek.GetValue(), 50.0f);
       EXPECT_EQ(seek.GetValueMin(), -5.0f);
       EXPECT_EQ(seek.GetValueMax(), 5.0f);
       EXPECT_EQ(Exceptions(a), (std::vector<SndUniqueID>{12}));
     }},
};

// Joins the bank-loading fixture with one table row per test.
class ActionItemTest : public HierarchyItemTest, public ::testing::WithParamInterface<ActionCase> {};

// Writes one item of the row's type, loads it as a bank, and looks the action up by its ID. The
// checks read the action while the object list still holds it; the release comes last.
TEST_P(ActionItemTest, MakesTheActionItDescribes) {
  const ActionCase& c = GetParam();
  CSndBankObjectList objects;
  ASSERT_EQ(Load({ActionRecordItem(kAction, c.type, c.describe())}, objects), SND_Success);
  const CSndAction* const action = Find<CSndAction>(SndIndexTable::Actions, kAction);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->GetActionType(), c.type);
  EXPECT_EQ(action->GetElementID(), kTarget);
  // A loaded item must be in two places: in the index, where the look-up found it, and in the
  // bank's list, which holds the reference.
  EXPECT_EQ(objects.Count(), 1u);
  c.check(*action);
  objects.ReleaseAll();
  // The list held the last reference, so releasing it must also take the action out of the table.
  // The pointer above is dead from here on.
  EXPECT_EQ(TableCount(SndIndexTable::Actions), 0u);
}

// GoogleTest wants test names that are unique and made of letters, digits and underscores, so the
// row names have to keep to that.
INSTANTIATE_TEST_SUITE_P(Kinds, ActionItemTest, ::testing::ValuesIn(kActionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- delays and fades ---------------------------------------------------------------

struct DelayCase {
  const char* name;
  uint32_t sampleRate;
  // As written in the item, in milliseconds. The line below gives the same three as the action
  // must store them.
  uint32_t delayMs, minMs, maxMs;
  uint32_t delay, min, max; // samples
};

void PrintTo(const DelayCase& c, std::ostream* os) {
  *os << c.name;
}

class ActionDelayTest : public HierarchyItemTest, public ::testing::WithParamInterface<DelayCase> {};

// Milliseconds become samples by the whole number of samples in a millisecond; the
// product saturates rather than wrapping into a short delay.
TEST_P(ActionDelayTest, MillisecondsBecomeSamplesOfTheOutputRate) {
  const DelayCase& c = GetParam();
  // Set before the load, because the timing record filled by it is compared in samples of this
  // rate.
  g_SndOutputTiming = SndOutputTiming::FromRate(c.sampleRate);
  CSndBankObjectList objects;
  ASSERT_EQ(Load({ActionRecordItem(kAction, 0x1010, {kTarget, c.delayMs, c.minMs, c.maxMs, std::nullopt})},
                 objects),
            SND_Success);
  CSndAction* const action = Find<CSndAction>(SndIndexTable::Actions, kAction);
  ASSERT_NE(action, nullptr);
  // One non-zero field is enough for a timing record to exist, and each row has one.
  ASSERT_NE(action->GetTiming(), nullptr);
  EXPECT_EQ(action->GetTiming()->delay, c.delay);
  EXPECT_EQ(action->GetTiming()->delayMin, c.min);
  EXPECT_EQ(action->GetTiming()->delayMax, c.max);
  objects.ReleaseAll();
}

// Worked values: 44100 Hz has 44 whole samples in a millisecond, so 10 ms give 440 and not 441. At
// 48000 Hz, 0x10000000 ms times 48 is 0x300000000, whose low 32 bits are 0: without saturation
// that minimum would vanish. The 1 ms beside it still gives 48, as each field saturates by itself.
const DelayCase kDelayCases[] = {
    {"one_ms_at_48k", 48000, 1, 0, 0, 48, 0, 0},
    {"one_ms_at_24k", 24000, 1, 0, 0, 24, 0, 0},
    {"a_range_at_48k", 48000, 10, 2, 5, 480, 96, 240},
    {"rate_not_a_multiple_of_1000", 44100, 10, 0, 1, 440, 0, 44},
    {"the_longest_delay_saturates", 48000, 0xFFFFFFFF, 0x10000000, 1, 0xFFFFFFFF, 0xFFFFFFFF, 48},
};

INSTANTIATE_TEST_SUITE_P(Rates, ActionDelayTest, ::testing::ValuesIn(kDelayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Works on a stop action made directly, with no bank behind it, so the setters and getters can be
// tried with values in samples.
class ActionTimingTest : public HierarchyItemTest {
protected:
  void SetUp() override {
    HierarchyItemTest::SetUp();
    action = CSndAction::Create(0x1010, kAction);
    ASSERT_NE(action, nullptr);
  }
  void TearDown() override {
    // The test holds the one reference it got from Create and gives it back while the base fixture
    // is still up.
    action->Release();
    HierarchyItemTest::TearDown();
  }
  // The draw the formula makes of the next random number after `seed`.
  static uint32_t Expected(uint32_t seed, double base, double min, double max) {
    plat::SRand(seed);
    // Adding 0.5 and cutting toward zero rounds a positive draw to the nearest whole number. A
    // negative draw is cut toward zero as well: -50 becomes -49.5 and then -49.
    const double drawn = std::trunc(plat::Rand() * (1.0 / 32767.0) * (max - min) + 0.5);
    const double sum = base + min + drawn;
    // Clamped before the cast, since converting a double outside the range of uint32_t is
    // undefined.
    return sum <= 0.0 ? 0u : (sum >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(sum));
  }
  // Whether the calls drew from the generator: the next number after `seed` is compared.
  static bool DrewFromRand(uint32_t seed, const std::function<void()>& calls) {
    plat::SRand(seed);
    calls();
    const int next = plat::Rand();
    plat::SRand(seed);
    return next != plat::Rand();
  }

  CSndAction* action = nullptr;
};

TEST_F(ActionTimingTest, NoTimingRecordGivesNoDelayAndNoFade) {
  // Both getters have to cope with an action that has no timing record.
  EXPECT_EQ(action->GetDelay(), 0u);
  EXPECT_EQ(action->GetTransitionTime(), 0u);
  EXPECT_EQ(action->SetDelay(0, 0, 0), SND_Success);
  EXPECT_EQ(action->GetTiming(), nullptr) << "three zeros make no record";
}

TEST_F(ActionTimingTest, ARangeWithEqualEndsAddsTheMinimumWithoutARandomDraw) {
  ASSERT_EQ(action->SetDelay(48, 96, 96), SND_Success);
  ASSERT_EQ(action->SetTransitionTime(100, 50, 50), SND_Success);
  // Both getters run inside the lambda, between the seeding and the comparison, so a draw by
  // either would be noticed. The sums are 48 + 96 and 100 + 50.
  EXPECT_FALSE(DrewFromRand(11, [&] {
    EXPECT_EQ(action->GetDelay(), 144u);
    EXPECT_EQ(action->GetTransitionTime(), 150u);
  }));
}

TEST_F(ActionTimingTest, ARandomRangeIsDrawnAtEveryCall) {
  ASSERT_EQ(action->SetDelay(1000, 100, 4900), SND_Success);
  // Computed before the seeding below, because Expected uses up a random number itself.
  const uint32_t expected = Expected(5, 1000, 100, 4900);
  plat::SRand(5);
  // Two separate statements fix which call gets the first number and which the second.
  const uint32_t first = action->GetDelay();
  const uint32_t second = action->GetDelay();
  EXPECT_EQ(first, expected);
  plat::SRand(5);
  // Skips the number that the first call used, so the next line sees the one that the second call
  // must have used. The 4800 is the span 4900 - 100, and 1100 is the base plus the minimum.
  static_cast<void>(plat::Rand());
  const double drawn = std::trunc(plat::Rand() * (1.0 / 32767.0) * 4800.0 + 0.5);
  EXPECT_EQ(second, 1100u + static_cast<uint32_t>(drawn));
  EXPECT_TRUE(DrewFromRand(5, [&] { static_cast<void>(action->GetDelay()); }));
}

// The span between the ends is taken as the numbers they are: a range wider than half
// the word is not turned negative, and a reversed one draws below the minimum.
TEST_F(ActionTimingTest, WideAndReversedRangesDrawWithoutOverflow) {
  // The span 0xFFFFFFFF would be -1 as a signed 32-bit number. Taken as it is, the draws spread
  // over the whole range.
  ASSERT_EQ(action->SetDelay(0, 0, 0xFFFFFFFF), SND_Success);
  for (uint32_t seed : {1u, 2u, 3u, 99u}) {
    const uint32_t expected = Expected(seed, 0, 0, 4294967295.0);
    plat::SRand(seed);
    EXPECT_EQ(action->GetDelay(), expected) << seed;
  }
  // The span is now -50. A random number of 0 leaves the delay at 100 and one of 32767 brings it
  // down to 51, so results stay between the two ends whichever is written first.
  ASSERT_EQ(action->SetDelay(0, 100, 50), SND_Success);
  for (uint32_t seed : {1u, 2u, 3u, 99u}) {
    const uint32_t expected = Expected(seed, 0, 100, 50);
    plat::SRand(seed);
    const uint32_t delay = action->GetDelay();
    EXPECT_EQ(delay, expected) << seed;
    EXPECT_GE(delay, 50u);
    EXPECT_LE(delay, 100u);
  }
}

TEST_F(ActionTimingTest, SumsSaturateInsteadOfWrapping) {
  // The sum is 0x1000000F0, which would wrap to 240 samples. Equal ends keep the random generator
  // out of it, so the result is exact.
  ASSERT_EQ(action->SetDelay(0xFFFFFFF0, 0x100, 0x100), SND_Success);
  EXPECT_EQ(action->GetDelay(), 0xFFFFFFFFu);
  ASSERT_EQ(action->SetTransitionTime(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF), SND_Success);
  EXPECT_EQ(action->GetTransitionTime(), 0xFFFFFFFFu);
}

TEST_F(ActionTimingTest, TheTypeIsReplacedWithoutTheCurve) {
  ASSERT_EQ(action->GetCurve(), 4u);
  // The type takes the low 24 bits. The bit above them in 0x1FF2021 is dropped and must not leak
  // into the curve, which stays 4.
  action->SetActionType(0x1FF2021);
  EXPECT_EQ(action->GetActionType(), 0xFF2021u);
  EXPECT_EQ(action->GetCurve(), 4u);
}

// ---- the bank's rules ---------------------------------------------------------------

using ActionBankTest = HierarchyItemTest;

// A play action that a second bank lists again is read over the first one's object
// while its parameters have not been read (bit 29 clear); once read, never again.
TEST_F(ActionBankTest, ASecondBanksPlayActionIsReadAgainOnlyWhileBit29IsClear) {
  CSndBankObjectList first;
  // With no block the parameters count as not read, so the play stays open to completion by a
  // later bank.
  ASSERT_EQ(Load({ActionRecordItem(kAction, kSndActionPlay, Plain())}, first), SND_Success);
  CSndAction* const action = Find<CSndAction>(SndIndexTable::Actions, kAction);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->GetTiming(), nullptr);

  CSndBankObjectList second;
  ASSERT_EQ(
      Load({ActionRecordItem(kAction, kSndActionPlay, With(PlayActionParams({200, 0, 0, 2}, 88)))}, second),
      SND_Success);
  // The pointer stays the same, so whatever already refers to the play sees the completed fields.
  EXPECT_EQ(Find<CSndAction>(SndIndexTable::Actions, kAction), action) << "read into the same object";
  ASSERT_NE(action->GetTiming(), nullptr);
  EXPECT_EQ(action->GetTiming()->transition, 200u);
  EXPECT_EQ(action->GetBankID(), 88u);
  EXPECT_NE(action->GetTypeWord() & kSndActionParamsRead, 0u);

  CSndBankObjectList third;
  ASSERT_EQ(
      Load({ActionRecordItem(kAction, kSndActionPlay, With(PlayActionParams({900, 0, 0, 1}, 99)))}, third),
      SND_Success);
  // The third bank wrote 900, bank 99 and curve 1. None of them may show: time 200, bank 88 and
  // curve 2 are still those of the second bank.
  EXPECT_EQ(action->GetTiming()->transition, 200u) << "not read again";
  EXPECT_EQ(action->GetBankID(), 88u);
  EXPECT_EQ(action->GetCurve(), 2u);
  EXPECT_EQ(third.Count(), 1u) << "still listed by the bank";
  // Each list holds its own reference to the one action. The pointer can be used until the last of
  // the three is released.
  third.ReleaseAll();
  second.ReleaseAll();
  first.ReleaseAll();
}

// A second bank whose action under the play action's ID is of another kind is not the
// play's to complete: read over the play, its fields would send the first bank's event
// to another target, or fail the second bank over a play it does not hold. The play
// stays as the first bank made it, and the second bank lists it.
TEST_F(ActionBankTest, ASecondBanksActionOfAnotherKindLeavesThePlayAsItWas) {
  // Differs from kTarget, so a target taken over from the second bank would show.
  constexpr SndUniqueID kOtherTarget = 41;
  CSndBankObjectList first;
  ASSERT_EQ(Load({ActionRecordItem(kAction, kSndActionPlay, Plain())}, first), SND_Success);
  CSndAction* const action = Find<CSndAction>(SndIndexTable::Actions, kAction);
  ASSERT_NE(action, nullptr);

  CSndBankObjectList second;
  // A stop under the ID of the play. The load succeeds although the item's fields are not taken.
  EXPECT_EQ(
      Load({ActionRecordItem(kAction, 0x1010, {kOtherTarget, 0, 0, 0, ActiveActionParams(kFade)})}, second),
      SND_Success);
  EXPECT_EQ(Find<CSndAction>(SndIndexTable::Actions, kAction), action);
  EXPECT_TRUE(action->IsPlay());
  EXPECT_EQ(action->GetElementID(), kTarget) << "the play was sent to the other action's target";
  EXPECT_EQ(action->GetTiming(), nullptr);
  EXPECT_EQ(second.Count(), 1u) << "listed by the second bank";

  // A play of the next bank still completes it.
  CSndBankObjectList third;
  // The stop must also have left the parameters-read flag clear, or this play would be turned
  // away.
  ASSERT_EQ(
      Load({ActionRecordItem(kAction, kSndActionPlay, With(PlayActionParams({200, 0, 0, 2}, 88)))}, third),
      SND_Success);
  EXPECT_EQ(action->GetBankID(), 88u);
  third.ReleaseAll();
  second.ReleaseAll();
  first.ReleaseAll();
}

TEST_F(ActionBankTest, AnyOtherActionIsNeverReadAgain) {
  CSndBankObjectList first;
  ASSERT_EQ(Load({ActionRecordItem(kAction, 0x1010, Plain())}, first), SND_Success);
  CSndBankObjectList second;
  ASSERT_EQ(Load({ActionRecordItem(kAction, 0x1010, With(ActiveActionParams(kFade)))}, second), SND_Success);
  // The second bank's item has a fade, so a timing record here would mean that it was read over
  // the first stop.
  EXPECT_EQ(Find<CSndAction>(SndIndexTable::Actions, kAction)->GetTiming(), nullptr);
  second.ReleaseAll();
  first.ReleaseAll();
}

// A type that must not become an action when a bank names it.
struct RefusedKind {
  const char* name;
  uint32_t type;
};

void PrintTo(const RefusedKind& c, std::ostream* os) {
  *os << c.name;
}

class RefusedKindTest : public HierarchyItemTest, public ::testing::WithParamInterface<RefusedKind> {};

// Play-and-continue and duck-release actions are the engine's own: a bank naming them
// fails its item with 2 and leaves nothing behind.
TEST_P(RefusedKindTest, FailsTheItemWith2) {
  CSndBankObjectList objects;
  EXPECT_EQ(Load({ActionRecordItem(kAction, GetParam().type, Plain())}, objects), SND_Fail);
  // The item that failed must be neither listed nor indexed, so there is nothing to release
  // afterwards.
  EXPECT_EQ(objects.Count(), 0u);
  EXPECT_EQ(TableCount(SndIndexTable::Actions), 0u);
}

// The first two types belong to actions that exist but are not for banks. 0x13000 comes just after
// the state-setting kind 0x12000 and has no class, and 0x10 is a scope with no kind in front of
// it.
INSTANTIATE_TEST_SUITE_P(Kinds, RefusedKindTest,
                         ::testing::Values(RefusedKind{"play_and_continue", 0x5011},
                                           RefusedKind{"duck_release", 0x50100},
                                           RefusedKind{"an_unknown_kind", 0x13000},
                                           RefusedKind{"kind_zero", 0x10}),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine's stop-all actions have ID 0, which no look-up may find: never indexed,
// and released without touching the table.
TEST_F(ActionBankTest, ActionsOfID0AreNeverIndexed) {
  for (const uint32_t type : {kSndActionStopAll, kSndActionStopAllOfGameObject}) {
    CSndAction* const stop = CSndAction::Create(type, 0);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->GetActionType(), type);
    EXPECT_EQ(TableCount(SndIndexTable::Actions), 0u);
    EXPECT_EQ(Find<CSndAction>(SndIndexTable::Actions, 0), nullptr);
    // A result of 0 says that the reference from Create was the only one, so the action is gone.
    EXPECT_EQ(stop->Release(), 0u);
  }
  CSndBankObjectList objects;
  // A bank may hold an item with ID 0 as well: it loads and is listed, and only the index leaves
  // it out.
  ASSERT_EQ(Load({ActionRecordItem(0, 0x1010, Plain())}, objects), SND_Success);
  EXPECT_EQ(objects.Count(), 1u);
  EXPECT_EQ(TableCount(SndIndexTable::Actions), 0u);
  objects.ReleaseAll();
}

// An exception count is held against the bytes of the item before any list is made.
TEST_F(ActionBankTest, AnExceptionCountLargerThanTheItemIsRefused) {
  // Read before the inner block and compared after it, when the object list is gone too, so any
  // memory left from a refused item shows as a difference.
  const uint32_t before = PoolUsed();
  {
    CSndBankObjectList objects;
    // Two IDs are written, but the count claims far more than that. Trusting it would mean a huge
    // allocation or a read past the item.
    SndExceptionsDesc exceptions{{1, 2}, 0x3FFFFFFF};
    EXPECT_EQ(
        Load({ActionRecordItem(kAction, 0x1040, With(ActiveActionParams(kFade, {}, exceptions)))}, objects),
        SND_Fail);
    // A count just beyond the IDs present is refused too. The bypass and play blocks are tried as
    // well because each of them carries its own exception list.
    exceptions.extra = 1;
    EXPECT_EQ(
        Load({ActionRecordItem(kAction, 0x70040, With(BypassActionParams(true, 1, exceptions)))}, objects),
        SND_Fail);
    EXPECT_EQ(
        Load({ActionRecordItem(kAction, 0x4011, With(PlayActionParams(kFade, 1, exceptions)))}, objects),
        SND_Fail);
    EXPECT_EQ(objects.Count(), 0u);
  }
  EXPECT_EQ(PoolUsed(), before);
}

// Each ID of an exception list is kept once, where it was first listed, however long the
// list an outside tool wrote: a list of a quarter of a million IDs, each listed twice,
// reads at once.
TEST_F(ActionBankTest, ALongExceptionListKeepsEachIDOnceInTheOrderFirstListed) {
  // 262144 different IDs, which the item lists 524288 times in all. Comparing each ID with all
  // those before it would take tens of billions of steps.
  constexpr uint32_t kCount = 1u << 18;
  SndExceptionsDesc exceptions;
  std::vector<SndUniqueID> expected;
  for (uint32_t i = 0; i < kCount; ++i) {
    // Scattered, so that neither order nor value tells a repeat.
    const SndUniqueID id = (i * 2654435761u) ^ 0x5A5A5A5Au;
    // Multiplying by an odd number modulo 2^32 and XORing with a constant are both one-to-one, so
    // different values of i give different IDs and the expected list needs no filtering.
    exceptions.ids.push_back(id);
    expected.push_back(id);
  }
  // Runs from the last index down to 0; the test comes before the decrement, so the unsigned index
  // does not wrap inside the loop. The repeats follow in reverse, so a reader that kept the last
  // occurrence would return the reversed list and fail.
  for (uint32_t i = kCount; i-- > 0;) {
    exceptions.ids.push_back(exceptions.ids[i]);
  }
  const uint32_t before = PoolUsed();
  {
    CSndBankObjectList objects;
    ASSERT_EQ(
        Load({ActionRecordItem(kAction, 0x1040, With(ActiveActionParams(kFade, {}, exceptions)))}, objects),
        SND_Success);
    const CSndAction* const action = Find<CSndAction>(SndIndexTable::Actions, kAction);
    ASSERT_NE(action, nullptr);
    // Compared as a bool, so a failure does not print the lists.
    EXPECT_TRUE(Exceptions(*action) == expected);
  }
  EXPECT_EQ(PoolUsed(), before);
}

} // namespace
