// A voice's gains for each buffer: the 2D pan with the threshold answer and reuse of
// unchanged inputs, the 3D path through the listeners, the game's callback, and the
// start and end gains across buffers.
#include "sound/pipeline/listeners/CSndVoiceSpeakerVolumes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ListenerSceneSupport.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/math/SndMath.h"

namespace {

using quill::test::At;

// Global because CountingPan is a plain function with no object to count in; SetUp sets it back to
// 0 for each test.
int g_panCalls = 0;

// Passes everything on to the real pan, so the gains stay real while a test can tell whether they
// were worked out or reused.
void CountingPan(float panX, float panY, float centre, bool panning, uint32_t channelMask,
                 SndSpeakerVolumes* out) {
  ++g_panCalls;
  CSndSpeakerPan::GetSpeakerVolumes2D(panX, panY, centre, panning, channelMask, out);
}

// `volumes` lives as long as the test, so successive Run calls act as successive buffers of one
// voice. Tests start with a 2D voice; the 3D one switches the type itself.
class VoiceSpeakerVolumes : public quill::test::ListenerScene {
protected:
  void SetUp() override {
    ListenerScene::SetUp();
    g_panCalls = 0;
    voice.positioningType = kSndPositioning2D;
  }
  // `params` and `gains` are members and not copies, so a test can read afterwards what Compute
  // wrote to them, the low-pass included.
  bool Run(uint32_t mask, bool sends = false) {
    return volumes.Compute(voice, pan, params, mask, sends, gains.dry, gains.wet, gains.dryPathLpf);
  }

  CSndVoiceSpeakerVolumes volumes{CountingPan};
  SndVoicePan2D pan;
  struct {
    SndVoiceGains dry;
    SndVoiceGains wet;
    float dryPathLpf = 0.0f;
  } gains;
};

TEST_F(VoiceSpeakerVolumes, A2DVoiceIsBelowTheThresholdByItsVolumeAndItsLfe) {
  params.volume = -200.0f;
  params.lfe = 0.0f;
  // 0x4 is the centre alone, so only the volume counts. 0xC adds the LFE channel, and its 0 dB
  // keeps the voice audible although the volume is at -200 dB.
  EXPECT_TRUE(Run(0x4));
  EXPECT_FALSE(Run(0xC));
  // Gains are indexed by the channels present, in mask order: with 0xC, index 0 is the centre and
  // index 1 the LFE.
  EXPECT_EQ(gains.dry.end[1].v[SndSpeaker::Lfe], 1.0f);
  // Exactly 0 is expected, not the 1e-10 that -200 dB comes to as a linear gain.
  EXPECT_EQ(gains.dry.end[0].v[SndSpeaker::FrontLeft], 0.0f);
  params.lfe = -100.0f;
  EXPECT_TRUE(Run(0xC));
  EXPECT_EQ(gains.dryPathLpf, 0.0f);
}

TEST_F(VoiceSpeakerVolumes, A2DVoiceIsPannedWithItsVolumeAndTheLfeOnlyOnItsOwnChannel) {
  params.volume = -6.0f;
  params.lfe = -12.0f;
  pan.panX = 100.0f; // right
  pan.panY = 100.0f; // front
  pan.panFlag = 1;
  // 0xB leaves out bit 2, the centre, so the LFE moves up to index 2 in the gains.
  EXPECT_FALSE(Run(0xB, true)); // front left, front right, LFE
  const float volume = SndMath::dBToLin(-6.0f);
  // Fully right and front, the right channel gets the whole volume on its own speaker: -6 dB,
  // about 0.501.
  EXPECT_NEAR(gains.dry.end[1].v[SndSpeaker::FrontRight], volume, 1e-5f); // dry level 1.0
  EXPECT_EQ(gains.dry.end[0].v[SndSpeaker::FrontLeft], 0.0f);
  for (uint32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(gains.dry.end[c].v[SndSpeaker::Lfe], 0.0f) << c;
  }
  // The LFE channel must not leak into the other speakers; its one gain is -12 dB, about 0.251,
  // taken from `params.lfe` and not from the volume.
  for (uint32_t s = 0; s < 5; ++s) {
    EXPECT_EQ(gains.dry.end[2].v[s], 0.0f) << s;
  }
  EXPECT_NEAR(gains.dry.end[2].v[SndSpeaker::Lfe], SndMath::dBToLin(-12.0f), 1e-6f);
  // Compared exactly, because at a dry level of 1.0 the dry path gets the same gain as the wet
  // one.
  EXPECT_EQ(gains.wet.end[1].v[SndSpeaker::FrontRight], gains.dry.end[1].v[SndSpeaker::FrontRight]);
}

TEST_F(VoiceSpeakerVolumes, TheDryLevelScalesTheDryPathOfAVoiceWithSends) {
  obj->SetDryLevel(0.5f);
  Run(0x4, true);
  EXPECT_NEAR(gains.dry.end[0].v[SndSpeaker::FrontLeft], 0.5f * gains.wet.end[0].v[SndSpeaker::FrontLeft],
              1e-7f);
  // Without this the check above would also hold for a silent voice, as 0 equals half of 0.
  EXPECT_GT(gains.wet.end[0].v[SndSpeaker::FrontLeft], 0.0f);
}

// The game may hand a dry level that is no finite number; multiplied into the dry path
// it would reach the bus's mix as NaN. It changes nothing: the last level stands.
TEST_F(VoiceSpeakerVolumes, ADryLevelThatIsNoFiniteNumberLeavesTheLastLevel) {
  obj->SetDryLevel(0.5f);
  for (const float level : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()}) {
    obj->SetDryLevel(level);
    EXPECT_EQ(obj->GetDryLevel(), 0.5f) << level;
    Run(0x4, true);
    for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
      EXPECT_TRUE(std::isfinite(gains.dry.end[0].v[s])) << level << " speaker " << s;
    }
    EXPECT_NEAR(gains.dry.end[0].v[SndSpeaker::FrontLeft], 0.5f * gains.wet.end[0].v[SndSpeaker::FrontLeft],
                1e-7f)
        << level;
  }
}

