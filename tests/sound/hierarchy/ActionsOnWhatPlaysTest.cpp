// Stop, pause, resume, break, seek and effect bypass carried out on pending-action
// records, each made from a writer-made action item: what the target node, the master
// buses, the dynamic sequences and the audio manager's pending lists received, by type.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "sound/audio/AudioFrameFixture.h"
#include "sound/core/audio/CSndDynamicSequence.h"
#include "sound/core/engine/CSndKeyList.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "tools/sound/SndActionItems.h"

namespace {

using quill::test::AudioFrameFixture;
using quill::test::FakeAction;
using quill::test::FakeFrameNode;
using quill::tools::ActionRecordItem;
using quill::tools::ActiveActionParams;
using quill::tools::BypassActionParams;
using quill::tools::PauseSpecific;
using quill::tools::ResumeSpecific;
using quill::tools::SeekActionParams;
using quill::tools::SndActionDesc;
using quill::tools::SndActionFadeDesc;
using quill::tools::SndExceptionsDesc;

// The target has a node in the fixture. The other ID has none: it is used for a second delayed
// play and in exception lists.
constexpr SndUniqueID kTarget = 41;
constexpr SndUniqueID kOther = 42;
constexpr SndUniqueID kMasterID = 1;
constexpr SndUniqueID kMotionID = 2;

// A master bus (or master motion bus) that records the requests instead of passing them
// to children.
template <class Base> class RecordingMaster final : public Base {
public:
  explicit RecordingMaster(SndUniqueID id) : Base(id) {}
  SNDRESULT ExecuteAction(const SndNodeActionParams& params) override {
    actions.push_back(params);
    return SND_Success;
  }
  void ExecuteActionExcept(const SndNodeActionExceptParams& params) override {
    excepts.push_back(params);
    // Copies the IDs, because the request holds just a pointer to a list owned by its sender. The
    // copy is of the latest request, while excepts keeps them all.
    exceptIDs.assign(params.except.ids, params.except.ids + params.except.count);
  }
  std::vector<SndNodeActionParams> actions;
  std::vector<SndNodeActionExceptParams> excepts;
  std::vector<SndUniqueID> exceptIDs;
};
using MasterBus = RecordingMaster<CSndBus>;
using MotionBus = RecordingMaster<CSndFeedbackBus>;

// Sets up an audio manager with one recording node and two game objects, and keeps every action a
// test makes until the end, so tests need not release them. Master buses are made on request,
// since some tests need there to be none.
class ActionsTest : public AudioFrameFixture {
protected:
  void SetUp() override {
    AudioFrameFixture::SetUp();
    target = MakeNode(kTarget);
    obj = Register(5);
    otherObj = Register(6);
  }
  void TearDown() override {
    for (CSndAction* action : m_actions) {
      action->Release();
    }
    // Null in tests that did not call MakeMasterBuses.
    if (master != nullptr) {
      master->Release();
    }
    if (motion != nullptr) {
      motion->Release();
    }
    AudioFrameFixture::TearDown();
  }

