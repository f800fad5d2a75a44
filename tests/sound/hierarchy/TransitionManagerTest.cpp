// The transition manager through the audio frame: transitions start at the frame
// counter and step with the counter + 1, at 48000 and 24000 Hz; curves, durations,
// retargets, full lists, pause and resume, and users that start, end, join or leave
// transitions from inside a step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "HierarchyFrameSupport.h"
#include "sound/core/syncs/CSndTransition.h"
#include "sound/core/syncs/SndMathTables.h"

namespace {

using quill::test::HierarchyFrameTest;
using quill::test::StepRecorder;

// The tests add transitions with StepRecorders as users, run audio frames and compare the recorded
// values and last-step marks with shapes worked out here in double precision. Times are given in
// milliseconds, but a transition stores its start and duration in buffers, so step k of a
// transition of d buffers stands at k / d. Pauses, removals and departures only change its state
// or its users; the next pass acts on them. Many tests therefore check the fields before a frame
// and the steps after it.
constexpr double kPi = 3.14159265358979323846;

// The shapes as the engine defines them, without its tables.
double P(double x) {
  return std::pow(x, 1.41);
}
double Q(double x) {
  // Equals 1 - cos(x * pi / 2): flat at 0 and steep at 1, with Q(0.5) about 0.293. Like P and R it
  // maps 0 to 0 and 1 to 1, which lets the shapes below be turned around and joined.
  return 1.0 - std::sin((1.0 - x) * kPi / 2.0);
}
double R(double x) {
  return x * x * x;
}

// Curves 6 to 8 start slowly, and 0 to 2 are the same three functions turned around so that they
// start fast: R gives 0.125 at the middle for curve 8 and 0.875 for curve 0.
double Shape(uint32_t curve, double t) {
  switch (curve) {
  case 0:
    return 1.0 - R(1.0 - t);
  case 1:
    return 1.0 - Q(1.0 - t);
  case 2:
    return 1.0 - P(1.0 - t);
  case 3:
    // Two halves that meet at 0.5. This one is steep at both ends and flat in the middle; curve 5
    // joins the same pieces the other way round, flat at the ends and steep in the middle.
    return t < 0.5 ? (1.0 - Q(1.0 - 2.0 * t)) / 2.0 : Q(2.0 * (t - 0.5)) / 2.0 + 0.5;
  case 4:
    return t;
  case 5:
    return t < 0.5 ? Q(2.0 * t) / 2.0 : (1.0 - Q(1.0 - 2.0 * (t - 0.5))) / 2.0 + 0.5;
  case 6:
    return P(t);
  case 7:
    return Q(t);
  default:
    return R(t);
  }
}

// Gives the curve m for which 1 - Shape(m, 1 - t) equals Shape(curve, t). Curves 0 to 2 pair with
// 8 to 6, and 4 with itself. Curves 3 and 5 are symmetric about their middle, so they must not be
// swapped with each other as 8 - curve would do.
uint32_t Mirror(uint32_t curve) {
  return curve == 3 || curve == 5 ? curve : 8 - curve;
}

// The whole milliseconds of one buffer. Any rate other than 48000 is taken as 24000.
uint32_t BufferMs(uint32_t rate) {
  return rate == 48000 ? 21 : 42;
}

// Short form for parameters that are not in decibels. In spite of the name another curve can be
// passed; linear is only the default.
SndTransitionParameters Linear(ISndTransitionUser* user, float from, float to, uint32_t ms,
                               uint32_t target = kSndTransitionPitch, uint32_t curve = SndCurve_Linear) {
  return SndTransitionParameters{user, target, from, to, ms, curve, false};
}

class TransitionManagerTest : public HierarchyFrameTest {
protected:
  // Starts the transition at once. The result is null when the list is full and has nothing to
  // give up.
  CSndTransition* Add(const SndTransitionParameters& parameters,
                      SndTransitionList list = SndTransitionList::Fades) {
    return transitions.AddTransitionToList(parameters, true, list);
  }
};

// ---- curves -------------------------------------------------------------------------

struct CurveCase {
  uint32_t curve;
  uint32_t rate;
  bool rising;
};

// Nine curves at two rates in two directions give 36 cases.
std::vector<CurveCase> CurveCases() {
  std::vector<CurveCase> cases;
  for (uint32_t curve = 0; curve <= 8; ++curve) {
    for (uint32_t rate : {48000u, 24000u}) {
      cases.push_back({curve, rate, true});
      cases.push_back({curve, rate, false});
    }
  }
  return cases;
}

class TransitionCurveTest : public TransitionManagerTest, public ::testing::WithParamInterface<CurveCase> {};

// Ten buffers at either rate: the value starts where it was, is the curve's middle after
// five steps (the mirrored curve's when falling), and lands on the target at the tenth.
TEST_P(TransitionCurveTest, StartsMovesAlongItsCurveAndLandsOnTheTarget) {
  const CurveCase c = GetParam();
  SetRate(c.rate);
  // Moves the counter away from 0, so the start tick of 3 can only come from the counter.
  Frame(3);
  StepRecorder user;
  const float from = c.rising ? 0.0f : 1.0f;
  const float to = c.rising ? 1.0f : 0.0f;
  // Ten buffers take 210 ms at 48000 Hz and 420 ms at 24000 Hz, so both rates give the same ten
  // steps.
  CSndTransition* const transition =
      Add(Linear(&user, from, to, 10 * BufferMs(c.rate), kSndTransitionPitch, c.curve));
  ASSERT_NE(transition, nullptr);
  EXPECT_EQ(transition->m_fStartTick, 3.0f) << "starts at the frame counter";
  EXPECT_EQ(transition->m_fDuration, 10.0f);
  EXPECT_EQ(transition->m_fCurrentValue, from);

  Frame(10);
  ASSERT_EQ(user.steps.size(), 10u);
  // The fifth step stands at t = 0.5. A falling curve 8 uses curve 0 as its mirror and gives 1 -
  // 0.875 = 0.125, the same height as when rising.
  const double middle = c.rising ? Shape(c.curve, 0.5) : 1.0 - Shape(Mirror(c.curve), 0.5);
  // The tolerance leaves room for the engine's tables, while the last step has to hit the target
  // exactly.
  EXPECT_NEAR(user.steps[4].value, middle, 2e-3);
  EXPECT_FALSE(user.steps[8].last);
  EXPECT_EQ(user.steps[9].value, to);
  EXPECT_TRUE(user.steps[9].last);
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u) << "freed after its last step";
}