TEST_F(VoiceSpeakerVolumes, UnchangedInputsReuseTheLastGainsWithoutPanning) {
  params.volume = -3.0f;
  pan.panX = -40.0f;
  Run(0x3);
  const SndSpeakerVolumes first = gains.dry.end[0];
  // One pan call serves the whole mask, here two channels, so the counter goes up by one for each
  // buffer worked out afresh.
  EXPECT_EQ(g_panCalls, 1);
  Run(0x3);
  EXPECT_EQ(g_panCalls, 1);
  for (uint32_t s = 0; s < 6; ++s) {
    EXPECT_EQ(gains.dry.end[0].v[s], first.v[s]) << s;
    // With reused gains the start equals the end, so the buffer has no ramp.
    EXPECT_EQ(gains.dry.start[0].v[s], first.v[s]) << s;
  }
  // Each input counts.
  params.lfe = -1.0f;
  // Mask 0x3 has no LFE channel, yet a changed LFE volume still makes the gains be worked out
  // again.
  Run(0x3);
  EXPECT_EQ(g_panCalls, 2);
  pan.centrePercent = 10;
  Run(0x3);
  EXPECT_EQ(g_panCalls, 3);
  obj->SetDryLevel(0.9f);
  Run(0x3); // without sends the dry level is not an input
  EXPECT_EQ(g_panCalls, 3);
  // Turning the sends on is itself a change, and from here the dry level of 0.9 counts too.
  Run(0x3, true);
  EXPECT_EQ(g_panCalls, 4);
}

