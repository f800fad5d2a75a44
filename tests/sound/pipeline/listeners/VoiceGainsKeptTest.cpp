// A voice keeps its gains from one buffer to the next while nothing that places it
// changes: every change, to the voice, its game object, the listeners, its attenuation or
// the environments' curves, must reach the very next buffer, with the same gains a voice
// working them out afresh gets.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "ListenerSceneSupport.h"
#include "sound/pipeline/listeners/CSndVoiceSpeakerVolumes.h"

namespace {

using quill::test::At;
using quill::test::Facing;
using quill::tools::FallingCurve;
using quill::tools::SndAttenuationDesc;

// What one Compute call hands out, copied by value so that later buffers can be held against it.
// Only end gains are kept: a voice with history starts its ramp at its last buffer and a new one
// at its own end, so start gains would differ even where the end gains agree.
struct Outcome {
  SndSpeakerVolumes dry[CSndVoiceSpeakerVolumes::kMaxChannels];
  SndSpeakerVolumes wet[CSndVoiceSpeakerVolumes::kMaxChannels];
  float lpf = 0.0f;
  float dryPathLpf = 0.0f;
  bool below = false;

  // Compares bytes, not float values: a difference in the last bit counts, 0.0 and -0.0 differ,
  // and a NaN matches itself when its bits are the same.
  bool SameBits(const Outcome& other) const {
    return std::memcmp(dry, other.dry, sizeof(dry)) == 0 && std::memcmp(wet, other.wet, sizeof(wet)) == 0 &&
           std::memcmp(&lpf, &other.lpf, sizeof(lpf)) == 0 &&
           std::memcmp(&dryPathLpf, &other.dryPathLpf, sizeof(dryPathLpf)) == 0 && below == other.below;
  }
};

// A scene in which the inputs the cases touch are set away from neutral values. A change that left
// the gains as they were would fail the last check of the parameterized test, so an input added to
// the cases needs a starting value here that makes it audible.
class KeptScene : public quill::test::ListenerScene {
public:
  void SetUp() override {
    ListenerScene::SetUp();
    desc.cone = true;
    desc.innerAngle = 60.0f;
    desc.outerAngle = 200.0f;
    desc.outsideVolume = -12.0f;
    desc.lowPass = 30.0f;
    // Dry volume, wet volume, LFE, low-pass and spread each on a curve of its own.
    desc.uses = {0, 1, 2, 3, 4};
    // Entry 0 is the dry volume curve, the one AttenuationReadAgainInPlace swaps for a steeper
    // one.
    desc.curves = {FallingCurve(100.0f, -40.0f),
                   FallingCurve(100.0f, -20.0f),
                   FallingCurve(60.0f, -30.0f),
                   {0, {{0.0f, 0.0f, 4}, {100.0f, 70.0f, 4}}, 0},
                   {0, {{0.0f, 100.0f, 4}, {100.0f, 10.0f, 4}}, 0}};
    // Must follow the lines that fill `desc`, since the attenuation is built from what it holds at
    // this moment.
    ReadAttenuation();
    SetEnvironmentCurve(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume, -18.0f);
    SetEnvironmentCurve(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::Volume, -24.0f);
    SetEnvironmentCurve(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::LowPass, 50.0f);
    SetEnvironmentCurve(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::LowPass, 40.0f);
    // Obstruction and occlusion start at different levels, 0.3 and 0.2, and both have volume and
    // low-pass curves, so each can rise alone and be heard.
    obj->SetObstructionOcclusion(0, 0.3f, 0.2f);
    obj->SetDryLevel(0.8f);
    Place({At(-20, 0, 30, {0.6f, 0.0f, -0.8f}), At(15, 2, -10, {0.0f, 0.0f, 1.0f})},
          MultiPositionType_MultiSources);
    voice.centre = 0.25f;
    params.volume = -3.0f;
    params.lfe = -6.0f;
    params.lpf = 5.0f;
  }
  void TearDown() override {
    // The voice holds a plain pointer into `attenuation`, so it is cleared before the object is
    // destroyed and before the base scene is torn down.
    voice.attenuation = nullptr;
    attenuation.reset();
    ListenerScene::TearDown();
  }