  // To be called at most once in a test, as TearDown releases one bus of each kind. The buses go
  // into the node table before they are named as masters.
  void MakeMasterBuses(bool withMotion = true) {
    master = SndNew<MasterBus>(g_DefaultPoolId, kMasterID);
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*master);
    CSndBus::SetMasterBus(master);
    if (withMotion) {
      motion = SndNew<MotionBus>(g_DefaultPoolId, kMotionID);
      g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*motion);
      CSndFeedbackBus::SetMasterMotionBus(motion);
    }
  }

  // The action of the type read from an item the bank writer made.
  CSndAction* Make(uint32_t type, SndUniqueID targetID, std::optional<std::vector<uint8_t>> params) {
    // The ID is 700 plus the number of actions so far. Both this line and the creation below use
    // the count before the action is stored, so item and action agree and each action of a test
    // has its own ID.
    const auto item = ActionRecordItem(700 + static_cast<uint32_t>(m_actions.size()), type,
                                       SndActionDesc{targetID, 0, 0, 0, std::move(params)});
    CSndAction* const action = CSndAction::Create(type, 700 + static_cast<uint32_t>(m_actions.size()));
    EXPECT_NE(action, nullptr);
    // The item's body is read straight into the action, without a bank around it.
    EXPECT_EQ(action->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())), SND_Success);
    m_actions.push_back(action);
    return action;
  }

  // Carried out as the audio manager does: bound actions for the game object.
  SNDRESULT Run(CSndAction* action, CSndRegisteredObj* gameObj = nullptr) {
    // Lives on the stack for the length of the call, unlike the records that are queued in the
    // audio manager.
    SndPendingAction record;
    record.pAction = action;
    // For an unbound action the record stays without a game object, and the gameObj argument is
    // ignored. A bound one uses obj unless told otherwise.
    if ((action->GetActionType() & kSndActionBoundToGameObject) != 0) {
      record.SetGameObject(gameObj != nullptr ? gameObj : obj);
    }
    return action->Execute(record);
  }

  // A play of `element` delayed by five buffers, for the game object (null: unbound).
  void QueueDelayedPlay(SndUniqueID element, CSndRegisteredObj* gameObj, SndUniqueID actionID) {
    // A delay of 5 * 1024 samples is five buffers of 1024, so the play waits in the pending list
    // and does not run at once.
    FakeAction* const play = MakeAction(actionID, kSndActionPlay, element, 5 * 1024);
    // Allocated from the pool because the manager keeps it after this function returns.
    auto* const record = SndNew<SndPendingAction>(g_DefaultPoolId);
    record->pAction = play;
    record->SetGameObject(gameObj);
    audio.EnqueueOrExecuteAction(record);
  }

  FakeFrameNode* target = nullptr;
  CSndRegisteredObj* obj = nullptr;
  CSndRegisteredObj* otherObj = nullptr;
  MasterBus* master = nullptr;
  MotionBus* motion = nullptr;

private:
  std::vector<CSndAction*> m_actions;
};

// ---- stop, pause, resume by type ------------------------------------------------------

struct ActiveCase {
  const char* name;
  uint32_t type;
  SNDRESULT result;
  size_t targetRequests;
  size_t masterRequests; // on the master bus, and the same on the motion bus
  size_t masterExcepts;  // likewise
  uint32_t pendingLeft;  // of two delayed plays, of the target and of another element
  uint32_t pausedAfter;  // records in the paused list
  bool sequenceTold;     // the dynamic sequence took the command
};

void PrintTo(const ActiveCase& c, std::ostream* out) {
  *out << c.name;
}

// Each row starts from the same scene: two delayed plays of obj, a dynamic sequence that has been
// told to play, and both master buses.
class ActiveActions : public ActionsTest, public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(ActiveActions, ReachWhatTheirScopeNames) {
  const ActiveCase& c = GetParam();
  MakeMasterBuses();
  QueueDelayedPlay(kTarget, obj, 801);
  QueueDelayedPlay(kOther, obj, 802);
  CSndDynamicSequence* const sequence = Own(CSndDynamicSequence::Create(
      900, SND::SoundEngine::DynamicSequence::DynamicSequenceType_SampleAccurate));
  sequence->HandleCommand(CSndDynamicSequence::kCmdPlay, 0, 4);

  // Drops the scope and the binding from the type, so 0x1010 and 0x1041 count as the same kind.
  const uint32_t kind = c.type & kSndActionKindMask;
  // Stays empty for a stop, whose block has no bytes of its own.
  std::vector<uint8_t> specific;
  if (kind == kSndActionKindPause) {
    specific = PauseSpecific(true);
  } else if (kind == kSndActionKindResume) {
    specific = ResumeSpecific(true);
  }
  // The exception list is written for every scope, though the rows show it taking effect for the
  // "except" scopes alone. It names the element of the second delayed play, which is therefore the
  // one spared.
  CSndAction* const action =
      Make(c.type, kTarget, ActiveActionParams(SndActionFadeDesc{120, 0, 0, 6}, specific, {{kOther}}));
  // A resume needs something to resume, so both plays are paused first, one level each. The null
  // object means that plays of any object are meant.
  if (kind == kSndActionKindResume) {
    audio.PausePendingActions(kTarget, nullptr, true);
    audio.PausePendingActions(kOther, nullptr, true);
  }
  EXPECT_EQ(Run(action), c.result);

