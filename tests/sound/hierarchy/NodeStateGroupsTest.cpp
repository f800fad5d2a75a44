// State groups on nodes: the records read from their part of the node-base record, driven by
// the real state manager and the real transition manager through the audio frame;
// unmapped states, use states, replaced mappings, synchronisation types, and a node
// that goes while its transitions run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "HierarchyFrameSupport.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/CSndState.h"
#include "sound/hierarchy/nodes/CSndStateGroupChunk.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndNodeStateGroupsWriter.h"
#include "tools/sound/SndTestSyncObjects.h"

namespace {

using quill::test::HierarchyFrameTest;
using quill::tools::NodeBaseRecord;
using quill::tools::SndNodeBaseDesc;
using quill::tools::SndNodeStateGroupDesc;
using quill::tools::SndTestContainer;
using quill::tools::SndTestSound;
using quill::tools::SndTestState;
using quill::tools::StateGroupsPart;
using quill::tools::StateItem;

constexpr uint32_t kWeather = 50; // states 1 (calm) and 2 (storm)
constexpr uint32_t kHealth = 60;  // state 7 (hurt)
constexpr uint32_t kCalm = 1;
constexpr uint32_t kStorm = 2;
constexpr uint32_t kHurt = 7;
// A state ID that no group in kTwoGroups maps.
constexpr uint32_t kUnmapped = 9;

constexpr SndUniqueID kCalmObject = 501;
constexpr SndUniqueID kStormObject = 502;
// A second object for the calm state. kTwoGroups does not use it; a test maps it over the first
// one.
constexpr SndUniqueID kOtherCalmObject = 503;
constexpr SndUniqueID kHurtObject = 601;

// How far a decibel value strays on its way to a gain and back through the tables.
constexpr float kDbTables = 0.02f;

constexpr SndUniqueID kParent = 10;
constexpr SndUniqueID kSound = 30;

// In each group the second field is the synchronisation type, 0 for weather and 3 for health,
// followed by the pairs of state ID and state object ID.
const std::vector<SndNodeStateGroupDesc> kTwoGroups = {
    {kWeather, 0, {{kCalm, kCalmObject}, {kStorm, kStormObject}}},
    {kHealth, 3, {{kHurt, kHurtObject}}},
};

// Fixture with two registered groups and four state objects. The fixture holds one reference to
// each state object, so a count above 1 means that some node has it mapped. Tests release the
// sounds and parents they make.
class NodeStateGroupsTest : public HierarchyFrameTest {
protected:
  void SetUp() override {
    HierarchyFrameTest::SetUp();
    // The groups have to exist before a node's record is read: a record naming an unregistered
    // group is refused.
    ASSERT_EQ(engine->stateMgr->AddStateGroup(kWeather), SND_Success);
    ASSERT_EQ(engine->stateMgr->AddStateGroup(kHealth), SND_Success);
    // The values are volume, LFE, pitch and low-pass. The tests pick the objects by index: 0 calm,
    // 1 storm, 2 the other calm, 3 hurt.
    states = {SndTestState::Create(kCalmObject, -6.0f, 0.0f, 100.0f, 0.0f),
              SndTestState::Create(kStormObject, -12.0f, -3.0f, 600.0f, 40.0f),
              SndTestState::Create(kOtherCalmObject, -1.0f, 0.0f, 0.0f, 0.0f),
              SndTestState::Create(kHurtObject, -3.0f, 0.0f, 0.0f, 10.0f)};
  }
  void TearDown() override {
    for (SndTestState* state : states) {
      state->Release();
    }
    HierarchyFrameTest::TearDown();
  }

  // A sound following `groups`, under a container when `withParent`.
  SndTestSound* MakeSound(const std::vector<SndNodeStateGroupDesc>& groups, bool withParent = false) {
    // The parent is made and read before the sound that names its ID. Its own record has no state
    // groups, so activity seen on it comes from the sound.
    if (withParent) {
      parent = SndTestContainer::Create(kParent);
      EXPECT_EQ(Read(*parent, NodeBaseRecord(SndNodeBaseDesc{}, false)), SND_Success);
    }
    SndTestSound* const sound = SndTestSound::Create(kSound);
    SndNodeBaseDesc desc;
    desc.parentID = withParent ? kParent : 0;
    // The sound's own volume, which is added to the state offsets in a play: with the calm state
    // that gives -6 - 1 = -7.
    desc.volume.value = -1.0f;
    desc.stateGroups = StateGroupsPart(groups);
    EXPECT_EQ(Read(*sound, NodeBaseRecord(desc, false)), SND_Success);
    return sound;
  }

