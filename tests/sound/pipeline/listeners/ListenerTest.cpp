// The listeners themselves (positions, frames, refusals, masks) and what the 3D
// computation gives beyond one speaker table: the wet path and dry level, spread, the
// motion players, the threshold test and the game's speaker-volume callback.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "ListenerSceneSupport.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/math/SndMath.h"

namespace {

using quill::test::At;
using quill::test::Facing;
using quill::test::GainDb;
using quill::tools::FallingCurve;
using quill::tools::SndAttenuationDesc;

// The same number twice: 20 * log10(0.70710677) = -3.0103. Two speakers that share a sound equally
// each get this gain, and the squares of the two add up to 1.
constexpr float kHalf = -3.0103f;
constexpr float kRoot = 0.70710677f;

// Adds nothing to the scene; it gives the tests their suite name and FrontAlongTop a base. gtest
// builds a new object for each test, while the listeners are static state that SetUp and TearDown
// put back.
class Listener : public quill::test::ListenerScene {};

// Reads a listener that nothing has touched since SetUp. A source straight ahead, (0, 0, 1), gets
// 0.707 from both row 0 and row 2, so it lies midway between the two front speakers.
TEST_F(Listener, StartsAtTheDefaultsWithTheTurnedFrame) {
  const SndListenerData& l = CSndListener::GetListener(3);
  EXPECT_EQ(l.front.z, 1.0f);
  EXPECT_EQ(l.top.y, 1.0f);
  EXPECT_TRUE(l.spatialized);
  EXPECT_EQ(l.scalingFactor, 1.0f);
  // Row 0 towards the front-right speaker (+x is right), row 2 towards the front-left.
  EXPECT_NEAR(l.matrix[0][0], kRoot, 1e-6f);
  EXPECT_NEAR(l.matrix[0][2], kRoot, 1e-6f);
  EXPECT_NEAR(l.matrix[2][0], -kRoot, 1e-6f);
  EXPECT_NEAR(l.matrix[2][2], kRoot, 1e-6f);
  EXPECT_EQ(l.matrix[1][1], 1.0f);
  EXPECT_EQ(CSndListener::GetAudioListenerMask(), 0xFFFFFFFFu);
  EXPECT_EQ(CSndListener::GetFeedbackListenerMask(), 0u);
}

// With the top made (0, 1, 0), the front (0, 3, 3) has a part of 3 along it. Taking that away
// leaves (0, 0, 3), which has unit length as (0, 0, 1).
TEST_F(Listener, PositionMakesTheFrontOrthogonalAndBothUnitLength) {
  ASSERT_EQ(CSndListener::SetPosition(2, Facing({0, 3, 3}, {0, 2, 0}, {1, 2, 3})), SND_Success);
  const SndListenerData& l = CSndListener::GetListener(2);
  EXPECT_NEAR(l.front.x, 0.0f, 1e-6f);
  EXPECT_NEAR(l.front.y, 0.0f, 1e-6f);
  EXPECT_NEAR(l.front.z, 1.0f, 1e-6f);
  EXPECT_NEAR(l.top.y, 1.0f, 1e-6f);
  EXPECT_EQ(l.position.z, 3.0f);
  // A front along the top is lost and stays the zero vector.
  ASSERT_EQ(CSndListener::SetPosition(2, Facing({0, -2, 0}, {0, 1, 0})), SND_Success);
  EXPECT_EQ(CSndListener::GetListener(2).front.x, 0.0f);
  EXPECT_EQ(CSndListener::GetListener(2).front.y, 0.0f);
  EXPECT_EQ(CSndListener::GetListener(2).front.z, 0.0f);
  // Dividing the lost front by its zero length would give NaN, which would spread through the
  // matrix into every gain computed from it.
  EXPECT_TRUE(std::isfinite(CSndListener::GetListener(2).matrix[0][0]));
}

// One front and top that lie on the same line. Neither needs unit length, since SetPosition
// normalizes what it is given.
struct FrontAlongTopCase {
  const char* name;
  SndVector front;
  SndVector top;
};

// gtest finds this by argument-dependent lookup when it prints a parameter. Without it a failure
// would show the raw bytes of the struct.
void PrintTo(const FrontAlongTopCase& c, std::ostream* os) {
  *os << c.name;
}

// Listener is a plain fixture, so WithParamInterface supplies GetParam() here. The scene's SetUp
// and TearDown still run around each case.
class FrontAlongTop : public Listener, public ::testing::WithParamInterface<FrontAlongTopCase> {};

// A front along the top, whichever way the two point, is lost: what is left of it once
// its part along the top is taken away is rounding alone, and made unit length it
// turned the listener's front into its top, so that sounds above it were heard ahead.
TEST_P(FrontAlongTop, IsLost) {
  const FrontAlongTopCase& c = GetParam();
  ASSERT_EQ(CSndListener::SetPosition(4, Facing(c.front, c.top)), SND_Success);
  const SndListenerData& l = CSndListener::GetListener(4);
  EXPECT_EQ(l.front.x, 0.0f);
  EXPECT_EQ(l.front.y, 0.0f);
  EXPECT_EQ(l.front.z, 0.0f);
  for (const auto& row : l.matrix) {
    for (const float v : row) {
      EXPECT_TRUE(std::isfinite(v));
    }
  }
}

// OnAnAxis subtracts exactly. Diagonal and Tilted have unit vectors that floats can't hold
// exactly, so a small remainder may be left, and DiagonalOpposite has a negative part along the
// top. In Long, the square of 3e38 is beyond the float range, so a length taken naively would be
// infinite.
INSTANTIATE_TEST_SUITE_P(Frames, FrontAlongTop,
                         ::testing::Values(FrontAlongTopCase{"OnAnAxis", {0, 2, 0}, {0, 1, 0}},
                                           FrontAlongTopCase{"Diagonal", {1, 1, 0}, {1, 1, 0}},
                                           FrontAlongTopCase{"DiagonalOpposite", {-3, -3, 0}, {1, 1, 0}},
                                           FrontAlongTopCase{"Tilted", {0.1f, 1, 2}, {0.2f, 2, 4}},
                                           FrontAlongTopCase{"Long", {3e38f, 3e38f, 3e38f}, {1, 1, 1}}),
                         [](const ::testing::TestParamInfo<FrontAlongTopCase>& info) {
                           // gtest accepts only letters, digits and underscores here, and the
                           // names must differ within the suite.
                           return info.param.name;
                         });

TEST_F(Listener, IndicesFromEightUpAreRefusedOrIgnored) {
  EXPECT_EQ(CSndListener::SetPosition(8, Facing({0, 0, 1}, {0, 1, 0})), SND_InvalidParameter);
  EXPECT_EQ(CSndListener::SetSpatialization(8, false, nullptr), SND_InvalidParameter);
  CSndListener::SetScalingFactor(8, 3.0f);
  CSndListener::SetScalingFactor(0xFFFFFFFF, 3.0f);
  EXPECT_EQ(CSndListener::GetScalingFactor(8), 1.0f);
  // A refused index must not land on a real listener either: cut to three bits, 8 would become 0
  // and 0xFFFFFFFF would become 7.
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(CSndListener::GetScalingFactor(i), 1.0f) << i;
  }
  // The masks have 32 bits, so there is room for a bit 8. Were the index let through, the audio
  // mask could lose 0x100 and the feedback mask gain it.
  CSndListener::SetListenerPipeline(8, false, true);
  EXPECT_EQ(CSndListener::GetAudioListenerMask(), 0xFFFFFFFFu);
  EXPECT_EQ(CSndListener::GetFeedbackListenerMask(), 0u);
}