  ASSERT_EQ(target->actions.size(), c.targetRequests);
  for (const SndNodeActionParams& p : target->actions) {
    EXPECT_EQ(p.transitionMs, 120u);
    EXPECT_EQ(p.curve, 6u);
    // The lowest bit of the type is the binding to a game object: 0x1011 passes obj and 0x1010
    // passes null.
    EXPECT_EQ(p.gameObj, (c.type & 1) != 0 ? obj : nullptr);
    EXPECT_FALSE(p.global);
    EXPECT_EQ(p.resumeAll, kind == kSndActionKindResume);
  }
  EXPECT_EQ(master->actions.size(), c.masterRequests);
  EXPECT_EQ(motion->actions.size(), c.masterRequests);
  EXPECT_EQ(master->excepts.size(), c.masterExcepts);
  EXPECT_EQ(motion->excepts.size(), c.masterExcepts);
  for (const SndNodeActionParams& p : master->actions) {
    EXPECT_EQ(p.global, (c.type & 1) == 0) << "global only without a game object";
    EXPECT_EQ(p.transitionMs, 120u);
  }
  if (c.masterExcepts != 0) {
    EXPECT_EQ(master->exceptIDs, std::vector<SndUniqueID>{kOther});
  }
  // A pause or resume moves records between the two lists, so the sum drops only when a stop
  // discards one.
  EXPECT_EQ(audio.GetNumPending() + audio.GetNumPaused(), c.pendingLeft);
  EXPECT_EQ(audio.GetNumPaused(), c.pausedAfter);
  // The sequence shows a stop in its state and a pause in its count. Nothing comparable is read
  // for a resume, so the check below leaves resumes out.
  const bool told = kind == kSndActionKindStop ? sequence->GetState() == CSndDynamicSequence::State::Stopped
                    : kind == kSndActionKindPause ? sequence->GetPauseCount() == 1
                                                  : false;
  if (kind != kSndActionKindResume) {
    EXPECT_EQ(told, c.sequenceTold);
  }
}

// In StopAllExcept the target's play is dropped and the excepted one is left, so pendingLeft is 1.
// In PauseAllExcept both records remain and one is paused. The resumes start with two paused:
// ResumeTarget leaves one, ResumeAll none. Scope 0x80 matches none of the handled ones, yet the
// action still reports success.
INSTANTIATE_TEST_SUITE_P(
    ByType, ActiveActions,
    ::testing::Values(ActiveCase{"StopTargetAllObjects", 0x1010, SND_Success, 1, 0, 0, 1, 0, false},
                      ActiveCase{"StopTargetOfObject", 0x1011, SND_Success, 1, 0, 0, 1, 0, false},
                      ActiveCase{"StopAll", 0x1020, SND_Success, 0, 1, 0, 0, 0, true},
                      ActiveCase{"StopAllOfObject", 0x1021, SND_Success, 0, 1, 0, 0, 0, false},
                      ActiveCase{"StopAllExcept", 0x1040, SND_Success, 0, 0, 1, 1, 0, false},
                      ActiveCase{"StopAllExceptOfObject", 0x1041, SND_Success, 0, 0, 1, 1, 0, false},
                      ActiveCase{"PauseTarget", 0x2010, SND_Success, 1, 0, 0, 2, 1, false},
                      ActiveCase{"PauseTargetOfObject", 0x2011, SND_Success, 1, 0, 0, 2, 1, false},
                      ActiveCase{"PauseAll", 0x2020, SND_Success, 0, 1, 0, 2, 2, true},
                      ActiveCase{"PauseAllExcept", 0x2040, SND_Success, 0, 0, 1, 2, 1, false},
                      ActiveCase{"ResumeTarget", 0x3010, SND_Success, 1, 0, 0, 2, 1, false},
                      ActiveCase{"ResumeAll", 0x3020, SND_Success, 0, 1, 0, 2, 0, false},
                      ActiveCase{"ResumeAllExcept", 0x3041, SND_Success, 0, 0, 1, 2, 1, false},
                      ActiveCase{"OtherScopeDoesNothing", 0x1080, SND_Success, 0, 0, 0, 2, 0, false}),
    [](const ::testing::TestParamInfo<ActiveCase>& info) { return std::string(info.param.name); });

