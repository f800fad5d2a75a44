// The playback instance with the real transition manager stepped once a buffer: fades,
// pauses, resumes and stops with their ratios and the commands they queue; the effective
// levels and the mute map; game parameters and changes pushed down the hierarchy; its
// life from construction to Term; what the lower engine tells it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "InstanceTestSupport.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/pipeline/listeners/CSndListener.h"

namespace {

using quill::test::InstanceTest;
using Cmd = SndVoiceCommand;

// The one sound ID that the tests share. APathHandedOverByTheSameOwnerIsTakenOver also passes it
// as the owner of the path, so it has to stay the ID the sound was made with.
constexpr SndUniqueID kSound = 40;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// ---- fades, pauses, resumes and stops ----------------------------------------------------

enum class Op { Play, PlayPaused, Started, Pause, Resume, MasterResume, Stop, Buffers };

// One call on the instance, or a run of buffers. Steps such as Started ignore the value, which is
// why it has a default.
struct Step {
  Op op;
  uint32_t value = 0; // the fade's ms, or the buffers run
};

// A scripted run and the state expected after its last step; only firstEffectiveVolume is read
// earlier. A negative pauseRatio means that the ratio isn't compared, for cases that end in the
// middle of a pause fade. The commands are the complete list in order, so an extra command fails a
// case as surely as a lacking one.
struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  float fadeRatio;
  float pauseRatio;
  bool paused;
  bool stopRequested;
  std::vector<Cmd> commands;
  float firstEffectiveVolume; // right after the first step
};

// A buffer lasts about 21 ms, so the 500 ms fade needs 24 buffers (24 x 21 = 504) and a 100 ms
// fade is over within the 6 given to it. Pauses are counted: two of them need two plain resumes,
// while one master resume undoes both. The paused flag and the pause ratio are separate, as the
// play that starts paused shows: it is paused with a ratio of 1.
const SequenceCase kSequences[] = {
    {"FadeInOfZeroStartsAtFullLevel", {{Op::Play, 0}}, 1.0f, 1.0f, false, false, {Cmd::Play}, 0.0f},
    {"FadeInOf500MsStartsAtTheFloorAndEndsAtFullLevel",
     {{Op::Play, 500}, {Op::Buffers, 24}},
     1.0f,
     1.0f,
     false,
     false,
     {Cmd::Play},
     -96.3f},
    {"StopWhilePausedStopsAtOnce",
     {{Op::Play, 0}, {Op::Started}, {Op::Pause, 0}, {Op::Stop, 500}},
     1.0f,
     0.0f,
     true,
     true,
     {Cmd::Play, Cmd::Stop},
     0.0f},
    {"StopWhileAPauseFadeRunsStopsAtOnce",
     {{Op::Play, 0}, {Op::Started}, {Op::Pause, 500}, {Op::Buffers, 2}, {Op::Stop, 500}},
     1.0f,
     -1.0f, // somewhere on the way down
     false,
     true,
     {Cmd::Play, Cmd::Stop},
     0.0f},
    {"TwoPausesAndOnePlainResumeStayPaused",
     {{Op::Play, 0}, {Op::Pause, 0}, {Op::Pause, 0}, {Op::Resume, 0}},
     1.0f,
     0.0f,
     true,
     false,
     {Cmd::Play, Cmd::Pause},
     0.0f},
    {"TheSecondResumePlays",
     {{Op::Play, 0}, {Op::Pause, 0}, {Op::Pause, 0}, {Op::Resume, 0}, {Op::Resume, 0}},
     1.0f,
     1.0f,
     false,
     false,
     {Cmd::Play, Cmd::Pause, Cmd::Resume},
     0.0f},
    {"AMasterResumePlaysAtOnce",
     {{Op::Play, 0}, {Op::Pause, 0}, {Op::Pause, 0}, {Op::MasterResume, 0}},
     1.0f,
     1.0f,
     false,
     false,
     {Cmd::Play, Cmd::Pause, Cmd::Resume},
     0.0f},
    {"APauseFadeEndsPausedWithoutACommand",
     {{Op::Play, 0}, {Op::Started}, {Op::Pause, 100}, {Op::Buffers, 6}},
     1.0f,
     0.0f,
     true,
     false,
     {Cmd::Play},
     0.0f},
    {"AResumeFadeComesBackToFullLevel",
     {{Op::Play, 0}, {Op::Started}, {Op::Pause, 100}, {Op::Buffers, 6}, {Op::Resume, 100}, {Op::Buffers, 6}},
     1.0f,
     1.0f,
     false,
     false,
     {Cmd::Play, Cmd::Resume},
     0.0f},
    {"AStopFadeEndsInAStopRequestWithoutACommand",
     {{Op::Play, 0}, {Op::Started}, {Op::Stop, 100}, {Op::Buffers, 6}},
     0.0f,
     1.0f,
     false,
     true,
     {Cmd::Play},
     0.0f},
    {"AStopOfZeroOnAStartedVoiceSilencesItAndLetsItEnd",
     {{Op::Play, 0}, {Op::Started}, {Op::Stop, 0}},
     0.0f,
     1.0f,
     false,
     true,
     {Cmd::Play},
     0.0f},
    {"AStopDuringTheFadeInTurnsItAround",
     {{Op::Play, 500}, {Op::Buffers, 3}, {Op::Started}, {Op::Stop, 100}, {Op::Buffers, 6}},
     0.0f,
     1.0f,
     false,
     true,
     {Cmd::Play},
     -96.3f},
    {"AStartPausedPlayQueuesAPausedPlay",
     {{Op::PlayPaused, 0}},
     1.0f,
     1.0f,
     true,
     false,
     {Cmd::PlayPaused},
     0.0f},
};