TEST_F(Listener, SpatializationKeepsSixOffsetsAndFillersAtZero) {
  SndGameSpeakerVolumes offsets;
  for (uint32_t s = 0; s < 6; ++s) {
    offsets.volumes[s] = -1.0f - static_cast<float>(s);
  }
  ASSERT_EQ(CSndListener::SetSpatialization(5, false, &offsets), SND_Success);
  // A reference to the live listener, not a copy: the checks after the second SetSpatialization
  // read the new state through it.
  const SndListenerData& l = CSndListener::GetListener(5);
  EXPECT_FALSE(l.spatialized);
  EXPECT_EQ(l.speakerOffsets.v[5], -6.0f);
  EXPECT_EQ(l.speakerOffsets.v[6], 0.0f);
  EXPECT_EQ(l.speakerOffsets.v[7], 0.0f);
  // Without offsets only the flag changes.
  ASSERT_EQ(CSndListener::SetSpatialization(5, true, nullptr), SND_Success);
  EXPECT_TRUE(l.spatialized);
  EXPECT_EQ(l.speakerOffsets.v[0], -1.0f);
}

// Slot 0 of the attenuation drives the dry volume and slot 1 the wet one. At distance 50, halfway
// along both curves, they give -20 dB and -10 dB.
TEST_F(Listener, WetPathSkipsObstructionAndTheDryLevelScalesOnlyTheDryPath) {
  SndAttenuationDesc desc;
  desc.uses[0] = 0;
  desc.uses[1] = 1;
  desc.curves = {FallingCurve(100.0f, -40.0f), FallingCurve(100.0f, -20.0f)};
  UseAttenuation(desc);
  SetEnvironmentCurve(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume, -20.0f);
  SetEnvironmentCurve(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::Volume, -10.0f);
  SetEnvironmentCurve(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::LowPass, 50.0f);
  obj->SetObstructionOcclusion(0, 1.0f, 0.5f);
  obj->SetDryLevel(0.5f);
  Place({At(0, 0, 50)});
  Compute(0x4, true);
  // The occlusion of 0.5 is expected as 127 steps of 255, so it takes 4.98 dB of the curve's 10.
  // The dry sum is -3.01 - 20 - 20 - 4.98 - 6.02 = -54.01 dB; the wet sum, without obstruction and
  // dry level, is -3.01 - 10 - 4.98 = -17.99 dB.
  const float occlusion = -10.0f * 127.0f / 255.0f;
  EXPECT_NEAR(GainDb(dry[0].v[0]), kHalf - 20.0f - 20.0f + occlusion - 6.0206f, 0.05f);
  EXPECT_NEAR(GainDb(wet[0].v[0]), kHalf - 10.0f + occlusion, 0.05f);
  EXPECT_EQ(wet[0].v[3], 0.0f);
  // The dry path's own low-pass follows the obstruction.
  EXPECT_NEAR(dryPathLpf, 50.0f, 1e-4f);
  // One curve for both paths: the wet path has the dry path's volume.
  desc.uses[1] = 0;
  UseAttenuation(desc);
  obj->SetDryLevel(1.0f);
  // With obstruction, occlusion and dry level all neutral, nothing is left to tell the paths
  // apart, so the gains can be compared exactly.
  obj->SetObstructionOcclusion(0, 0.0f, 0.0f);
  Compute(0x4, true);
  EXPECT_EQ(dry[0].v[0], wet[0].v[0]);
}

