/*
 * Checks how a transition carries a value from start to target over a number of sound buffers, and
 * what it reports on the way. A test typically sets up a CSndTransition through InitParameters,
 * drives it with buffer ticks through Update, then reads its members or the callbacks logged by a
 * RecordingUser. The lookup tables come from the base fixture, while the buffer length is a static
 * setting that outlives a single transition. A run of n buffers driven from its start tick takes n
 * + 1 updates, the last one flagged.
 */
#include "sound/core/syncs/CSndTransition.h"

#include "support/sound/SndTablesFixture.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Step {
  uint32_t target;
  float value;
  bool last;
};

// Logs calls in arrival order, so after RunToEnd from the start tick steps[i] belongs to buffer i,
// and back() is the latest report.
class RecordingUser final : public ISndTransitionUser {
public:
  void TransitionUpdate(uint32_t targetParameter, float value, bool lastStep) override {
    steps.push_back({targetParameter, value, lastStep});
  }
  std::vector<Step> steps;
};

class CSndTransitionTest : public quill::test::SndTablesFixture {
protected:
  void SetUp() override {
    SndTablesFixture::SetUp();
    CSndTransition::SetBufferMilliseconds(21); // 48000 Hz
  }
  void TearDown() override {
    // DurationsInWholeBuffers leaves 42 ms in the static setting. SetUp would put that right for
    // this fixture, but tests outside it would inherit the longer buffer.
    CSndTransition::SetBufferMilliseconds(21);
    SndTablesFixture::TearDown();
  }

  // Runs the transition from `tick` until it reports its last step.
  static void RunToEnd(CSndTransition& t, uint32_t tick) {
    // Update runs in the loop condition, so the first call gets `tick` itself and the loop stops
    // on the call that returns true. The guard keeps a transition that never ends from hanging the
    // test.
    for (int guard = 0; guard < 10000 && !t.Update(tick); ++guard) {
      ++tick;
    }
  }
};

// Gives the fraction of the way covered at t in 0 to 1, computed without the lookup tables so that
// it can serve as an independent reference.
float ClosedForm(uint32_t shape, double t) {
  const double pi = std::numbers::pi;
  switch (shape) {
  case 0:
    return static_cast<float>(1 - std::pow(1 - t, 3));
  case 1:
    return static_cast<float>(std::sin(t * pi / 2));
  case 2:
    return static_cast<float>(1 - std::pow(1 - t, 1.41));
  case 3:
    // sin(pi t) falls again after the middle, so the second half is taken from 1 to keep rising: t
    // = 0.75 gives 1 - 0.5 * 0.7071 = 0.646. Both halves meet at 0.5.
    return static_cast<float>(t < 0.5 ? 0.5 * std::sin(pi * t) : 1 - 0.5 * std::sin(pi * t));
  case 4:
    return static_cast<float>(t);
  case 5:
    return static_cast<float>(0.5 * (1 - std::cos(pi * t)));
  case 6:
    return static_cast<float>(std::pow(t, 1.41));
  case 7:
    return static_cast<float>(1 - std::cos(t * pi / 2));
  case 8:
    return static_cast<float>(t * t * t);
  default:
    // Shape 9 lands here: no movement, so the expected value stays at the start until the last
    // step.
    return 0.0f;
  }
}

// Every shape over a whole run of buffers, buffer by buffer, against its closed form.
TEST_F(CSndTransitionTest, RisingShapesOverWholeBuffers) {
  for (uint32_t shape = 0; shape <= 9; ++shape) {
    SCOPED_TRACE(shape);
    RecordingUser user;
    CSndTransition t;
    // 200 ms at 21 ms a buffer: 10 buffers.
    ASSERT_EQ(t.InitParameters({&user, kSndTransitionPitch, 2.0f, 6.0f, 200, shape, false}, 500),
              SND_Success);
    // 200 / 21 is 9.52, and a started buffer counts as a whole one.
    EXPECT_EQ(t.m_fDuration, 10.0f);
    EXPECT_EQ(t.m_eCurve, shape);
    RunToEnd(t, 500);
    ASSERT_EQ(user.steps.size(), 11u);
    for (uint32_t i = 0; i < 10; ++i) {
      EXPECT_EQ(user.steps[i].target, kSndTransitionPitch);
      EXPECT_FALSE(user.steps[i].last);
      // The range 2 to 6 scales the fraction by 4: a linear run at buffer 5 expects 2 + 4 * 0.5 =
      // 4. The tolerance leaves room for values read from tables.
      EXPECT_NEAR(user.steps[i].value, 2.0f + 4.0f * ClosedForm(shape, i / 10.0), 2e-3f) << "buffer " << i;
    }
    EXPECT_TRUE(user.steps[10].last);
    // The last step delivers the exact target whatever the shape; even shape 9, which held 2 for
    // ten buffers, jumps to 6 here.
    EXPECT_EQ(user.steps[10].value, 6.0f);
    EXPECT_EQ(t.m_fCurrentValue, 6.0f);
    EXPECT_NE(t.m_uFlags & CSndTransition::kFlagComputed, 0);
  }
}