TEST_F(VoiceSpeakerVolumes, GainsRampFromTheLastBufferAndTheFirstBufferStartsAtItsEnd) {
  params.volume = 0.0f;
  pan.panX = -100.0f;
  pan.panFlag = 1;
  EXPECT_FALSE(volumes.HasHistory());
  Run(0x4);
  EXPECT_TRUE(volumes.HasHistory());
  const float left = gains.dry.end[0].v[SndSpeaker::FrontLeft];
  EXPECT_GT(left, 0.0f);
  // The first buffer has no earlier gains to ramp from, so it starts at its own end value and does
  // not fade in from 0.
  EXPECT_EQ(gains.dry.start[0].v[SndSpeaker::FrontLeft], left);
  pan.panX = 100.0f;
  Run(0x4);
  // The ramp starts at the left gain of the buffer before and ends at 0, so the jump from fully
  // left to fully right is spread over the buffer.
  EXPECT_EQ(gains.dry.start[0].v[SndSpeaker::FrontLeft], left);
  EXPECT_EQ(gains.dry.end[0].v[SndSpeaker::FrontLeft], 0.0f);
  EXPECT_GT(gains.dry.end[0].v[SndSpeaker::FrontRight], 0.0f);
}

// The cast holds because the test registers this function for the speaker volume matrix callback
// only. The cookie is the address of the test's `calls`.
void SilenceRight(SndCallbackType, SndCallbackInfo* info) {
  auto* matrix = static_cast<SndSpeakerVolumeMatrixCallbackInfo*>(info);
  matrix->pVolumesDry[1].volumes[SndSpeaker::FrontRight] = 0.0f;
  ++*static_cast<int*>(info->pCookie);
}

TEST_F(VoiceSpeakerVolumes, TheSpeakerVolumeCallbackChangesA2DVoicesGains) {
  CSndPlayingMgr playing;
  ASSERT_EQ(playing.Init(), SND_Success);
  g_pPlayingMgr = &playing;
  int calls = 0;
  SndPlayingItemParams item;
  item.playingID = 12;
  ASSERT_EQ(playing.AddItem(item, SilenceRight, &calls, SndCallback_SpeakerVolumeMatrix, 3), SND_Success);
  // The ID is that of the item added above, and the flag is the callback type it was registered
  // for.
  voice.playingID = 12;
  voice.callbackFlags = SndCallback_SpeakerVolumeMatrix;
  Run(0x3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(gains.dry.end[1].v[SndSpeaker::FrontRight], 0.0f);
  EXPECT_GT(gains.dry.end[0].v[SndSpeaker::FrontLeft], 0.0f);
  // The manager is a local of this test, so the global pointer is cleared before it is terminated
  // and goes out of scope.
  g_pPlayingMgr = nullptr;
  playing.Term();
}

TEST_F(VoiceSpeakerVolumes, A3DVoiceGoesThroughTheListenersAndItsGainsDecideTheThreshold) {
  voice.positioningType = kSndPositioningGameDefined;
  voice.positioningFlags = kSndSpatialPan;
  voice.listenerMask = 1;
  Place({At(-10, 0, 10)});
  EXPECT_FALSE(Run(0x4));
  // The 3D path does not go through the 2D pan function, so the counter stays at 0.
  EXPECT_EQ(g_panCalls, 0);
  EXPECT_NEAR(gains.dry.end[0].v[SndSpeaker::FrontLeft], 1.0f, 1e-3f);
  voice.listenerMask = 0;
  // With no listener left the end gains are 0 and the voice is below the threshold, but it still
  // fades out from the 1.0 of the last buffer.
  EXPECT_TRUE(Run(0x4));
  EXPECT_NEAR(gains.dry.start[0].v[SndSpeaker::FrontLeft], 1.0f, 1e-3f);
  EXPECT_EQ(gains.dry.end[0].v[SndSpeaker::FrontLeft], 0.0f);
  EXPECT_EQ(params.lpf, 100.0f);
}

TEST_F(VoiceSpeakerVolumes, AMotionVoiceMustAlsoBeInaudibleOnItsPlayers) {
  SndFeedbackVolumes block;
  block.activePlayers = 0x1;
  voice.feedback = &block;
  voice.isFeedbackVoice = true;
  params.volume = -200.0f;
  EXPECT_TRUE(Run(0x4)); // the copied gains are silent too
  params.volume = 0.0f;
  pan.panFlag = 0;
  // Back at 0 dB, the return value, the block's own flag and its copied gains must agree that the
  // voice is audible.
  EXPECT_FALSE(Run(0x4));
  EXPECT_FALSE(block.belowThreshold);
  EXPECT_GT(block.current[0][0].v[SndSpeaker::FrontLeft], 0.0f);
}

} // namespace
