// The whole engine as a library user meets it, mistakes included: values no game should
// pass (NaN, infinities, negative times, indices past every table, IDs nothing has) go
// into the engine while the sample banks' sounds play. Each call answers with the API's
// own result, the output stays finite, and the engine plays on afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "../pipeline/listeners/ListenerSceneSupport.h"
#include "../pipeline/lower/SampleEngineFixture.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "support/sound/BankEngineFixture.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The sample engine with both banks loaded; the test's thread runs the frames.
class MisuseEngine : public SampleEngineFixture {
protected:
  // The banks are loaded while the audio thread still runs, and only then is it stopped. From
  // there on the sound advances just when a test calls Frame or one of the helpers that run
  // frames, so what is heard does not depend on thread timing.
  void SetUp() override {
    SampleEngineFixture::SetUp();
    LoadInitBank();
    ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, kSndInvalidPoolId, mainID), SND_Success);
    g_pAudioMgr->Stop();
  }

  // Samples of what the sink got that are not finite numbers.
  size_t NonFiniteSamples() const {
    // Counts NaN and both infinities alike, over everything captured since the records were last
    // cleared.
    size_t count = 0;
    for (const SndCapturedBlock& block : capture.Blocks()) {
      for (const float v : block.samples) {
        count += std::isfinite(v) ? 0 : 1;
      }
    }
    return count;
  }

  SndUniqueID mainID = 0;
};

// One mistaken call made while a sound plays on the game object.
struct MisuseCase {
  // The call receives the event and the playing ID of the sound already running, so it can aim the
  // mistake at it. The expected result is only what the call answers at once; what the value does
  // to the sound is checked by the frames the test runs afterwards.
  const char* name;
  qt::SampleSoundKind playing;
  std::function<SNDRESULT(SndUniqueID event, SndPlayingID played)> call;
  SNDRESULT expected;
};

void PrintTo(const MisuseCase& c, std::ostream* os) {
  *os << c.name;
}

class MisusedWhilePlaying : public MisuseEngine, public ::testing::WithParamInterface<MisuseCase> {};

// Each row goes through the same course: play a sound until it is heard, make the mistaken call,
// run on and look for bad samples, stop everything, then play an effect as a healthy engine would.
TEST_P(MisusedWhilePlaying, AnswersItsResultKeepsTheOutputFiniteAndPlaysOn) {
  const MisuseCase& c = GetParam();
  const SndUniqueID event = EventOf(c.playing);
  const SndPlayingID played = SND::SoundEngine::PostEvent(event, kGameObject);
  ASSERT_NE(played, 0u);
  // The sound must be audible first, so that the mistake meets a playing voice and not one still
  // waiting to start.
  ASSERT_TRUE(FramesUntilHeard(2000));
  EXPECT_EQ(c.call(event, played), c.expected);
  // A call may only queue its work, so the answer alone proves little. Forty frames let the bad
  // value reach the mixing before the samples are counted.
  for (int i = 0; i < 40; ++i) {
    Frame();
  }
  EXPECT_EQ(NonFiniteSamples(), 0u);
  SND::SoundEngine::StopAll();
  // Has to hold even after rows that leave the sound paused or fading out over the longest
  // possible time.
  ASSERT_TRUE(FramesUntilQuiet(20)) << "stopped";
  Frame();
  Frame();
  // Back to sane values, a new sound is heard as usual.
  capture.ClearRecords();
  // The rows that unregister objects have removed this one. For the other rows it is still
  // registered, and registering it again must succeed too.
  ASSERT_EQ(SND::SoundEngine::RegisterGameObj(kGameObject), SND_Success);
  // Only these three parameters are put back, because an infinite or huge value may still hold the
  // volume. Positions, listeners and levels stay as the mistake left them, and the effect has to
  // be heard all the same.
  for (const uint32_t rtpc : {qt::kSampleMusicVolume, qt::kSampleEffectsVolume, qt::kSampleVoiceVolume}) {
    ASSERT_EQ(SND::SoundEngine::SetRTPCValue(rtpc, 100.0f), SND_Success);
  }
  ASSERT_NE(SND::SoundEngine::PostEvent(EventOf(qt::SampleSoundKind::Effect), kGameObject), 0u);
  EXPECT_TRUE(FramesUntilHeard(2000)) << "nothing heard after the mistake";
  EXPECT_EQ(NonFiniteSamples(), 0u);
}