TEST_F(Listener, MultiSourcesAddUpOnTheWetPathAsOnTheDryPath) {
  SndAttenuationDesc desc;
  desc.uses[0] = 0;
  desc.uses[1] = 1;
  desc.curves = {FallingCurve(100.0f, -40.0f), FallingCurve(100.0f, -20.0f)};
  UseAttenuation(desc);
  // Two sources in one place double the linear gain, and 20 * log10(2) = 6.0206. The dry path
  // comes to -3.01 - 20 + 6.02 = -16.99 dB.
  constexpr float kTwice = 6.0206f;
  Place({At(0, 0, 50), At(0, 0, 50)}, MultiPositionType_MultiSources);
  Compute(0xC, true);
  EXPECT_NEAR(GainDb(dry[0].v[0]), kHalf - 20.0f + kTwice, 0.05f);
  EXPECT_NEAR(GainDb(wet[0].v[0]), kHalf - 10.0f + kTwice, 0.05f);
  EXPECT_EQ(wet[0].v[SndSpeaker::Lfe], 0.0f);
  // The LFE channel is equal on both paths although their volume curves differ by 10 dB at this
  // distance.
  EXPECT_EQ(dry[1].v[SndSpeaker::Lfe], wet[1].v[SndSpeaker::Lfe]);
}