// GoogleTest wants unique names of letters, digits and underscores, so the rate is written in
// whole kHz and the direction as a word.
INSTANTIATE_TEST_SUITE_P(EveryCurve, TransitionCurveTest, ::testing::ValuesIn(CurveCases()),
                         [](const ::testing::TestParamInfo<CurveCase>& info) {
                           return "Curve" + std::to_string(info.param.curve) + "_" +
                                  std::to_string(info.param.rate / 1000) + "kHz_" +
                                  (info.param.rising ? "rising" : "falling");
                         });

// ---- durations ----------------------------------------------------------------------

struct DurationCase {
  const char* name;
  uint32_t rate;
  uint32_t ms;
  uint32_t buffers;
};

constexpr DurationCase kDurations[] = {
    {"Zero_48kHz", 48000, 0, 0},       {"Zero_24kHz", 24000, 0, 0},       {"OneMs_48kHz", 48000, 1, 1},
    {"OneBuffer_48kHz", 48000, 21, 1}, {"JustOver_48kHz", 48000, 22, 2},  {"OneBuffer_24kHz", 24000, 42, 1},
    {"JustOver_24kHz", 24000, 43, 2},  {"Hundred_48kHz", 48000, 100, 5},  {"Hundred_24kHz", 24000, 100, 3},
    {"Second_48kHz", 48000, 1000, 48}, {"Second_24kHz", 24000, 1000, 24},
};

class TransitionDurationTest : public TransitionManagerTest,
                               public ::testing::WithParamInterface<DurationCase> {};

// ceil(ms / K) buffers; a time of 0 gives the target at the first step.
TEST_P(TransitionDurationTest, LastsTheWholeBuffersOfItsTime) {
  const DurationCase c = GetParam();
  SetRate(c.rate);
  Frame(2);
  StepRecorder user;
  CSndTransition* const transition = Add(Linear(&user, 10.0f, 20.0f, c.ms));
  ASSERT_NE(transition, nullptr);
  EXPECT_EQ(transition->m_fDuration, static_cast<float>(c.buffers));
  // A duration of 0 still takes one step, because the users have to hear the target and the
  // last-step mark.
  const uint32_t steps = c.buffers == 0 ? 1 : c.buffers;
  // The three extra frames would show a transition that goes on after its last step.
  Frame(steps + 3);
  ASSERT_EQ(user.steps.size(), steps);
  EXPECT_EQ(user.steps.back().value, 20.0f);
  EXPECT_TRUE(user.steps.back().last);
  for (size_t i = 0; i + 1 < user.steps.size(); ++i) {
    EXPECT_FALSE(user.steps[i].last) << "step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Times, TransitionDurationTest, ::testing::ValuesIn(kDurations),
                         [](const ::testing::TestParamInfo<DurationCase>& info) { return info.param.name; });

TEST_F(TransitionManagerTest, AHundredMillisecondFadeStepsAFifthABuffer) {
  // The start tick is 7, and the first pass computes with 8, giving (8 - 7) / 5 = 0.2. Using the
  // counter without the + 1 would make the first step repeat the start value.
  Frame(7);
  StepRecorder user;
  ASSERT_NE(Add(Linear(&user, 0.0f, 1.0f, 100)), nullptr);
  Frame(5);
  ASSERT_EQ(user.steps.size(), 5u);
  const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(user.steps[i].value, expected[i], 1e-6f) << "step " << i;
  }
  EXPECT_TRUE(user.steps[4].last);
}

