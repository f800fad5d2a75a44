// The value actions (pitch, volume, LFE, low-pass, mute), effect bypass and its reset,
// set state, set switch, set game parameter, use state and trigger, each made from a
// writer-made action item and carried out on a pending-action record: which node
// operation each scope reaches, over which of the registry's lists of changed nodes.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/Random.h"
#include "sound/audio/AudioFrameFixture.h"
#include "sound/core/engine/CSndKeyList.h"
#include "sound/music/CSndTriggerAware.h"
#include "tools/sound/SndActionItems.h"

namespace {

using quill::test::AudioFrameFixture;
using quill::tools::ActionRecordItem;
using quill::tools::ActiveActionParams;
using quill::tools::BypassActionParams;
using quill::tools::GroupActionParams;
using quill::tools::RTPCActionParams;
using quill::tools::SndActionDesc;
using quill::tools::SndActionFadeDesc;
using quill::tools::ValueSpecific;

// A node that writes down every value operation it is asked for, as one line each.
class ValueNode final : public CSndParameterNodeBase {
public:
  // The log is borrowed, not owned: every node in a test writes to the same vector, so the order
  // of its lines is the order of the calls across all nodes. The vector must outlive the nodes.
  ValueNode(SndUniqueID id, std::vector<std::string>* log) : CSndParameterNodeBase(id), m_log(log) {}
  // Both counting calls hand the node to the index table it is registered in, so lookups by ID and
  // the node's reference count go through the same table.
  uint32_t AddRef() override { return g_pIndex->GetTable(SndIndexTable::AudioNodes).AddRefObject(*this); }
  uint32_t Release() override { return g_pIndex->GetTable(SndIndexTable::AudioNodes).ReleaseObject(*this); }
  void ClearGameObject(CSndRegisteredObj* /*gameObj*/) override {}

  void SetPitch(CSndRegisteredObj* o, uint32_t k, float v, uint32_t c, uint32_t t) override {
    Set("Pitch", o, k, v, c, t);
  }
  void SetVolume(CSndRegisteredObj* o, uint32_t k, float v, uint32_t c, uint32_t t) override {
    Set("Volume", o, k, v, c, t);
  }
  void SetLFE(CSndRegisteredObj* o, uint32_t k, float v, uint32_t c, uint32_t t) override {
    Set("LFE", o, k, v, c, t);
  }
  void SetLPF(CSndRegisteredObj* o, uint32_t k, float v, uint32_t c, uint32_t t) override {
    Set("LPF", o, k, v, c, t);
  }
  void ResetPitch(uint32_t c, uint32_t t) override { Reset("Pitch", c, t); }
  void ResetVolume(uint32_t c, uint32_t t) override { Reset("Volume", c, t); }
  void ResetLFE(uint32_t c, uint32_t t) override { Reset("LFE", c, t); }
  void ResetLPF(uint32_t c, uint32_t t) override { Reset("LPF", c, t); }
  void Mute(CSndRegisteredObj* o, uint32_t c, uint32_t t) override { Line("Mute", o, c, t); }
  void Unmute(CSndRegisteredObj* o, uint32_t c, uint32_t t) override { Line("Unmute", o, c, t); }
  void UnmuteAll(uint32_t c, uint32_t t) override {
    Add("UnmuteAll c" + std::to_string(c) + " t" + std::to_string(t));
  }
  void BypassFX(uint32_t bits, uint32_t mask, CSndRegisteredObj* o) override {
    Add("BypassFX " + std::to_string(bits) + "/" + std::to_string(mask) + " " + Obj(o));
  }
  void ResetBypassFX(uint32_t mask, CSndRegisteredObj* o) override {
    // The line is logged before the lists change, so the log shows one entry per request even when
    // the node is already listed.
    Add("ResetBypassFX " + std::to_string(mask) + " " + Obj(o));
    // As a node does: the reset lists the node as changed again.
    if (o != nullptr) {
      // A reset for one object lists the node with that object; one without an object lists it in
      // the registry's general list. These are the lists an action on everything walks, so a reset
      // grows them while such an action runs.
      static_cast<void>(o->SetNodeAsModified(GetID()));
    } else if (g_pRegistryMgr != nullptr) {
      static_cast<void>(g_pRegistryMgr->GetModifiedNodeList().FindOrInsert(GetID()));
    }
  }
  void RecalcStateValues() override {
    // The flag is read at the moment of the call, so the logged 0 or 1 also shows that the action
    // changed the flag before it asked for the recalculation.
    Add("Recalc " + std::to_string((GetFlags() & kSndNodeUseStates) != 0));
  }

private:
  // A null object stands for an operation on all objects and is written as "all"; object 5 is
  // written as "obj5".
  static std::string Obj(const CSndRegisteredObj* o) {
    return o != nullptr ? "obj" + std::to_string(o->GetGameObjectID()) : "all";
  }
  void Add(const std::string& what) { m_log->push_back(std::to_string(GetID()) + " " + what); }
  // Builds lines such as "41 SetVolume obj5 k1 -6 c2 t300": node ID, operation, object, value
  // kind, value, fade curve, fade time. The expected strings in the tests depend on this exact
  // spacing.
  void Set(const char* what, CSndRegisteredObj* o, uint32_t kind, float value, uint32_t c, uint32_t t) {
    char buffer[64];
    // The %g format keeps the expected strings short: -6.0f becomes "-6" and 4.5f becomes "4.5",
    // where std::to_string would pad them with zeros.
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    Add(std::string("Set") + what + " " + Obj(o) + " k" + std::to_string(kind) + " " + buffer + " c" +
        std::to_string(c) + " t" + std::to_string(t));
  }
  void Reset(const char* what, uint32_t c, uint32_t t) {
    Add(std::string("Reset") + what + " c" + std::to_string(c) + " t" + std::to_string(t));
  }
  void Line(const char* what, CSndRegisteredObj* o, uint32_t c, uint32_t t) {
    Add(std::string(what) + " " + Obj(o) + " c" + std::to_string(c) + " t" + std::to_string(t));
  }