TEST_F(Listener, AUserDefinedVoiceGetsItsLfeWithTheDryLevelAndNoDryPathLowPass) {
  voice.positioningType = kSndPositioningUserDefined;
  obj->SetDryLevel(0.25f);
  params.lfe = -6.0f;
  Place({At(0, 0, 10)});
  Compute(0xC, true);
  EXPECT_NEAR(GainDb(wet[1].v[SndSpeaker::Lfe]), -6.0f, 0.05f);
  EXPECT_NEAR(dry[1].v[SndSpeaker::Lfe], wet[1].v[SndSpeaker::Lfe] * 0.25f, 1e-6f);
  EXPECT_EQ(dry[1].v[SndSpeaker::FrontLeft], 0.0f);
  EXPECT_EQ(dry[0].v[SndSpeaker::Lfe], 0.0f);
  // The scene starts this at -1, so 0 shows that the call wrote it.
  EXPECT_EQ(dryPathLpf, 0.0f);
}

// Slot 4 is the spread, held at 100 over the whole distance. Without it a source straight ahead
// leaves the rear speakers at 0, as the motion test below expects.
TEST_F(Listener, SpreadReachesTheRearAndKeepsThePower) {
  SndAttenuationDesc desc;
  desc.uses[4] = 0;
  desc.curves = {{0, {{0.0f, 100.0f, 4}, {100.0f, 100.0f, 4}}, 0}};
  UseAttenuation(desc);
  Place({At(0, 0, 10)});
  Compute(0x4);
  double power = 0.0;
  for (uint32_t s = 0; s < 5; ++s) {
    power += static_cast<double>(dry[0].v[s]) * dry[0].v[s];
  }
  EXPECT_NEAR(power, 1.0, 0.02);
  EXPECT_GT(dry[0].v[SndSpeaker::RearLeft], 0.1f);
  EXPECT_NEAR(dry[0].v[SndSpeaker::RearLeft], dry[0].v[SndSpeaker::RearRight], 1e-3f);
}

TEST_F(Listener, MotionPlayersKeepTheirListenersLevelAndPanGains) {
  UseAttenuation([] {
    SndAttenuationDesc d;
    d.uses[0] = 0;
    d.curves = {FallingCurve(100.0f, -40.0f)};
    return d;
  }());
  SndFeedbackVolumes block;
  // Player 0 is the one that should be fed. Player 1 follows listener 1, which is outside the
  // voice's mask of 1, and player 2 follows the right listener but is not active.
  block.playerListener[0] = 0;
  block.playerListener[1] = 1;
  block.playerListener[2] = 0;
  block.activePlayers = 0x3; // player 2 has no active device
  voice.feedback = &block;
  // The feedback mask is 0 after Init, so listener 0 has to be enabled for motion; it stays
  // enabled for audio, which the dry gain checked below depends on.
  CSndListener::SetListenerPipeline(0, true, true);
  Place({At(0, 0, 50)});
  Compute(0x4);
  EXPECT_NEAR(block.level[0], -20.0f, 1e-3f);
  EXPECT_EQ(block.level[1], kSndSilentDb);
  EXPECT_EQ(block.level[2], kSndSilentDb);
  // The pan gain is still 0.707 although the curve gives -20 dB here: that attenuation is kept
  // apart in `level`, for ComputeFeedbackVolumes to apply.
  EXPECT_NEAR(block.current[0][0].v[SndSpeaker::FrontLeft], kRoot, 2e-3f);
  EXPECT_EQ(block.current[0][0].v[SndSpeaker::RearLeft], 0.0f);
  EXPECT_EQ(block.current[2][0].v[SndSpeaker::FrontLeft], 0.0f);
  EXPECT_GT(dry[0].v[0], 0.0f);

  // A voice that plays a motion node feeds only the motion players.
  voice.isFeedbackVoice = true;
  Compute(0x4);
  EXPECT_EQ(dry[0].v[0], 0.0f);
  EXPECT_NEAR(block.level[0], -20.0f, 1e-3f);
}