  // The attenuation read (again, in place) from `desc`.
  void ReadAttenuation() {
    // Made once only. A second call reads into the same object, so the voice's pointer stays equal
    // while the curves behind it change; gains kept by comparing the pointer alone would be stale.
    if (attenuation == nullptr) {
      attenuation = std::make_unique<CSndAttenuation>(901);
    }
    const quill::tools::SndBankItemDesc item = quill::tools::AttenuationItem(901, desc);
    ASSERT_EQ(attenuation->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())),
              SND_Success);
    voice.attenuation = attenuation.get();
    // The voice carries its own copies of the two cone values, so they have to follow `desc` here.
    // ConeOutsideVolumeFalls later changes the voice's copy alone.
    voice.coneOutsideVolume = desc.outsideVolume;
    voice.coneLowPass = desc.lowPass;
  }

  // One buffer of `volumes` over the scene as it stands; the scene's parameters are left
  // as they were (the listeners raise a copy's low-pass).
  Outcome Buffer(CSndVoiceSpeakerVolumes& volumes) {
    SndAudioParams copy = params;
    // New gains on each call, so nothing of an earlier buffer can reach the outcome through them.
    SndVoiceGains dry;
    SndVoiceGains wet;
    Outcome outcome;
    outcome.below = volumes.Compute(voice, pan, copy, mask, sends, dry, wet, outcome.dryPathLpf);
    outcome.lpf = copy.lpf;
    for (uint32_t c = 0; c < CSndVoiceSpeakerVolumes::kMaxChannels; ++c) {
      outcome.dry[c] = dry.end[c];
      outcome.wet[c] = wet.end[c];
    }
    return outcome;
  }

  // Kept as a member so that a case can alter one field and call ReadAttenuation again.
  SndAttenuationDesc desc;
  std::unique_ptr<CSndAttenuation> attenuation;
  SndVoicePan2D pan;
  uint32_t mask = 0xF; // front left, front right, centre, LFE
  bool sends = true;
};

// `name` becomes part of the test's name, so it must be unique in the table and hold only letters,
// digits and underscores. `change` gets the whole fixture, to reach its helpers and public
// members.
struct KeptCase {
  const char* name;
  std::function<void(KeptScene&)> change;
};

// GoogleTest finds this by its argument's namespace and prints the name in place of the struct's
// raw bytes.
void PrintTo(const KeptCase& c, std::ostream* os) {
  *os << c.name;
}

class VoiceGainsKept : public KeptScene, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(VoiceGainsKept, AChangeReachesTheNextBufferAsIfWorkedOutAfresh) {
  CSndVoiceSpeakerVolumes volumes;
  // Fills `volumes` with gains for the untouched scene, which is what the next buffers may reuse.
  const Outcome first = Buffer(volumes);
  EXPECT_TRUE(Buffer(volumes).SameBits(first)); // held still, nothing moves
  GetParam().change(*this);
  const Outcome kept = Buffer(volumes);
  // An object without history has nothing to reuse, so it must work out the changed scene in full
  // and serves as the reference.
  CSndVoiceSpeakerVolumes fresh;
  const Outcome afresh = Buffer(fresh);
  // Both checks are needed. This one alone would also pass if the change had no effect on the
  // gains at all, and the next one alone would accept a wrong new value.
  EXPECT_TRUE(kept.SameBits(afresh));
  EXPECT_FALSE(kept.SameBits(first)) << "the change does not show in the gains";
}