SndSoundPosition PositionAt(float x, float y, float z) {
  SndSoundPosition p;
  p.position = {x, y, z};
  // The orientation is an ordinary one, so in the rows that use this the position alone is at
  // fault.
  p.orientation = {0.0f, 0.0f, 1.0f};
  return p;
}

// Has to be the same object as kGameObject, on which the test posts; otherwise the calls would
// miss the playing sound.
constexpr SndGameObjectID kObj = 5; // the sample engine's game object
constexpr auto kMusic = qt::SampleSoundKind::Music;
constexpr auto kEffect = qt::SampleSoundKind::Effect;

using SE = SndUniqueID;
using SP = SndPlayingID;

// Many bad values are accepted with SND_Success and must then do no harm in the mixing, as the API
// checks only some arguments itself. A NaN parameter is refused, for example, while an infinite
// one is taken. A row that expects success therefore rests on the finite output and the later
// effect, not on the answer.
const MisuseCase kMisuses[] = {
    {"VolumeParameterNaN", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetRTPCValue(qt::kSampleMusicVolume, kNaN); },
     SND_InvalidParameter},
    {"VolumeParameterOfObjectNaN", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetRTPCValue(qt::kSampleMusicVolume, kNaN, kObj); },
     SND_InvalidParameter},
    {"VolumeParameterInfinite", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetRTPCValue(qt::kSampleMusicVolume, kInf); }, SND_Success},
    {"VolumeParameterMinusInfinite", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetRTPCValue(qt::kSampleMusicVolume, -kInf); }, SND_Success},
    {"VolumeParameterHuge", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetRTPCValue(qt::kSampleMusicVolume, 3e38f); }, SND_Success},
    {"UnknownParameter", kMusic, [](SE, SP) { return SND::SoundEngine::SetRTPCValue(0xDEAD, 5.0f); },
     SND_Success},
    {"ParameterOfUnregisteredObject", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetRTPCValue(qt::kSampleMusicVolume, 0.0f, 777); }, SND_Success},
    {"ResetUnknownParameter", kMusic, [](SE, SP) { return SND::SoundEngine::ResetRTPCValue(0xDEAD); },
     SND_Success},
    {"SeekMinusOneMs", kMusic, [](SE e, SP) { return SND::SoundEngine::SeekOnEvent(e, kObj, int32_t{-1}); },
     SND_Success},
    {"SeekLargestMs", kMusic,
     [](SE e, SP) { return SND::SoundEngine::SeekOnEvent(e, kObj, std::numeric_limits<int32_t>::max()); },
     SND_Success},
    {"SeekSmallestMs", kMusic,
     [](SE e, SP) { return SND::SoundEngine::SeekOnEvent(e, kObj, std::numeric_limits<int32_t>::min()); },
     SND_Success},
    {"SeekFractionNaN", kMusic, [](SE e, SP) { return SND::SoundEngine::SeekOnEvent(e, kObj, kNaN); },
     SND_Success},
    {"SeekFractionInfinite", kMusic, [](SE e, SP) { return SND::SoundEngine::SeekOnEvent(e, kObj, kInf); },
     SND_Success},
    {"SeekFractionNegative", kMusic, [](SE e, SP) { return SND::SoundEngine::SeekOnEvent(e, kObj, -0.5f); },
     SND_Success},
    {"SeekFractionPastTheEnd", kMusic, [](SE e, SP) { return SND::SoundEngine::SeekOnEvent(e, kObj, 7.5f); },
     SND_Success},
    {"SeekEffectMinusOneMs", kEffect,
     [](SE e, SP) { return SND::SoundEngine::SeekOnEvent(e, kObj, int32_t{-1}); }, SND_Success},
    {"SeekEffectFractionNaN", kEffect, [](SE e, SP) { return SND::SoundEngine::SeekOnEvent(e, kObj, kNaN); },
     SND_Success},
    {"ActionOfNoKind", kMusic,
     [](SE e, SP) {
       // The number 9 stands for no action. The call still answers success and the sound must
       // survive it.
       return SND::SoundEngine::ExecuteActionOnEvent(e, static_cast<SndActionOnEventType>(9), kObj);
     },
     SND_Success},
    {"PauseWithCurveOfNoKind", kMusic,
     [](SE e, SP) {
       // The pause itself is valid and only the curve is not, so the engine has to fade over 500
       // ms with a curve number it does not know.
       return SND::SoundEngine::ExecuteActionOnEvent(e, SndActionOnEvent_Pause, kObj, 500,
                                                     static_cast<SndCurveInterpolation>(99));
     },
     SND_Success},
    {"PauseWithNegativeFade", kMusic,
     [](SE e, SP) { return SND::SoundEngine::ExecuteActionOnEvent(e, SndActionOnEvent_Pause, kObj, -100); },
     SND_InvalidParameter},
    // Refused rather than heard as a fade of some fifty days that never ends.
    {"StopWithNegativeFade", kMusic,
     [](SE e, SP) { return SND::SoundEngine::ExecuteActionOnEvent(e, SndActionOnEvent_Stop, kObj, -1); },
     SND_InvalidParameter},
    {"SequenceStopWithNegativeFade", kMusic,
     [](SE, SP) {
       // Checks two calls in one row. If Stop and Pause answer differently the row returns
       // SND_Fail, which is not the expected result. Close must still succeed, so the refused
       // calls may not have harmed the sequence.
       const SndPlayingID sequence = SND::SoundEngine::DynamicSequence::Open(kObj);
       const SNDRESULT stopped = SND::SoundEngine::DynamicSequence::Stop(sequence, -1);
       const SNDRESULT paused = SND::SoundEngine::DynamicSequence::Pause(sequence, -1);
       EXPECT_EQ(SND::SoundEngine::DynamicSequence::Close(sequence), SND_Success);
       return stopped == paused ? stopped : SND_Fail;
     },
     SND_InvalidParameter},
    {"StopWithLongestFade", kMusic,
     [](SE e, SP) {
       // The largest 32-bit value is 2147483647 ms, nearly 25 days. It is a legal fade, so the
       // StopAll that the test calls later has to cut it short.
       return SND::SoundEngine::ExecuteActionOnEvent(e, SndActionOnEvent_Stop, kObj,
                                                     std::numeric_limits<int32_t>::max());
     },
     SND_Success},
    {"StopPlayingWithNegativeFadeAndCurveOfNoKind", kMusic,
     [](SE, SP p) {
       // StopPlayingID returns nothing, so the success is supplied by the row and the test judges
       // by the output. Both the fade and the curve are out of range here.
       SND::SoundEngine::StopPlayingID(p, -1, static_cast<SndCurveInterpolation>(0xFFFFFFFF));
       return SND_Success;
     },
     SND_Success},
    {"StopUnknownPlayingID", kMusic,
     [](SE, SP) {
       // Nothing plays under this ID; the call must simply pass it by.
       SND::SoundEngine::StopPlayingID(0xFFFFFFF0);
       return SND_Success;
     },
     SND_Success},
    {"PositionNaN", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetPosition(kObj, PositionAt(kNaN, kNaN, kNaN)); }, SND_Success},
    {"PositionInfinite", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetPosition(kObj, PositionAt(kInf, -kInf, kInf)); }, SND_Success},
    {"PositionBoundToListener99", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetPosition(kObj, PositionAt(1, 2, 3), 99); }, SND_Success},
    {"MultiplePositionsNaN", kMusic,
     [](SE, SP) {
       // Each position has one bad coordinate among good ones, NaN in the first and infinity in
       // the second, so both kinds meet in the same set.
       const SndSoundPosition positions[2] = {PositionAt(kNaN, 0, 0), PositionAt(0, kInf, 0)};
       return SND::SoundEngine::SetMultiplePositions(kObj, positions, 2, MultiPositionType_MultiSources);
     },
     SND_Success},
    {"ListenerNaN", kMusic,
     [](SE, SP) {
       // The arguments of Facing are the front, the top and the position. Here all three carry a
       // NaN.
       return SND::SoundEngine::SetListenerPosition(
           Facing({kNaN, kNaN, kNaN}, {kNaN, 1, 0}, {kNaN, 0, 0}));
     },
     SND_Success},
    {"ListenerFacingNowhere", kMusic,
     [](SE, SP) {
       // Front and top have length 0, so scaling them to unit length in the plain way would divide
       // by zero and give NaN.
       return SND::SoundEngine::SetListenerPosition(Facing({0, 0, 0}, {0, 0, 0}, {0, 0, 0}));
     },
     SND_Success},
    {"ListenerFacingAlongItsTop", kMusic,
     [](SE, SP) {
       // Front and top are the same vector, so their cross product is (0, 0, 0) and yields no side
       // axis.
       return SND::SoundEngine::SetListenerPosition(Facing({0, 1, 0}, {0, 1, 0}, {0, 0, 0}));
     },
     SND_Success},
    {"ListenerInfinitelyFar", kMusic,
     [](SE, SP) {
       // The orientation is sound and only the distance is infinite. Arithmetic on it can still
       // make a NaN, as infinity minus infinity does.
       return SND::SoundEngine::SetListenerPosition(Facing({0, 0, 1}, {0, 1, 0}, {kInf, 0, 0}));
     },
     SND_Success},
    {"Listener99", kMusic,
     [](SE, SP) {
       // Only the listener's index is wrong; the placement itself is ordinary.
       return SND::SoundEngine::SetListenerPosition(Facing({0, 0, 1}, {0, 1, 0}, {}), 99);
     },
     SND_Success},
    {"ListenerSpeakerVolumesNaN", kMusic,
     [](SE, SP) {
       SndGameSpeakerVolumes volumes;
       for (float& v : volumes.volumes) {
         v = kNaN;
       }
       // The second argument is false here and true in the infinite row below, so the volumes are
       // given under both settings.
       return SND::SoundEngine::SetListenerSpatialization(0, false, &volumes);
     },
     SND_Success},
    {"ListenerSpeakerVolumesInfinite", kMusic,
     [](SE, SP) {
       SndGameSpeakerVolumes volumes;
       for (float& v : volumes.volumes) {
         v = kInf;
       }
       return SND::SoundEngine::SetListenerSpatialization(0, true, &volumes);
     },
     SND_Success},
    {"ListenerScalingInfinite", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetListenerScalingFactor(0, kInf); }, SND_Success},
    {"AttenuationScalingInfinite", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetAttenuationScalingFactor(kObj, kInf); }, SND_Success},
    {"EveryListenerActive", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetActiveListeners(kObj, 0xFFFFFFFF); }, SND_Success},
    {"NoListenerActive", kMusic, [](SE, SP) { return SND::SoundEngine::SetActiveListeners(kObj, 0); },
     SND_Success},
    {"Listener99Pipeline", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetListenerPipeline(99, false, true); }, SND_Success},
    {"EnvironmentValueNaN", kMusic,
     [](SE, SP) {
       // NaN and infinity go in together, for two environments the test has not set up.
       const SndEnvironmentValue values[2] = {{0x1234, kNaN}, {0x5678, kInf}};
       return SND::SoundEngine::SetGameObjectEnvironmentsValues(kObj, values, 2);
     },
     SND_Success},
    {"DryLevelNaN", kMusic, [](SE, SP) { return SND::SoundEngine::SetGameObjectDryLevelValue(kObj, kNaN); },
     SND_Success},
    {"DryLevelInfinite", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetGameObjectDryLevelValue(kObj, kInf); }, SND_Success},
    {"DryLevelNegative", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetGameObjectDryLevelValue(kObj, -3.0f); }, SND_Success},
    {"ObstructionNaNOnListener99", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetObjectObstructionAndOcclusion(kObj, 99, kNaN, kNaN); },
     SND_Success},
    {"ObstructionNaN", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetObjectObstructionAndOcclusion(kObj, 0, kNaN, kInf); },
     SND_Success},
    {"EnvironmentVolumeNaN", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetEnvironmentVolume(0x1234, kNaN); }, SND_Success},
    {"EffectSlot999OfTheMasterBus", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetEffect(qt::kSampleMasterBus, 999, 0xBEEF); }, SND_Success},
    {"EffectSlotLastOfTheMusicBus", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetEffect(qt::kSampleMusicBus, 0xFFFFFFFF, 0); }, SND_Success},
    {"UnknownEffectInSlot0OfTheMusicBus", kMusic,
     [](SE, SP) { return SND::SoundEngine::SetEffect(qt::kSampleMusicBus, 0, 0xBEEF); }, SND_Success},
    {"UnknownSwitch", kMusic, [](SE, SP) { return SND::SoundEngine::SetSwitch(0xAB, 0xCD, kObj); },
     SND_Success},
    {"UnknownState", kMusic, [](SE, SP) { return SND::SoundEngine::SetState(0xAB, 0xCD); }, SND_Success},
    {"StateGroup0", kMusic, [](SE, SP) { return SND::SoundEngine::SetState(SndUniqueID{0}, SndUniqueID{0}); },
     SND_Success},
    {"UnknownTrigger", kMusic, [](SE, SP) { return SND::SoundEngine::PostTrigger(0xAB, kObj); }, SND_Success},
    {"MotionPlayer255", kMusic,
     [](SE, SP) {
       // The first three calls have no result to check, so the row answers with that of the last
       // one. All four name player 255.
       SND::MotionEngine::SetPlayerListener(255, 255);
       SND::MotionEngine::SetPlayerVolume(255, kNaN);
       SND::MotionEngine::RemovePlayerMotionDevice(255, 1, 2);
       return SND::MotionEngine::AddPlayerMotionDevice(255, 1, 2);
     },
     SND_Success},
    {"UnknownSourcePlugin", kMusic,
     [](SE, SP) {
       // Even for a plugin nobody registered a playing ID is expected, so a nonzero ID counts as
       // success here.
       return SND::SoundEngine::PlaySourcePlugin(0xFFF, 0xFFF, kObj) != 0 ? SND_Success : SND_Fail;
     },
     SND_Success},
    // Counts whose copy would take more bytes than a 32-bit size holds: refused before
    // anything is copied, however few entries the caller's array has.
    {"PostWithMoreExternalSourcesThanASizeHolds", kMusic,
     [](SE e, SP) {
       // The array has two entries but the count claims 134217729. If an entry took 32 bytes, the
       // product would be 0x100000020, which a 32-bit size cuts down to 32, room for just one
       // entry.
       const SndExternalSourceInfo sources[2] = {};
       return SND::SoundEngine::PostEvent(e, kObj, 0, nullptr, nullptr, 0x08000001u, sources) != 0
                  ? SND_Success
                  : SND_Fail;
     },
     SND_Fail},
    {"PrepareMoreEventsThanASizeHolds", kMusic,
     [](SE e, SP) {
       // With IDs of 4 bytes, 0x40000001 of them need 0x100000004 bytes, which wraps to 4 in 32
       // bits. An allocation of that size would succeed and the copy would run far past it, so the
       // count must be refused first.
       const SndUniqueID ids[2] = {e, e};
       return SND::SoundEngine::PrepareEvent(Preparation_Load, ids, 0x40000001u);
     },
     SND_InsufficientMemory},
    {"ResolveMoreArgumentsThanASizeHolds", kMusic,
     [](SE, SP) {
       // The same count as in the row above, now for argument names. A refusal shows as ID 0,
       // which the row turns into SND_Fail.
       const char* names[2] = {"a", "b"};
       return SND::SoundEngine::DynamicDialogue::ResolveDialogueEvent("Dialogue", names, 0x40000001u) != 0
                  ? SND_Success
                  : SND_Fail;
     },
     SND_Fail},
    {"UnregisterThePlayingObject", kMusic, [](SE, SP) { return SND::SoundEngine::UnregisterGameObj(kObj); },
     SND_Success},
    {"UnregisterEveryObjectTwice", kMusic,
     [](SE, SP) {
       SND::SoundEngine::UnregisterAllGameObj();
       // The second call finds no object left and must still answer success. The test registers
       // its own object again afterwards.
       return SND::SoundEngine::UnregisterAllGameObj();
     },
     SND_Success},
};