  std::vector<std::string>* m_log;
};

// The target is in no list of changed nodes at the start, so it shows up only when an action names
// it. The other three are each in one list: the general one, that of obj, and that of other. The
// IDs in a log therefore tell which lists were walked.
constexpr SndUniqueID kTarget = 41;
constexpr SndUniqueID kChangedForAll = 50;
constexpr SndUniqueID kChangedForObj = 51;
constexpr SndUniqueID kChangedForOther = 52;

class ValueActionsTest : public AudioFrameFixture {
protected:
  // The base fixture goes first, since the index, the registry and the object registration are
  // used right after it.
  void SetUp() override {
    AudioFrameFixture::SetUp();
    for (const SndUniqueID id : {kTarget, kChangedForAll, kChangedForObj, kChangedForOther}) {
      auto* const node = Own(SndNew<ValueNode>(g_DefaultPoolId, id, &calls));
      g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
    }
    // The IDs 5 and 6 reappear in the log as "obj5" and "obj6".
    obj = Register(5);
    other = Register(6);
    ASSERT_EQ(g_pRegistryMgr->GetModifiedNodeList().FindOrInsert(kChangedForAll), SND_Success);
    ASSERT_EQ(obj->SetNodeAsModified(kChangedForObj), SND_Success);
    ASSERT_EQ(other->SetNodeAsModified(kChangedForOther), SND_Success);
    // A node no longer loaded is skipped.
    ASSERT_EQ(obj->SetNodeAsModified(99), SND_Success);
  }
  // The actions are released while the base fixture is still set up; its own teardown comes last.
  void TearDown() override {
    for (CSndAction* action : m_actions) {
      action->Release();
    }
    AudioFrameFixture::TearDown();
  }

  // Builds the item's bytes with the bank writer and lets a fresh action read them back, so each
  // test covers the parsing as well as the execution. IDs count up from 700, so two actions in one
  // test get 700 and 701. Passing nullopt writes an item without parameters.
  CSndAction* Make(uint32_t type, SndUniqueID targetID, std::optional<std::vector<uint8_t>> params) {
    const SndUniqueID id = 700 + static_cast<uint32_t>(m_actions.size());
    const auto item = ActionRecordItem(id, type, SndActionDesc{targetID, 0, 0, 0, std::move(params)});
    CSndAction* const action = CSndAction::Create(type, id);
    EXPECT_NE(action, nullptr);
    EXPECT_EQ(action->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())), SND_Success);
    // The fixture keeps the action's reference and gives it up in TearDown, so callers must not
    // release what they get.
    m_actions.push_back(action);
    return action;
  }

  SNDRESULT Run(CSndAction* action) {
    SndPendingAction record;
    record.pAction = action;
    // Only types with the bound bit get an object. In this file those are the types ending in 1,
    // such as 0xA011; with 0xA010 the record keeps no object and the nodes see null, logged as
    // "all".
    if ((action->GetActionType() & kSndActionBoundToGameObject) != 0) {
      record.SetGameObject(obj);
    }
    return action->Execute(record);
  }

  // The nodes hold a pointer to this vector. As a fixture member it is new for each test and still
  // exists during TearDown.
  std::vector<std::string> calls;
  CSndRegisteredObj* obj = nullptr;
  CSndRegisteredObj* other = nullptr;