  // The result is dereferenced without a check, so the node must already follow the group.
  static CSndStateGroupChunk& Chunk(CSndParameterNodeBase& node, uint32_t group) {
    return *static_cast<CSndStateGroupChunk*>(node.GetStateGroupChunk(group));
  }

  // Starts from fresh parameters on each call, so results of earlier gathers do not add up.
  // Parameters outside the mask keep their initial value.
  static SndAudioParams Gather(CSndParameterNodeBase& node, uint32_t mask = kSndAudioParamAll) {
    SndAudioParams params;
    node.GetAudioParameters(params, mask, nullptr, nullptr, nullptr, false);
    return params;
  }

  // Goes through the state manager and not to a chunk, so the change reaches whichever nodes
  // follow the group.
  void SetState(uint32_t group, uint32_t state) { g_pStateMgr->SetStateInternal(group, state, false, false); }

  std::vector<SndTestState*> states;
  SndTestContainer* parent = nullptr;
};

TEST_F(NodeStateGroupsTest, TheRecordMapsEveryStateOfEveryGroup) {
  SndTestSound* const sound = MakeSound(kTwoGroups);
  EXPECT_EQ(sound->GetNumStateGroups(), 2u);
  CSndStateGroupChunk& weather = Chunk(*sound, kWeather);
  EXPECT_EQ(weather.GetNumStates(), 2u);
  EXPECT_EQ(weather.GetState(kStorm), states[1]);
  // One reference from the fixture and one from the mapping. Releasing the sound below gives the
  // second one back.
  EXPECT_EQ(RefCount(*states[1]), 2u) << "the mapping holds a reference";
  EXPECT_EQ(Chunk(*sound, kHealth).GetSyncType(), 3u);
  EXPECT_EQ(weather.GetCurrentStateID(), 0u) << "the group's current state";
  sound->Release();
  EXPECT_EQ(RefCount(*states[1]), 1u);
}

struct ChangeCase {
  const char* name;
  uint32_t timeMs;
  // 210 ms over 10 buffers makes 21 ms a buffer, which the other tests' frame counts rest on.
  // Without a transition time the new values still take one frame to arrive.
  uint32_t buffers; // until the new values stand
};

class StateChangeTest : public NodeStateGroupsTest, public ::testing::WithParamInterface<ChangeCase> {};

// A node in two groups: each change moves that group's offsets (over the group's time,
// keeping the node active meanwhile), and a play gathers both groups' offsets.
TEST_P(StateChangeTest, MovesTheOffsetsOfThatGroupToTheNewState) {
  SndTestSound* const sound = MakeSound(kTwoGroups);
  // Set before the change, because the time applies to the transitions that the change starts.
  ASSERT_EQ(g_pStateMgr->SetDefaultTransitionTime(kWeather, GetParam().timeMs), SND_Success);
  SetState(kWeather, kStorm);
  // The storm state moves all four offsets away from 0, and each one counts. This holds without a
  // transition time too, as the transitions end only in the next frame.
  EXPECT_EQ(sound->GetActivityCount(), 4u) << "a transition for each offset that moves";
  // Five of ten frames bring the pitch to half of 600. With a single buffer there is no halfway
  // point to look at.
  if (GetParam().buffers > 1) {
    Frame(GetParam().buffers / 2);
    EXPECT_NEAR(Chunk(*sound, kWeather).GetPitch(), 300.0f, 1e-3f) << "halfway";
  }
  // The rest of the time: 10 - 5 = 5 frames, or 1 - 0 = 1 when the halfway check was skipped.
  Frame(GetParam().buffers - GetParam().buffers / 2);
  const CSndStateGroupChunk& weather = Chunk(*sound, kWeather);
  // Volume and LFE fade on their gains, through the engine's tables and back.
  EXPECT_NEAR(weather.GetVolume(), -12.0f, kDbTables);
  EXPECT_NEAR(weather.GetLFE(), -3.0f, kDbTables);
  EXPECT_FLOAT_EQ(weather.GetPitch(), 600.0f);
  EXPECT_FLOAT_EQ(weather.GetLPF(), 40.0f);
  EXPECT_FALSE(sound->IsActive()) << "the transitions ended";
  EXPECT_EQ(transitions.GetCount(SndTransitionList::States), 0u);

  // This group was given no transition time, so one frame is enough. The weather offsets must stay
  // as they are meanwhile.
  SetState(kHealth, kHurt);
  Frame();
  const SndAudioParams params = Gather(*sound);
  // Storm, hurt and the sound's own volume make -16. Two offsets went through the tables, hence
  // twice the tolerance. Low-pass adds up the same way, 40 + 10 = 50.
  EXPECT_NEAR(params.volume, -12.0f - 3.0f - 1.0f, 2 * kDbTables);
  EXPECT_NEAR(params.lfe, -3.0f, kDbTables);
  EXPECT_FLOAT_EQ(params.pitch, 600.0f);
  EXPECT_FLOAT_EQ(params.lpf, 50.0f);
  EXPECT_GE(sound->recalcs, 2u);
  sound->Release();
}

INSTANTIATE_TEST_SUITE_P(Times, StateChangeTest,
                         ::testing::Values(ChangeCase{"WithoutTransitionTime", 0, 1},
                                           ChangeCase{"WithTransitionTime", 210, 10}),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// States of a bank whose offsets lie at the two ends of the float range: a change from one
// to the other fades through numbers only, and a play gathers a number at every step.
struct ExtremeStateCase {
  const char* name;
  float calm[4]; // volume, LFE, pitch, low-pass
  float storm[4];
  // The chunk's getter for the one property under test, paired with the field a play gathers for
  // it, so one test body serves each property.
  float (CSndStateGroupChunk::*offset)() const;
  float (*gathered)(const SndAudioParams&);
};

// gtest calls this to print the parameter. Without it the bytes of the struct, pointers included,
// would be dumped in its place.
void PrintTo(const ExtremeStateCase& c, std::ostream* os) {
  *os << c.name;
}

class ExtremeStateTest : public NodeStateGroupsTest,
                         public ::testing::WithParamInterface<ExtremeStateCase> {};

// A finite float, but the distance from -3.0e38 to 3.0e38 is 6.0e38, beyond the largest float of
// about 3.4e38, so a fade computing it would get infinity.
constexpr float kHuge = 3.0e38f;
// The limit the offsets are held to. Two values at opposite limits lie exactly one largest float
// apart, so their difference is still a number.
constexpr float kHalfRange = std::numeric_limits<float>::max() / 2.0f;
constexpr SndUniqueID kHugeCalmObject = 701;
constexpr SndUniqueID kHugeStormObject = 702;

TEST_P(ExtremeStateTest, FadesThroughNumbersOnly) {
  const ExtremeStateCase& c = GetParam();
  // Plain state objects read from bank bodies, so the huge values take the same way in as those of
  // a loaded bank. They are not in the fixture's list and are released at the end of this test.
  CSndState* const calm = CSndState::Create(kHugeCalmObject);
  CSndState* const storm = CSndState::Create(kHugeStormObject);
  ASSERT_NE(calm, nullptr);
  ASSERT_NE(storm, nullptr);
  const std::vector<uint8_t> calmBody =
      StateItem(kHugeCalmObject, c.calm[0], c.calm[1], c.calm[2], c.calm[3]).body;
  const std::vector<uint8_t> stormBody =
      StateItem(kHugeStormObject, c.storm[0], c.storm[1], c.storm[2], c.storm[3]).body;
  ASSERT_EQ(calm->ReadFromBank(calmBody.data(), static_cast<uint32_t>(calmBody.size())), SND_Success);
  ASSERT_EQ(storm->ReadFromBank(stormBody.data(), static_cast<uint32_t>(stormBody.size())), SND_Success);
  SndTestSound* const sound =
      MakeSound({{kWeather, 0, {{kCalm, kHugeCalmObject}, {kStorm, kHugeStormObject}}}});
  // Done before a transition time is set, so a single frame puts the offset at the lower limit and
  // the fade below covers the whole range.
  SetState(kWeather, kCalm);
  Frame();
  EXPECT_EQ((Chunk(*sound, kWeather).*c.offset)(), -kHalfRange) << "the calm offset, held";
  ASSERT_EQ(g_pStateMgr->SetDefaultTransitionTime(kWeather, 210), SND_Success);
  SetState(kWeather, kStorm);
  // The fade takes 10 frames and the loop runs 12, so the steps in between, the arrival and the
  // frames after it are all checked.
  for (int frame = 0; frame < 12; ++frame) {
    Frame();
    const float offset = (Chunk(*sound, kWeather).*c.offset)();
    const float gathered = c.gathered(Gather(*sound));
    // Catches infinity and NaN alike. The loop stops at the first bad frame, since the later ones
    // would most likely only repeat the failure.
    if (!std::isfinite(offset) || !std::isfinite(gathered)) {
      ADD_FAILURE() << "frame " << frame << ": offset " << offset << ", gathered " << gathered;
      break;
    }
  }
  EXPECT_EQ(transitions.GetCount(SndTransitionList::States), 0u);
  EXPECT_EQ((Chunk(*sound, kWeather).*c.offset)(), kHalfRange) << "the storm's offset, held";
  sound->Release();
  calm->Release();
  storm->Release();
}

// Each case moves one property and leaves the other three at zero, so a failure points to that
// property.
const ExtremeStateCase kExtremeStates[] = {
    {"Pitch",
     {0.0f, 0.0f, -kHuge, 0.0f},
     {0.0f, 0.0f, kHuge, 0.0f},
     &CSndStateGroupChunk::GetPitch,
     [](const SndAudioParams& p) { return p.pitch; }},
    {"LowPass",
     {0.0f, 0.0f, 0.0f, -kHuge},
     {0.0f, 0.0f, 0.0f, kHuge},
     &CSndStateGroupChunk::GetLPF,
     [](const SndAudioParams& p) { return p.lpf; }},
};

INSTANTIATE_TEST_SUITE_P(States, ExtremeStateTest, ::testing::ValuesIn(kExtremeStates),
                         [](const ::testing::TestParamInfo<ExtremeStateCase>& info) {
                           return info.param.name;
                         });

TEST_F(NodeStateGroupsTest, AStateTheNodeDoesNotMapGivesZeroOffsets) {
  SndTestSound* const sound = MakeSound(kTwoGroups);
  // The storm offsets come first, so that the zeros checked later are a real change and not just
  // the initial values.
  SetState(kWeather, kStorm);
  Frame();
  SetState(kWeather, kUnmapped);
  Frame();
  EXPECT_NEAR(Chunk(*sound, kWeather).GetVolume(), 0.0f, kDbTables);
  EXPECT_FLOAT_EQ(Gather(*sound).pitch, 0.0f);

  // Taken out of the mapping while a transition runs: the offsets drop and the
  // transitions stop at once.
  ASSERT_EQ(g_pStateMgr->SetDefaultTransitionTime(kWeather, 210), SND_Success);
  SetState(kWeather, kStorm);
  // Two of the ten frames, so the fade is still under way when the states are removed.
  Frame(2);
  ASSERT_TRUE(sound->IsActive());
  // The chunk itself stays on the node, as the calls below still reach it; only its mappings,
  // offsets and transitions go.
  sound->RemoveAllStates();
  EXPECT_FLOAT_EQ(Chunk(*sound, kWeather).GetPitch(), 0.0f);
  EXPECT_FALSE(sound->IsActive());
  EXPECT_EQ(Chunk(*sound, kWeather).GetStateTransition(SndStateProperty::Pitch), nullptr);
  // The chunk has already dropped its transitions. One more frame passes before the manager's own
  // list is checked, and it must not bring the offset back.
  Frame();
  EXPECT_EQ(transitions.GetCount(SndTransitionList::States), 0u);
  EXPECT_FLOAT_EQ(Chunk(*sound, kWeather).GetPitch(), 0.0f) << "no step reaches it any more";
  sound->Release();
}

TEST_F(NodeStateGroupsTest, UseStatesOffLeavesTheOffsetsOutOfPlays) {
  SndTestSound* const sound = MakeSound(kTwoGroups);
  SetState(kWeather, kCalm);
  Frame();
  EXPECT_NEAR(Gather(*sound).volume, -7.0f, kDbTables);
  sound->SetUseState(false);
  // Only the sound's own volume is left, without any frame in between, so the switch takes effect
  // on the next gather.
  EXPECT_FLOAT_EQ(Gather(*sound).volume, -1.0f);
  EXPECT_NEAR(Chunk(*sound, kWeather).GetVolume(), -6.0f, kDbTables) << "the groups keep their offsets";
  sound->SetUseState(true);
  EXPECT_NEAR(Gather(*sound).volume, -7.0f, kDbTables);
  // Volume is 0 here and not -1: the mask leaves out the sound's own value as well as the state
  // offset.
  EXPECT_FLOAT_EQ(Gather(*sound, kSndAudioParamPitch).volume, 0.0f) << "only what the mask asks";
  sound->Release();
}

TEST_F(NodeStateGroupsTest, ASecondMappingOfAStateReleasesTheFirstObject) {
  SndTestSound* const sound = MakeSound(kTwoGroups);
  SetState(kWeather, kCalm);
  Frame();
  ASSERT_EQ(RefCount(*states[0]), 2u);
  CSndStateGroupChunk& weather = Chunk(*sound, kWeather);
  // Same state ID, other object. The new object takes over the place, and the reference to the old
  // one is given back.
  ASSERT_EQ(weather.AddState(kOtherCalmObject, kCalm), SND_Success);
  EXPECT_EQ(RefCount(*states[0]), 1u);
  EXPECT_EQ(RefCount(*states[2]), 2u);
  // The -1 is the new object's volume, read without a frame in between and without a fade.
  EXPECT_FLOAT_EQ(weather.GetVolume(), -1.0f) << "recomputed at once";
  EXPECT_EQ(weather.AddState(kOtherCalmObject, 0), SND_InvalidPoolId);
  // No state object has ID 999. The failure is not without effect: the state that was mapped
  // before the call is unmapped afterwards, and its reference is given back.
  EXPECT_EQ(weather.AddState(999, kCalm), SND_StateNotLoaded);
  EXPECT_EQ(weather.GetState(kCalm), nullptr) << "the old mapping went first";
  EXPECT_EQ(RefCount(*states[2]), 1u);
  sound->Release();
}

TEST_F(NodeStateGroupsTest, PausedTransitionsHoldTheirOffsets) {
  SndTestSound* const sound = MakeSound(kTwoGroups);
  ASSERT_EQ(g_pStateMgr->SetDefaultTransitionTime(kWeather, 210), SND_Success);
  SetState(kWeather, kStorm);
  Frame(2);
  // About 120, two tenths of the way to 600. The exact value is read and not computed, as the test
  // is only about its standing still.
  const float pitch = Chunk(*sound, kWeather).GetPitch();
  sound->PauseTransitions(true);
  Frame(5);
  EXPECT_FLOAT_EQ(Chunk(*sound, kWeather).GetPitch(), pitch);
  sound->PauseTransitions(false);
  // Only eight frames of the fade are left, so 20 are more than enough for it to finish after the
  // pause.
  Frame(20);
  EXPECT_FLOAT_EQ(Chunk(*sound, kWeather).GetPitch(), 600.0f);
  sound->Release();
}

// A state set while a pause of everything holds the node's state fades goes on from where
// the pause held it once resumed, over its transition time from the resume: the time the
// node was paused before the change does not hold the new fade back a second time.
TEST_F(NodeStateGroupsTest, AStateSetDuringAPauseFadesOverItsTimeFromTheResume) {
  SndTestSound* const sound = MakeSound(kTwoGroups);
  ASSERT_EQ(g_pStateMgr->SetDefaultTransitionTime(kWeather, 210), SND_Success);
  SetState(kWeather, kStorm);
  Frame(2);
  const float held = Chunk(*sound, kWeather).GetPitch();
  sound->PauseTransitions(true);
  // Thirty paused frames, three times the length of the fade. If this time counted against the new
  // fade, the checks after the resume would fail.
  Frame(30);
  // The target changes while the node is paused, and the frames after it must still show the held
  // pitch.
  SetState(kWeather, kCalm);
  Frame(3);
  EXPECT_FLOAT_EQ(Chunk(*sound, kWeather).GetPitch(), held);
  sound->PauseTransitions(false);
  // Six frames after the resume the fade is half done, one more than the five that a fade started
  // without a pause needs. From a held pitch of 120 that is 120 + (100 - 120) * 0.5 = 110. Five
  // more frames end it.
  Frame(6);
  EXPECT_FLOAT_EQ(Chunk(*sound, kWeather).GetPitch(), held + (100.0f - held) * 0.5f);
  Frame(5);
  EXPECT_FLOAT_EQ(Chunk(*sound, kWeather).GetPitch(), 100.0f);
  sound->Release();
}

// The node goes while its transitions run: the activity it gave its parent comes back,
// and the transitions never step into the freed records.
TEST_F(NodeStateGroupsTest, ANodeReleasedWhileItsTransitionsRunGivesTheirActivityBack) {
  SndTestSound* const sound = MakeSound(kTwoGroups, true);
  ASSERT_EQ(g_pStateMgr->SetDefaultTransitionTime(kWeather, 210), SND_Success);
  SetState(kWeather, kStorm);
  Frame(2);
  // The sound's four running transitions count on the parent too, which has none of its own.
  ASSERT_EQ(parent->GetActivityCount(), 4u);
  // The activity must be back on the parent at once, before another frame runs. The sound goes
  // first and the parent is released at the end.
  sound->Release();
  EXPECT_FALSE(parent->IsActive());
  // Longer than the fade would have lasted, so a transition still pointing at the freed sound
  // would be stepped here.
  Frame(12);
  EXPECT_EQ(transitions.GetCount(SndTransitionList::States), 0u);
  SetState(kWeather, kCalm); // no member left
  parent->Release();
}

TEST_F(NodeStateGroupsTest, SynchronisationTypesAreAskedUpTheHierarchy) {
  // The groups map no states, since only their synchronisation types matter: 5 for weather and 0
  // for health.
  SndTestSound* const sound = MakeSound({{kWeather, 5, {}}, {kHealth, 0, {}}}, true);
  // The same array is passed to call after call, which is how the test sees that a type already
  // listed is not added again.
  SndPoolArray<uint32_t> types;
  EXPECT_FALSE(sound->GetStateSyncTypes(kWeather, types));
  ASSERT_EQ(types.Count(), 1u);
  EXPECT_EQ(types[0], 5u);
  EXPECT_FALSE(sound->GetStateSyncTypes(kWeather, types));
  EXPECT_EQ(types.Count(), 1u) << "a type is listed once";

  // The parent had no chunk for weather, so one is made, with type 0.
  ASSERT_NE(parent->GetOrCreateStateGroupChunk(kWeather), nullptr);
  // True means that a node on the way up has type 0. The array then holds just that 0, and the 5
  // collected earlier is gone.
  EXPECT_TRUE(sound->GetStateSyncTypes(kWeather, types)) << "the parent follows it at once";
  ASSERT_EQ(types.Count(), 1u);
  EXPECT_EQ(types[0], 0u);

  SndPoolArray<uint32_t> health;
  EXPECT_TRUE(sound->GetStateSyncTypes(kHealth, health));
  // The number is used as a group ID here. No node follows such a group, so the answer is false.
  EXPECT_FALSE(sound->GetStateSyncTypes(kUnmapped, health));
  sound->Release();
  parent->Release();
}

// ---- the state-group part -------------------------------------------------------------

struct GroupsCase {
  const char* name;
  std::vector<SndNodeStateGroupDesc> groups;
  // Added to the group count in the record without any group behind it.
  uint32_t extraGroups;
  SNDRESULT result;
};

// Of 0xE3 the low five bits are kept: 0xE3 & 0x1F = 3. Group 77 was never registered and object
// 999 does not exist. The trailing 3 in the last case raises the state count beyond the one state
// written. The table copies kTwoGroups during static initialisation and has to stay below it.
const GroupsCase kGroupsCases[] = {
    {"TwoGroups", kTwoGroups, 0, SND_Success},
    {"None", {}, 0, SND_Success},
    {"SyncTypeKeepsFiveBits", {{kWeather, 0xE3, {}}}, 0, SND_Success},
    {"UnknownGroup", {{77, 0, {{kCalm, kCalmObject}}}}, 0, SND_Fail},
    {"StateNotLoaded", {{kWeather, 0, {{kCalm, 999}}}}, 0, SND_StateNotLoaded},
    {"StateIDZero", {{kWeather, 0, {{0, kCalmObject}}}}, 0, SND_InvalidPoolId},
    {"MoreGroupsThanTheRecordHolds", kTwoGroups, 1, SND_Fail},
    {"CountOfFourBillionGroups", {}, 0xFFFFFFFF, SND_Fail},
    {"MoreStatesThanTheRecordHolds", {{kWeather, 0, {{kCalm, kCalmObject}}, 3}}, 0, SND_Fail},
};

class StateGroupsRecordTest : public NodeStateGroupsTest, public ::testing::WithParamInterface<GroupsCase> {};

TEST_P(StateGroupsRecordTest, ReadsOrRefusesThePart) {
  const GroupsCase& c = GetParam();
  SndTestSound* const sound = SndTestSound::Create(kSound);
  SndNodeBaseDesc desc;
  desc.stateGroups = StateGroupsPart(c.groups, c.extraGroups);
  // A damaged count leaves no curve part after it either: the record just ends.
  EXPECT_EQ(Read(*sound, NodeBaseRecord(desc, false)), c.result);
  // Refused records need not leave chunks to look at, and the case without groups has no first
  // group to compare.
  if (c.result == SND_Success && !c.groups.empty()) {
    EXPECT_EQ(sound->GetNumStateGroups(), c.groups.size());
    EXPECT_EQ(Chunk(*sound, c.groups[0].groupID).GetSyncType(), c.groups[0].syncType & 0x1F);
  }
  // Holds for accepted and refused records alike: the test's reference is the last one, so the
  // node really goes here.
  EXPECT_EQ(sound->Release(), 0u);
  // Back to the fixture's own reference, also where reading failed after some states had already
  // been mapped.
  for (SndTestState* state : states) {
    EXPECT_EQ(RefCount(*state), 1u);
  }
  // If the released sound were still listed as following the group, this change would reach freed
  // memory.
  SetState(kWeather, kStorm); // no member left behind
}

INSTANTIATE_TEST_SUITE_P(Records, StateGroupsRecordTest, ::testing::ValuesIn(kGroupsCases),
                         [](const ::testing::TestParamInfo<GroupsCase>& info) { return info.param.name; });

// Cut anywhere in the state groups, the record is refused, and the node leaves nothing.
TEST_F(NodeStateGroupsTest, EveryCutOfThePartIsRefused) {
  SndNodeBaseDesc desc;
  desc.stateGroups = StateGroupsPart(kTwoGroups);
  // Without curves, the record ends in a bare curve count of two bytes, so the end of the state
  // groups can be found from the back.
  desc.curves = {};
  const std::vector<uint8_t> record = NodeBaseRecord(desc, false);
  const size_t partEnd = record.size() - 2; // the curve count follows
  const size_t partStart = partEnd - desc.stateGroups.size();
  // Stops one byte short of the whole part. Starting at partStart also covers a record that ends
  // before the group count.
  for (size_t cut = partStart; cut < partEnd; ++cut) {
    SndTestSound* const sound = SndTestSound::Create(kSound);
    const std::vector<uint8_t> part(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(Read(*sound, part), SND_Fail) << "cut at " << cut;
    EXPECT_EQ(sound->Release(), 0u);
  }
  // Checked once after all the cuts: a reference left behind by any of them would still show in
  // the count.
  for (SndTestState* state : states) {
    EXPECT_EQ(RefCount(*state), 1u);
  }
}

} // namespace
