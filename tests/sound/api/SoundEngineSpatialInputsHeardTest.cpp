// What the listeners make of numbers from outside, heard through the whole engine: an
// attenuation written as an authoring tool may write it (curves that reach infinity or
// hold no number, cones), a 3D path, and the positions and facings a game hands over.
// One positioned sound of looping mono DC plays on the master; the sides of the output
// are read from the capture sink and held against levels worked out by hand from the
// pan (a point source takes -3 dB on each of the two speakers beside it) and the stereo
// fold of the mixer (a side takes its front speaker whole and half the power of its rear
// speaker and of the centre).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/PlayedBank.h"
#include "support/sound/SndPositions.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndNodeBaseWriter.h"
#include "tools/sound/SndNodePositioningWriter.h"
#include "tools/sound/SndObjectItems.h"
#include "tools/sound/SndSoundItems.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 14;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kAttenuation = 300;
constexpr SndUniqueID kMedium = 500;
constexpr SndUniqueID kSound = 70;
constexpr SndUniqueID kAction = 80;
constexpr SndUniqueID kEvent = 90;
constexpr SndGameObjectID kEmitter = 2;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The DC's level, and what reaches a side in each place.
constexpr float kLevel = 8192.0f / 32768.0f;
constexpr float kSide = 1.2247449f; // sqrt(1 + 1/2): a front and a rear speaker at equal gains
constexpr float kTolerance = 0.002f;

// A gain in dB as the engine makes it linear: never above 1.
float Gain(float db) {
  return db >= 0.0f ? 1.0f : std::pow(10.0f, db / 20.0f);
}

// The sound straight ahead at `db`: the two front speakers at -3 dB, one on each side.
float AheadAt(float db) {
  return kLevel * Gain(-3.0103f + db);
}

// The sound to the right at `db`: the front and rear right speakers at -3 dB each.
float RightAt(float db) {
  return kLevel * Gain(-3.0103f + db) * kSide;
}

// The sound straight behind at `db`: each side has half the power of its rear speaker.
float BehindAt(float db) {
  return kLevel * Gain(-3.0103f + db) * 0.70710678f;
}

// The master, the attenuation when there is one, and a positioned sound on the master
// played by one event.
qt::SndBankWriter SpatialBank(const qt::SndPositioningDesc& positioning,
                              const qt::SndAttenuationDesc* attenuation,
                              const std::vector<qt::SndNodeCurveDesc>& curves) {
  const ::tools::SampleMedia dc = DcSamples(1, 48000, 4800, 8192);
  qt::SndBankWriter writer = BankWithHeader(kBank);
  const BankMedia written = WriteBankMedia(writer, {{kMedium, ::tools::WritePcmMedia(dc), 0}});
  qt::SndSoundDesc sound;
  sound.source = written.Source(0, kBank);
  sound.node.outputBusID = kMaster;
  sound.node.positioning = qt::PositioningPart(positioning);
  sound.node.curves = curves;
  sound.loopCount = 0; // endless
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{})};
  if (attenuation != nullptr) {
    items.push_back(qt::AttenuationItem(kAttenuation, *attenuation));
  }
  items.push_back(qt::SoundItem(kSound, sound));
  AddPlayEvent(items, kEvent, kAction, kSound, kBank);
  writer.Hierarchy(items);
  return writer;
}

// A cone whose inner angle is 90 degrees and outer 180, -20 dB outside.
qt::SndAttenuationDesc QuarterCone() {
  qt::SndAttenuationDesc desc;
  desc.cone = true;
  desc.innerAngle = 90.0f;
  desc.outerAngle = 180.0f;
  desc.outsideVolume = -20.0f;
  desc.lowPass = 0.0f;
  return desc;
}

class SpatialHeard : public EngineOverFolderFixture {
protected:
  void Start(const qt::SndPositioningDesc& positioning, const qt::SndAttenuationDesc* attenuation,
             const std::vector<qt::SndNodeCurveDesc>& curves = {}) {
    ASSERT_NO_FATAL_FAILURE(StartWithBank(SpatialBank(positioning, attenuation, curves), kBank, kEmitter));
    FramesFromTheTest();
  }