// The dynamic sequence of another game object is spared by a stop of everything for one.
TEST_F(ActionsTest, AStopOfEverythingForOneObjectSparesOtherObjectsSequences) {
  MakeMasterBuses();
  CSndDynamicSequence* const sequence = Own(CSndDynamicSequence::Create(
      900, SND::SoundEngine::DynamicSequence::DynamicSequenceType_SampleAccurate));
  sequence->SetGameObject(otherObj);
  sequence->HandleCommand(CSndDynamicSequence::kCmdPlay, 0, 4);
  const CSndDynamicSequence::State before = sequence->GetState();
  // Without this, a sequence that had not started would make the checks below pass for nothing.
  ASSERT_NE(before, CSndDynamicSequence::State::Stopped);
  EXPECT_EQ(Run(Make(0x1021, 0, ActiveActionParams({}))), SND_Success);
  EXPECT_EQ(sequence->GetState(), before);
  // The same type of stop, now for the object that owns the sequence, does stop it. So it was the
  // object that spared it above.
  EXPECT_EQ(Run(Make(0x1021, 0, ActiveActionParams({})), otherObj), SND_Success);
  EXPECT_EQ(sequence->GetState(), CSndDynamicSequence::State::Stopped);
}

TEST_F(ActionsTest, AStopOfOneTargetForEveryObjectDropsItsPausedDelayedPlays) {
  QueueDelayedPlay(kTarget, obj, 801);
  QueueDelayedPlay(kTarget, otherObj, 802);
  // Pauses the record of obj alone, which puts one record in each list.
  audio.PausePendingActions(kTarget, obj, true);
  ASSERT_EQ(audio.GetNumPaused(), 1u);

  // Bound to one object, the stop leaves the paused record of the other alone.
  EXPECT_EQ(Run(Make(0x1011, kTarget, ActiveActionParams({})), otherObj), SND_Success);
  EXPECT_EQ(audio.GetNumPaused(), 1u);
  // The pending play of otherObj was the one this stop was for.
  EXPECT_EQ(audio.GetNumPending(), 0u);

  // With no object bound, the stop also clears the paused record of obj.
  EXPECT_EQ(Run(Make(0x1010, kTarget, ActiveActionParams({}))), SND_Success);
  EXPECT_EQ(audio.GetNumPaused(), 0u);
}

TEST_F(ActionsTest, ATargetNotLoadedIsNotFoundAndLeavesThePendingListsAlone) {
  // No node has ID 77, but a play of it can still wait, because its target is not looked up until
  // it runs.
  QueueDelayedPlay(77, nullptr, 801);
  for (const uint32_t type : {0x1011u, 0x2010u, 0x3010u}) {
    EXPECT_EQ(Run(Make(type, 77, ActiveActionParams({}))), SND_IdNotFound) << std::hex << type;
  }
  EXPECT_EQ(audio.GetNumPending(), 1u);
  EXPECT_EQ(audio.GetNumPaused(), 0u);
  // Only the clearing of a stop for every object runs before the look-up.
  EXPECT_EQ(Run(Make(0x1010, 77, ActiveActionParams({}))), SND_IdNotFound);
  EXPECT_EQ(audio.GetNumPending(), 0u);
}

TEST_F(ActionsTest, WithoutAMasterBusTheEverythingScopesStillReachThePendingLists) {
  QueueDelayedPlay(kTarget, obj, 801);
  // With no master bus to ask, the action still succeeds and goes on to the pending lists.
  EXPECT_EQ(Run(Make(0x2020, 0, ActiveActionParams({}, PauseSpecific(true)))), SND_Success);
  EXPECT_EQ(audio.GetNumPaused(), 1u);
  EXPECT_EQ(Run(Make(0x1020, 0, ActiveActionParams({}))), SND_Success);
  EXPECT_EQ(audio.GetNumPaused() + audio.GetNumPending(), 0u);
}

// Each pause level needs its own resume unless the resume is a master resume.
TEST_F(ActionsTest, AResumeWithoutMasterResumeOfATwicePausedRecordKeepsItPaused) {
  QueueDelayedPlay(kTarget, obj, 801);
  CSndAction* const pause = Make(0x2010, kTarget, ActiveActionParams({}, PauseSpecific(true)));
  EXPECT_EQ(Run(pause), SND_Success);
  // The second pause does not add a record; it raises the pause level of the first one to 2.
  EXPECT_EQ(Run(pause), SND_Success);
  ASSERT_EQ(audio.GetNumPaused(), 1u);

  EXPECT_EQ(Run(Make(0x3010, kTarget, ActiveActionParams({}, ResumeSpecific(false)))), SND_Success);
  EXPECT_EQ(audio.GetNumPaused(), 1u) << "one pause level is left";
  // Two pauses and one resume have reached the node, so index 2 is the resume.
  ASSERT_EQ(target->actions.size(), 3u);
  EXPECT_FALSE(target->actions[2].resumeAll);

  // Takes the level from 1 to 0, and the record goes back to the pending list to wait out its
  // delay.
  EXPECT_EQ(Run(Make(0x3010, kTarget, ActiveActionParams({}, ResumeSpecific(false)))), SND_Success);
  EXPECT_EQ(audio.GetNumPaused(), 0u);
  EXPECT_EQ(audio.GetNumPending(), 1u);
}