private:
  std::vector<CSndAction*> m_actions;
};

// ---- the property and mute classes over the six scopes --------------------------------

struct ValueCase {
  // Becomes the suffix of the generated test name, so it must be unique in its suite and hold only
  // letters and digits.
  const char* name;
  uint32_t type;
  // The complete log in call order; an empty list means that no node may be reached.
  std::vector<std::string> calls;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure instead
// of the raw bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* out) {
  *out << c.name;
}

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second Test base
// beside the one the fixture already has.
class ValueScopes : public ValueActionsTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueScopes, ReachTheNodeOperationsOfTheirScope) {
  const ValueCase& c = GetParam();
  // The mask keeps the top three of the low sixteen bits, so mute and unmute match together:
  // 0x6010 and 0x7010 both give 0x6000, while 0xA010 and 0xB010 give 0xA000. Mute items are
  // written without a value block.
  const bool mute = (c.type & 0xE000) == 0x6000;
  const std::vector<uint8_t> specific = mute ? std::vector<uint8_t>{} : ValueSpecific(1, -6.0f, 0.0f, 0.0f);
  // The fade gives the "c2 t300" of the expected lines. Node 50 is on the exception list in every
  // case, also where the scope ignores it: 0xB020 resets 50, 0xB040 spares it.
  CSndAction* const action = Make(
      c.type, kTarget, ActiveActionParams(SndActionFadeDesc{300, 0, 0, 2}, specific, {{kChangedForAll}}));
  EXPECT_EQ(Run(action), SND_Success);
  EXPECT_EQ(calls, c.calls);
}

using V = std::vector<std::string>;

