/*
 * Checks how the dummy sink paces output with no device behind it: it asks for buffers by elapsed
 * tick count alone. DummyPacing swaps the global clock for one moved by hand, and a case lists
 * time advances with the buffer count expected after each. The steps of a case share one sink, so
 * a result depends on the steps before it. A separate test covers the sink's fixed answers and its
 * creation without a memory pool.
 */
#include "sound/pipeline/output/CSndSinkDummy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/system/Clock.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "support/sound/SinkTestSupport.h"

namespace {

using quill::test::SinkPtr;

struct PacingStep {
  uint32_t advanceMs;
  uint32_t buffers;
};

struct PacingCase {
  const char* name;
  uint32_t rate;
  uint16_t refillBuffers;
  uint32_t startTick;
  std::vector<PacingStep> steps;
};

// A buffer is 1024 frames in whole milliseconds: 1024 * 1000 / 48000 gives 21, and 42 at 24000 Hz.
// In TheRemainderIsDropped, 50 ms yields 2 buffers and loses 8 ms; 13 ms later the answer is 0,
// where a kept remainder would make 21 and yield 1. In the wrap case the tick passes from
// 0xFFFFFFFA to 94.
const PacingCase kPacingCases[] = {
    // 21 ms buffers, counted from the last count that reported any.
    {"TwoBuffersAfter42Ms", 48000, 4, 1000, {{20, 0}, {22, 2}, {20, 0}, {1, 1}}},
    {"TheRemainderIsDropped", 48000, 4, 1000, {{50, 2}, {13, 0}, {8, 1}}},
    {"At24000HzABufferLasts42Ms", 24000, 4, 0, {{41, 0}, {1, 1}, {84, 2}}},
    {"ATickWrapGivesOneBuffer", 48000, 4, 0xFFFFFFF0u, {{10, 0}, {100, 1}, {21, 1}}},
    // A stall of ten minutes is not rendered all at once under the main lock: the lost
    // time is dropped and the count starts again from the wake.
    {"AStallIsCappedAtTheRefillBuffers", 48000, 4, 5000, {{600000, 4}, {21, 1}, {84, 4}, {105, 4}}},
    {"TheCapFollowsTheSettings", 48000, 2, 0, {{1000, 2}, {42, 2}}},
    {"ARefillSettingBelowTwoCapsAtFour", 48000, 0, 0, {{1000, 4}}},
};

void PrintTo(const PacingCase& c, std::ostream* os) {
  *os << c.name;
}

class DummyPacing : public quill::test::SinkFixture, public ::testing::WithParamInterface<PacingCase> {
protected:
  void SetUp() override {
    SinkFixture::SetUp();
    plat::SetClockSource(&clock_);
  }
  void TearDown() override {
    // The clock is a member of the fixture, so the global pointer must be dropped before the
    // fixture is destroyed.
    plat::SetClockSource(nullptr);
    SinkFixture::TearDown();
  }

  plat::ManualClock clock_;
};

TEST_P(DummyPacing, FollowsTheTickCount) {
  const PacingCase& c = GetParam();
  SetOutputRate(c.rate);
  settings_.numRefillsInVoice = c.refillBuffers;
  // Set before Create, because the first step already counts from this tick.
  clock_.SetTickCount(c.startTick);
  SinkPtr<CSndSinkDummy> sink(CSndSinkDummy::Create(settings_));
  ASSERT_NE(sink, nullptr);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    clock_.AdvanceMs(c.steps[i].advanceMs);
    // A value no case expects, so a call that leaves its output unwritten fails the comparison.
    uint32_t buffers = 99;
    ASSERT_EQ(sink->GetNumBuffersToRefill(buffers), SND_Success);
    EXPECT_EQ(buffers, c.steps[i].buffers) << "step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Ticks, DummyPacing, ::testing::ValuesIn(kPacingCases),
                         [](const ::testing::TestParamInfo<PacingCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(DummyPacing, PlaysNothingAndNeverStarves) {
  SinkPtr<CSndSinkDummy> sink(CSndSinkDummy::Create(settings_));
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(sink->ChannelMask(), 0x3u);
  EXPECT_FALSE(sink->IsDeviceOpen());
  EXPECT_EQ(sink->GetDirectSoundInstance(), nullptr);
  EXPECT_EQ(sink->BufferMs(), 21u);
  EXPECT_EQ(sink->GetRefillTime(), 10u);
  EXPECT_EQ(sink->Init(), SND_Success);
  EXPECT_EQ(sink->Start(), SND_Success);
  EXPECT_FALSE(sink->IsStarved());
  std::vector<float> samples(2048, 0.5f);
  SndAudioBuffer buffer;
  buffer.data = samples.data();
  buffer.channelMask = 0x3;
  buffer.maxFrames = buffer.validFrames = 1024;
  EXPECT_EQ(sink->PassData(buffer), SND_Success);
  EXPECT_EQ(sink->PassSilence(1024), SND_Success);
  EXPECT_EQ(fake_.Calls().size(), 0u) << "no output is touched";

  SetOutputRate(24000);
  SinkPtr<CSndSinkDummy> slow(CSndSinkDummy::Create(settings_));
  ASSERT_NE(slow, nullptr);
  EXPECT_EQ(slow->BufferMs(), 42u);
  EXPECT_EQ(slow->GetRefillTime(), 21u);

  // The pool ID is global: it is put back for later tests, and the check between is an EXPECT
  // because a failing ASSERT would return before the restore.
  const SndMemPoolId pool = g_LEngineDefaultPoolId;
  g_LEngineDefaultPoolId = kSndInvalidPoolId;
  EXPECT_EQ(CSndSinkDummy::Create(settings_), nullptr) << "no memory for the sink";
  g_LEngineDefaultPoolId = pool;
}

} // namespace