TEST_F(ActionsTest, AMasterResumeResumesATwicePausedRecordAtOnce) {
  QueueDelayedPlay(kTarget, obj, 801);
  CSndAction* const pause = Make(0x2010, kTarget, ActiveActionParams({}, PauseSpecific(true)));
  Run(pause);
  Run(pause);
  // One resume is enough for two levels, and the node is told through resumeAll to do the same.
  EXPECT_EQ(Run(Make(0x3010, kTarget, ActiveActionParams({}, ResumeSpecific(true)))), SND_Success);
  EXPECT_EQ(audio.GetNumPaused(), 0u);
  ASSERT_EQ(target->actions.size(), 3u);
  EXPECT_TRUE(target->actions[2].resumeAll);
}

// ---- break ----------------------------------------------------------------------------

// Answers the break request it is sent (what real nodes do with it is heard in
// BreakHeardTest) with a result of the test's choice.
class BreakingNode final : public CSndParameterNodeBase {
public:
  explicit BreakingNode(SndUniqueID id) : CSndParameterNodeBase(id) {}
  // Counts its references through the node table, so the last release also takes the node out of
  // the index.
  uint32_t AddRef() override { return g_pIndex->GetTable(SndIndexTable::AudioNodes).AddRefObject(*this); }
  uint32_t Release() override { return g_pIndex->GetTable(SndIndexTable::AudioNodes).ReleaseObject(*this); }
  SNDRESULT ExecuteAction(const SndNodeActionParams& params) override {
    calls.push_back(params);
    return result;
  }
  std::vector<SndNodeActionParams> calls;
  SNDRESULT result = SND_Success;
};

TEST_F(ActionsTest, ABreakDropsTheTargetsWaitingPlaysOnlyWhenTheNodeBroke) {
  auto* const node = Own(SndNew<BreakingNode>(g_DefaultPoolId, SndUniqueID{60}));
  g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
  QueueDelayedPlay(60, obj, 801);

  // The node refuses first. The action must hand that result back and leave the waiting play
  // alone, since nothing was broken.
  node->result = SND_Fail;
  CSndAction* const action = Make(0x90011, 60, std::nullopt);
  EXPECT_EQ(Run(action), SND_Fail);
  EXPECT_EQ(audio.GetNumPending(), 1u);

  node->result = SND_Success;
  EXPECT_EQ(Run(action), SND_Success);
  EXPECT_EQ(audio.GetNumPending(), 0u);
  ASSERT_EQ(node->calls.size(), 2u);
  EXPECT_EQ(node->calls[1].kind, SndNodeActionKind::Break);
  EXPECT_EQ(node->calls[1].gameObj, obj);
  // The request carries the ID of the action's target, and a playing ID of 0 because none was
  // given.
  EXPECT_EQ(node->calls[1].breakTargetID, 60u);
  EXPECT_EQ(node->calls[1].playingID, 0u);

  // No node has ID 61, so the look-up fails before any break is sent.
  EXPECT_EQ(Run(Make(0x90011, 61, std::nullopt)), SND_IdNotFound);
}

// ---- seek -----------------------------------------------------------------------------

struct SeekCase {
  const char* name;
  bool percentage;
  float value, min, max;
  // What the request must carry. One of the two is used, depending on percentage, and the other
  // has to stay 0.
  int32_t ms;
  float fraction;
};

void PrintTo(const SeekCase& c, std::ostream* out) {
  *out << c.name;
}