TEST_F(TransitionManagerTest, ADecibelFadeFromSilenceIsLinearInAmplitude) {
  StepRecorder user;
  // The final true marks the values as decibels: they are turned into gains, moved in a straight
  // line and reported in decibels again. The start of -96.3 dB is a gain of about 0.000015, so the
  // fifth step is near 0.5, or about -6 dB, not the -48 dB of a line in decibels.
  ASSERT_NE(Add(SndTransitionParameters{&user, kSndFadeIn, -96.3f, 0.0f, 210, SndCurve_Linear, true}),
            nullptr);
  Frame(10);
  ASSERT_EQ(user.steps.size(), 10u);
  const double start = std::pow(10.0, -96.3 / 20.0);
  for (size_t i = 0; i < 10; ++i) {
    const double t = (i + 1) / 10.0;
    EXPECT_NEAR(std::pow(10.0, user.steps[i].value / 20.0), start + t * (1.0 - start), 2e-3) << "step " << i;
  }
  EXPECT_NEAR(user.steps[9].value, 0.0f, 1e-3f);
}

// ---- retargets ----------------------------------------------------------------------

TEST_F(TransitionManagerTest, AFadeInRetargetedToAStopFadeRestartsFromTheNewTime) {
  StepRecorder user;
  CSndTransition* const fade = Add(Linear(&user, 0.0f, 1.0f, 210, kSndFadeIn));
  ASSERT_NE(fade, nullptr);
  Frame(4);
  ASSERT_NEAR(user.steps.back().value, 0.4f, 1e-6f);
  // The time of 105 ms is five buffers. The change replaces target, kind and duration together,
  // and the fade goes on from 0.4, so its next step is 0.4 * (1 - 1/5) = 0.32.
  transitions.ChangeParameter(fade, kSndFadeStop, 0.0f, 105, SndCurve_Linear, SndValueMeaning::Default);
  EXPECT_EQ(fade->m_fDuration, 5.0f) << "a new kind takes the whole new time";
  EXPECT_EQ(fade->m_fStartTick, static_cast<float>(Tick()));
  EXPECT_NEAR(fade->m_fStartValue, 0.4f, 1e-6f) << "from where it stood";
  Frame(5);
  // Four steps before the change and five after it.
  ASSERT_EQ(user.steps.size(), 9u);
  EXPECT_NEAR(user.steps[4].value, 0.32f, 1e-6f);
  EXPECT_EQ(user.steps[8].target, kSndFadeStop);
  EXPECT_EQ(user.steps[8].value, 0.0f);
  EXPECT_TRUE(user.steps[8].last);
}

// A new time for a running stop fade and the duration in buffers that it must end up with.
struct StopRetargetCase {
  const char* name;
  uint32_t newMs;
  float newBuffers;
};

class StopFadeRetargetTest : public TransitionManagerTest,
                             public ::testing::WithParamInterface<StopRetargetCase> {};