TEST_F(CSndTransitionTest, FallingValuesMirrorTheShape) {
  // Pairs of the shape asked for and the shape stored when the value does not rise. Logarithmic
  // and exponential shapes swap, as do the two sines; the S-curves, linear and constant are their
  // own mirrors.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {SndCurve_Log3, SndCurve_Exp3},     {SndCurve_Sine, SndCurve_SineRecip},
      {SndCurve_Log1, SndCurve_Exp1},     {SndCurve_InvSCurve, SndCurve_InvSCurve},
      {SndCurve_Linear, SndCurve_Linear}, {SndCurve_SCurve, SndCurve_SCurve},
      {SndCurve_Exp1, SndCurve_Log1},     {SndCurve_SineRecip, SndCurve_Sine},
      {SndCurve_Exp3, SndCurve_Log3},     {SndCurve_Constant, SndCurve_Constant},
  };
  for (const auto& [given, used] : cases) {
    CSndTransition t;
    ASSERT_EQ(t.InitParameters({nullptr, kSndTransitionVolume, 1.0f, 0.0f, 100, given, false}, 0),
              SND_Success);
    EXPECT_EQ(t.m_eCurve, used) << given;
    // Equal values count as falling.
    ASSERT_EQ(t.InitParameters({nullptr, kSndTransitionVolume, 1.0f, 1.0f, 100, given, false}, 0),
              SND_Success);
    EXPECT_EQ(t.m_eCurve, used) << given;
  }
  // A falling Log3 fade runs as Exp3: halfway it has fallen by 1 - 0.125.
  RecordingUser user;
  CSndTransition t;
  ASSERT_EQ(t.InitParameters({&user, kSndTransitionVolume, 1.0f, 0.0f, 210, SndCurve_Log3, false}, 0),
            SND_Success);
  // 210 ms is 10 buffers, so tick 5 is halfway and Exp3 has covered 0.5^3 = 0.125. Unswapped, Log3
  // would already have fallen to 0.125.
  t.Update(5);
  EXPECT_NEAR(user.steps.back().value, 0.875f, 1e-3f);
}

TEST_F(CSndTransitionTest, DurationsInWholeBuffers) {
  // 21 and 22 ms sit on either side of a buffer's edge, and 1 ms still takes a whole buffer; only
  // 0 gives a duration of zero.
  const std::pair<uint32_t, float> cases[] = {{0, 0}, {1, 1}, {21, 1}, {22, 2}, {100, 5}, {1000, 48}};
  for (const auto& [ms, buffers] : cases) {
    CSndTransition t;
    ASSERT_EQ(t.InitParameters({nullptr, 0, 0, 1, ms, SndCurve_Linear, false}, 0), SND_Success);
    EXPECT_EQ(t.m_fDuration, buffers) << ms;
  }
  CSndTransition::SetBufferMilliseconds(42); // 24000 Hz
  CSndTransition t;
  ASSERT_EQ(t.InitParameters({nullptr, 0, 0, 1, 100, SndCurve_Linear, false}, 0), SND_Success);
  // 100 / 42 is 2.38, rounded up to 3, where 21 ms buffers gave 5.
  EXPECT_EQ(t.m_fDuration, 3.0f);
}

TEST_F(CSndTransitionTest, ZeroTimeCompletesAtOnce) {
  RecordingUser user;
  CSndTransition t;
  ASSERT_EQ(t.InitParameters({&user, kSndTransitionLfe, 3.0f, 8.0f, 0, SndCurve_Sine, false}, 77),
            SND_Success);
  // With no buffers to cross, the start tick is already the end: the single report carries the
  // target, not the start value.
  EXPECT_TRUE(t.Update(77));
  ASSERT_EQ(user.steps.size(), 1u);
  EXPECT_EQ(user.steps[0].value, 8.0f);
  EXPECT_TRUE(user.steps[0].last);
}

TEST_F(CSndTransitionTest, TicksBeforeTheStartHoldTheStartValue) {
  RecordingUser user;
  CSndTransition t;
  ASSERT_EQ(t.InitParameters({&user, 0, 3.0f, 8.0f, 210, SndCurve_Linear, false}, 100), SND_Success);
  // Tick 90 lies before start 100. A bare unsigned difference would wrap to 4294967286 and look
  // like a run long finished, so progress has to stay at 0.
  EXPECT_FALSE(t.Update(90));
  EXPECT_EQ(user.steps.back().value, 3.0f);
  EXPECT_EQ(t.m_fProgress, 0.0f);
}