class InstanceSequence : public InstanceTest, public ::testing::WithParamInterface<SequenceCase> {};

// Runs the steps against one fresh instance and the real transition manager. Play, pause and stop
// only set a fade up; the ratios move while Buffers steps call Frame, so a case without such a
// step sees just what the calls do at once.
TEST_P(InstanceSequence, GivesItsRatiosAndCommands) {
  const SequenceCase& c = GetParam();
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  std::vector<float> fadeTrace;
  bool first = true;
  for (const Step& step : c.steps) {
    switch (step.op) {
    case Op::Play:
      instance->Play(SndFadeRequest{step.value, 4}, false, true);
      break;
    case Op::PlayPaused:
      instance->Play(SndFadeRequest{step.value, 4}, true, true);
      break;
    case Op::Started:
      // Whether the voice has started changes what a pause does. A pause of zero before this step
      // queues a Pause command, as in TwoPausesAndOnePlainResumeStayPaused; after it the ratio
      // alone brings the pause about and no Pause is queued, as in StopWhilePausedStopsAtOnce.
      quill::test::RecordingLowerEngine::Start(*instance);
      break;
    case Op::Pause:
      instance->PauseWithFade(SndFadeRequest{step.value, 4});
      break;
    case Op::Resume:
      instance->ResumeWithFade(SndFadeRequest{step.value, 4}, false);
      break;
    case Op::MasterResume:
      instance->ResumeWithFade(SndFadeRequest{step.value, 4}, true);
      break;
    case Op::Stop:
      instance->StopWithFade(SndFadeRequest{step.value, 4}, true);
      break;
    case Op::Buffers:
      for (uint32_t i = 0; i < step.value; ++i) {
        Frame();
        // The product is the gain that both fades leave together. Recording it after every buffer
        // lets the end of the test catch an overshoot that has settled again by the last step.
        fadeTrace.push_back(instance->GetFadeRatio() * instance->GetPauseRatio());
      }
      break;
    }
    // Checked before any buffer has run: a play with a 500 ms fade must already sit at the -96.3
    // dB floor here, or its first buffer would sound at full level.
    if (first) {
      EXPECT_NEAR(instance->GetEffectiveVolume(), c.firstEffectiveVolume, 1e-4f) << "after the first step";
      first = false;
    }
  }
  EXPECT_NEAR(instance->GetFadeRatio(), c.fadeRatio, 1e-5f);
  // Skips the comparison for the -1 marker; such a case still has its ratios held between 0 and 1
  // by the loop over the trace.
  if (c.pauseRatio >= 0.0f) {
    EXPECT_NEAR(instance->GetPauseRatio(), c.pauseRatio, 1e-5f);
  }
  EXPECT_EQ(instance->IsPaused(), c.paused);
  EXPECT_EQ(instance->IsStopRequested(), c.stopRequested);
  EXPECT_EQ(lower.CommandsOf(instance), c.commands);
  for (float ratio : fadeTrace) {
    EXPECT_GE(ratio, 0.0f);
    EXPECT_LE(ratio, 1.0f);
  }
}

// The case's name becomes part of the test's name, so names in the table must be unique and hold
// only letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Sequences, InstanceSequence, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// The strict rise over all ten buffers together with a final ratio of 1 pins the length from both
// sides: a fade that ended after nine buffers would not rise in the tenth, and one that needed
// eleven would not have reached 1.
TEST_F(InstanceTest, AFadeInRisesEveryBufferAndIsForgottenAtItsEnd) {
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  instance->Play(SndFadeRequest{210, 4}, false, true); // ten buffers at 48000 Hz
  EXPECT_TRUE(instance->HasFade());
  float previous = instance->GetFadeRatio();
  EXPECT_FLOAT_EQ(previous, 0.0f);
  for (int buffer = 0; buffer < 10; ++buffer) {
    Frame();
    EXPECT_GT(instance->GetFadeRatio(), previous) << "buffer " << buffer;
    previous = instance->GetFadeRatio();
  }
  EXPECT_FLOAT_EQ(previous, 1.0f);
  // Once the target is reached the instance must let go of the transition, so that it no longer
  // counts as fading.
  EXPECT_FALSE(instance->HasFade());
}

// Stopping is idempotent on a started voice: the second immediate stop and the later stop with a
// fade find the instance stopped already and add nothing to the queue.
TEST_F(InstanceTest, StopImmediatelyQueuesOneStopOnly) {
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  instance->Play(SndFadeRequest{}, false, true);
  quill::test::RecordingLowerEngine::Start(*instance);
  instance->StopImmediately(0, false);
  instance->StopImmediately(0, false);
  instance->StopWithFade(SndFadeRequest{}, true);
  EXPECT_EQ(lower.CommandsOf(instance), (std::vector<Cmd>{Cmd::Play, Cmd::Stop}));
  EXPECT_TRUE(instance->IsStopped());
}