  // Plays the sound where the emitter stands and lets it settle.
  Sides PlayAt(const SndSoundPosition& position) {
    EXPECT_EQ(SND::SoundEngine::SetPosition(kEmitter, position), SND_Success);
    EXPECT_NE(SND::SoundEngine::PostEvent(kEvent, kEmitter), 0u);
    return Settled();
  }
};

// ---- attenuation curves whose values are no finite number ------------------------------

struct CurveCase {
  const char* name;
  std::vector<qt::SndCurvePointDesc> points;
  float left;
  float right;
};

void PrintTo(const CurveCase& c, std::ostream* os) {
  *os << c.name;
}

class CurveOfNoNumber : public SpatialHeard, public ::testing::WithParamInterface<CurveCase> {};

// The distance curve is met halfway between its points, 50 to the right. A value past
// the engine's decibel scale is held at its end, one that is no number counts as 0 dB,
// and a speaker the pan does not reach stays silent whatever the curve adds: a sound to
// the right is never heard on the left.
TEST_P(CurveOfNoNumber, IsHeldToTheScaleAndLeavesTheOtherSideSilent) {
  const CurveCase& c = GetParam();
  qt::SndAttenuationDesc attenuation;
  attenuation.uses[0] = 0; // the dry volume
  qt::SndAttenuationCurveDesc curve;
  curve.points = c.points;
  attenuation.curves = {curve};
  ASSERT_NO_FATAL_FAILURE(Start(qt::GameDefinedPositioning(kAttenuation), &attenuation));
  const Sides heard = PlayAt(At(50.0f, 0.0f, 0.0f));
  EXPECT_TRUE(AllFinite());
  EXPECT_NEAR(heard.left, c.left, kTolerance);
  EXPECT_NEAR(heard.right, c.right, kTolerance);
}

const CurveCase kCurves[] = {
    {"EndsAtPlusInfinity", {{0.0f, 0.0f, 4}, {100.0f, kInf, 4}}, 0.0f, RightAt(96.3f)},
    {"EndsFarAboveTheScale", {{0.0f, 0.0f, 4}, {100.0f, 200.0f, 4}}, 0.0f, RightAt(96.3f)},
    {"EndsAtNoNumber", {{0.0f, 0.0f, 4}, {100.0f, kNaN, 4}}, 0.0f, RightAt(0.0f)},
    // A point at a distance of no number is left out: the other holds its level.
    {"StartsAtADistanceOfNoNumber", {{kNaN, 0.0f, 4}, {100.0f, -40.0f, 4}}, 0.0f, RightAt(-40.0f)},
    {"AllAtADistanceOfNoNumber", {{kNaN, -40.0f, 4}, {kNaN, -40.0f, 4}}, 0.0f, RightAt(-40.0f)},
    // Every distance lies infinitely far from minus infinity and a finite way from 100:
    // the line stands at the level of its end.
    {"StartsAtMinusInfinity", {{-kInf, 0.0f, 4}, {100.0f, -40.0f, 4}}, 0.0f, RightAt(-40.0f)},
    {"EndsAtMinusInfinity", {{0.0f, 0.0f, 4}, {100.0f, -kInf, 4}}, 0.0f, 0.0f},
    {"Finite", {{0.0f, 0.0f, 4}, {100.0f, -40.0f, 4}}, 0.0f, RightAt(-20.0f)},
};

INSTANTIATE_TEST_SUITE_P(Curves, CurveOfNoNumber, ::testing::ValuesIn(kCurves),
                         [](const ::testing::TestParamInfo<CurveCase>& info) {
                           return std::string(info.param.name);
                         });

// A curve as a tool may write it, its points out of order: read in order of distance,
// the level follows the curve at 50 rather than jump to whichever point comes first.
class CurveOutOfOrder : public CurveOfNoNumber {};

TEST_P(CurveOutOfOrder, IsReadInOrderOfDistance) {
  const CurveCase& c = GetParam();
  qt::SndAttenuationDesc attenuation;
  attenuation.uses[0] = 0;
  qt::SndAttenuationCurveDesc curve;
  curve.points = c.points;
  attenuation.curves = {curve};
  ASSERT_NO_FATAL_FAILURE(Start(qt::GameDefinedPositioning(kAttenuation), &attenuation));
  const Sides heard = PlayAt(At(50.0f, 0.0f, 0.0f));
  EXPECT_NEAR(heard.left, c.left, kTolerance);
  EXPECT_NEAR(heard.right, c.right, kTolerance);
}