class SeekActions : public ActionsTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SeekActions, PassThePositionToTheTarget) {
  const SeekCase& c = GetParam();
  EXPECT_EQ(Run(Make(0xB0011, kTarget, SeekActionParams(c.percentage, c.value, c.min, c.max, true))),
            SND_Success);
  ASSERT_EQ(target->actions.size(), 1u);
  const SndNodeActionParams& p = target->actions[0];
  EXPECT_EQ(p.kind, SndNodeActionKind::Seek);
  EXPECT_EQ(p.gameObj, obj);
  EXPECT_EQ(p.transitionMs, 0u);
  // The snap flag is written as true in every row, so the second flag is always expected; the
  // fraction flag depends on the row.
  EXPECT_EQ(p.seekFlags, (c.percentage ? kSndSeekFraction : 0u) | kSndSeekSecondFlag);
  EXPECT_EQ(p.seekMs, c.ms);
  EXPECT_EQ(p.seekFraction, c.fraction);
}

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each range has equal ends, so no random number is involved: 0.25 + 0.125 gives exactly 0.375. A
// fraction above one is passed on as it is. Finite times beyond the range of int32_t stop at its
// ends, while infinity and NaN have no usable position and become 0.
INSTANTIATE_TEST_SUITE_P(
    Values, SeekActions,
    ::testing::Values(SeekCase{"PercentageKeepsFractions", true, 0.25f, 0.125f, 0.125f, 0, 0.375f},
                      SeekCase{"PercentageAboveOnePassesOn", true, 1.2f, 0.0f, 0.0f, 0, 1.2f},
                      SeekCase{"TimeIsTruncated", false, 1500.9f, 0.0f, 0.0f, 1500, 0.0f},
                      SeekCase{"NegativeTimeIsTruncatedTowardZero", false, -5.7f, 0.0f, 0.0f, -5, 0.0f},
                      SeekCase{"HugeTimeSaturates", false, 1e12f, 0.0f, 0.0f, INT32_MAX, 0.0f},
                      SeekCase{"HugeNegativeTimeSaturates", false, -1e12f, 0.0f, 0.0f, INT32_MIN, 0.0f},
                      SeekCase{"InfiniteTimeSeeksToZero", false, kInf, 0.0f, 0.0f, 0, 0.0f},
                      SeekCase{"NaNFractionSeeksToZero", true, kNaN, 0.0f, 0.0f, 0, 0.0f}),
    [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

TEST_F(ActionsTest, SeeksOfEverythingGoToTheMasterBusOnly) {
  MakeMasterBuses();
  CSndDynamicSequence* const sequence = Own(CSndDynamicSequence::Create(
      900, SND::SoundEngine::DynamicSequence::DynamicSequenceType_SampleAccurate));
  sequence->HandleCommand(CSndDynamicSequence::kCmdPlay, 0, 4);

  // Scope 0x20 without a game object: the position goes to the master bus as a global request.
  EXPECT_EQ(Run(Make(0xB0020, 0, SeekActionParams(false, 250.0f, 0, 0, false))), SND_Success);
  ASSERT_EQ(master->actions.size(), 1u);
  EXPECT_EQ(master->actions[0].seekMs, 250);
  EXPECT_TRUE(master->actions[0].global);
  EXPECT_TRUE(motion->actions.empty()) << "the motion bus takes no seek";

  EXPECT_EQ(Run(Make(0xB0041, 0, SeekActionParams(true, 0.5f, 0, 0, false, {{kOther}}))), SND_Success);
  ASSERT_EQ(master->excepts.size(), 1u);
  EXPECT_EQ(master->excepts[0].seekFraction, 0.5f);
  // Snap is false here, so the fraction flag stands alone.
  EXPECT_EQ(master->excepts[0].seekFlags, kSndSeekFraction);
  EXPECT_EQ(master->exceptIDs, std::vector<SndUniqueID>{kOther});
  EXPECT_TRUE(motion->excepts.empty());
  // Seeks leave dynamic sequences as they are: neither stopped nor paused.
  EXPECT_EQ(sequence->GetState(), CSndDynamicSequence::State::Playing);
  EXPECT_EQ(sequence->GetPauseCount(), 0u);

  EXPECT_EQ(Run(Make(0xB0010, 77, SeekActionParams(true, 0.5f, 0, 0, false))), SND_IdNotFound);
  EXPECT_EQ(Run(Make(0xB0080, 0, SeekActionParams(true, 0.5f, 0, 0, false))), SND_Success);
  // One action and one except request from before: neither the missing target nor the unhandled
  // scope 0x80 has added to them.
  EXPECT_EQ(master->actions.size() + master->excepts.size(), 2u);
}

} // namespace