// No Started report comes between play and stop, so there is no voice to end. The queued play is
// withdrawn instead, and the end reaches the upper renderer as one queued command of its own.
TEST_F(InstanceTest, AStopBeforeTheVoiceExistsEndsTheInstanceThroughTheLowerEngine) {
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  instance->Play(SndFadeRequest{}, false, true);
  instance->StopWithFade(SndFadeRequest{}, true);
  EXPECT_TRUE(lower.queued.empty()) << "the play never runs";
  EXPECT_EQ(upper->GetNumQueuedCommands(), 1u) << "its end is reported";
}

// Every fade of 500 ms must take effect within its own call, since nothing would ever step it. The
// global is put back on the last line, so the checks in between are EXPECTs: a failing ASSERT
// would return early and leave the global null for whatever runs next.
TEST_F(InstanceTest, WithoutATransitionManagerFadesCollapseToCuts) {
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  CSndTransitionManager* const saved = g_pTransitionManager;
  g_pTransitionManager = nullptr;
  instance->Play(SndFadeRequest{500, 4}, false, true);
  EXPECT_FLOAT_EQ(instance->GetFadeRatio(), 1.0f);
  quill::test::RecordingLowerEngine::Start(*instance);
  instance->PauseWithFade(SndFadeRequest{500, 4});
  EXPECT_TRUE(instance->IsPaused());
  instance->ResumeWithFade(SndFadeRequest{500, 4}, false);
  EXPECT_FALSE(instance->IsPaused());
  EXPECT_FLOAT_EQ(instance->GetPauseRatio(), 1.0f);
  instance->StopWithFade(SndFadeRequest{500, 4}, true);
  EXPECT_TRUE(instance->IsStopRequested());
  g_pTransitionManager = saved;
}

// ---- effective levels ---------------------------------------------------------------------

struct LevelCase {
  const char* name;
  float hierarchyVolume; // dB, the sound's own
  float muteRatio;       // 1: no entry
  float ownerVolume;
  // In dB, compared with a tolerance of 0.001.
  float expected;
};

// A ratio scales the distance above the -96.3 dB floor, not the dB value itself: for -10 dB and
// 0.5 that is (-10 + 96.3) x 0.5 - 96.3 = -53.15. Ratios are held between 0 and 1 with NaN taken
// as 0, and the result is cut at 0 dB, so +6 dB comes out as 0.
const LevelCase kLevels[] = {
    {"AboveFullScaleIsFullScale", 6.0f, 1.0f, 0.0f, 0.0f},
    {"HalfOfMinusTen", -10.0f, 0.5f, 0.0f, -53.15f},
    {"ARatioAboveOneIsOne", -10.0f, 1.5f, 0.0f, -10.0f},
    {"ANaNRatioIsSilence", -10.0f, kNaN, 0.0f, -96.3f},
    {"ANegativeRatioIsSilence", -10.0f, -2.0f, 0.0f, -96.3f},
    {"ANonFiniteOwnerOffsetCountsAsZero", -10.0f, 1.0f, kInf, -10.0f},
    {"AnOwnerOffsetAdds", -10.0f, 1.0f, -5.0f, -15.0f},
};

class InstanceLevels : public InstanceTest, public ::testing::WithParamInterface<LevelCase> {};