INSTANTIATE_TEST_SUITE_P(Calls, MisusedWhilePlaying, ::testing::ValuesIn(kMisuses),
                         [](const ::testing::TestParamInfo<MisuseCase>& info) {
                           return std::string(info.param.name);
                         });

// StopPlayingID has no result to refuse with: a negative fade stops at once rather
// than being carried unsigned as a fade of some fifty days.
TEST_F(MisuseEngine, StopPlayingWithANegativeFadeStopsAtOnce) {
  const SndPlayingID played = SND::SoundEngine::PostEvent(EventOf(qt::SampleSoundKind::Music), kGameObject);
  ASSERT_NE(played, 0u);
  ASSERT_TRUE(FramesUntilHeard(2000));
  // As an unsigned number -1 would be 4294967295 ms, about 49.7 days. With no result to look at,
  // falling quiet within 20 frames is the proof that the stop was immediate.
  SND::SoundEngine::StopPlayingID(played, -1);
  EXPECT_TRUE(FramesUntilQuiet(20)) << "still playing after a stop with a negative fade";
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// A program may stop the engine and start it again: the second life hears the same
// buffers as the first, and what the first registered, posted or loaded is gone.
class SecondLife : public MisuseEngine {
protected:
  // The buffers of one effect from its post until it has ended.
  std::vector<std::vector<float>> HearOneEffect() {
    // Cleared first, so that the returned buffers begin with this effect's post and two recordings
    // can be compared from their first buffer.
    capture.ClearRecords();
    EXPECT_NE(SND::SoundEngine::PostEvent(EventOf(qt::SampleSoundKind::Effect), kGameObject), 0u);
    EXPECT_TRUE(FramesUntilHeard(2000));
    EXPECT_TRUE(FramesUntilQuiet(200));
    // Two more frames at the end belong to the recording, so both lives must run them alike.
    Frame();
    Frame();
    return capture.Buffers();
  }

  // Ends the first life and begins the second with the codecs in place but no bank loaded. The new
  // engine's audio thread is running when this returns; the caller stops it after loading the
  // banks.
  void StartAgain() {
    SND::SoundEngine::Term();
    ASSERT_FALSE(SND::SoundEngine::IsInitialized());
    SND::SoundEngine::Term(); // twice is harmless
    StartOrFail();
    // The codec tables go with the engine at Term, so the built-in codecs must be registered again
    // before the sample banks can be played.
    for (const SND::SndBuiltinCodec& codec : SND::kSndBuiltinCodecs) {
      ASSERT_EQ(SND::SoundEngine::RegisterCodec(codec.uCompanyId, codec.uCodecId, codec.pFileFactory,
                                                codec.pBankFactory),
                SND_Success);
    }
  }
};

// Records an effect, leaves the engine in as changed a state as it can, restarts it, loads the
// banks again and records the same effect. Anything carried over would show as a difference
// between the two recordings.
TEST_F(SecondLife, HearsWhatTheFirstHeard) {
  const std::vector<std::vector<float>> first = HearOneEffect();
  ASSERT_FALSE(first.empty());
  // The first life ends with music playing, a parameter, a listener and a position of
  // its own, and a sequence open.
  ASSERT_NE(SND::SoundEngine::PostEvent(EventOf(qt::SampleSoundKind::Music), kGameObject), 0u);
  // This and the settings below would each be able to alter the effect if they survived: its
  // volume, the listener at 30, the object at 5 and the volume threshold.
  ASSERT_EQ(SND::SoundEngine::SetRTPCValue(qt::kSampleEffectsVolume, 20.0f), SND_Success);
  SndListenerPosition listener;
  listener.position[0] = 30.0f;
  ASSERT_EQ(SND::SoundEngine::SetListenerPosition(listener), SND_Success);
  SndSoundPosition position;
  position.position = {5.0f, 0.0f, 0.0f};
  ASSERT_EQ(SND::SoundEngine::SetPosition(kGameObject, position), SND_Success);
  ASSERT_EQ(SND::SoundEngine::SetVolumeThreshold(-20.0f), SND_Success);
  ASSERT_NE(SND::SoundEngine::DynamicSequence::Open(kGameObject), 0u);
  ASSERT_TRUE(FramesUntilHeard(2000));
  StartAgain();
  // Nothing of the first life is known: its banks, its game object, its events.
  EXPECT_EQ(SND::SoundEngine::PostEvent(EventOf(qt::SampleSoundKind::Effect), kGameObject), 0u);
  LoadInitBank();
  ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, kSndInvalidPoolId, mainID), SND_Success);
  // The restart made a new audio manager with its own thread, so it is stopped again. Otherwise
  // that thread would run frames beside the test's and the recordings could not match.
  g_pAudioMgr->Stop();
  const std::vector<std::vector<float>> second = HearOneEffect();
  // Compares every sample for exact equality, and the number of buffers too, so the effect must
  // also start and end after the same number of frames.
  EXPECT_EQ(second, first);
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// Several of the game's threads call the engine at once while its own threads run: each
// post gets a playing ID of its own, every end-of-event comes back once, and nothing is
// left playing.
class ManyCallers : public SampleEngineFixture {
protected:
  static constexpr int kThreads = 4;
  // With four callers that makes 240 posts, the number of end-of-event calls expected.
  static constexpr int kRounds = 60;