// Six buffers into a ten-buffer stop fade, four remain: a longer time keeps them, a
// shorter one takes its own.
TEST_P(StopFadeRetargetTest, KeepsTheShorterOfTheRemainingAndTheNewTime) {
  StepRecorder user;
  CSndTransition* const fade = Add(Linear(&user, 1.0f, 0.0f, 210, kSndFadeStop));
  ASSERT_NE(fade, nullptr);
  Frame(6);
  // Six of ten buffers are done, the value is 0.4 and four buffers remain. 420 ms is twenty
  // buffers, so the remaining four win; 84 ms is four as well; 42 ms is two and wins. Being
  // stopped again can shorten a stop fade but not prolong it.
  transitions.ChangeParameter(fade, kSndFadeStop, 0.0f, GetParam().newMs, SndCurve_Linear,
                              SndValueMeaning::Default);
  EXPECT_EQ(fade->m_fDuration, GetParam().newBuffers);
  EXPECT_NEAR(fade->m_fStartValue, 0.4f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Times, StopFadeRetargetTest,
                         ::testing::Values(StopRetargetCase{"Longer", 420, 4.0f},
                                           StopRetargetCase{"Equal", 84, 4.0f},
                                           StopRetargetCase{"Shorter", 42, 2.0f}),
                         [](const ::testing::TestParamInfo<StopRetargetCase>& info) {
                           return info.param.name;
                         });

TEST_F(TransitionManagerTest, ARetargetByAnOffsetAddsToTheOldTarget) {
  StepRecorder user;
  CSndTransition* const linear = Add(Linear(&user, 0.0f, 10.0f, 210));
  ASSERT_NE(linear, nullptr);
  // An offset counts from the old target, not from the current value: 10 + 5 = 15.
  transitions.ChangeParameter(linear, kSndTransitionPitch, 5.0f, 210, SndCurve_Linear,
                              SndValueMeaning::Offset);
  EXPECT_EQ(linear->m_fTargetValue, 15.0f);
  EXPECT_EQ(linear->m_fStartValue, 0.0f) << "nothing computed yet: the start stays";

  CSndTransition* const db =
      Add(SndTransitionParameters{&user, kSndTransitionVolume, 0.0f, -6.0f, 210, SndCurve_Linear, true});
  ASSERT_NE(db, nullptr);
  transitions.ChangeParameter(db, kSndTransitionVolume, -6.0f, 210, SndCurve_Linear, SndValueMeaning::Offset);
  // A decibel transition stores its target as a gain: -6 and -6 make -12 dB, a gain of about
  // 0.251.
  EXPECT_NEAR(db->m_fTargetValue, std::pow(10.0, -12.0 / 20.0), 1e-3) << "gains multiply: decibels add";
}

// ---- full lists ---------------------------------------------------------------------

TEST_F(TransitionManagerTest, AFullListEndsItsMostAdvancedTransitionEarlyAndReusesIt) {
  EXPECT_EQ(transitions.GetMaxTransitions(), 255u) << "0 means 255";
  // Transitions keep pointers to their users, so the vector gets its full size up front; growing
  // it later would move the recorders.
  std::vector<StepRecorder> users(256);
  std::vector<CSndTransition*> made;
  for (uint32_t i = 0; i < 255; ++i) {
    // Transition 100 and 200 are the shortest, so the furthest along after a step.
    const uint32_t ms = i == 100 || i == 200 ? 105 : 210;
    made.push_back(Add(Linear(&users[i], 0.0f, 1.0f, ms)));
    ASSERT_NE(made.back(), nullptr) << i;
  }
  // Even a full list does not end a transition that has never stepped, so the caller has to be
  // ready for null.
  EXPECT_EQ(Add(Linear(&users[255], 0.0f, 1.0f, 210)), nullptr) << "nothing has moved yet";
  EXPECT_NE(Add(Linear(&users[255], 0.0f, 1.0f, 210), SndTransitionList::States), nullptr)
      << "the other list has room";

  Frame();
  CSndTransition* const reused = Add(Linear(&users[255], 5.0f, 6.0f, 210));
  ASSERT_EQ(reused, made[100]) << "the first of the two furthest along";
  // One ordinary step and then the early end, which gives the target value and the last-step mark.
  // Users can rely on a last step even when their slot is taken.
  ASSERT_EQ(users[100].steps.size(), 2u);
  EXPECT_EQ(users[100].steps[1].value, 1.0f);
  EXPECT_TRUE(users[100].steps[1].last);
  EXPECT_EQ(users[200].steps.size(), 1u);
  EXPECT_EQ(reused->UserCount(), 1);
  EXPECT_EQ(reused->User(0), &users[255]);
  // The slot is used again, so the count does not move.
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 255u);
}

TEST_F(TransitionManagerTest, AListOfTwoEndsTheFurthestAlong) {
  ASSERT_EQ(transitions.Init(2), SND_Success);
  StepRecorder a;
  StepRecorder b;
  StepRecorder c;
  ASSERT_NE(Add(Linear(&a, 0.0f, 1.0f, 210)), nullptr);
  CSndTransition* const shorter = Add(Linear(&b, 0.0f, 1.0f, 105));
  ASSERT_NE(shorter, nullptr);
  EXPECT_EQ(Add(Linear(&c, 0.0f, 1.0f, 210)), nullptr);
  // One step puts a at 0.1 and b at 0.2, which makes b the one to end.
  Frame();
  EXPECT_EQ(Add(Linear(&c, 0.0f, 1.0f, 210)), shorter);
  EXPECT_TRUE(b.steps.back().last);
  EXPECT_EQ(b.steps.back().value, 1.0f);
  Frame();
  EXPECT_EQ(a.steps.size(), 2u);
  // Its two steps are the ordinary one and the early end; the second frame adds none.
  EXPECT_EQ(b.steps.size(), 2u) << "its slot belongs to another now";
  EXPECT_EQ(c.steps.size(), 1u);
}