// The ratio under test is brought in as a mute map entry, the rest through the node's volume and
// the owner's offset, so that one call to GetEffectiveParams has to combine all three.
TEST_P(InstanceLevels, FollowTheRatiosAndStayAtOrBelowFullScale) {
  const LevelCase& c = GetParam();
  quill::tools::SndNodeBaseDesc desc;
  desc.volume.value = c.hierarchyVolume;
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound, desc), Request());
  // Only the address matters: it serves as the owner in the mute key.
  static int key = 0;
  // A ratio of 1 stands for no entry, so the map stays empty for those cases. The entry's flag
  // value of 2 has to outlast the gathering inside GetEffectiveParams, or HalfOfMinusTen would
  // read -10.
  if (c.muteRatio != 1.0f) {
    ASSERT_EQ(instance->SetMuteMapEntryNow(SndMuteKey{&key, 2}, c.muteRatio), SND_Success);
  }
  instance->SetOwnerOffsets(c.ownerVolume, 0.0f, 0.0f, 0.0f);
  SndEffectiveParams params;
  instance->GetEffectiveParams(params);
  EXPECT_NEAR(params.volume, c.expected, 1e-3f);
  // A NaN or infinity from one input must not leak into any of the four values, not just the
  // volume.
  EXPECT_TRUE(std::isfinite(params.volume) && std::isfinite(params.lfe) && std::isfinite(params.pitch) &&
              std::isfinite(params.lpf));
  EXPECT_LE(params.volume, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Levels, InstanceLevels, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

// The values read from the hierarchy are cached. A delta is added to the cache, while
// InvalidateParams makes the next read start from the nodes again; they still say -6 dB, so the
// delta of -4 is gone afterwards.
TEST_F(InstanceTest, ParametersAreGatheredOnceUntilInvalidated) {
  quill::tools::SndNodeBaseDesc desc;
  desc.volume.value = -6.0f;
  desc.pitch.value = 100.0f;
  quill::tools::SndTestSound* const sound = Sound(kSound, desc);
  CSndPlaybackInstance* const instance = Loose(*sound, Request());
  // The third offset goes to pitch and the fourth to the low-pass value: 100 from the node plus 50
  // gives the 150 expected below.
  instance->SetOwnerOffsets(0.0f, 0.0f, 50.0f, 10.0f);
  SndEffectiveParams params;
  instance->GetEffectiveParams(params);
  EXPECT_NEAR(params.volume, -6.0f, 1e-4f);
  EXPECT_NEAR(params.pitch, 150.0f, 1e-4f);
  EXPECT_NEAR(params.lpf, 10.0f, 1e-4f);
  instance->ApplyParamDelta(SndParam_Volume, false, -4.0f);
  // A NaN delta has to be dropped. Added to the cached volume it would turn every later sum into
  // NaN until the next gathering.
  instance->ApplyParamDelta(SndParam_Volume, false, kNaN);
  instance->GetEffectiveParams(params);
  EXPECT_NEAR(params.volume, -10.0f, 1e-4f) << "the delta, without gathering again";
  instance->InvalidateParams();
  instance->GetEffectiveParams(params);
  EXPECT_NEAR(params.volume, -6.0f, 1e-4f) << "gathered afresh";
}

// For priority the value passed is the new base, not an amount to add: 130 after 70 gives a base
// of 130, not 200. The base is kept unclamped, and only the priority derived from it is held at
// 100.
TEST_F(InstanceTest, APriorityPushedDownKeepsTheDistancePart) {
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  instance->ApplyParamDelta(SndParam_Priority, false, 70.0f);
  EXPECT_FLOAT_EQ(instance->GetPriority(), 70.0f);
  instance->ApplyParamDelta(SndParam_Priority, false, 130.0f);
  EXPECT_FLOAT_EQ(instance->GetPriority(), 100.0f) << "clamped";
  EXPECT_FLOAT_EQ(instance->GetBasePriority(), 130.0f);
}

// ---- mute map ------------------------------------------------------------------------------

TEST_F(InstanceTest, AMuteRatioOfExactlyOneRemovesItsEntry) {
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  int owner = 0;
  // SetMuteMapEntry takes the ratio first and the key second; SetMuteMapEntryNow takes them the
  // other way round.
  ASSERT_EQ(instance->SetMuteMapEntry(0.5f, SndMuteKey{&owner, 0}, false), SND_Success);
  // The same owner and flags name the same entry, so this overwrites the ratio in place and the
  // count stays at 1. The test for removal must be exact: 0.999 is near to 1 but still mutes a
  // little.
  ASSERT_EQ(instance->SetMuteMapEntry(0.999f, SndMuteKey{&owner, 0}, false), SND_Success);
  EXPECT_EQ(instance->GetMuteMap().Count(), 1u) << "0.999 keeps it";
  EXPECT_FLOAT_EQ(instance->GetMuteMap()[0].ratio, 0.999f);
  ASSERT_EQ(instance->SetMuteMapEntry(1.0f, SndMuteKey{&owner, 0}, false), SND_Success);
  EXPECT_EQ(instance->GetMuteMap().Count(), 0u);
  EXPECT_FLOAT_EQ(instance->GetEffectiveVolume(), 0.0f);
}

// With the exclusive argument set, a plain key pushes out the marked entry of the same owner, but
// not the other way round. The map therefore goes from marked 0.25 to plain 0.5, and stays there
// when marked 0.75 is offered.
TEST_F(InstanceTest, ExclusiveKeysOfOneOwnerReplaceEachOther) {
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  int owner = 0;
  const SndMuteKey plain{&owner, 0};
  const SndMuteKey marked{&owner, 1};
  ASSERT_EQ(instance->SetMuteMapEntry(0.25f, marked, true), SND_Success);
  ASSERT_EQ(instance->SetMuteMapEntry(0.5f, plain, true), SND_Success);
  ASSERT_EQ(instance->GetMuteMap().Count(), 1u) << "the marked entry made way";
  EXPECT_EQ(instance->GetMuteMap()[0].key.flags, 0u);
  // The call reports success although it changes nothing, so a caller can't tell from the result
  // that its ratio was not taken.
  ASSERT_EQ(instance->SetMuteMapEntry(0.75f, marked, true), SND_Success);
  ASSERT_EQ(instance->GetMuteMap().Count(), 1u) << "a marked key leaves the plain entry standing";
  EXPECT_FLOAT_EQ(instance->GetMuteMap()[0].ratio, 0.5f);
  ASSERT_EQ(instance->SetMuteMapEntry(1.0f, plain, true), SND_Success);
  EXPECT_EQ(instance->GetMuteMap().Count(), 1u) << "exclusive and unmarked: 1.0 is kept as an entry";
  // The direct call has no exclusive argument and removes the entry at 1.0, where the exclusive
  // call above kept it.
  ASSERT_EQ(instance->SetMuteMapEntryNow(plain, 1.0f), SND_Success);
  EXPECT_EQ(instance->GetMuteMap().Count(), 0u);
}

// Two entries of one owner differ only in their flags. With one left the level is 96.3 x 0.5 -
// 96.3 = -48.15 dB; if both still counted, the ratio would be 0.25 and the level about -72.2 dB.
TEST_F(InstanceTest, EntriesRebuiltByTheGatheringGoBeforeIt) {
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  int owner = 0;
  ASSERT_EQ(instance->SetMuteMapEntryNow(SndMuteKey{&owner, 0}, 0.5f), SND_Success);
  ASSERT_EQ(instance->SetMuteMapEntryNow(SndMuteKey{&owner, 3}, 0.5f), SND_Success);
  SndEffectiveParams params;
  instance->GetEffectiveParams(params);
  EXPECT_NEAR(params.volume, 96.3f * 0.5f - 96.3f, 1e-3f)
      << "the rebuilt entry left; only the kept one counts";
  EXPECT_EQ(instance->GetMuteMap().Count(), 1u);
}

// ---- game parameters -----------------------------------------------------------------------

struct ParamCase {
  const char* name;
  uint32_t paramID;
  float value;
  uint32_t expected;
};

// The settings are whole numbers, so each float is clamped before it is converted: in C++
// converting a NaN or an out-of-range float to an integer is undefined. Priority is stored in
// hundredths and tops out at 65535, so 0.5 becomes 50; path time and mode top out at 4294967295.
// Fractions are cut, not rounded (1500.7 gives 1500), and NaN and negative values give 0.
const ParamCase kParams[] = {
    {"PriorityInHundredths", 11, 0.5f, 50},
    {"PriorityTooLarge", 11, 1e9f, 65535},
    {"PriorityNegative", 11, -3.0f, 0},
    {"PriorityNaN", 11, kNaN, 0},
    {"PathTimeWhole", 36, 1500.7f, 1500},
    {"PathTimeTooLarge", 36, 1e12f, 4294967295u},
    {"PathTimeNaN", 36, kNaN, 0},
    {"PathTimeNegative", 36, -1.0f, 0},
    {"PathModeInfinite", 37, kInf, 4294967295u},
    {"PathModeNaN", 37, kNaN, 0},
};

class InstanceParams : public InstanceTest, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(InstanceParams, AreClampedToWhatTheSettingHolds) {
  const ParamCase& c = GetParam();
  quill::tools::SndNodeBaseDesc desc;
  quill::tools::SndPositioningDesc positioning = quill::tools::GameDefinedPositioning(0);
  desc.positioning = quill::tools::PositioningPart(positioning);
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound, desc), Request());
  // An ASSERT, because the cases below read through this pointer.
  ASSERT_NE(instance->GetPositioning(), nullptr);
  instance->SetParam(c.paramID, c.value);
  switch (c.paramID) {
  case 11:
    EXPECT_EQ(instance->GetPositioningPriority(), c.expected);
    break;
  case 36:
    EXPECT_EQ(instance->GetPositioning()->pathTransitionMs, c.expected);
    break;
  // Covers 37, the remaining ID in the table. A new ID in kParams needs a case of its own or it
  // will be compared with the path mode.
  default:
    EXPECT_EQ(instance->GetPositioning()->pathMode, c.expected);
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(Params, InstanceParams, ::testing::ValuesIn(kParams),
                         [](const ::testing::TestParamInfo<ParamCase>& info) { return info.param.name; });

struct SpreadCase {
  const char* name;
  bool attenuation;
  bool withCurve;
  std::vector<SndRTPCGraphPoint> points;
  float expected; // for a value of 50
  float maxDistance;
};

// The values set are hundredths of the distance at the curve's last point: 50 of 200 gives a
// spread of 100, and 25 of 200 a focus of 50. Without an attenuation, a curve or any points there
// is no distance to scale by, and spread, focus and maximum distance are all 0.
const SpreadCase kSpreads[] = {
    {"LastPointOfTheCurve", true, true, {{0.0f, 0.0f, 4}, {200.0f, -96.3f, 4}}, 100.0f, 200.0f},
    {"NoAttenuation", false, true, {}, 0.0f, 0.0f},
    {"NoCurve", true, false, {}, 0.0f, 0.0f},
    {"NoPoints", true, true, {}, 0.0f, 0.0f},
};

class InstanceSpread : public InstanceTest, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(InstanceSpread, ReadsTheAttenuationsLastCurvePoint) {
  const SpreadCase& c = GetParam();
  constexpr SndUniqueID kAttenuation = 900;
  if (c.attenuation) {
    // Made before the instance, since Init fails when the node names an attenuation that isn't
    // loaded; see AnAttenuationThatIsNotLoadedFailsInit.
    made.push_back(quill::tools::SndTestAttenuation::Create(kAttenuation, c.points, c.withCurve));
  }
  quill::tools::SndNodeBaseDesc desc;
  desc.positioning =
      quill::tools::PositioningPart(quill::tools::GameDefinedPositioning(c.attenuation ? kAttenuation : 0));
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound, desc), Request());
  instance->SetParam(SndParam_PanLeftRight, 50.0f);
  instance->SetParam(SndParam_PanFrontRear, 25.0f);
  EXPECT_FLOAT_EQ(instance->GetSpread(), c.expected);
  EXPECT_FLOAT_EQ(instance->GetFocus(), c.expected / 2.0f);
  // Starts at -1 so that an expected 0 proves that ComputePriority wrote the value rather than
  // left it alone.
  float maxDistance = -1.0f;
  static_cast<void>(CSndUpperRenderer::ComputePriority(*instance->GetNode(), nullptr, maxDistance));
  EXPECT_FLOAT_EQ(maxDistance, c.maxDistance);
}