// The second hex digit from the right is the scope: 1 the target, 2 everything, 4 everything but
// the exceptions. Without an object, everything means the general list and then each object's
// list, giving 50, 51, 52; with obj it means that object's list alone, giving 51. The node's reset
// operations take no object, so a reset for one object arrives as a set with kind 0 and value 0.
// Unmuting the target calls Unmute, while unmuting everything without an object calls UnmuteAll.
INSTANTIATE_TEST_SUITE_P(
    ByType, ValueScopes,
    ::testing::Values(
        ValueCase{"SetVolumeForAll", 0xA010, V{"41 SetVolume all k1 -6 c2 t300"}},
        ValueCase{"SetVolumeForObject", 0xA011, V{"41 SetVolume obj5 k1 -6 c2 t300"}},
        ValueCase{"SetOfEverythingDoesNothing", 0xA020, V{}},
        ValueCase{"SetOfEverythingExceptDoesNothing", 0xA041, V{}},
        ValueCase{"SetPitchForObject", 0x8011, V{"41 SetPitch obj5 k1 -6 c2 t300"}},
        ValueCase{"SetLfeForAll", 0xC010, V{"41 SetLFE all k1 -6 c2 t300"}},
        ValueCase{"SetLpfForAll", 0xE010, V{"41 SetLPF all k1 -6 c2 t300"}},
        ValueCase{"ResetVolumeOfTarget", 0xB010, V{"41 ResetVolume c2 t300"}},
        ValueCase{"ResetVolumeOfTargetForObject", 0xB011, V{"41 SetVolume obj5 k0 0 c2 t300"}},
        ValueCase{"ResetVolumeOfEverything", 0xB020,
                  V{"50 ResetVolume c2 t300", "51 ResetVolume c2 t300", "52 ResetVolume c2 t300"}},
        ValueCase{"ResetVolumeOfEverythingForObject", 0xB021, V{"51 SetVolume obj5 k0 0 c2 t300"}},
        ValueCase{"ResetVolumeOfEverythingExcept", 0xB040,
                  V{"51 ResetVolume c2 t300", "52 ResetVolume c2 t300"}},
        ValueCase{"ResetVolumeExceptForObject", 0xB041, V{"51 SetVolume obj5 k0 0 c2 t300"}},
        ValueCase{"ResetPitchOfEverything", 0x9020,
                  V{"50 ResetPitch c2 t300", "51 ResetPitch c2 t300", "52 ResetPitch c2 t300"}},
        ValueCase{"MuteForAll", 0x6010, V{"41 Mute all c2 t300"}},
        ValueCase{"MuteForObject", 0x6011, V{"41 Mute obj5 c2 t300"}},
        ValueCase{"MuteOfEverythingDoesNothing", 0x6020, V{}},
        ValueCase{"UnmuteTarget", 0x7010, V{"41 Unmute all c2 t300"}},
        ValueCase{"UnmuteTargetForObject", 0x7011, V{"41 Unmute obj5 c2 t300"}},
        ValueCase{"UnmuteEverything", 0x7020,
                  V{"50 UnmuteAll c2 t300", "51 UnmuteAll c2 t300", "52 UnmuteAll c2 t300"}},
        ValueCase{"UnmuteEverythingForObject", 0x7021, V{"51 Unmute obj5 c2 t300"}},
        ValueCase{"UnmuteEverythingExcept", 0x7040, V{"51 UnmuteAll c2 t300", "52 UnmuteAll c2 t300"}},
        ValueCase{"UnmuteExceptForObject", 0x7041, V{"51 Unmute obj5 c2 t300"}},
        ValueCase{"OtherScopeDoesNothing", 0xB080, V{}}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// An exception compares the node's own ID: the child of an excepted node is reset.
TEST_F(ValueActionsTest, AnExceptionSparesTheNodeNotItsChildren) {
  // The lookup adds a reference, which is given back at once; the pointer stays usable because the
  // node remains registered for the whole test.
  auto* const parent =
      static_cast<ValueNode*>(g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kTarget));
  parent->Release();
  auto* const child = Own(SndNew<ValueNode>(g_DefaultPoolId, SndUniqueID{53}, &calls));
  g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*child);
  child->SetParent(parent);
  // Parent and child both go into the general list, so the parent's absence from the log can only
  // come from the exception.
  ASSERT_EQ(g_pRegistryMgr->GetModifiedNodeList().FindOrInsert(kTarget), SND_Success);
  ASSERT_EQ(g_pRegistryMgr->GetModifiedNodeList().FindOrInsert(53), SND_Success);
  // Drops anything logged while the nodes were linked and listed, leaving only the action's calls.
  calls.clear();
  EXPECT_EQ(Run(Make(0xF040, 0, ActiveActionParams({}, ValueSpecific(1, 0, 0, 0), {{kTarget}}))),
            SND_Success);
  // The general list now holds 50, 41 and 53; 41 is skipped and 53 is kept, then the objects'
  // lists add 51 and 52. The default fade reads back as curve 4 and time 0.
  EXPECT_EQ(calls, (V{"50 ResetLPF c4 t0", "53 ResetLPF c4 t0", "51 ResetLPF c4 t0", "52 ResetLPF c4 t0"}));
  // The link is undone so that teardown does not meet a child still attached to its parent.
  child->SetParent(nullptr);
}

TEST_F(ValueActionsTest, ASetValueIsDrawnAnewFromItsRangeAtEveryExecution) {
  plat::SRand(7);
  // Kind 2, base 1, range -2 to 2: the value is 1 - 2 plus a random share of the width 4, so it
  // lies between -1 and 3.
  CSndAction* const action =
      Make(0xA010, kTarget, ActiveActionParams({}, ValueSpecific(2, 1.0f, -2.0f, 2.0f)));
  plat::SRand(7);
  // Repeats the action's arithmetic on the same seed. A draw of 0 adds nothing and one of 32767
  // adds the full 4.
  const double first = plat::Rand() * (1.0 / 32767.0) * 4.0;
  const double second = plat::Rand() * (1.0 / 32767.0) * 4.0;
  // Seeding again lets the two runs see the two numbers drawn above. The second line matches only
  // if each execution takes exactly one draw.
  plat::SRand(7);
  Run(action);
  Run(action);
  char line[2][64];
  // The sum is rounded to float before printing, because the node receives a float.
  std::snprintf(line[0], sizeof line[0], "41 SetVolume all k2 %g c4 t0",
                static_cast<double>(static_cast<float>(1.0 - 2.0 + first)));
  std::snprintf(line[1], sizeof line[1], "41 SetVolume all k2 %g c4 t0",
                static_cast<double>(static_cast<float>(1.0 - 2.0 + second)));
  EXPECT_EQ(calls, (V{line[0], line[1]}));
}