const KeptCase kKeptCases[] = {
    {"ListenerMoves",
     [](KeptScene&) {
       CSndListener::SetPosition(0, Facing({0, 0, 1}, {0, 1, 0}, {4, 0, 2}));
     }},
    {"ListenerTurns",
     [](KeptScene&) {
       CSndListener::SetPosition(0, Facing({1, 0, 0}));
     }},
    {"ListenerScales", [](KeptScene&) { CSndListener::SetScalingFactor(0, 2.5f); }},
    {"ListenerStopsSpatializing",
     [](KeptScene&) {
       SndGameSpeakerVolumes offsets{};
       offsets.volumes[SndSpeaker::FrontLeft] = -9.0f;
       CSndListener::SetSpatialization(0, false, &offsets);
     }},
    {"ListenerLeavesTheAudioPipeline",
     [](KeptScene&) { CSndListener::SetListenerPipeline(0, false, false); }},
    {"EmitterMoves",
     [](KeptScene& s) {
       // Only the first position moves, and by a single unit: z goes from 30 to 31 while the
       // second position and both directions stay.
       s.Place({At(-20, 0, 31, {0.6f, 0.0f, -0.8f}), At(15, 2, -10, {0.0f, 0.0f, 1.0f})},
               MultiPositionType_MultiSources);
     }},
    {"EmitterTurns",
     [](KeptScene& s) {
       // The places stay as in SetUp; only the first direction is reversed, from (0.6, 0, -0.8) to
       // (-0.6, 0, 0.8).
       s.Place({At(-20, 0, 30, {-0.6f, 0.0f, 0.8f}), At(15, 2, -10, {0.0f, 0.0f, 1.0f})},
               MultiPositionType_MultiSources);
     }},
    {"PositionsLoudestTaken",
     [](KeptScene& s) {
       // Positions and directions equal those of SetUp, so the multi-position type is the sole
       // difference.
       s.Place({At(-20, 0, 30, {0.6f, 0.0f, -0.8f}), At(15, 2, -10, {0.0f, 0.0f, 1.0f})},
               MultiPositionType_MultiDirections);
     }},
    {"ObstructionRises", [](KeptScene& s) { s.obj->SetObstructionOcclusion(0, 0.7f, 0.2f); }},
    {"OcclusionRises", [](KeptScene& s) { s.obj->SetObstructionOcclusion(0, 0.3f, 0.6f); }},
    {"DryLevelFalls", [](KeptScene& s) { s.obj->SetDryLevel(0.4f); }},
    {"ObjectScaleGrows", [](KeptScene& s) { s.obj->SetAttenuationScalingFactor(3.0f); }},
    {"AttenuationReadAgainInPlace",
     [](KeptScene& s) {
       s.desc.curves[0] = FallingCurve(100.0f, -60.0f);
       s.ReadAttenuation();
     }},
    {"EnvironmentCurveChanges",
     [](KeptScene& s) {
       s.SetEnvironmentCurve(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume, -40.0f);
     }},
    {"VolumeFalls", [](KeptScene& s) { s.params.volume = -9.0f; }},
    {"LfeFalls", [](KeptScene& s) { s.params.lfe = -20.0f; }},
    {"LowPassRises", [](KeptScene& s) { s.params.lpf = 90.0f; }},
    {"CentreGrows", [](KeptScene& s) { s.voice.centre = 0.75f; }},
    {"PanningOff", [](KeptScene& s) { s.voice.positioningFlags = 0; }},
    {"ConeOutsideVolumeFalls", [](KeptScene& s) { s.voice.coneOutsideVolume = -30.0f; }},
    {"HeardByNoListener", [](KeptScene& s) { s.voice.listenerMask = 0; }},
    {"SendsGone", [](KeptScene& s) { s.sends = false; }},
    {"LfeChannelGone", [](KeptScene& s) { s.mask = 0x7; }},
    {"UserDefinedInstead",
     [](KeptScene& s) {
       s.voice.positioningType = kSndPositioningUserDefined;
       s.voice.listenerMask = 0;
     }},
};

INSTANTIATE_TEST_SUITE_P(Listeners, VoiceGainsKept, ::testing::ValuesIn(kKeptCases),
                         [](const ::testing::TestParamInfo<KeptCase>& info) {
                           return std::string(info.param.name);
                         });

using VoiceGainsAcrossTypes = KeptScene;

// A voice whose positioning turns from 2D to 3D and back (or the other way) with the
// same inputs as before gets that type's gains, not the other type's from the buffer
// between.
TEST_F(VoiceGainsAcrossTypes, AVoiceBackToItsTypeGetsThatTypesGains) {
  // Panned fully left so that the 2D gains stand apart from those of the 3D path, which the
  // ASSERT_FALSE below relies on.
  pan.panX = -100.0f;
  pan.panFlag = 1;
  // Both orders are run, so each type is once the one returned to and once the one in between.
  for (const uint32_t firstType : {kSndPositioning2D, kSndPositioningGameDefined}) {
    const uint32_t otherType =
        firstType == kSndPositioning2D ? kSndPositioningGameDefined : kSndPositioning2D;
    // A new object per round, so the second round's first buffer cannot draw on gains from the
    // first round.
    CSndVoiceSpeakerVolumes volumes;
    voice.positioningType = firstType;
    const Outcome first = Buffer(volumes);
    voice.positioningType = otherType;
    const Outcome other = Buffer(volumes);
    // If both types gave equal gains, the last check could not tell whose gains came back, so the
    // test stops here.
    ASSERT_FALSE(other.SameBits(first));
    voice.positioningType = firstType;
    EXPECT_TRUE(Buffer(volumes).SameBits(first)) << "back to type " << firstType;
  }
}

} // namespace