INSTANTIATE_TEST_SUITE_P(Spread, InstanceSpread, ::testing::ValuesIn(kSpreads),
                         [](const ::testing::TestParamInfo<SpreadCase>& info) { return info.param.name; });

// No attenuation with ID 901 is made, so the lookup fails. The last argument of Loose is the
// result that Init is expected to give.
TEST_F(InstanceTest, AnAttenuationThatIsNotLoadedFailsInit) {
  quill::tools::SndNodeBaseDesc desc;
  desc.positioning = quill::tools::PositioningPart(quill::tools::GameDefinedPositioning(901));
  Loose(*Sound(kSound, desc), Request(), SND_Fail);
}

TEST_F(InstanceTest, WithoutPositioningTheTypeIsOne) {
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  SndInstancePositioning info;
  instance->GetPositioningInfo(info);
  EXPECT_EQ(info.type, 1u);
  EXPECT_EQ(info.numPositions, 0u);
}

TEST_F(InstanceTest, GameDefinedPositioningCopiesTheGameObjectsPositions) {
  quill::tools::SndNodeBaseDesc desc;
  desc.positioning = quill::tools::PositioningPart(quill::tools::GameDefinedPositioning(0));
  CSndRegisteredObj* const object = Register(5);
  const SndSoundPosition positions[2] = {{{1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}}, {{4.0f, 5.0f, 6.0f}, {}}};
  ASSERT_EQ(object->SetPosition(positions, 2, MultiPositionType_MultiSources, -1), SND_Success);
  // Listeners 0 and 2. The mask must arrive unchanged in the positioning info.
  object->SetActiveListeners(0x5);
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound, desc), Request(object));
  // The priority makes a round trip here: it is stored as 25 hundredths and comes back as 0.25.
  instance->SetParam(11, 0.25f);
  SndInstancePositioning info;
  instance->GetPositioningInfo(info);
  EXPECT_EQ(info.type, kSndPositioningGame);
  ASSERT_EQ(info.numPositions, 2u);
  EXPECT_FLOAT_EQ(info.pPositions[1].position.z, 6.0f);
  EXPECT_EQ(info.listenerMask, 0x5);
  EXPECT_FLOAT_EQ(info.positioningPriority, 0.25f);
}

