// Positioned voices through the listeners: a table of scenes and the level (dB) each
// speaker gets of the voice's first channel, with the low-pass the voice ends up with.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

#include "ListenerSceneSupport.h"

namespace {

using quill::test::At;
using quill::test::Facing;
using quill::test::GainDb;
using quill::tools::FallingCurve;
using quill::tools::SndAttenuationDesc;

// An expected level at or below this is checked as a gain of exactly 0, not compared in decibels.
constexpr float S = kSndSilentDb; // a speaker the channel does not reach
// Has two uses: as an expected low-pass it means "do not check", and as a curve or cone value it
// is the bad input itself.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kHalf = -3.0103f; // half the power
// A channel spread evenly over four speakers has a gain of 0.5 in each, which is -6.02 dB. Rows
// that write -6 for it pass within the test's tolerance of 0.05 dB.
constexpr float kQuarter = -6.0206f;

// The scene's attenuation: 0 dB at 0 falling to -40 dB at 100, linear in dB.
SndAttenuationDesc Falling() {
  SndAttenuationDesc desc;
  // `uses` maps a purpose to an index into `curves`. Slot 0 is the volume over distance; scenes
  // that add a low-pass curve set slot 3 to 1 and must push that curve second.
  desc.uses[0] = 0;
  desc.curves = {FallingCurve(100.0f, -40.0f)};
  return desc;
}

// Sets no distance curve, so a scene using it shows the effect of the cone alone. The angles are
// full ones: 90 reaches 45 degrees to either side of the source's front.
SndAttenuationDesc Cone(float innerDegrees, float outerDegrees, float outsideVolume = -20.0f,
                        float lowPass = 50.0f) {
  SndAttenuationDesc desc;
  desc.cone = true;
  desc.innerAngle = innerDegrees;
  desc.outerAngle = outerDegrees;
  desc.outsideVolume = outsideVolume;
  desc.lowPass = lowPass;
  return desc;
}

struct Scene3DCase {
  const char* name;
  // Gets the running fixture itself and is called before the levels are computed, so a scene can
  // change the voice, the object and the listeners.
  std::function<void(quill::test::ListenerScene&)> setup;
  // 0x4 is a single centre channel. 0xC adds the LFE channel, whose record is then number 1.
  uint32_t channelMask;
  uint32_t record; // which input channel's record is checked
  float db[6];     // front left, front right, centre, rear left, rear right, LFE
  float lpf;       // the voice's low-pass afterwards (it starts at 10), kAny unchecked
};

// GoogleTest finds this by argument-dependent lookup. Without it, a failing row would be printed
// as the raw bytes of the struct.
void PrintTo(const Scene3DCase& c, std::ostream* os) {
  *os << c.name;
}

class Scene3D : public quill::test::ListenerScene, public ::testing::WithParamInterface<Scene3DCase> {};

TEST_P(Scene3D, GivesEachSpeakerItsLevel) {
  const Scene3DCase& c = GetParam();
  // Set before the setup runs, so that every scene starts from 10 and an expected 10 means that
  // nothing raised the low-pass.
  params.lpf = 10.0f;
  // A failed ASSERT inside a setup only leaves the lambda. The levels are still computed and
  // checked, so the first failure reported is the one to read.
  c.setup(*this);
  Compute(c.channelMask);
  for (uint32_t s = 0; s < 6; ++s) {
    const float got = GainDb(dry[c.record].v[s]);
    ASSERT_TRUE(std::isfinite(dry[c.record].v[s])) << "speaker " << s;
    if (c.db[s] <= S) {
      // Exact zero rather than a very low level, so that even a tiny leak into a speaker that
      // should be silent fails.
      EXPECT_EQ(dry[c.record].v[s], 0.0f) << "speaker " << s << " at " << got << " dB";
    } else {
      EXPECT_NEAR(got, c.db[s], 0.05f) << "speaker " << s;
    }
  }
  // The scenes describe six speakers; the two remaining entries of the record must stay untouched
  // at zero.
  EXPECT_EQ(dry[c.record].v[6], 0.0f);
  EXPECT_EQ(dry[c.record].v[7], 0.0f);
  ASSERT_TRUE(std::isfinite(params.lpf));
  if (!std::isnan(c.lpf)) {
    EXPECT_NEAR(params.lpf, c.lpf, 0.01f);
  }
}

using Scene = quill::test::ListenerScene;

// Unless a scene turns or moves it, listener 0 stands at the origin and faces +z with +x to its
// right. A source straight ahead shares its power between the front pair, -3.01 dB each, and one
// on a diagonal is in a single corner at 0 dB. The centre speaker is expected silent in every row.
INSTANTIATE_TEST_SUITE_P(
    Listeners, Scene3D,
    ::testing::Values(
        Scene3DCase{"Ahead", [](Scene& s) { s.Place({At(0, 0, 10)}); }, 0x4, 0, {kHalf, kHalf, S, S, S, S}, 10.0f},
        Scene3DCase{"FrontLeftCorner", [](Scene& s) { s.Place({At(-10, 0, 10)}); }, 0x4, 0, {0, S, S, S, S, S}, 10.0f},
        Scene3DCase{"FrontRightCorner", [](Scene& s) { s.Place({At(10, 0, 10)}); }, 0x4, 0, {S, 0, S, S, S, S}, 10.0f},
        Scene3DCase{"RearLeftCorner", [](Scene& s) { s.Place({At(-10, 0, -10)}); }, 0x4, 0, {S, S, S, 0, S, S}, 10.0f},
        Scene3DCase{"RearRightCorner", [](Scene& s) { s.Place({At(10, 0, -10)}); }, 0x4, 0, {S, S, S, S, 0, S}, 10.0f},
        Scene3DCase{"Behind", [](Scene& s) { s.Place({At(0, 0, -10)}); }, 0x4, 0, {S, S, S, kHalf, kHalf, S}, 10.0f},
        // Far enough off that the square of a coordinate is past the largest float.
        Scene3DCase{"AheadFarOff", [](Scene& s) { s.Place({At(0, 0, 1e20f)}); }, 0x4, 0, {kHalf, kHalf, S, S, S, S},
                    10.0f},
        Scene3DCase{"FrontRightCornerFarOff", [](Scene& s) { s.Place({At(1e20f, 0, 1e20f)}); }, 0x4, 0,
                    {S, 0, S, S, S, S}, 10.0f},
        Scene3DCase{"RearLeftCornerFarOff", [](Scene& s) { s.Place({At(-1e20f, 0, -1e20f)}); }, 0x4, 0,
                    {S, S, S, 0, S, S}, 10.0f},
        Scene3DCase{"AtTheListener", [](Scene& s) { s.Place({At(0, 0, 0)}); }, 0x4, 0,
                    {-6, -6, S, -6, -6, S}, 10.0f},
        Scene3DCase{"ListenerMaskZeroIsSilentWithLowPass100",
                    [](Scene& s) {
                      s.Place({At(0, 0, 10)});
                      // With no listener the voice is silent and its low-pass goes to 100, the
                      // only sign besides the gains that nobody hears it.
                      s.voice.listenerMask = 0;
                    },
                    0x4, 0, {S, S, S, S, S, S}, 100.0f},
        Scene3DCase{"FrontEqualToTopLosesTheFront",
                    [](Scene& s) {
                      // Front and top both along +y have a cross product of zero, so no right-hand
                      // direction can be formed. The source is then spread over the four corners,
                      // as if it stood at the listener.
                      ASSERT_EQ(CSndListener::SetPosition(0, Facing({0, 1, 0})), SND_Success);
                      s.Place({At(0, 0, 10)});
                    },
                    0x4, 0, {-6, -6, S, -6, -6, S}, 10.0f},
        Scene3DCase{"NoAttenuationIsZeroDbAndLeavesTheLowPass", [](Scene& s) { s.Place({At(0, 0, 90)}); }, 0x4, 0,
                    {kHalf, kHalf, S, S, S, S}, 10.0f},
        Scene3DCase{"DistanceCurveAndLowPassCurve",
                    [](Scene& s) {
                      SndAttenuationDesc desc = Falling();
                      desc.uses[3] = 1;
                      // At distance 50 this line from 0 to 80 gives 40. The voice began at 10 and
                      // ends at 40, not 50, so the larger value is kept and the two are not added.
                      desc.curves.push_back({0, {{0.0f, 0.0f, 4}, {100.0f, 80.0f, 4}}, 0});
                      s.UseAttenuation(desc);
                      s.Place({At(0, 0, 50)});
                    },
                    0x4, 0, {kHalf - 20, kHalf - 20, S, S, S, S}, 40.0f},
        // A low-pass curve that comes to no number filters nothing, rather than fully.
        Scene3DCase{"LowPassCurveOfNoNumber",
                    [](Scene& s) {
                      SndAttenuationDesc desc = Falling();
                      desc.uses[3] = 1;
                      // Interpolating towards an end that is no number gives no number, and the
                      // voice's own 10 has to survive that. The volume curve next to it still
                      // takes off its 20 dB.
                      desc.curves.push_back({0, {{0.0f, 0.0f, 4}, {100.0f, kAny, 4}}, 0});
                      s.UseAttenuation(desc);
                      s.Place({At(0, 0, 50)});
                    },
                    0x4, 0, {kHalf - 20, kHalf - 20, S, S, S, S}, 10.0f},
        // A line from minus infinity stands at the level of its end at any distance.
        Scene3DCase{"LowPassCurveFromMinusInfinity",
                    [](Scene& s) {
                      SndAttenuationDesc desc = Falling();
                      desc.uses[3] = 1;
                      desc.curves.push_back({0, {{-kInf, 0.0f, 4}, {100.0f, 80.0f, 4}}, 0});
                      s.UseAttenuation(desc);
                      s.Place({At(0, 0, 50)});
                    },
                    0x4, 0, {kHalf - 20, kHalf - 20, S, S, S, S}, 80.0f},
        Scene3DCase{"VolumeAboveZeroIsNotAdded",
                    [](Scene& s) {
                      // The corner position gives 0 dB by itself, so a boost that got through
                      // would show as +6.
                      s.params.volume = 6.0f;
                      s.Place({At(-10, 0, 10)});
                    },
                    0x4, 0, {0, S, S, S, S, S}, 10.0f},
        Scene3DCase{"VolumeBelowZeroIsAdded",
                    [](Scene& s) {
                      s.params.volume = -6.0f;
                      s.Place({At(-10, 0, 10)});
                    },
                    0x4, 0, {-6, S, S, S, S, S}, 10.0f},
        Scene3DCase{"LfeChannelReachesOnlyTheLfeSpeaker",
                    [](Scene& s) {
                      // The LFE speaker's level is the voice's own -10; the position, which would
                      // take 3 dB off a main channel, plays no part in it.
                      s.params.lfe = -10.0f;
                      s.Place({At(0, 0, 10)});
                    },
                    0xC, 1, {S, S, S, S, S, -10}, 10.0f},
        Scene3DCase{"MainChannelNeverReachesTheLfeSpeaker", [](Scene& s) { s.Place({At(0, 0, 0)}); }, 0xC, 0,
                    {-6, -6, S, -6, -6, S}, 10.0f},
        Scene3DCase{"SinglePositionModeTakesTheFirstPosition",
                    [](Scene& s) {
                      s.UseAttenuation(Falling());
                      // The second position is nearer and would give -10 dB by the curve; the
                      // expected -20 shows that it is ignored.
                      s.Place({At(0, 0, 50), At(0, 0, 25)});
                    },
                    0x4, 0, {kHalf - 20, kHalf - 20, S, S, S, S}, 10.0f},
        Scene3DCase{"MultiSourcesAddUp",
                    [](Scene& s) {
                      s.UseAttenuation(Falling());
                      // Gains are added, not powers: two equal sources double the gain, which is
                      // +6.02 dB, so each front speaker gets -3.01 - 20 + 6.02 = -16.99 dB.
                      s.Place({At(0, 0, 50), At(0, 0, 50)}, MultiPositionType_MultiSources);
                    },
                    0x4, 0, {kHalf - 20 + 6.0206f, kHalf - 20 + 6.0206f, S, S, S, S}, 10.0f},
        // Three sources ahead add up to more than twice the gain of one, which the full
        // volume then holds.
        Scene3DCase{"MultiSourcesAddUpPastTwiceTheGainOfOne",
                    [](Scene& s) {
                      // 3 * 0.7071 is a gain of about 2.12, or +6.5 dB, which is held at 0 dB.
                      s.Place({At(0, 0, 10), At(0, 0, 10), At(0, 0, 10)}, MultiPositionType_MultiSources);
                    },
                    0x4, 0, {0, 0, S, S, S, S}, 10.0f},
        Scene3DCase{"MultiSourcesPastTwiceTheGainOfOneUnderAVolumeBelowZero",
                    [](Scene& s) {
                      // The same three sources with room above them: -3.01 - 20 + 9.54 is about
                      // -13.47 dB, so the sum shows in full. It would come out lower if each pair
                      // were limited to twice the gain of one.
                      s.params.volume = -20.0f;
                      s.Place({At(0, 0, 10), At(0, 0, 10), At(0, 0, 10)}, MultiPositionType_MultiSources);
                    },
                    0x4, 0, {kHalf - 20 + 9.5424f, kHalf - 20 + 9.5424f, S, S, S, S}, 10.0f},
        Scene3DCase{"MultiDirectionsKeepTheLoudest",
                    [](Scene& s) {
                      s.UseAttenuation(Falling());
                      // The loudest is picked for each speaker on its own. The sources ahead give
                      // both front speakers -23.01 and -13.01 dB. The third, at a distance of
                      // 14.14, gives front left alone -5.66 dB. Front left therefore takes the
                      // third source and front right the second.
                      s.Place({At(0, 0, 50), At(0, 0, 25), At(-10, 0, 10)}, MultiPositionType_MultiDirections);
                    },
                    0x4, 0, {-5.6569f, kHalf - 10, S, S, S, S}, 10.0f},
        Scene3DCase{"TwoListenersKeepTheLouder",
                    [](Scene& s) {
                      s.UseAttenuation(Falling());
                      // This listener is 10 from the source and loses 4 dB, while listener 0 is 50
                      // away and loses 20. The result is the louder one alone, without the other
                      // added.
                      ASSERT_EQ(CSndListener::SetPosition(1, Facing({0, 0, 1}, {0, 1, 0}, {0, 0, 40})), SND_Success);
                      s.voice.listenerMask = 0x3;
                      s.Place({At(0, 0, 50)});
                    },
                    0x4, 0, {kHalf - 4, kHalf - 4, S, S, S, S}, 10.0f},
        Scene3DCase{"ListenerOutOfTheAudioPipelineIsNotHeard",
                    [](Scene& s) {
                      ASSERT_EQ(CSndListener::SetPosition(1, Facing({0, 0, 1}, {0, 1, 0}, {0, 0, 40})), SND_Success);
                      // The same scene as the row before with listener 1 taken out: the level
                      // falls back to the -20 dB of listener 0, although the voice's mask still
                      // names both.
                      CSndListener::SetListenerPipeline(1, false, false);
                      s.UseAttenuation(Falling());
                      s.voice.listenerMask = 0x3;
                      s.Place({At(0, 0, 50)});
                    },
                    0x4, 0, {kHalf - 20, kHalf - 20, S, S, S, S}, 10.0f},
        Scene3DCase{"ListenerScalingDividesTheDistance",
                    [](Scene& s) {
                      s.UseAttenuation(Falling());
                      CSndListener::SetScalingFactor(0, 2.0f);
                      // 100 / 2 is 50, where the curve stands at -20 dB.
                      s.Place({At(0, 0, 100)});
                    },
                    0x4, 0, {kHalf - 20, kHalf - 20, S, S, S, S}, 10.0f},
        Scene3DCase{"ListenerAndObjectScalingMultiply",
                    [](Scene& s) {
                      s.UseAttenuation(Falling());
                      CSndListener::SetScalingFactor(0, 2.0f);
                      s.obj->SetAttenuationScalingFactor(2.0f);
                      // The two factors make 4, so the curve is read at 25 and gives -10 dB.
                      s.Place({At(0, 0, 100)});
                    },
                    0x4, 0, {kHalf - 10, kHalf - 10, S, S, S, S}, 10.0f},
        Scene3DCase{"TurnedListener",
                    [](Scene& s) {
                      // Without the turn this source would be in the front right corner, so the
                      // expected front left proves that the listener's orientation is used.
                      ASSERT_EQ(CSndListener::SetPosition(0, Facing({1, 0, 0})), SND_Success);
                      s.Place({At(10, 0, 10)}); // ahead and to the left of a listener facing +x
                    },
                    0x4, 0, {0, S, S, S, S, S}, 10.0f},
        Scene3DCase{"NotSpatializedHearsTheSpeakerOffsets",
                    [](Scene& s) {
                      SndGameSpeakerVolumes offsets;
                      offsets.volumes[0] = -3.0f;
                      offsets.volumes[1] = -12.0f;
                      // An offset of -100 dB has to come out as a gain of exactly 0, like a
                      // speaker the channel does not reach.
                      offsets.volumes[2] = -100.0f;
                      offsets.volumes[3] = -100.0f;
                      offsets.volumes[4] = -100.0f;
                      ASSERT_EQ(CSndListener::SetSpatialization(0, false, &offsets), SND_Success);
                      // Panned, this position would sound in the rear right corner only, so the
                      // expected front levels can come from the offsets alone.
                      s.Place({At(10, 0, -10)});
                    },
                    0x4, 0, {-3, -12, S, S, S, S}, 10.0f},
        Scene3DCase{"NotPannedIsCentred",
                    [](Scene& s) {
                      s.voice.positioningFlags = 0;
                      s.Place({At(10, 0, -10)});
                    },
                    0x4, 0, {kQuarter, kQuarter, S, kQuarter, kQuarter, S}, 10.0f},
        Scene3DCase{"ObstructionAndOcclusionCurves",
                    [](Scene& s) {
                      s.SetEnvironmentCurve(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume, -20.0f);
                      s.SetEnvironmentCurve(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::Volume, -10.0f);
                      s.SetEnvironmentCurve(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::LowPass, 60.0f);
                      // The obstruction of 0.5 is stored as 127 of 255, so its curve gives -20 *
                      // 127 / 255 = -9.96 dB instead of -10. The full occlusion adds -10 dB and a
                      // low-pass of 60.
                      s.obj->SetObstructionOcclusion(0, 0.5f, 1.0f); // 127 and 255 of 255
                      s.Place({At(0, 0, 10)});
                    },
                    0x4, 0, {kHalf - 9.9608f - 10, kHalf - 9.9608f - 10, S, S, S, S}, 60.0f},
        // Obstruction and occlusion volume curves that come to no number count as 0 dB,
        // and ones that come to an infinity stop at the decibel scale's end.
        Scene3DCase{"ObstructionAndOcclusionCurvesOfNoNumber",
                    [](Scene& s) {
                      s.SetEnvironmentCurve(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume, kAny);
                      s.SetEnvironmentCurve(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::Volume, kAny);
                      s.obj->SetObstructionOcclusion(0, 0.5f, 1.0f);
                      s.Place({At(0, 0, 10)});
                    },
                    0x4, 0, {kHalf, kHalf, S, S, S, S}, 10.0f},
        Scene3DCase{"ObstructionCurveToMinusInfinityIsSilent",
                    [](Scene& s) {
                      s.SetEnvironmentCurve(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume, -kInf);
                      // Only half obstructed and still silent. The low-pass stays at 10, unlike
                      // the voice without a listener, which goes to 100.
                      s.obj->SetObstructionOcclusion(0, 0.5f, 0.0f);
                      s.Place({At(0, 0, 10)});
                    },
                    0x4, 0, {S, S, S, S, S, S}, 10.0f},
        Scene3DCase{"UserDefinedWithoutPanning",
                    [](Scene& s) {
                      s.voice.positioningType = kSndPositioningUserDefined;
                      s.voice.positioningFlags = 0;
                      s.Place({At(10, 0, 10)});
                    },
                    0x4, 0, {kQuarter, kQuarter, S, kQuarter, kQuarter, S}, 10.0f},
        Scene3DCase{"UserDefinedPannedInTheFrameAlone",
                    [](Scene& s) {
                      s.voice.positioningType = kSndPositioningUserDefined;
                      // A user-defined position does not need a listener to be heard. With the
                      // mask at 0 the turned listener 0 does not count either, so the source stays
                      // front right.
                      s.voice.listenerMask = 0;
                      ASSERT_EQ(CSndListener::SetPosition(0, Facing({1, 0, 0})), SND_Success);
                      s.Place({At(10, 0, 10)});
                    },
                    0x4, 0, {S, 0, S, S, S, S}, 10.0f},
        Scene3DCase{"UserDefinedPannedInTheListenersFrame",
                    [](Scene& s) {
                      s.voice.positioningType = kSndPositioningUserDefined;
                      ASSERT_EQ(CSndListener::SetPosition(0, Facing({1, 0, 0}, {0, 1, 0}, {50, 0, 50})),
                                SND_Success);
                      // In the turned frame, +x is ahead and +z is to the left, which makes this
                      // front left.
                      s.Place({At(10, 0, 10)}); // relative to the listener: its position does not count
                    },
                    0x4, 0, {0, S, S, S, S, S}, 10.0f},
        Scene3DCase{"UserDefinedListenerRelativeIgnoresTheListenersTurn",
                    [](Scene& s) {
                      s.voice.positioningType = kSndPositioningUserDefined;
                      // The listener is in the mask and turned as in the row before, but this flag
                      // keeps the position in the listener's own frame, so the source stays front
                      // right.
                      s.voice.positioningFlags = kSndSpatialPan | kSndSpatialListenerRelative;
                      ASSERT_EQ(CSndListener::SetPosition(0, Facing({1, 0, 0})), SND_Success);
                      s.Place({At(10, 0, 10)});
                    },
                    0x4, 0, {S, 0, S, S, S, S}, 10.0f},
        Scene3DCase{"UserDefinedWithoutPositionIsAhead",
                    [](Scene& s) { s.voice.positioningType = kSndPositioningUserDefined; }, 0x4, 0,
                    {kHalf, kHalf, S, S, S, S}, 10.0f},
        Scene3DCase{"BoundGameObjectSoundsJustAheadOfItsListener",
                    [](Scene& s) {
                      ASSERT_EQ(CSndListener::SetPosition(0, Facing({-1, 0, 0}, {0, 1, 0}, {5, 0, 5})), SND_Success);
                      s.UseAttenuation(Falling());
                      // The position has to be read after the listener has been moved. The curve
                      // falls 0.4 dB per unit and the tolerance is 0.05 dB, so the bound position
                      // must lie within about 0.12 of the listener. It may not coincide with it,
                      // or the voice would be spread over four speakers at -6 dB.
                      s.Place({CSndListener::GetBoundPosition(0)});
                    },
                    0x4, 0, {kHalf, kHalf, S, S, S, S}, 10.0f},
        Scene3DCase{"ConeAtDistanceZeroDoesNotAttenuate",
                    [](Scene& s) {
                      s.UseAttenuation(Cone(30, 60));
                      // At distance zero there is no direction from the source to the listener to
                      // compare with the cone, so neither the -20 dB nor the low-pass of 50 is
                      // applied.
                      s.Place({At(0, 0, 0, {0, 0, 1})});
                    },
                    0x4, 0, {-6, -6, S, -6, -6, S}, 10.0f},
        Scene3DCase{"ConeEqualAnglesInside",
                    [](Scene& s) {
                      s.UseAttenuation(Cone(90, 90));
                      const float a = 44.0f * 0.017453292f;
                      // At an angle of 0 this front points at the listener, along -z. Turned by 44
                      // degrees it keeps the listener just inside the half-angle of 45.
                      s.Place({At(0, 0, 10, {std::sin(a), 0, -std::cos(a)})});
                    },
                    0x4, 0, {kHalf, kHalf, S, S, S, S}, 10.0f},
        Scene3DCase{"ConeEqualAnglesOutside",
                    [](Scene& s) {
                      // Equal angles leave no slope between inside and outside, and an
                      // interpolation over that width would divide by zero. At 46 degrees the full
                      // -20 dB and the low-pass of 50 apply at once.
                      s.UseAttenuation(Cone(90, 90));
                      const float a = 46.0f * 0.017453292f;
                      s.Place({At(0, 0, 10, {std::sin(a), 0, -std::cos(a)})});
                    },
                    0x4, 0, {kHalf - 20, kHalf - 20, S, S, S, S}, 50.0f},
        Scene3DCase{"ConeHalfwayBetweenItsAngles",
                    [](Scene& s) {
                      s.UseAttenuation(Cone(60, 120)); // half-angles 30 and 60 degrees
                      const float a = 45.0f * 0.017453292f;
                      // 45 lies halfway between the half-angles 30 and 60, so half of each outside
                      // value applies: -10 dB and a low-pass of 25.
                      s.Place({At(0, 0, 10, {std::sin(a), 0, -std::cos(a)})});
                    },
                    0x4, 0, {kHalf - 10, kHalf - 10, S, S, S, S}, 25.0f},
        // A bank's cone values that are no numbers: no cone volume nor low-pass, inside or out.
        Scene3DCase{"ConeOfNoNumbersInside",
                    [](Scene& s) {
                      s.UseAttenuation(Cone(90, 90, kAny, kAny));
                      s.Place({At(0, 0, 10)});
                    },
                    0x4, 0, {kHalf, kHalf, S, S, S, S}, 10.0f},
        Scene3DCase{"ConeOfNoNumbersOutside",
                    [](Scene& s) {
                      // The volume that is no number counts as 0 dB, while the infinite low-pass
                      // is held at 100, the top of its range.
                      s.UseAttenuation(Cone(90, 90, kAny, std::numeric_limits<float>::infinity()));
                      // The source faces +z, straight away from the listener, and so is 180
                      // degrees off, far outside the 45 of the cone.
                      s.Place({At(0, 0, 10, {0, 0, 1})});
                    },
                    0x4, 0, {kHalf, kHalf, S, S, S, S}, 100.0f},
        // Silence outside the cone, however deep the bank says it, is silence there only.
        Scene3DCase{"ConeSilentOutsideInside",
                    [](Scene& s) {
                      // Inside the cone the share of the outside volume is 0, and 0 times minus
                      // infinity is no number. A plain blend would carry that into the gains,
                      // where the finiteness check would catch it.
                      s.UseAttenuation(Cone(90, 90, -std::numeric_limits<float>::infinity(), 0.0f));
                      s.Place({At(0, 0, 10)});
                    },
                    0x4, 0, {kHalf, kHalf, S, S, S, S}, 10.0f},
        Scene3DCase{"ConeSilentOutsideOutside",
                    [](Scene& s) {
                      // The outside low-pass of 0 does not pull the voice's own 10 down, since the
                      // larger of the two is kept.
                      s.UseAttenuation(Cone(90, 90, -std::numeric_limits<float>::infinity(), 0.0f));
                      s.Place({At(0, 0, 10, {0, 0, 1})});
                    },
                    0x4, 0, {S, S, S, S, S, S}, 10.0f}),
    [](const ::testing::TestParamInfo<Scene3DCase>& info) { return std::string(info.param.name); });

} // namespace
