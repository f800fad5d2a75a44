// The low-pass filter object: its first value holds at once, a later one is ramped to
// over the next buffer, an equal one changes nothing, and values are kept to [0, 100];
// the low-pass stage takes a value that is not a number as 0.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "sound/pipeline/CSndLPFilter.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "sound/pipeline/nodes/CSndVPLLPFNode.h"
#include "sound/pipeline/nodes/CSndVPLPitchNode.h"
#include "support/sound/SndLEnginePoolFixture.h"

namespace {

class LPFilterObject : public quill::test::SndLEnginePoolFixture {
protected:
  void SetUp() override {
    SndLEnginePoolFixture::SetUp();
    g_SndOutputTiming = SndOutputTiming::FromRate(48000);
  }
  // A stereo buffer of 1024 frames of a square wave.
  struct Buffer {
    Buffer() : samples(2048) {
      for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = (i / 16) % 2 == 0 ? 0.5f : -0.5f;
      }
      buffer.data = samples.data();
      buffer.channelMask = 0x3;
      buffer.maxFrames = 1024;
      buffer.validFrames = 1024;
    }
    std::vector<float> samples;
    SndAudioBuffer buffer;
  };
};

TEST_F(LPFilterObject, TheFirstValueHoldsAtOnce) {
  CSndLPFilter filter;
  ASSERT_EQ(filter.Init(0x3, false), SND_Success);
  EXPECT_TRUE(filter.IsFirstValuePending());
  filter.SetValue(50.0f);
  const SndLPFilterParams& p = filter.GetParams();
  EXPECT_FALSE(filter.IsFirstValuePending());
  EXPECT_EQ(p.currentValue, 50.0f);
  EXPECT_EQ(p.targetValue, 50.0f);
  EXPECT_EQ(p.rampCounter, 8u);
  EXPECT_EQ(p.bypass, 0);
  float expected[4];
  CSndLPFilter::ComputeCoefficients(CSndLPFilter::ComputeCutoff(50.0f, false).frequency, expected);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p.coefficients[k], expected[k]) << k;
  }
  // Settled: the buffer is filtered as by the plain routine.
  Buffer a;
  Buffer b;
  EXPECT_EQ(filter.Process(&a.buffer), 1024u);
  SndLPFilterParams params = p;
  SndLPFilterMemory memory[2];
  params.coefficients[0] = expected[0];
  CSndLPFilter::ProcessStereo(&b.buffer, &params, memory);
  EXPECT_EQ(a.samples, b.samples);
}

TEST_F(LPFilterObject, ALaterValueIsRampedToOverTheNextBuffer) {
  CSndLPFilter filter;
  ASSERT_EQ(filter.Init(0x3, false), SND_Success);
  filter.SetValue(0.0f);
  EXPECT_EQ(filter.GetParams().bypass, 1);
  filter.SetValue(60.0f);
  EXPECT_EQ(filter.GetParams().rampCounter, 0u) << "the ramp starts";
  EXPECT_EQ(filter.GetParams().currentValue, 0.0f);
  EXPECT_EQ(filter.GetParams().targetValue, 60.0f);
  Buffer a;
  filter.Process(&a.buffer);
  EXPECT_EQ(filter.GetParams().rampCounter, 8u);
  EXPECT_EQ(filter.GetParams().currentValue, 60.0f);
  EXPECT_EQ(filter.GetParams().bypass, 0);
  // The same value again starts nothing.
  filter.SetValue(60.0f);
  EXPECT_EQ(filter.GetParams().rampCounter, 8u);
}

struct ClampCase {
  const char* name;
  float value;
  float held;
};

class LPFilterObjectValue : public LPFilterObject, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(LPFilterObjectValue, IsKeptToTheRange) {
  CSndLPFilter filter;
  ASSERT_EQ(filter.Init(0x4, false), SND_Success);
  filter.SetValue(GetParam().value);
  EXPECT_EQ(filter.GetParams().currentValue, GetParam().held);
  EXPECT_EQ(filter.GetParams().targetValue, GetParam().held);
}

const ClampCase kClampCases[] = {
    {"Below", -20.0f, 0.0f},
    {"Above", 250.0f, 100.0f},
    {"NotANumber", std::numeric_limits<float>::quiet_NaN(), 0.0f},
    {"Inside", 42.0f, 42.0f},
};

INSTANTIATE_TEST_SUITE_P(Filter, LPFilterObjectValue, ::testing::ValuesIn(kClampCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(LPFilterObject, MemoryIsTheLowerEnginesAndGoesBackAtTerm) {
  const uint32_t before = Used();
  {
    CSndLPFilter filter;
    ASSERT_EQ(filter.Init(0x3F, false), SND_Success);
    EXPECT_GT(Used(), before);
    filter.Term();
    EXPECT_EQ(Used(), before);
    filter.Term(); // twice is harmless
  }
  EXPECT_EQ(Used(), before);
}

// The arithmetic's own answers to a value that is not a number, which the stages must
// never let through.
TEST_F(LPFilterObject, TheStagesTakeNaNAsZeroAndInfinitiesAsTheirEnds) {
  const CSndLPFilter::Cutoff nan =
      CSndLPFilter::ComputeCutoff(std::numeric_limits<float>::quiet_NaN(), false);
  EXPECT_FALSE(nan.bypass) << "the cutoff law alone would filter with no usable coefficients";
  EXPECT_EQ(CSndVPLLPFNode::SaneValue(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(CSndVPLLPFNode::SaneValue(std::numeric_limits<float>::infinity()), 100.0f);
  EXPECT_EQ(CSndVPLLPFNode::SaneValue(-std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(CSndVPLLPFNode::SaneValue(35.5f), 35.5f);
  EXPECT_EQ(CSndVPLPitchNode::SanePitch(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(CSndVPLPitchNode::SanePitch(-std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(CSndVPLPitchNode::SanePitch(-1200.0f), -1200.0f);

  // The resampler would restart its ramp at the smallest step on every call.
  CSndResampler r;
  SndAudioFormat format;
  format.SetAll(48000, 0x3, 16, 4, SndSampleType::Integer, false);
  ASSERT_EQ(r.Init(format, 48000), SND_Success);
  r.SetPitch(0.0f);
  r.SetPitch(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(r.targetStep, 1u);
}

} // namespace