  // May be called on a thread of the engine, so it only adds to an atomic counter, reached through
  // the cookie given with the post. Other callback types are ignored.
  static void EndOfEvent(SndCallbackType type, SndCallbackInfo* info) {
    if (type == SndCallback_EndOfEvent) {
      auto* const ends = static_cast<std::atomic<int>*>(info->pCookie);
      ends->fetch_add(1);
    }
  }
};

// The audio thread is left running here, unlike in the tests above, so the four callers really
// compete with it. What each call answers is checked inside the callers, and the totals after they
// have been joined.
TEST_F(ManyCallers, PostSetAndStopAtOnceAndEveryEventEndsOnce) {
  LoadInitBank();
  SndUniqueID mainID = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, kSndInvalidPoolId, mainID), SND_Success);
  const SndUniqueID effect = EventOf(qt::SampleSoundKind::Effect);
  const SndUniqueID voice = EventOf(qt::SampleSoundKind::Voice);
  // Every post carries this local's address as its cookie, so it has to outlive the last
  // end-of-event call. Waiting for the count below sees to that.
  std::atomic<int> ends{0};
  // Sized before any thread starts, and each caller touches only its own element, so no lock is
  // needed.
  std::vector<std::vector<SndPlayingID>> posted(kThreads);
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes it while the threads start; the rest
    // is shared by reference.
    callers.emplace_back([&, t] {
      // Callers use objects 100 to 103, one each, so they compete for the engine's shared tables
      // and not for the same object.
      const SndGameObjectID obj = 100 + static_cast<SndGameObjectID>(t);
      EXPECT_EQ(SND::SoundEngine::RegisterGameObj(obj), SND_Success);
      for (int round = 0; round < kRounds; ++round) {
        const SndPlayingID id = SND::SoundEngine::PostEvent(round % 2 == 0 ? effect : voice, obj,
                                                            SndCallback_EndOfEvent, &EndOfEvent, &ends);
        posted[t].push_back(id);
        SndSoundPosition position;
        position.position = {static_cast<float>(round), 0.0f, static_cast<float>(t)};
        EXPECT_EQ(SND::SoundEngine::SetPosition(obj, position), SND_Success);
        EXPECT_EQ(SND::SoundEngine::SetRTPCValue(qt::kSampleEffectsVolume, static_cast<float>(round), obj),
                  SND_Success);
        int32_t at = 0;
        // The result is ignored: the sound may not have started yet or may have ended already. The
        // call is here to run beside the others.
        static_cast<void>(SND::SoundEngine::GetSourcePlayPosition(id, &at));
        if (round % 3 == 0) {
          // Every third round stops its sound, 20 times per caller, with fades from 0 to 6 ms:
          // round 9 gives 2, round 15 gives 1. A stopped event must report its end just like one
          // that plays out.
          SND::SoundEngine::StopPlayingID(id, round % 7);
        }
        const SndPlayingID sequence = SND::SoundEngine::DynamicSequence::Open(obj);
        EXPECT_NE(sequence, 0u);
        EXPECT_EQ(SND::SoundEngine::DynamicSequence::Close(sequence), SND_Success);
        // Asks for audio from four threads at once, while the audio thread does its own work.
        EXPECT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  for (std::thread& caller : callers) {
    caller.join();
  }
  // The callers have been joined, so their lists can be read without a lock.
  std::vector<SndPlayingID> all;
  for (const std::vector<SndPlayingID>& ids : posted) {
    all.insert(all.end(), ids.begin(), ids.end());
  }
  // Sorting puts equal IDs side by side, which is what the search for neighbours needs. A refused
  // post would appear as 0 and is counted separately.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a playing ID given twice";
  EXPECT_EQ(std::count(all.begin(), all.end(), 0u), 0) << "a post refused";
  // Fades and sounds still run when the callers finish, so the ends are waited for. Too many would
  // pass here, which is why the exact count is checked further down.
  EXPECT_TRUE(Eventually([&] { return ends.load() >= kThreads * kRounds; })) << ends.load() << " ended";
  EXPECT_TRUE(Eventually([] { return PlayingVoices() == 0; }));
  // With no voice left, a short pause gives a surplus callback time to arrive before the count is
  // compared with 240.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ends.load(), kThreads * kRounds) << "an event ended twice";
  EXPECT_EQ(SND::SoundEngine::UnregisterAllGameObj(), SND_Success);
}

} // namespace
} // namespace quill::test