// A transition to be removed is never stepped again (its users may be gone): a full
// list takes its slot first, without telling anyone, even before anything has moved.
TEST_F(TransitionManagerTest, AFullListTakesTheSlotOfOneToBeRemovedFirst) {
  ASSERT_EQ(transitions.Init(2), SND_Success);
  StepRecorder gone;
  StepRecorder kept;
  StepRecorder newcomer;
  CSndTransition* const removed = Add(Linear(&gone, 0.0f, 1.0f, 210));
  ASSERT_NE(Add(Linear(&kept, 0.0f, 1.0f, 105)), nullptr);
  transitions.RemoveTransitionFromList(removed);
  // The kept fade is shorter, but neither has moved and it would not be given up. The slot can
  // only come from the removed one.
  EXPECT_EQ(Add(Linear(&newcomer, 0.0f, 1.0f, 210)), removed);
  EXPECT_TRUE(gone.steps.empty());
  Frame();
  EXPECT_TRUE(gone.steps.empty());
  EXPECT_EQ(kept.steps.size(), 1u);
  EXPECT_EQ(newcomer.steps.size(), 1u);
}

// ---- pause and resume ---------------------------------------------------------------

TEST_F(TransitionManagerTest, APauseTakenBackBeforeAPassMovesNothing) {
  StepRecorder user;
  CSndTransition* const fade = Add(Linear(&user, 0.0f, 1.0f, 210));
  ASSERT_NE(fade, nullptr);
  Frame(2);
  const float start = fade->m_fStartTick;
  // A pause is only a request until a pass takes it. Withdrawn before that, it leaves the start
  // tick alone and the third step is 0.3 as if nothing had happened.
  transitions.Pause(fade);
  EXPECT_EQ(fade->m_uState, static_cast<uint32_t>(SndTransitionState::PauseRequested));
  transitions.Resume(fade);
  EXPECT_EQ(fade->m_uState, static_cast<uint32_t>(SndTransitionState::Running));
  Frame();
  EXPECT_EQ(fade->m_fStartTick, start);
  EXPECT_NEAR(user.steps.back().value, 0.3f, 1e-6f);
}

TEST_F(TransitionManagerTest, APausedTransitionGoesOnWhereThePauseTookIt) {
  StepRecorder user;
  CSndTransition* const fade = Add(Linear(&user, 0.0f, 1.0f, 210));
  ASSERT_NE(fade, nullptr);
  Frame(2);
  transitions.Pause(fade);
  Frame(4); // the first of them takes the pause
  EXPECT_EQ(fade->m_uState, static_cast<uint32_t>(SndTransitionState::Paused));
  EXPECT_EQ(user.steps.size(), 2u);
  transitions.Resume(fade);
  Frame();
  ASSERT_EQ(user.steps.size(), 3u);
  // The time spent paused is taken out of the progress. Counted in, the seventh frame would give
  // 0.7 instead of 0.3.
  EXPECT_NEAR(user.steps[2].value, 0.3f, 1e-6f);
}

// A fade changed while it is paused (a state set during a pause of everything, say) runs
// its new time from its resume, as a fade paused unchanged goes on from where it stood:
// the time it spent paused before the change lies before the change's start, and must
// not hold the new fade back again once it is resumed.
struct PausedRetargetCase {
  const char* name;
  bool resumeAskedFirst; // the change comes after the resume was asked, before its pass
};

class PausedRetargetTest : public TransitionManagerTest,
                           public ::testing::WithParamInterface<PausedRetargetCase> {};

TEST_P(PausedRetargetTest, RunsItsNewTimeFromTheResume) {
  StepRecorder user;
  CSndTransition* const fade = Add(Linear(&user, 0.0f, 1.0f, 210), SndTransitionList::States);
  ASSERT_NE(fade, nullptr);
  Frame(2);
  transitions.Pause(fade);
  // The pause lasts three times the length of the fade, so any paused time that is still counted
  // would show clearly in the steps.
  Frame(30);
  ASSERT_EQ(user.steps.size(), 2u);
  const float held = user.steps.back().value;
  // Without this branch's early resume, the change is made in the middle of the pause and the
  // resume follows it; both orders must give the same steps.
  if (GetParam().resumeAskedFirst) {
    transitions.Resume(fade);
  } else {
    Frame(3);
  }
  transitions.ChangeParameter(fade, kSndTransitionPitch, 2.0f, 210, SndCurve_Linear,
                              SndValueMeaning::Default);
  if (!GetParam().resumeAskedFirst) {
    Frame(3);
    transitions.Resume(fade);
  }
  Frame(10);
  // Two steps before the pause and ten after the resume. The first of the ten still gives the held
  // 0.2, so the middle, 0.2 + 1.8 * 0.5 = 1.1, comes five steps later and the target at the
  // eleventh.
  ASSERT_EQ(user.steps.size(), 12u);
  EXPECT_NEAR(user.steps[2].value, held, 1e-6f) << "it goes on from where the pause held it";
  EXPECT_NEAR(user.steps[7].value, held + (2.0f - held) * 0.5f, 1e-5f);
  EXPECT_FALSE(user.steps.back().last);
  Frame();
  EXPECT_TRUE(user.steps.back().last) << "ten buffers after its resume";
  EXPECT_EQ(user.steps.back().value, 2.0f);
}