// Mask 0x5 makes players 0 and 2 active. Player 0 comes to 0.5 * 0.1 * 0.501 * 2 = 0.05, and
// player 2 stays at 0.5 because its +6 dB cancels the -6 dB passed in.
TEST_F(Listener, FeedbackVolumesScaleEachPlayerAndTellWhetherAnyIsAudible) {
  SndFeedbackVolumes block;
  block.activePlayers = 0x5;
  block.normalization[0] = 2.0f;
  block.level[0] = -20.0f;
  block.level[2] = 6.0f; // above 0 dB: the inverse of the gain below it
  block.volume = -4.0f;
  block.busVolume = -4.0f;
  for (uint32_t p = 0; p < 4; ++p) {
    block.current[p][0].v[0] = 0.5f;
  }
  CSndListener::ComputeFeedbackVolumes(block, kSndPositioningGameDefined, -6.0f, nullptr, 1);
  const float minus6 = SndMath::dBToLin(-6.0f);
  EXPECT_NEAR(block.current[0][0].v[0], 0.5f * SndMath::dBToLin(-20.0f) * minus6 * 2.0f, 1e-5f);
  EXPECT_EQ(block.current[1][0].v[0], 0.5f); // no device: untouched
  EXPECT_NEAR(block.current[2][0].v[0], 0.5f / SndMath::dBToLin(-6.0f) * minus6, 1e-4f);
  EXPECT_FALSE(block.belowThreshold);

  // Another positioning copies the dry gains into player 0 and stops there.
  SndSpeakerVolumes dryGains[1];
  // About -120 dB, under the scene's threshold of -96.3 dB. The flag therefore turns true although
  // the first call left player 2 near 0.5.
  dryGains[0].v[1] = 1.0e-6f;
  // Asks for the old gains to be moved to `previous` before the new ones overwrite them, so the
  // 0.05 of the first call is expected there.
  block.keepPrevious = true;
  CSndListener::ComputeFeedbackVolumes(block, kSndPositioning2D, 0.0f, dryGains, 1);
  EXPECT_NEAR(block.previous[0][0].v[0], 0.5f * SndMath::dBToLin(-20.0f) * minus6 * 2.0f, 1e-5f);
  EXPECT_EQ(block.current[0][0].v[0], 0.0f);
  EXPECT_TRUE(block.belowThreshold);
}