const CurveCase kOrders[] = {
    {"LastFirst", {{100.0f, -40.0f, 4}, {50.0f, -10.0f, 4}, {0.0f, 0.0f, 4}}, 0.0f, RightAt(-10.0f)},
    {"MiddleLast", {{0.0f, 0.0f, 4}, {100.0f, -40.0f, 4}, {75.0f, -10.0f, 4}}, 0.0f, RightAt(-20.0f / 3.0f)},
    // Two points at 50 make a step; at 50 itself the first of them holds.
    {"StepReversed",
     {{100.0f, -40.0f, 4}, {50.0f, -30.0f, 4}, {50.0f, -10.0f, 4}, {0.0f, 0.0f, 4}},
     0.0f,
     RightAt(-30.0f)},
    {"DistanceOfNoNumberBetween",
     {{0.0f, 0.0f, 4}, {kNaN, -90.0f, 4}, {100.0f, -40.0f, 4}},
     0.0f,
     RightAt(-20.0f)},
};

INSTANTIATE_TEST_SUITE_P(Curves, CurveOutOfOrder, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<CurveCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- the cone and the emitter's facing ----------------------------------------------

struct FacingCase {
  const char* name;
  SndVector facing;
  float db; // what the cone takes off
};

void PrintTo(const FacingCase& c, std::ostream* os) {
  *os << c.name;
}

class ConeFacing : public SpatialHeard, public ::testing::WithParamInterface<FacingCase> {};

// The emitter stands 10 ahead of the listener. Its facing gives a direction only: the
// angle to the listener is the same whatever its length, and a facing of no length has
// no direction to be off, so the cone takes nothing.
TEST_P(ConeFacing, TakesTheDirectionWhateverItsLength) {
  const FacingCase& c = GetParam();
  const qt::SndAttenuationDesc cone = QuarterCone();
  ASSERT_NO_FATAL_FAILURE(Start(qt::GameDefinedPositioning(kAttenuation), &cone));
  const Sides heard = PlayAt(At(0.0f, 0.0f, 10.0f, c.facing));
  EXPECT_NEAR(heard.left, AheadAt(c.db), kTolerance);
  EXPECT_NEAR(heard.right, AheadAt(c.db), kTolerance);
}

const FacingCase kFacings[] = {
    {"UnitTowards", {0.0f, 0.0f, -1.0f}, 0.0f},
    {"ShortTowards", {0.0f, 0.0f, -0.2f}, 0.0f},
    {"LongTowards", {0.0f, 0.0f, -5.0f}, 0.0f},
    {"ShortAway", {0.0f, 0.0f, 0.2f}, -20.0f},
    // 60 degrees off: a third of the way from the inner 45 to the outer 90.
    {"UnitSixtyDegreesOff", {0.8660254f, 0.0f, -0.5f}, -20.0f / 3.0f},
    {"ShortSixtyDegreesOff", {0.17320508f, 0.0f, -0.1f}, -20.0f / 3.0f},
    {"LongSixtyDegreesOff", {1.7320508f, 0.0f, -1.0f}, -20.0f / 3.0f},
    {"NoLength", {0.0f, 0.0f, 0.0f}, 0.0f},
};

INSTANTIATE_TEST_SUITE_P(Facings, ConeFacing, ::testing::ValuesIn(kFacings),
                         [](const ::testing::TestParamInfo<FacingCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- the cone of a sound on a 3D path ------------------------------------------------

struct PathConeCase {
  const char* name;
  qt::SndPathVertexDesc vertex;
  float left;
  float right;
};

void PrintTo(const PathConeCase& c, std::ostream* os) {
  *os << c.name;
}

class PathCone : public SpatialHeard, public ::testing::WithParamInterface<PathConeCase> {};

// A sound on a path faces back along the listener's front, towards a listener it comes
// up to: held at one vertex beside the listener or behind it, the listener lies at the
// cone's outer angle and hears the sound 20 dB down, as a game-positioned sound facing
// that way is heard.
TEST_P(PathCone, AttenuatesWhereTheListenerIsOutsideIt) {
  const PathConeCase& c = GetParam();
  const qt::SndAttenuationDesc cone = QuarterCone();
  qt::SndPositioningDesc path = qt::PathPositioning(2, true, {c.vertex}, {{0, 1, 0.0f, 0.0f}});
  path.attenuationID = kAttenuation;
  ASSERT_NO_FATAL_FAILURE(Start(path, &cone));
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kEmitter), 0u);
  const Sides heard = Settled();
  EXPECT_NEAR(heard.left, c.left, kTolerance);
  EXPECT_NEAR(heard.right, c.right, kTolerance);
}

const PathConeCase kPathCones[] = {
    {"Ahead", {0.0f, 0.0f, 10.0f, 100}, AheadAt(0.0f), AheadAt(0.0f)},
    {"ToTheRight", {10.0f, 0.0f, 0.0f, 100}, 0.0f, RightAt(-20.0f)},
    {"Behind", {0.0f, 0.0f, -10.0f, 100}, BehindAt(-20.0f), BehindAt(-20.0f)},
};

INSTANTIATE_TEST_SUITE_P(Vertices, PathCone, ::testing::ValuesIn(kPathCones),
                         [](const ::testing::TestParamInfo<PathConeCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- positions and listener frames of no finite number --------------------------------

struct MoveCase {
  const char* name;
  void (*move)();
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.name;
}

class MoveOfNoNumber : public SpatialHeard, public ::testing::WithParamInterface<MoveCase> {};

// A position or a listener's frame that holds a value of no finite number has no place
// to sound from: it is refused, and the sound is heard where it was, to the right, rather
// than from everywhere at once.
TEST_P(MoveOfNoNumber, LeavesTheSoundWhereItWas) {
  ASSERT_NO_FATAL_FAILURE(Start(qt::GameDefinedPositioning(0), nullptr));
  const Sides before = PlayAt(At(10.0f, 0.0f, 0.0f));
  ASSERT_NEAR(before.left, 0.0f, kTolerance);
  ASSERT_NEAR(before.right, RightAt(0.0f), kTolerance);
  GetParam().move();
  const Sides after = Settled();
  EXPECT_TRUE(AllFinite());
  EXPECT_FLOAT_EQ(after.left, before.left);
  EXPECT_FLOAT_EQ(after.right, before.right);
}

void SetPosition(const SndSoundPosition& position) {
  // Queued: the audio thread refuses it.
  EXPECT_EQ(SND::SoundEngine::SetPosition(kEmitter, position), SND_Success);
}

void SetListener(const SndListenerPosition& position) {
  EXPECT_EQ(SND::SoundEngine::SetListenerPosition(position, 0), SND_Success);
}

const MoveCase kMoves[] = {
    {"PositionXNaN", [] { SetPosition(At(kNaN, 0.0f, 0.0f)); }},
    {"PositionZInfinite", [] { SetPosition(At(-10.0f, 0.0f, kInf)); }},
    {"PositionYMinusInfinite", [] { SetPosition(At(-10.0f, -kInf, 0.0f)); }},
    {"OneOfTwoPositionsNaN",
     [] {
       const SndSoundPosition positions[2] = {At(-10.0f, 0.0f, 0.0f), At(0.0f, kNaN, 0.0f)};
       EXPECT_EQ(
           SND::SoundEngine::SetMultiplePositions(kEmitter, positions, 2, MultiPositionType_MultiSources),
           SND_Success);
     }},
    {"ListenerAtNaN",
     [] {
       SetListener(Facing({0, 0, 1}, {0, 1, 0}, {kNaN, 0, 0}));
     }},
    {"ListenerAtInfinity",
     [] {
       SetListener(Facing({0, 0, 1}, {0, 1, 0}, {0, 0, kInf}));
     }},
    {"ListenerFacingNaN",
     [] {
       SetListener(Facing({0, 0, kNaN}, {0, 1, 0}));
     }},
    {"ListenerTopInfinite",
     [] {
       SetListener(Facing({0, 0, -1}, {0, kInf, 0}));
     }},
};

INSTANTIATE_TEST_SUITE_P(Moves, MoveOfNoNumber, ::testing::ValuesIn(kMoves),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- listener frames of any length ------------------------------------------------

struct FrameCase {
  const char* name;
  SndVector front;
  SndVector top;
  bool mirrored; // the listener faces the other way: the sound is on its left
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class ListenerFrame : public SpatialHeard, public ::testing::WithParamInterface<FrameCase> {};

// A listener's front and top give directions: however long the game makes them, a sound
// to the right of the world is on the listener's right when it faces ahead and on its
// left when it faces back.
TEST_P(ListenerFrame, TakesTheDirectionsWhateverTheirLength) {
  const FrameCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(qt::GameDefinedPositioning(0), nullptr));
  ASSERT_EQ(SND::SoundEngine::SetListenerPosition(Facing(c.front, c.top), 0), SND_Success);
  const Sides heard = PlayAt(At(10.0f, 0.0f, 0.0f));
  EXPECT_NEAR(heard.left, c.mirrored ? RightAt(0.0f) : 0.0f, kTolerance);
  EXPECT_NEAR(heard.right, c.mirrored ? 0.0f : RightAt(0.0f), kTolerance);
}

const FrameCase kFrames[] = {
    {"Unit", {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, false},
    {"UnitFacingBack", {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, true},
    {"Short", {0.0f, 0.0f, 1e-3f}, {0.0f, 1e-3f, 0.0f}, false},
    {"Tiny", {0.0f, 0.0f, 1e-25f}, {0.0f, 1e-25f, 0.0f}, false},
    {"Huge", {0.0f, 0.0f, 1e25f}, {0.0f, 1e25f, 0.0f}, false},
    {"HugeFacingBack", {0.0f, 0.0f, -1e25f}, {0.0f, 1e25f, 0.0f}, true},
    {"LargestFloats",
     {0.0f, 0.0f, std::numeric_limits<float>::max()},
     {0.0f, std::numeric_limits<float>::max(), 0.0f},
     false},
    // Not square to the top: the part of the front along the top is taken away.
    {"AslantOffTheTop", {0.0f, 3.0f, 3.0f}, {0.0f, 1.0f, 0.5f}, false},
    {"HugeAslantOffTheTop", {0.0f, 3e38f, 3e38f}, {0.0f, 1.0f, 0.5f}, false},
    {"HugeAslantFacingBack", {0.0f, 3e38f, -3e38f}, {0.0f, 1.0f, -0.5f}, true},
};

INSTANTIATE_TEST_SUITE_P(Frames, ListenerFrame, ::testing::ValuesIn(kFrames),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- distances measured through the scalings -----------------------------------------

struct ScaledCase {
  const char* name;
  float listenerScaling;
  float objectScaling;
  float x;  // to the right of the listener
  float dB; // the falling curve at the distance x over both scalings
};

void PrintTo(const ScaledCase& c, std::ostream* os) {
  *os << c.name;
}

class ScaledDistance : public SpatialHeard, public ::testing::WithParamInterface<ScaledCase> {};

// The scalings the game gives a listener and an emitter divide the distance: a world of
// large or small numbers meets the curve where its distances over the scalings lie,
// whatever the square of a coordinate would come to in float (past the largest float
// the sound was taken for one at the curve's far end, -40 dB where -20 belongs; under the
// smallest for one at the emitter, at 0 dB).
TEST_P(ScaledDistance, MeetsTheCurveAtTheScaledDistance) {
  const ScaledCase& c = GetParam();
  qt::SndAttenuationDesc attenuation;
  attenuation.uses[0] = 0; // the dry volume
  attenuation.curves = {qt::FallingCurve(100.0f, -40.0f)};
  ASSERT_NO_FATAL_FAILURE(Start(qt::GameDefinedPositioning(kAttenuation), &attenuation));
  ASSERT_EQ(SND::SoundEngine::SetListenerScalingFactor(0, c.listenerScaling), SND_Success);
  ASSERT_EQ(SND::SoundEngine::SetAttenuationScalingFactor(kEmitter, c.objectScaling), SND_Success);
  const Sides heard = PlayAt(At(c.x, 0.0f, 0.0f));
  EXPECT_TRUE(AllFinite());
  EXPECT_NEAR(heard.left, 0.0f, kTolerance);
  EXPECT_NEAR(heard.right, RightAt(c.dB), kTolerance);
}

const ScaledCase kScalings[] = {
    {"Unscaled", 1.0f, 1.0f, 50.0f, -20.0f},
    {"ListenerScaledUp", 4.0f, 1.0f, 200.0f, -20.0f},
    {"FarOverALargeListenerScaling", 1e30f, 1.0f, 5e31f, -20.0f},
    {"FarOverTwoLargeScalings", 1e16f, 1e16f, 5e33f, -20.0f},
    {"NearOverTwoTinyScalings", 1e-18f, 1e-18f, 5e-35f, -20.0f},
    {"FarPastTheCurve", 1.0f, 1.0f, 1e30f, -40.0f},
};

INSTANTIATE_TEST_SUITE_P(Scalings, ScaledDistance, ::testing::ValuesIn(kScalings),
                         [](const ::testing::TestParamInfo<ScaledCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- paths across the float range -----------------------------------------------------

struct PathSpanCase {
  const char* name;
  float from; // x of the first vertex, to the right when positive
  float to;   // x of the second
};

void PrintTo(const PathSpanCase& c, std::ostream* os) {
  *os << c.name;
}

class PathSpan : public SpatialHeard, public ::testing::WithParamInterface<PathSpanCase> {};

// A sound on a path from far right to far left takes minutes on its first segment, and is
// heard on the right for its first buffers wherever a bank puts its ends: a segment
// whose ends lie further apart than the largest float made its step infinite, and the
// sound, at an infinity or at no number, was heard nowhere.
TEST_P(PathSpan, IsHeardWhereItStarts) {
  const PathSpanCase& c = GetParam();
  const qt::SndPositioningDesc path =
      qt::PathPositioning(2, true, {{c.from, 0.0f, 0.0f, 200000}, {c.to, 0.0f, 0.0f, 200000}}, {{0, 2}});
  ASSERT_NO_FATAL_FAILURE(Start(path, nullptr));
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kEmitter), 0u);
  const Sides heard = Settled();
  EXPECT_TRUE(AllFinite());
  EXPECT_NEAR(heard.left, 0.0f, kTolerance);
  EXPECT_NEAR(heard.right, RightAt(0.0f), kTolerance);
}

const PathSpanCase kPathSpans[] = {
    {"RightToLeft", 10.0f, -10.0f},
    {"FarRightToFarLeft", 2e38f, -2e38f},
    {"FloatRangeEndToEnd", std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()},
};

INSTANTIATE_TEST_SUITE_P(Spans, PathSpan, ::testing::ValuesIn(kPathSpans),
                         [](const ::testing::TestParamInfo<PathSpanCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- a path's loop driven by a game parameter -----------------------------------------

struct PathLoopCase {
  const char* name;
  bool bankLoops;   // the loop the bank gives the path
  float parameter;  // the game parameter's value: 100 loops the path, 0 does not
  bool backOnRight; // where the sound is once the path has had time to come round
};

void PrintTo(const PathLoopCase& c, std::ostream* os) {
  *os << c.name;
}

class PathLoopParameter : public SpatialHeard, public ::testing::WithParamInterface<PathLoopCase> {};

// A path of one item from the right to the left, ten buffers a segment, and back from the
// left in ten more when it loops. A game parameter on the path's loop decides whether the
// path goes round again once it reaches the left, whatever the bank said: set while the
// sound plays, it came only as far as the playing sound's copy of the positioning, and
// the path went on as the bank had it.
TEST_P(PathLoopParameter, DecidesWhetherThePathComesRound) {
  const PathLoopCase& c = GetParam();
  constexpr uint32_t kLoopParameter = 400;
  constexpr uint32_t kLoopPath = 34;
  const qt::SndPositioningDesc path = qt::PathPositioning(
      2, c.bankLoops, {{10.0f, 0.0f, 0.0f, 210}, {-10.0f, 0.0f, 0.0f, 210}}, {{0, 2}}, 210);
  ASSERT_NO_FATAL_FAILURE(Start(path, nullptr, {qt::LinearCurve(kLoopParameter, kLoopPath, 1, 1.0f)}));
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kEmitter), 0u);
  ASSERT_EQ(SND::SoundEngine::SetRTPCValue(kLoopParameter, c.parameter), SND_Success);
  for (int i = 0; i < 12; ++i) {
    Frame();
  }
  const Sides left = LastSides();
  ASSERT_GT(left.left, left.right) << "the path reached the left";
  for (int i = 0; i < 7; ++i) {
    Frame();
  }
  const Sides later = LastSides();
  EXPECT_TRUE(AllFinite());
  if (c.backOnRight) {
    EXPECT_GT(later.right, later.left) << "the path came round to the right";
  } else {
    EXPECT_GT(later.left, later.right) << "the path stayed on the left";
  }
}

const PathLoopCase kPathLoops[] = {
    {"LoopedByTheGame", false, 100.0f, true},
    {"StoppedByTheGame", true, 0.0f, false},
};

INSTANTIATE_TEST_SUITE_P(Loops, PathLoopParameter, ::testing::ValuesIn(kPathLoops),
                         [](const ::testing::TestParamInfo<PathLoopCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- more plays on paths than the path manager holds ----------------------------------

// With room for one path, a second play of a sound on a path has none to move it: it is
// heard all the same, standing where a sound without a path stands, rather than refused
// (the path manager's list was full, and the play failed with it).
TEST_F(SpatialHeard, APlayBeyondThePathsTheEngineHoldsIsHeardWithoutOne) {
  settings.maxNumPaths = 1;
  const qt::SndPositioningDesc path = qt::PathPositioning(2, true, {{10.0f, 0.0f, 0.0f, 210}}, {{0, 1}});
  ASSERT_NO_FATAL_FAILURE(Start(path, nullptr));
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kEmitter), 0u);
  const Sides one = Settled();
  ASSERT_NEAR(one.left, 0.0f, kTolerance) << "the first play, on its path, to the right";
  ASSERT_NEAR(one.right, RightAt(0.0f), kTolerance);
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kEmitter), 0u);
  const Sides two = Settled();
  EXPECT_EQ(PlayingVoices(), 2u);
  EXPECT_TRUE(AllFinite());
  EXPECT_GT(two.left, 0.01f) << "the second play, without a path, heard at the listener";
  EXPECT_GT(two.right, one.right);
}

// ---- emitters as far as the floats reach ----------------------------------------------

struct FarCase {
  const char* name;
  SndSoundPosition at;
  float left;
  float right;
};

void PrintTo(const FarCase& c, std::ostream* os) {
  *os << c.name;
}

class FarEmitter : public SpatialHeard, public ::testing::WithParamInterface<FarCase> {};

// An emitter along a speaker's axis is heard on that speaker alone, however far: its
// place in the listener's turned frame adds two coordinates, which past half the largest
// float made an infinity and left the emitter with no direction, heard nowhere.
TEST_P(FarEmitter, IsHeardOnTheSpeakerItLiesTowards) {
  const FarCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(qt::GameDefinedPositioning(0), nullptr));
  const Sides heard = PlayAt(c.at);
  EXPECT_TRUE(AllFinite());
  EXPECT_NEAR(heard.left, c.left, kTolerance);
  EXPECT_NEAR(heard.right, c.right, kTolerance);
}

constexpr float kMax = std::numeric_limits<float>::max();

const FarCase kFar[] = {
    // The front right speaker whole; the rear left folded at half its power.
    {"FrontRight", At(10.0f, 0.0f, 10.0f), 0.0f, kLevel},
    {"FrontRightAt1e30", At(1e30f, 0.0f, 1e30f), 0.0f, kLevel},
    {"FrontRightAtTheFloatsEnd", At(kMax, 0.0f, kMax), 0.0f, kLevel},
    {"RearLeftAtTheFloatsEnd", At(-kMax, 0.0f, -kMax), kLevel * 0.70710678f, 0.0f},
    {"RightAtTheFloatsEnd", At(kMax, 0.0f, 0.0f), 0.0f, RightAt(0.0f)},
};

INSTANTIATE_TEST_SUITE_P(Places, FarEmitter, ::testing::ValuesIn(kFar),
                         [](const ::testing::TestParamInfo<FarCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace quill::test