INSTANTIATE_TEST_SUITE_P(Changes, PausedRetargetTest,
                         ::testing::Values(PausedRetargetCase{"WhilePaused", false},
                                           PausedRetargetCase{"AfterTheResumeWasAsked", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StateChangeCase {
  const char* name;
  SndTransitionState from;
  bool pause;
  SndTransitionState to;
};

// A request that no pass has taken yet is cancelled by its opposite: pausing a requested resume
// goes straight back to Paused, and resuming a requested pause to Running. Asking for the state it
// already has changes nothing, and neither call may start a created transition or revive one to be
// removed.
constexpr StateChangeCase kStateChanges[] = {
    {"PauseRunning", SndTransitionState::Running, true, SndTransitionState::PauseRequested},
    {"PauseResumeRequested", SndTransitionState::ResumeRequested, true, SndTransitionState::Paused},
    {"PausePaused", SndTransitionState::Paused, true, SndTransitionState::Paused},
    {"PauseCreated", SndTransitionState::Created, true, SndTransitionState::Created},
    {"ResumePaused", SndTransitionState::Paused, false, SndTransitionState::ResumeRequested},
    {"ResumePauseRequested", SndTransitionState::PauseRequested, false, SndTransitionState::Running},
    {"ResumeRunning", SndTransitionState::Running, false, SndTransitionState::Running},
    {"ResumeToRemove", SndTransitionState::ToRemove, false, SndTransitionState::ToRemove},
};

class TransitionStateTest : public TransitionManagerTest,
                            public ::testing::WithParamInterface<StateChangeCase> {};

TEST_P(TransitionStateTest, PauseAndResumeMoveOnlyTheirStates) {
  StepRecorder user;
  CSndTransition* const fade = Add(Linear(&user, 0.0f, 1.0f, 210));
  ASSERT_NE(fade, nullptr);
  // The state is written directly, so each row is checked without the frames and calls that would
  // normally lead to it.
  fade->m_uState = static_cast<uint32_t>(GetParam().from);
  if (GetParam().pause) {
    transitions.Pause(fade);
  } else {
    transitions.Resume(fade);
  }
  EXPECT_EQ(fade->m_uState, static_cast<uint32_t>(GetParam().to));
}

INSTANTIATE_TEST_SUITE_P(States, TransitionStateTest, ::testing::ValuesIn(kStateChanges),
                         [](const ::testing::TestParamInfo<StateChangeCase>& info) {
                           return info.param.name;
                         });

// ---- users --------------------------------------------------------------------------

TEST_F(TransitionManagerTest, UsersJoinOnceLeaveOnceAndTheLastTakesTheTransitionAlong) {
  StepRecorder a;
  StepRecorder b;
  CSndTransition* const fade = Add(Linear(&a, 0.0f, 1.0f, 210));
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(transitions.AddTransitionUser(fade, &a), SND_AlreadyTransitionUser);
  EXPECT_EQ(transitions.AddTransitionUser(fade, &b), SND_Success);
  EXPECT_EQ(transitions.RemoveTransitionUser(fade, &a), SND_Success);
  EXPECT_EQ(transitions.RemoveTransitionUser(fade, &a), SND_NotTransitionUser);
  EXPECT_EQ(transitions.RemoveTransitionUser(fade, &b), SND_Success);
  // Losing the last user only marks the transition. The next pass frees it without a step, which
  // is why the count is checked after a frame.
  EXPECT_EQ(fade->m_uState, static_cast<uint32_t>(SndTransitionState::ToRemove));
  EXPECT_EQ(transitions.AddTransitionUser(fade, &a), SND_TransitionUserNotAdded)
      << "one to be removed takes nobody";
  Frame();
  EXPECT_TRUE(a.steps.empty());
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u);
}

TEST_F(TransitionManagerTest, NoMoreThan255Users) {
  std::vector<StepRecorder> users(256);
  CSndTransition* const fade = Add(Linear(&users[0], 0.0f, 1.0f, 210));
  ASSERT_NE(fade, nullptr);
  // The user given at creation counts too, so 254 more fill the transition to 255.
  for (uint32_t i = 1; i < 255; ++i) {
    ASSERT_EQ(transitions.AddTransitionUser(fade, &users[i]), SND_Success) << i;
  }
  EXPECT_EQ(transitions.AddTransitionUser(fade, &users[255]), SND_TransitionUserNotAdded);
  EXPECT_EQ(fade->UserCount(), 255);
}

// A stop fade's last step ends an item of a chain, whose next item joins the fade: the
// joiner hears the last step in the same pass, and a user that left before its turn
// does not.
TEST_F(TransitionManagerTest, AUserJoiningAndOneLeavingInALastStep) {
  StepRecorder first;
  StepRecorder leaver;
  StepRecorder stayer;
  StepRecorder joiner;
  // 42 ms is two buffers, so the second step is the last.
  CSndTransition* const fade = Add(Linear(&first, 1.0f, 0.0f, 42, kSndFadeStop));
  ASSERT_NE(fade, nullptr);
  ASSERT_EQ(transitions.AddTransitionUser(fade, &leaver), SND_Success);
  ASSERT_EQ(transitions.AddTransitionUser(fade, &stayer), SND_Success);
  // This runs while the pass is walking the users of this same fade. The leaver must drop out
  // before its turn, the stayer must not be skipped when the leaver's place closes up, and the
  // joiner must still be reached.
  first.onStep = [&](StepRecorder&, bool last) {
    if (last) {
      EXPECT_EQ(transitions.RemoveTransitionUser(fade, &leaver), SND_Success);
      EXPECT_EQ(transitions.AddTransitionUser(fade, &joiner), SND_Success);
    }
  };
  Frame(2);
  EXPECT_EQ(first.steps.size(), 2u);
  EXPECT_EQ(leaver.steps.size(), 1u) << "the first step only";
  EXPECT_EQ(stayer.steps.size(), 2u);
  // The joiner's one step is the last one, so it learns at once that the fade is over and is not
  // left on a freed transition.
  ASSERT_EQ(joiner.steps.size(), 1u);
  EXPECT_TRUE(joiner.steps[0].last);
  EXPECT_EQ(joiner.steps[0].value, 0.0f);
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u);
}

// ---- users acting inside a pass -------------------------------------------------------

enum class Act { CreateOnFullList, CreateWithRoom, RemoveLater, RemoveEarlier, LeaveOwn, JoinLater };

// One thing a user does during a pass and what the four transitions' users and the list must show
// for it.
struct PassCase {
  const char* name;
  Act act;
  // Steps each of the four transitions' users hear in the acting pass, and the count
  // of transitions after it.
  int steps[4];
  uint32_t countAfter;
};

// Four fades (the third the shortest); the second's user acts in the second pass. The
// first is then the furthest along (it has stepped), the one a full list ends early.
constexpr PassCase kPassCases[] = {
    {"CreateOnFullList", Act::CreateOnFullList, {2, 1, 1, 1}, 4},
    {"CreateWithRoom", Act::CreateWithRoom, {1, 1, 1, 1}, 5},
    {"RemoveLater", Act::RemoveLater, {1, 1, 0, 1}, 3},
    {"RemoveEarlier", Act::RemoveEarlier, {1, 1, 1, 1}, 4},
    {"LeaveOwn", Act::LeaveOwn, {1, 1, 1, 1}, 3},
    {"JoinLater", Act::JoinLater, {1, 2, 1, 1}, 4},
};

class TransitionPassTest : public TransitionManagerTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(TransitionPassTest, NoEntryIsSkippedSteppedTwiceOrTouchedAfterItIsFreed) {
  const PassCase c = GetParam();
  // Only the case with room gets a fifth place; for the others four transitions fill the list.
  ASSERT_EQ(transitions.Init(c.act == Act::CreateWithRoom ? 5 : 4), SND_Success);
  StepRecorder users[4];
  StepRecorder newcomer;
  CSndTransition* fades[4] = {};
  for (int i = 0; i < 4; ++i) {
    // 168 ms is eight buffers. In the acting pass the first fade has already reached 2 / 10 = 0.2,
    // while the third still stands at 1 / 8 = 0.125.
    fades[i] = Add(Linear(&users[i], 0.0f, 1.0f, i == 2 ? 168 : 210));
    ASSERT_NE(fades[i], nullptr);
  }
  Frame();
  // The counts before the acting pass are subtracted later, so the table lists the steps of that
  // pass alone.
  size_t before[4];
  for (int i = 0; i < 4; ++i) {
    before[i] = users[i].steps.size();
  }
  users[1].onStep = [&](StepRecorder& self, bool) {
    self.onStep = nullptr;
    switch (c.act) {
    case Act::CreateOnFullList:
    case Act::CreateWithRoom:
      EXPECT_NE(Add(Linear(&newcomer, 0.0f, 1.0f, 210)), nullptr);
      break;
    case Act::RemoveLater:
      // The third fade has not had its turn, so it is freed in this pass without a step: 0 steps
      // and three transitions left.
      transitions.RemoveTransitionFromList(fades[2]);
      break;
    case Act::RemoveEarlier:
      // The first fade has already stepped in this pass, so it is only marked now. It still counts
      // as one of four until the next pass.
      transitions.RemoveTransitionFromList(fades[0]);
      break;
    case Act::LeaveOwn:
      // The second fade loses its only user in the middle of its own step and is freed in the same
      // pass, leaving three.
      EXPECT_EQ(transitions.RemoveTransitionUser(fades[1], &self), SND_Success);
      break;
    case Act::JoinLater:
      // The second user now belongs to a fade still to come, so it hears its own step and then
      // that one: two in one pass.
      EXPECT_EQ(transitions.AddTransitionUser(fades[2], &self), SND_Success);
      break;
    }
  };
  Frame();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(users[i].steps.size() - before[i], static_cast<size_t>(c.steps[i])) << "transition " << i;
  }
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), c.countAfter);
  if (c.act == Act::CreateOnFullList) {
    EXPECT_TRUE(users[0].steps.back().last) << "ended early";
    EXPECT_TRUE(newcomer.steps.empty()) << "its slot was passed already";
  }
  if (c.act == Act::CreateWithRoom) {
    EXPECT_EQ(newcomer.steps.size(), 1u) << "appended, so reached in the same pass";
  }
  // Long enough for a newcomer of ten buffers to finish, so nothing may be left in the list in any
  // of the cases.
  Frame(12);
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 0u);
}