// Mask 0x4 has no LFE channel and 0xC has one. So for 2D an LFE at 0 dB keeps the voice audible at
// a volume of -200 dB, but only when that channel exists.
TEST_F(Listener, BelowTheThresholdByVolumeFor2DAndByGainsOtherwise) {
  voice.positioningType = kSndPositioning2D;
  params.volume = -200.0f;
  params.lfe = 0.0f;
  EXPECT_TRUE(CSndListener::IsBelowThreshold(voice, params, 0x4, false));
  EXPECT_FALSE(CSndListener::IsBelowThreshold(voice, params, 0xC, false));

  voice.positioningType = kSndPositioningGameDefined;
  params.volume = 0.0f;
  params.lfe = -200.0f;
  Place({At(0, 0, 10)});
  EXPECT_FALSE(CSndListener::IsBelowThreshold(voice, params, 0x3, false));
  // With no listener there are no gains to add up, so the voice counts as below the threshold even
  // at a volume of 0 dB.
  voice.listenerMask = 0;
  EXPECT_TRUE(CSndListener::IsBelowThreshold(voice, params, 0x3F, true));
  voice.listenerMask = 1;
  SndAttenuationDesc desc;
  desc.uses[0] = 0;
  desc.curves = {FallingCurve(100.0f, -120.0f)};
  UseAttenuation(desc);
  // 90 of 100 along the curve gives -108 dB, under the -96.3 dB threshold.
  Place({At(0, 0, 90)});
  EXPECT_TRUE(CSndListener::IsBelowThreshold(voice, params, 0x3, false));
  // The threshold test leaves the voice's low-pass alone.
  EXPECT_EQ(params.lpf, 0.0f);
}

struct CallbackRecord {
  int calls = 0;
  uint32_t mask = 0;
  bool sends = false;
  bool wetGiven = false;
};

// Scales one dry gain and overwrites another, so the test can tell both that computed gains come
// in and that changes go back out. The ASSERT needs a void function and on failure leaves this
// callback, not the test.
void HalveFrontLeft(SndCallbackType type, SndCallbackInfo* info) {
  auto* matrix = static_cast<SndSpeakerVolumeMatrixCallbackInfo*>(info);
  auto* record = static_cast<CallbackRecord*>(info->pCookie);
  ASSERT_EQ(type, SndCallback_SpeakerVolumeMatrix);
  ++record->calls;
  record->mask = matrix->channelMask;
  record->sends = matrix->hasSends;
  record->wetGiven = matrix->pVolumesWet != nullptr;
  matrix->pVolumesDry[0].volumes[SndSpeaker::FrontLeft] *= 0.5f;
  matrix->pVolumesDry[1].volumes[SndSpeaker::FrontRight] = 0.25f;
}

TEST_F(Listener, TheGameChangesTheGainsThroughTheSpeakerVolumeCallback) {
  CSndPlayingMgr playing;
  ASSERT_EQ(playing.Init(), SND_Success);
  g_pPlayingMgr = &playing;
  CallbackRecord record;
  SndPlayingItemParams item;
  // The ID links the voice to this item and so to the callback and its cookie; voice.playingID
  // below has to match it.
  item.playingID = 41;
  ASSERT_EQ(playing.AddItem(item, HalveFrontLeft, &record, SndCallback_SpeakerVolumeMatrix, 9), SND_Success);
  voice.playingID = 41;
  voice.callbackFlags = SndCallback_SpeakerVolumeMatrix;
  // 45 degrees to the left, straight along row 2 of the default matrix, towards the front-left
  // speaker. The left channel is expected there at -3.01 dB, 0.707, which the callback halves to
  // 0.354.
  Place({At(-10, 0, 10)});
  Compute(0x3);
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.mask, 0x3u);
  EXPECT_FALSE(record.wetGiven);
  EXPECT_NEAR(dry[0].v[SndSpeaker::FrontLeft], 0.5f * SndMath::dBToLin(-3.0103f), 1e-3f);
  EXPECT_EQ(dry[1].v[SndSpeaker::FrontRight], 0.25f);
  EXPECT_EQ(dry[0].v[6], 0.0f);
  // Not asked for: no call.
  voice.callbackFlags = 0;
  Compute(0x3, true);
  EXPECT_EQ(record.calls, 1);
  voice.callbackFlags = SndCallback_SpeakerVolumeMatrix;
  Compute(0x3, true);
  EXPECT_EQ(record.calls, 2);
  EXPECT_TRUE(record.sends);
  EXPECT_TRUE(record.wetGiven);
  // The manager is a local of this test, so the global pointer is cleared before it is terminated
  // and destroyed.
  g_pPlayingMgr = nullptr;
  playing.Term();
}

} // namespace