TEST_F(ValueActionsTest, ASetValueWithoutARangeNeverDrawsARandomNumber) {
  // Both ends of the range are 1.5, so the value is fixed at 3 + 1.5 = 4.5.
  CSndAction* const action =
      Make(0xA010, kTarget, ActiveActionParams({}, ValueSpecific(2, 3.0f, 1.5f, 1.5f)));
  plat::SRand(11);
  Run(action);
  // If the action had drawn a number, this would be the second of seed 11 and would differ from
  // the first, which the reseeded generator returns below.
  const int next = plat::Rand();
  plat::SRand(11);
  EXPECT_EQ(next, plat::Rand());
  EXPECT_EQ(calls, V{"41 SetVolume all k2 4.5 c4 t0"});
}

TEST_F(ValueActionsTest, ASetValueThatIsNotFiniteChangesNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  Run(Make(0xA010, kTarget, ActiveActionParams({}, ValueSpecific(2, inf, 0, 0))));
  Run(Make(0x8011, kTarget,
           ActiveActionParams({}, ValueSpecific(2, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0))));
  // Each input is finite here, but 3e38 + 3e38 exceeds the largest float, about 3.4e38. The sum
  // has to be checked as a float, since a double would hold it.
  Run(Make(0xC010, kTarget, ActiveActionParams({}, ValueSpecific(2, 3e38f, 3e38f, 3e38f))));
  EXPECT_EQ(calls, V{});
}

// The resets add their nodes to the lists they walk; the walk covers the nodes that were
// listed when it began, each once, and ends.
TEST_F(ValueActionsTest, ResetsOfEverythingWalkACopyOfTheChangedLists) {
  EXPECT_EQ(Run(Make(0x80020, 0, BypassActionParams(false, 0x1F))), SND_Success);
  EXPECT_EQ(calls, (V{"50 ResetBypassFX 31 all", "51 ResetBypassFX 31 all", "52 ResetBypassFX 31 all"}));
  // The general list began with node 50 alone; the resets of 51 and 52 added those two, and 50 was
  // not entered twice.
  EXPECT_EQ(g_pRegistryMgr->GetModifiedNodeList().Count(), 3u);
}

// ---- effect bypass ---------------------------------------------------------------------

struct BypassCase {
  const char* name;
  uint32_t type;
  // Written into every item, but the reset cases expect only the mask in their lines.
  bool bypass;
  std::vector<std::string> calls;
};

void PrintTo(const BypassCase& c, std::ostream* out) {
  *out << c.name;
}

class BypassScopes : public ValueActionsTest, public ::testing::WithParamInterface<BypassCase> {};