// ---- life ------------------------------------------------------------------------------------

TEST_F(InstanceTest, InitWithoutAPlayingIDFails) {
  // The second argument of Request is the playing ID, and 0 counts as none.
  Loose(*Sound(kSound), Request(nullptr, 0), SND_Fail);
}

// Compares the play count, the node's list of instances and both reference counts with their
// values from before the instance existed. The instance is built by hand because the test itself
// has to call Term and look at the sound afterwards.
TEST_F(InstanceTest, TermGivesBackEverythingItTookOnce) {
  quill::tools::SndTestSound* const sound = Sound(kSound);
  CSndRegisteredObj* const object = Register(5);
  const uint32_t nodeRefs = RefCount(*sound);
  // AddRef returns the count after its own reference, so one is taken off to get the count before
  // the call, and the Release that follows gives the probe's reference back.
  const uint32_t objectRefs = object->AddRef() - 1;
  object->Release();
  uint32_t freed = 0;
  // The caller counts the play before it constructs the instance, and Term is what takes it off
  // again.
  ASSERT_TRUE(sound->IncrementPlayCount(50.0f, object, kSndCountAllRoutes, freed, false));
  auto* const instance = SndNew<CSndPlaybackInstance>(g_DefaultPoolId, *sound, nullptr, Request(object), 0u,
                                                      SndPriorityRecord{});
  ASSERT_NE(instance, nullptr);
  // The constructor alone takes the node's reference and links the instance into the node's list,
  // before Init has run.
  EXPECT_EQ(RefCount(*sound), nodeRefs + 1);
  EXPECT_EQ(sound->GetFirstPlaybackInstance(), instance);
  ASSERT_EQ(instance->Init(SndPathHandover{}), SND_Success);
  instance->Term(0);
  EXPECT_EQ(sound->GetPlayCount(), 0u);
  EXPECT_EQ(sound->GetFirstPlaybackInstance(), nullptr);
  EXPECT_EQ(RefCount(*sound), nodeRefs);
  EXPECT_EQ(object->AddRef() - 1, objectRefs);
  object->Release();
  SndDelete(g_DefaultPoolId, instance);
}

// The Notify calls change no state themselves; they put commands in the upper renderer's queue,
// and the instance counts as started only after ProcessCommands has drained it.
TEST_F(InstanceTest, TheLowerEnginesReportsBecomeCommands) {
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  instance->NotifyVoiceStarted(250.0f);
  instance->NotifyVoicePaused();
  instance->NotifyVoiceResumed();
  EXPECT_EQ(upper->GetNumQueuedCommands(), 3u);
  upper->ProcessCommands();
  EXPECT_TRUE(instance->IsStarted());
  EXPECT_EQ(upper->GetNumQueuedCommands(), 0u);
}

TEST_F(InstanceTest, PlayToEndAndSeeksQueueTheirCommands) {
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  instance->PlayToEnd(nullptr);
  instance->SeekTimeAbsolute(500, true);
  // 500 ms at 48000 Hz is 48000 x 500 / 1000 = 24000 samples.
  EXPECT_EQ(instance->GetSeekPosition(), 24000u);
  EXPECT_EQ(instance->GetSeekFlags(), kSndSeekPending | kSndSeekSnapToMarker);
  instance->SeekPercent(0.25f, false);
  // A new seek replaces the flags of the one before: the snap to a marker asked for above must not
  // carry over into the seek by fraction.
  EXPECT_EQ(instance->GetSeekFlags(), kSndSeekPending | kSndSeekIsFraction);
  EXPECT_EQ(instance->GetLoopCount(), 1u);
  EXPECT_EQ(lower.CommandsOf(instance), (std::vector<Cmd>{Cmd::StopLooping, Cmd::Seek, Cmd::Seek}));
}