INSTANTIATE_TEST_SUITE_P(Acts, TransitionPassTest, ::testing::ValuesIn(kPassCases),
                         [](const ::testing::TestParamInfo<PassCase>& info) { return info.param.name; });

// A user told of an early end starts another transition on the same full list: that
// one takes another slot, never the one still ending.
TEST_F(TransitionManagerTest, AnEarlyEndThatStartsAnotherTransitionTakesAnotherSlot) {
  ASSERT_EQ(transitions.Init(3), SND_Success);
  StepRecorder users[3];
  StepRecorder second;
  StepRecorder third;
  CSndTransition* fades[3] = {};
  for (int i = 0; i < 3; ++i) {
    // Five, eight and ten buffers: after one frame the fades stand at 0.2, 0.125 and 0.1, which
    // fixes the order in which a full list gives them up.
    fades[i] = Add(Linear(&users[i], 0.0f, 1.0f, i == 0 ? 105 : (i == 1 ? 168 : 210)));
    ASSERT_NE(fades[i], nullptr);
  }
  Frame();
  users[0].onStep = [&](StepRecorder& self, bool last) {
    if (last) {
      self.onStep = nullptr;
      // This runs inside the early end of the first fade, before its slot has its new owner. That
      // fade is still the furthest along, so it has to be passed over and the next one, at 0.125,
      // is taken.
      EXPECT_EQ(Add(Linear(&third, 0.0f, 1.0f, 210)), fades[1]);
    }
  };
  EXPECT_EQ(Add(Linear(&second, 0.0f, 1.0f, 210)), fades[0]);
  EXPECT_TRUE(users[1].steps.back().last);
  // Had the inner call taken the same slot, one of the two newcomers would have overwritten the
  // other.
  EXPECT_EQ(fades[0]->User(0), &second);
  EXPECT_EQ(fades[1]->User(0), &third);
  EXPECT_EQ(transitions.GetCount(SndTransitionList::Fades), 3u);
}

TEST_F(TransitionManagerTest, StateTransitionsStepAfterTheFades) {
  std::vector<uint32_t> order;
  StepRecorder fade;
  StepRecorder state;
  fade.onStep = [&](StepRecorder&, bool) { order.push_back(0); };
  state.onStep = [&](StepRecorder&, bool) { order.push_back(1); };
  // The state transition is added first, so the expected order cannot come from the order of
  // creation.
  ASSERT_NE(Add(Linear(&state, 0.0f, 1.0f, 21), SndTransitionList::States), nullptr);
  ASSERT_NE(Add(Linear(&fade, 0.0f, 1.0f, 21)), nullptr);
  Frame();
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 1}));
}

TEST_F(TransitionManagerTest, ATransitionNotStartedWaits) {
  StepRecorder user;
  CSndTransition* const waiting =
      transitions.AddTransitionToList(Linear(&user, 0.0f, 1.0f, 21), false, SndTransitionList::Fades);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->m_uState, static_cast<uint32_t>(SndTransitionState::Created));
  Frame(3);
  EXPECT_TRUE(user.steps.empty());
  EXPECT_FALSE(transitions.IsTerminated(waiting));
}

} // namespace
