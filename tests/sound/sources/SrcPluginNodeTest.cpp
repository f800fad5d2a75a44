// The plug-in source node: the plug-in made from the custom effect the source names, its
// parameters cloned and following their game parameters, and the format the plug-in
// chose checked before the voice starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/context/VoiceHarness.h"
#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"
#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/sources/plugin/CSndSrcPluginNode.h"

namespace {

using quill::test::FakeEffect;
using quill::test::SourceLog;
using quill::test::TestFxParams;

// Each test sets up the source and any fake plug-in switches first, then builds the node on the
// shared instance and calls StartStream, which has to see that state. Results are read from the
// node, the instance, the effect's reference count and the log of plug-in calls.
class SrcPluginNode : public quill::test::VoiceTest {
protected:
  // Gives the instance an effect of this plug-in key to find. The ID 900 appears twice and must
  // match, since the source names its effect by ID alone. The flags are assigned, not added to, so
  // any set earlier are lost.
  FakeEffect* UseSource(SndPluginID key) {
    auto* params = SND::SndPluginNew<TestFxParams>(SndLEnginePluginAlloc());
    FakeEffect* effect = FakeEffect::Create(900, key, params);
    effects.push_back(effect);
    instance.source.flags = kSndSourceLocationPlugin << kSndSourceLocationShift;
    instance.source.sourceID = 900;
    return effect;
  }
};

// The name becomes the test's suffix, so it must be unique in the table and hold only characters
// GoogleTest allows in names.
struct MaskCase {
  const char* name;
  uint32_t mask;
  bool accepted;
};

class SrcPluginNodeMask : public SrcPluginNode, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(SrcPluginNodeMask, IsCheckedAfterThePluginsInit) {
  FakeEffect* effect = UseSource(quill::test::kTestSourceKey);
  quill::test::testSourceMask = GetParam().mask;
  CSndSrcPluginNode node(&instance);
  EXPECT_EQ(node.StartStream(), GetParam().accepted ? SND_Success : SND_Fail);
  // Read while the node still lives: a started node holds its cloned parameters, not a reference
  // to the effect.
  EXPECT_EQ(effect->Refs(), 0u) << "the effect's reference goes back either way";
  if (GetParam().accepted) {
    EXPECT_EQ(instance.formatsPublished, 1);
    EXPECT_EQ(instance.format.ChannelMask(), GetParam().mask);
    EXPECT_EQ(instance.feedbackInvalidations, 1);
    // Must stop the test on failure, as the next line indexes the first element.
    ASSERT_EQ(effect->subscribed.size(), 1u);
    EXPECT_EQ(effect->subscribed[0], node.GetPluginParams()) << "the clone follows the game parameters";
    EXPECT_NE(node.GetPluginParams(), effect->GetFXParam());
    EXPECT_EQ(SourceLog().resets, 1);
  } else {
    EXPECT_EQ(instance.formatsPublished, 0);
    EXPECT_EQ(SourceLog().terms, 1) << "the plug-in is given back";
    EXPECT_EQ(node.GetPluginParams(), nullptr);
  }
}

// Lying within the low six bits is not enough: 0x30 does and is refused, while 0x8 alone passes.
// 0x63F is 0x3F plus bits 9 and 10, and those two make it fail.
const MaskCase kMaskCases[] = {
    {"Stereo", 0x3, true},     {"Centre", 0x4, true},      {"FiveOne", 0x3F, true},
    {"LfeAlone", 0x8, true},   {"SevenOne", 0x63F, false}, {"RearPairAlone", 0x30, false},
    {"NoChannel", 0x0, false},
};

INSTANTIATE_TEST_SUITE_P(Sources, SrcPluginNodeMask, ::testing::ValuesIn(kMaskCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(SrcPluginNode, AnUnknownPluginFailsAndGivesTheEffectBack) {
  // The effect is found, but no plug-in answers to key 950 in the upper half and 2 in the lower,
  // so the failure comes after the effect was referenced.
  FakeEffect* effect = UseSource((950u << 16) | 2);
  CSndSrcPluginNode node(&instance);
  EXPECT_EQ(node.StartStream(), SND_Fail);
  EXPECT_EQ(effect->Refs(), 0u);
  EXPECT_EQ(instance.formatsPublished, 0);
}

// No effect is created here, so the start fails at the lookup, before there is a plug-in key to
// use.
TEST_F(SrcPluginNode, AnEffectTheIndexLacksFails) {
  instance.source.flags = kSndSourceLocationPlugin << kSndSourceLocationShift;
  instance.source.sourceID = 12345;
  CSndSrcPluginNode node(&instance);
  EXPECT_EQ(node.StartStream(), SND_Fail);
}

TEST_F(SrcPluginNode, APluginThatFailsItsInitFails) {
  FakeEffect* effect = UseSource(quill::test::kTestSourceKey);
  SourceLog().failInit = true;
  CSndSrcPluginNode node(&instance);
  EXPECT_EQ(node.StartStream(), SND_Fail);
  EXPECT_EQ(effect->Refs(), 0u);
  // A plug-in whose init failed is still terminated, exactly once.
  EXPECT_EQ(SourceLog().terms, 1);
}

// StartStream is deliberately not called: each of these calls must cope with a node that holds no
// plug-in.
TEST_F(SrcPluginNode, WithoutAPluginABufferFails) {
  CSndSrcPluginNode node(&instance);
  SndVPLState state;
  state.buffer.maxFrames = 1024;
  node.GetBuffer(state);
  EXPECT_EQ(state.result, SND_Fail);
  EXPECT_EQ(state.buffer.data, nullptr);
  EXPECT_EQ(node.GetDuration(), 0.0);
  EXPECT_EQ(node.StopLooping(), SND_Fail);
}

TEST_F(SrcPluginNode, TheDefaultFormatIsTheCentreChannelOfPlanarFloats) {
  UseSource(quill::test::kTestSourceKey);
  quill::test::testSourceMask = 0x4;
  // Set before the start, because the sample rate expected below depends on it.
  instance.motion = true;
  CSndSrcPluginNode node(&instance);
  ASSERT_EQ(node.StartStream(), SND_Success);
  EXPECT_EQ(node.GetFormat().sampleRate, 375u) << "a motion voice";
  EXPECT_EQ(node.GetFormat().packed, CSndSrcPluginNode::kDefaultFormatWord);
}

// The plug-in's samples reach the pipeline as finite numbers: one that is not would be
// summed with every other voice of the bus.
TEST_F(SrcPluginNode, SamplesThatAreNoNumberAreGivenAsSilence) {
  UseSource(quill::test::kTestSourceKey);
  quill::test::testSourceMask = 0x3;
  SourceLog().poisonedBuffers = 1;
  CSndSrcPluginNode node(&instance);
  ASSERT_EQ(node.StartStream(), SND_Success);
  SndVPLState state;
  state.buffer.maxFrames = 1024;
  node.GetBuffer(state);
  // These two checks stop the test before the loop reads 1024 frames per channel through the
  // buffer's pointer.
  ASSERT_EQ(state.result, SND_DataReady);
  ASSERT_EQ(state.buffer.validFrames, 1024);
  for (uint32_t c = 0; c < 2; ++c) {
    std::vector<float> expected(1024, 0.25f);
    // The end is exclusive: frames 10, 11 and 12 become zero, and their neighbours 9 and 13 must
    // keep 0.25. Only the bad samples are replaced, not the whole buffer.
    std::fill(expected.begin() + 10, expected.begin() + 13, 0.0f);
    const float* samples = state.buffer.Channel(c);
    EXPECT_EQ(std::vector<float>(samples, samples + 1024), expected) << "channel " << c;
  }
  node.ReleaseBuffer();
  node.StopStream();
}

} // namespace