// The slots' bits go to the voice (the voice tests follow them there); bit 4 of the
// mask is the instance's own.
TEST_F(InstanceTest, BypassOfAllEffectsFollowsMaskBit4) {
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  // The second argument says which bits of the first count. 0x05 covers bits 0 and 2, so bit 4 is
  // ignored although it is set in 0x1F.
  instance->SetEffectBypass(0x1F, 0x05);
  EXPECT_FALSE(instance->IsBypassAllFx());
  // Now the mask includes bit 4 and the switch takes effect; the next call clears it through the
  // same bit.
  instance->SetEffectBypass(0x10, 0x11);
  EXPECT_TRUE(instance->IsBypassAllFx());
  instance->SetEffectBypass(0x00, 0x10);
  EXPECT_FALSE(instance->IsBypassAllFx());
  instance->UpdateFx(2); // no voice yet: nothing to rebuild
}

} // namespace

namespace {

void Ignore(SndCallbackType, SndCallbackInfo*) {}

// Two holders keep the item for ID 7 in turn: the post's action count and the instance's voice.
// Taking the first away leaves the item in place, and Term on the instance removes the last. The
// global must point at the manager before the instance is made, because the instance finds its
// callback flags through it, and it is cleared before the local manager ends.
TEST_F(InstanceTest, ItsVoiceKeepsThePostsItemAliveUntilTerm) {
  CSndPlayingMgr playing;
  ASSERT_EQ(playing.Init(), SND_Success);
  g_pPlayingMgr = &playing;
  SndPlayingItemParams post;
  post.playingID = 7;
  ASSERT_EQ(playing.AddItem(post, Ignore, nullptr, SndCallback_EndOfEvent | SndCallback_Marker, 0xE0),
            SND_Success);
  quill::tools::SndTestSound* const sound = Sound(kSound);
  auto* const instance = SndNew<CSndPlaybackInstance>(g_DefaultPoolId, *sound, nullptr, Request(nullptr, 7),
                                                      0u, SndPriorityRecord{});
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(instance->Init(SndPathHandover{}), SND_Success);
  EXPECT_EQ(instance->GetCallbackFlags(), uint32_t{SndCallback_EndOfEvent | SndCallback_Marker});
  playing.RemoveItemActionCount(7); // the post's own count
  EXPECT_EQ(playing.GetNumItems(), 1u) << "the voice holds it";
  instance->Term(0);
  EXPECT_EQ(playing.GetNumItems(), 0u);
  instance->Term(0); // a second Term gives nothing back twice
  EXPECT_EQ(sound->GetPlayCount(), 0u);
  SndDelete(g_DefaultPoolId, instance);
  g_pPlayingMgr = nullptr;
  playing.Term();
}

// The last argument of SetPosition binds the object to listener 2, so its own place at x = 500 no
// longer counts. The expected position is the listener's x = 20 moved 0.001 along its front
// vector, with the orientation turned back against that vector, and the mask names that listener
// alone.
TEST_F(InstanceTest, AGameObjectBoundToAListenerSoundsJustInFrontOfIt) {
  quill::tools::SndNodeBaseDesc desc;
  desc.positioning = quill::tools::PositioningPart(quill::tools::GameDefinedPositioning(0));
  CSndRegisteredObj* const object = Register(5);
  const SndSoundPosition far{{500.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  ASSERT_EQ(object->SetPosition(&far, 1, MultiPositionType_SingleSource, 2), SND_Success);
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound, desc), Request(object));
  // The engine's own listeners: listener 2 at x = 20, facing +z.
  CSndListener::Init();
  SndListenerPosition pose;
  pose.front[2] = 1.0f;
  pose.top[1] = 1.0f;
  pose.position[0] = 20.0f;
  ASSERT_EQ(CSndListener::SetPosition(2, pose), SND_Success);
  SndInstancePositioning info;
  instance->GetPositioningInfo(info);
  // The listeners are shared by the whole program, so they are reset for the tests that follow.
  // This comes ahead of the checks so that a failing ASSERT below can't skip it.
  CSndListener::Init();
  ASSERT_EQ(info.numPositions, 1u);
  EXPECT_FLOAT_EQ(info.pPositions[0].position.x, 20.0f);
  EXPECT_FLOAT_EQ(info.pPositions[0].position.z, 0.001f);
  EXPECT_FLOAT_EQ(info.pPositions[0].orientation.z, -1.0f) << "facing the listener";
  EXPECT_EQ(info.listenerMask, 1u << 2);
}

} // namespace