TEST_P(BypassScopes, ReachTheNodesOfTheirScope) {
  const BypassCase& c = GetParam();
  // The mask is 5 and the exception is node 52, so a reset of everything but the exceptions leaves
  // 50 and 51. Bypassing logs bits 5 under mask 5, and lifting the bypass logs bits 0 under the
  // same mask.
  EXPECT_EQ(Run(Make(c.type, kTarget, BypassActionParams(c.bypass, 0x05, {{kChangedForOther}}))),
            SND_Success);
  EXPECT_EQ(calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    ByType, BypassScopes,
    ::testing::Values(BypassCase{"BypassTarget", 0x70010, true, V{"41 BypassFX 5/5 all"}},
                      BypassCase{"UnbypassTargetForObject", 0x70011, false, V{"41 BypassFX 0/5 obj5"}},
                      BypassCase{"ResetTarget", 0x80010, false, V{"41 ResetBypassFX 5 all"}},
                      BypassCase{"ResetTargetForObject", 0x80011, false, V{"41 ResetBypassFX 5 obj5"}},
                      BypassCase{
                          "ResetEverything", 0x80020, false,
                          V{"50 ResetBypassFX 5 all", "51 ResetBypassFX 5 all", "52 ResetBypassFX 5 all"}},
                      BypassCase{"ResetEverythingForObject", 0x80021, false, V{"51 ResetBypassFX 5 obj5"}},
                      BypassCase{"ResetEverythingExcept", 0x80040, false,
                                 V{"50 ResetBypassFX 5 all", "51 ResetBypassFX 5 all"}},
                      BypassCase{"ResetExceptForObject", 0x80041, false, V{"51 ResetBypassFX 5 obj5"}},
                      BypassCase{"BypassOfEverythingDoesNothing", 0x70020, true, V{}}),
    [](const ::testing::TestParamInfo<BypassCase>& info) { return std::string(info.param.name); });

TEST_F(ValueActionsTest, ABypassOfATargetNotLoadedDoesNothing) {
  // No node has the ID 77; the action still reports success.
  EXPECT_EQ(Run(Make(0x70010, 77, BypassActionParams(true, 0x1F))), SND_Success);
  EXPECT_EQ(calls, V{});
}

// ---- states, switches, game parameters, triggers --------------------------------------

TEST_F(ValueActionsTest, UseStateSetsTheFlagOnlyForItsExactType) {
  auto* const node =
      static_cast<ValueNode*>(g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kTarget));
  node->Release();
  // The three types differ by little, yet only 0x10010 turns the flag on. 0x10011 has just the
  // object bit added and clears the flag that the run before it set. The last run names a node
  // that does not exist and logs nothing.
  EXPECT_EQ(Run(Make(0x11010, kTarget, std::nullopt)), SND_Success);
  EXPECT_EQ(Run(Make(0x10010, kTarget, std::nullopt)), SND_Success);
  EXPECT_EQ(Run(Make(0x10011, kTarget, std::nullopt)), SND_Success);
  EXPECT_EQ(Run(Make(0x10010, 77, std::nullopt)), SND_Success);
  EXPECT_EQ(calls, (V{"41 Recalc 0", "41 Recalc 1", "41 Recalc 0"}));
}

TEST_F(ValueActionsTest, SetGameParameterReachesTheObjectsValue) {
  // The parameter ID and value come from the item's parameters, so the target ID is 0. The value
  // 0.75 is exact in binary, which allows the plain equality check.
  EXPECT_EQ(Run(Make(0x61011, 0, RTPCActionParams(33, 0.75f))), SND_Success);
  float value = 0.0f;
  // Starts as false so that the check below proves the lookup set it: the value found belongs to
  // the object and is not a general one.
  bool specific = false;
  ASSERT_TRUE(g_pRTPCMgr->GetRTPCValue(33, obj, value, specific));
  EXPECT_EQ(value, 0.75f);
  EXPECT_TRUE(specific);
}

TEST_F(ValueActionsTest, SetStateChangesTheGroupsState) {
  // The group has to exist before the action sets its state. Group 8 and state 3 travel in the
  // parameters, not in the target ID.
  ASSERT_EQ(g_pStateMgr->AddStateGroup(8), SND_Success);
  EXPECT_EQ(Run(Make(0x12020, 0, GroupActionParams(8, 3))), SND_Success);
  EXPECT_EQ(g_pStateMgr->GetState(8), 3u);
}

// A trigger handler that writes down the triggers it hears.
class TriggerLog final : public CSndTriggerAware {
public:
  void Trigger(uint32_t triggerID) override { heard.push_back(triggerID); }
  std::vector<uint32_t> heard;
};

TEST_F(ValueActionsTest, ATriggerReachesTheHandlersOfItsGameObject) {
  TriggerLog mine;
  TriggerLog others;
  ASSERT_EQ(g_pStateMgr->RegisterTrigger(&mine, obj), SND_Success);
  ASSERT_EQ(g_pStateMgr->RegisterTrigger(&others, other), SND_Success);
  // The trigger's ID is the item's target ID, so no parameters are needed.
  EXPECT_EQ(Run(Make(0xA0011, 123, std::nullopt)), SND_Success);
  EXPECT_EQ(mine.heard, std::vector<uint32_t>{123});
  EXPECT_TRUE(others.heard.empty());
  // The handlers live on the stack, so they must be unregistered before the test returns;
  // otherwise the state manager would keep pointers to destroyed objects.
  g_pStateMgr->UnregisterTrigger(&mine);
  g_pStateMgr->UnregisterTrigger(&others);
}

} // namespace