// A decibel fade is shaped on the linear gain and reported in decibels.
TEST_F(CSndTransitionTest, DecibelFadeIsLinearInGain) {
  RecordingUser user;
  CSndTransition t;
  ASSERT_EQ(t.InitParameters({&user, kSndTransitionVolume, -96.3f, 0.0f, 210, SndCurve_Linear, true}, 0),
            SND_Success);
  EXPECT_NE(t.m_uFlags & CSndTransition::kFlagDb, 0);
  EXPECT_NEAR(t.m_fStartValue, 1.5311e-5f, 1e-8f) << "kept as a linear gain";
  EXPECT_NEAR(t.m_fTargetValue, 1.0f, 1e-5f);
  RunToEnd(t, 0);
  ASSERT_EQ(user.steps.size(), 11u);
  EXPECT_LT(user.steps[0].value, -90.0f);
  // Halfway the gain is about 0.5, and 20 log10(0.5) is -6.02 dB. Interpolating the decibels
  // themselves would give -48.15.
  EXPECT_NEAR(user.steps[5].value, -6.02f, 0.01f) << "halfway in gain, not -48 dB";
  EXPECT_NEAR(user.steps[10].value, 0.0f, 1e-3f);
  EXPECT_TRUE(user.steps[10].last);

  // Fading out: the gain falls along the mirrored shape down to silence.
  RecordingUser out;
  CSndTransition fade;
  ASSERT_EQ(fade.InitParameters({&out, kSndTransitionVolume, 0.0f, -96.3f, 210, SndCurve_Linear, true}, 0),
            SND_Success);
  RunToEnd(fade, 0);
  // Linear mirrors to itself, so the fade out passes the same midpoint as the fade in.
  EXPECT_NEAR(out.steps[5].value, -6.02f, 0.01f);
  EXPECT_LT(out.steps.back().value, -96.0f);
}

TEST_F(CSndTransitionTest, UsersAndReuse) {
  // Sized up front, so the addresses handed to the transition stay valid throughout.
  std::vector<RecordingUser> users(20);
  CSndTransition t;
  for (auto& user : users) {
    // Repeated InitParameters calls add to the user list rather than replace it; the list empties
    // only at Reset or Term below.
    ASSERT_EQ(t.InitParameters({&user, kSndTransitionMute, 0, 1, 42, SndCurve_Linear, false}, 0),
              SND_Success);
  }
  ASSERT_EQ(t.InitParameters({&users[0], kSndTransitionMute, 0, 1, 42, SndCurve_Linear, false}, 0),
            SND_Success);
  EXPECT_EQ(t.UserCount(), 20) << "a user is added once";
  t.Update(1);
  for (const auto& user : users) {
    ASSERT_EQ(user.steps.size(), 1u);
    // 42 ms is 2 buffers, so tick 1 is halfway from 0 to 1.
    EXPECT_FLOAT_EQ(user.steps[0].value, 0.5f);
  }
  // Set by hand so that Reset has a non-zero state to clear.
  t.m_uState = 3;
  t.Reset();
  EXPECT_EQ(t.UserCount(), 0);
  EXPECT_EQ(t.m_uState, 0u);
  EXPECT_EQ(t.m_uTargetParameter, 0u);
  EXPECT_EQ(t.m_uFlags, 0);
  t.Update(2); // nobody to tell
  EXPECT_EQ(users[0].steps.size(), 1u);

  // The user count is a byte: the 256th user is refused.
  std::vector<RecordingUser> many(256);
  // The list takes users again after Reset, and fills here to 255, the largest count a byte holds.
  for (size_t i = 0; i < 255; ++i) {
    ASSERT_EQ(t.AddUser(&many[i]), SND_Success) << i;
  }
  EXPECT_EQ(t.AddUser(&many[255]), SND_Fail);
  EXPECT_EQ(t.UserCount(), 255);
  t.Term();
  EXPECT_EQ(t.UserCount(), 0);
}

TEST_F(CSndTransitionTest, UserArrayFromTheDefaultPool) {
  RecordingUser user;
  CSndTransition t;
  const SndMemPoolId pool = g_DefaultPoolId;
  g_DefaultPoolId = kSndInvalidPoolId;
  // An EXPECT rather than an ASSERT, since a failed ASSERT would leave the test before the global
  // pool id is put back.
  EXPECT_EQ(t.InitParameters({&user, 0, 0, 1, 42, SndCurve_Linear, false}, 0), SND_Fail);
  g_DefaultPoolId = pool;
  EXPECT_EQ(t.UserCount(), 0);
}

TEST_F(CSndTransitionTest, ConvertPairThroughDbTable) {
  float a = 0.0f;
  float b = -20.0f;
  // Both arguments are converted in place from decibels to linear gain: -20 dB becomes 10^(-20 /
  // 20) = 0.1.
  CSndTransition::ConvertPairThroughDbTable(a, b);
  EXPECT_NEAR(a, 1.0f, 1e-5f);
  EXPECT_NEAR(b, 0.1f, 1e-4f);
  float low = -500.0f;
  float high = 500.0f;
  // The inputs stop at -96.3 and 96.3 dB, whose gains are 10^(-4.815) and 10^4.815.
  CSndTransition::ConvertPairThroughDbTable(low, high);
  EXPECT_NEAR(low, 1.5311e-5f, 1e-8f) << "clamped to the table";
  EXPECT_NEAR(high, 65313.0f, 2.0f);
}

} // namespace