namespace {

// The path is attached by Init already, before InitLoopCountAndPath and Play set it going. Its one
// playlist item spans both points, from z = 0 to z = 42, so four buffers must have moved the
// position off z = 0.
TEST_F(InstanceTest, ADesignedPathMovesTheInstanceAndIsLeftAtItsStop) {
  quill::tools::SndNodeBaseDesc desc;
  desc.positioning = quill::tools::PositioningPart(quill::tools::PathPositioning(
      0, false, {{0.0f, 0.0f, 0.0f, 0}, {0.0f, 0.0f, 42.0f, 42}}, {{0, 2, 0.0f, 0.0f}}));
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound, desc), Request());
  ASSERT_NE(instance->GetPath(), nullptr);
  EXPECT_EQ(paths.GetCount(), 1u);
  instance->InitLoopCountAndPath();
  instance->Play(SndFadeRequest{}, false, true);
  for (int buffer = 0; buffer < 4; ++buffer) {
    Frame();
  }
  SndInstancePositioning info;
  instance->GetPositioningInfo(info);
  EXPECT_EQ(info.type, kSndPositioningPath);
  ASSERT_EQ(info.numPositions, 1u);
  EXPECT_GT(info.pPositions[0].position.z, 0.0f) << "moved along the path";
  EXPECT_FLOAT_EQ(info.pPositions[0].orientation.z, -1.0f);
  instance->StopImmediately(0, false);
  EXPECT_EQ(instance->GetPath(), nullptr);
  // The stop drops the instance's hold at once, but the path manager lets the unused path go only
  // when the next buffer runs, so the count is checked after this.
  Frame();
  EXPECT_EQ(paths.GetCount(), 0u) << "nobody uses it any more";
}

struct StepPathCase {
  const char* name;
  uint32_t mode;
  bool stopped;  // else the voice ended on its own
  int nextIndex; // -1: where the play left it
};

// Both sequence cases are at item 1 after the play. A stop sends the saved place back to 0, a
// natural end leaves it at 1, and the random path keeps whatever the play chose, stopped or not
// reset.
const StepPathCase kStepPaths[] = {
    {"AStoppedSequenceStartsAgainFromTheFirstItem", 0, true, 0},
    {"ASequenceThatEndedGoesOnWithTheNextItem", 0, false, 1},
    {"AStoppedRandomStepPathKeepsTheSavedPlace", kSndPathRandom, true, -1},
};

class StepPath : public InstanceTest, public ::testing::WithParamInterface<StepPathCase> {};

// The place in the playlist is saved on the node, not in the instance, so it is read again after
// the instance has been deleted. Two items of one point each give the sequence a next item to move
// to.
TEST_P(StepPath, LeavesTheNodesSavedPlace) {
  const StepPathCase& c = GetParam();
  quill::tools::SndNodeBaseDesc desc;
  desc.positioning = quill::tools::PositioningPart(
      quill::tools::PathPositioning(c.mode, false, {{0.0f, 0.0f, 0.0f, 0}, {0.0f, 0.0f, 42.0f, 42}},
                                    {{0, 1, 0.0f, 0.0f}, {1, 1, 0.0f, 0.0f}}));
  quill::tools::SndTestSound* const sound = Sound(kSound, desc);
  auto* const instance =
      SndNew<CSndPlaybackInstance>(g_DefaultPoolId, *sound, nullptr, Request(), 0u, SndPriorityRecord{});
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(instance->Init(SndPathHandover{}), SND_Success);
  instance->InitLoopCountAndPath();
  instance->Play(SndFadeRequest{}, false, false);
  SndPathState* const saved = sound->GetPathState();
  ASSERT_NE(saved, nullptr);
  // Only the sequence has a predictable index here; a random pick is just remembered in the
  // variable below.
  if (c.mode == 0) {
    EXPECT_EQ(saved->playlistIndex, 1u) << "the next play takes the next item";
  }
  const uint16_t left = saved->playlistIndex;
  // This call is the whole difference between a stopped voice and one that ended on its own:
  // without it Term runs alone and must leave the saved place as it is.
  if (c.stopped) {
    instance->StopImmediately(0, false);
  }
  instance->Term(0);
  SndDelete(g_DefaultPoolId, instance);
  EXPECT_EQ(saved->playlistIndex, c.nextIndex < 0 ? left : static_cast<uint16_t>(c.nextIndex));
  EXPECT_NE(saved->pPlayed, nullptr) << "the node keeps its played flags";
}

INSTANTIATE_TEST_SUITE_P(Paths, StepPath, ::testing::ValuesIn(kStepPaths),
                         [](const ::testing::TestParamInfo<StepPathCase>& info) { return info.param.name; });

TEST_F(InstanceTest, APathHandedOverByTheSameOwnerIsTakenOver) {
  quill::tools::SndNodeBaseDesc desc;
  desc.positioning = quill::tools::PositioningPart(quill::tools::PathPositioning(
      0, false, {{0.0f, 0.0f, 0.0f, 0}, {0.0f, 0.0f, 42.0f, 42}}, {{0, 2, 0.0f, 0.0f}}));
  quill::tools::SndTestSound* const sound = Sound(kSound, desc);
  CSndPlaybackInstance* const first = Loose(*sound, Request());
  ASSERT_NE(first->GetPath(), nullptr);
  // Built by hand so that Init can be given the first instance's path; the handover names the
  // sound's own ID as the owner, which is what lets the path be taken.
  auto* const second =
      SndNew<CSndPlaybackInstance>(g_DefaultPoolId, *sound, nullptr, Request(), 0u, SndPriorityRecord{});
  ASSERT_NE(second, nullptr);
  // Listed with the fixture's instances before Init is checked, so it is already there if that
  // ASSERT returns early.
  loose.push_back(second);
  ASSERT_EQ(second->Init(SndPathHandover{first->GetPath(), kSound}), SND_Success);
  EXPECT_EQ(second->GetPath(), first->GetPath());
  // Both instances share one path object; a second one would make the count 2.
  EXPECT_EQ(paths.GetCount(), 1u);
}

} // namespace
