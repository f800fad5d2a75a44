// A real playback instance driving a real voice, as the lower engine runs it: the levels
// and pan it gathers up the hierarchy reach the voice's gains, its start offset the
// head of the first buffer, its stop fade the voice's end; the node's effects and the
// bypass the instance is told go to the voice's effect nodes; a game object bound to a
// listener is heard from the engine's own listeners.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "InstanceTestSupport.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/math/SndMath.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/pipeline/CSndSpeakerPan.h"
#include "sound/pipeline/SndAudioBufferCache.h"
#include "sound/pipeline/context/VoiceHarness.h"
#include "sound/pipeline/listeners/CSndListener.h"
#include "sound/pipeline/nodes/CSndVPLFxNodeBase.h"
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"
#include "sound/pipeline/nodes/CSndVoiceContext.h"
#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"
#include "sound/plugins/base/SndPluginAlloc.h"
#include "support/sound/SourceMedia.h"
#include "tools/media/WaveMediaWriter.h"

namespace {

using quill::test::CountingFloats;
using quill::test::FakeEffect;
using quill::test::InPlaceLog;
using quill::test::InstanceTest;
using quill::test::RecordingBus;
using quill::test::TestFxParams;

constexpr SndUniqueID kSound = 60;
constexpr SndUniqueID kEffect = 61;
// At 1024 frames a buffer this is a little over 19 buffers. The longest run here, the stop fade,
// renders about eight, so the media does not run out before a test ends.
constexpr uint32_t kFrames = 20000;

// The fixture takes the lower engine's part by hand and holds one voice at a time. A test plays a
// sound with PlayAndStart, renders with Buffer, reads what reached `bus`, then calls DestroyVoice;
// TearDown deletes a voice that is still there.
class InstanceVoice : public InstanceTest {
protected:
  void SetUp() override {
    InstanceTest::SetUp();
    // The engine's voice pool is a global, so its old value is kept and put back in TearDown;
    // voices made here must be deleted into the pool that was current when they were made.
    savedLEnginePool_ = g_LEngineDefaultPoolId;
    g_LEngineDefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 16u << 20, 64, kSndPoolMallocMemory, 16);
    ASSERT_NE(g_LEngineDefaultPoolId, kSndInvalidPoolId);
    quill::test::RegisterTestPlugins();
    CSndListener::Init();
    // The bytes live in a member because the source is given a pointer to them and plays on after
    // SetUp has returned.
    media_ = tools::WritePcmMedia(quill::test::CountingMedia(kFrames, 1));
    source_.SetSourceFromMemory(1, media_.data(), 900, 900, 0, static_cast<uint32_t>(media_.size()),
                                kSndSourceLocationMedia << kSndSourceLocationShift);
  }

  // The order matters: the voice goes first, then the commands its end queued are handled while
  // the upper renderer still exists, then the effects its nodes used are released. Nothing may
  // still hold memory of the private pool when it is destroyed, and the base fixture ends the
  // renderer and the sounds last.
  void TearDown() override {
    if (voice_ != nullptr) {
      SndDelete(g_LEngineDefaultPoolId, voice_);
      voice_ = nullptr;
    }
    upper->ProcessCommands();
    for (FakeEffect* effect : effects_) {
      effect->Release();
    }
    effects_.clear();
    CSndEffectsMgr::Term();
    SndAudioBufferCache::Term();
    SND::MemoryMgr::DestroyPool(g_LEngineDefaultPoolId);
    g_LEngineDefaultPoolId = savedLEnginePool_;
    // A pose that a test gives a listener is kept outside the fixture, so the listeners are set up
    // anew for whichever test comes next.
    CSndListener::Init();
    InstanceTest::TearDown();
  }

  // The play goes through the upper renderer; the voice is made as the lower engine makes
  // it for the queued play, and started.
  CSndPlaybackInstance* PlayAndStart(CSndParameterNodeBase& node, SndPlaybackParams params) {
    // The checks in this method do not abort, because GoogleTest's fatal assertions need a
    // function returning void; after a failure the code below still runs.
    EXPECT_EQ(upper->Play(node, &source_, params), SND_Success);
    CSndPlaybackInstance* const instance = upper->GetLastActive();
    // The queued play is taken from the recording engine, since the voice is made here instead.
    // What was recorded stays: the stop-fade test still finds Play in CommandsOf.
    lower.RemoveCommands(*instance);
    voice_ = SndNew<CSndVoiceContext>(g_LEngineDefaultPoolId);
    EXPECT_NE(voice_, nullptr);
    static_cast<void>(voice_->Init(48000));
    CSndVPLSrcNode* const source = CSndVPLSrcNode::Create(instance);
    EXPECT_NE(source, nullptr);
    EXPECT_EQ(voice_->AttachSource(source, true), SND_Success);
    voice_->SetState(CSndVoiceContext::Playing);
    voice_->GetSource()->Start();
    voice_->GetSource()->NotifySourceDuration();
    // The start reaches the instance through the upper renderer's queue, so ProcessCommands must
    // follow before IsStarted can be relied on. The 1000 is the length in milliseconds the
    // instance is told; it is not worked out from the media.
    instance->NotifyVoiceStarted(1000.0f);
    upper->ProcessCommands();
    return instance;
  }

  // One buffer: the frame advances the fades, then the voice renders as the lower
  // engine renders it. Whether it ran.
  bool Buffer() {
    // The frame comes first so that this buffer is rendered with the fade levels of its own step;
    // the other way round each fade would be heard one buffer late.
    Frame();
    SndVPLState state;
    state.context = voice_;
    state.bus = &bus;
    state.buffer.maxFrames = static_cast<uint16_t>(kSndBufferFrames);
    state.submixHost = false;
    // Update decides whether the voice runs in this buffer. If it does not, nothing is mixed and
    // `bus.mixed` does not grow, so its indices count rendered buffers, not calls.
    const bool ran = voice_->Update(state);
    if (ran) {
      voice_->MergeSends(state);
      voice_->Render(state);
      // With no data ready there is no buffer to give back. Otherwise the low-pass node, the last
      // of the chain read here, must release its buffer before the next pass.
      if (state.result != SND_NoDataReady) {
        voice_->GetLPFNode().ReleaseBuffer();
      }
    }
    // This runs whether or not the voice rendered, so that the state can change at the buffer's
    // end; the stop-fade loop waits for just that.
    voice_->EndOfBuffer(state);
    return ran;
  }

  // The lower engine destroys a stopped voice; the instance hears that it is gone.
  void DestroyVoice() {
    // Deleting the voice only queues the news for the instance, which leaves the active list when
    // ProcessCommands runs. Clearing the pointer keeps TearDown from deleting the voice again.
    SndDelete(g_LEngineDefaultPoolId, voice_);
    voice_ = nullptr;
    upper->ProcessCommands();
  }

  // Call this before PlayAndStart: the voice looks the effect up by its ID when the source is
  // attached. The fixture keeps the reference and releases it in TearDown, after the voice is
  // gone.
  FakeEffect* AddEffect(SndUniqueID id) {
    auto* const params = SND::SndPluginNew<TestFxParams>(SndLEnginePluginAlloc());
    FakeEffect* const effect = FakeEffect::Create(id, quill::test::kTestInPlaceKey, params);
    effects_.push_back(effect);
    return effect;
  }

  RecordingBus bus;
  CSndVoiceContext* voice_ = nullptr;

  // For a test that must play the sound itself because PlayAndStart would expect the voice to
  // start.
  CSndSource& source() { return source_; }

private:
  SndMemPoolId savedLEnginePool_ = kSndInvalidPoolId;
  std::vector<uint8_t> media_;
  CSndSource source_;
  std::vector<FakeEffect*> effects_;
};

// The 2D gains the panner gives a mono voice, centred, at `db`.
SndSpeakerVolumes Centred(float db) {
  // The mask 0x4 has one bit set, so the voice has one channel and only the first entry matters.
  // For -6 dB each speaker gain is multiplied by about 0.501.
  SndSpeakerVolumes gains[6];
  CSndSpeakerPan::GetSpeakerVolumes2D(0.5f, 0.5f, 0.0f, false, 0x4, gains);
  for (float& g : gains[0].v) {
    g *= SndMath::dBToLin(db);
  }
  return gains[0];
}

TEST_F(InstanceVoice, TheLevelsStartOffsetAndStopFadeOfTheInstanceReachItsVoice) {
  quill::tools::SndNodeBaseDesc desc;
  desc.volume.value = -6.0f;
  quill::tools::SndTestSound* const sound = Sound(kSound, desc);
  SndPlaybackParams params = Request();
  params.frameOffset = 300;
  CSndPlaybackInstance* const instance = PlayAndStart(*sound, params);
  ASSERT_TRUE(instance->IsStarted());
  EXPECT_EQ(voice_->GetSource()->GetInstance(), instance);

  ASSERT_TRUE(Buffer());
  ASSERT_EQ(bus.mixed.size(), 1u);
  const quill::test::MixedBuffer& first = bus.mixed[0];
  EXPECT_EQ(first.channelMask, 0x4u) << "the format the source published to the instance";
  ASSERT_EQ(first.frames, kSndBufferFrames);
  // The start offset takes 300 of the buffer's 1024 frames, which leaves 724 for the media,
  // beginning at its frame 0.
  std::vector<float> expected(300, 0.0f);
  const std::vector<float> head = CountingFloats(0, kSndBufferFrames - 300, 0, 1);
  expected.insert(expected.end(), head.begin(), head.end());
  EXPECT_EQ(first.channels[0], expected) << "300 frames of silence, then the media";
  const SndSpeakerVolumes centred = Centred(-6.0f);
  for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
    EXPECT_EQ(first.gains.start[0].v[s], 0.0f) << "the first buffer fades in from silence";
    EXPECT_FLOAT_EQ(first.gains.end[0].v[s], centred.v[s]) << s;
  }
  // 300 frames fit in one buffer, so the offset is used up and the next buffer starts with media
  // at once.
  EXPECT_EQ(instance->GetFrameOffset(), 0u);
  EXPECT_EQ(instance->GetLastLpf(), 101.0f) << "the new chain's low-pass is computed afresh";

  // A stop fade of 100 ms: the voice follows it down, ends after the buffer that brings
  // it to the floor, and the instance leaves the active list.
  instance->StopWithFade(SndFadeRequest{100, 4}, false);
  EXPECT_TRUE(instance->IsStopMarked());
  // A fading stop is marked at once but sets no stop point, since the voice must go on until the
  // fade ends. An immediate stop gives a stop point of one buffer, as the answers table below
  // shows.
  EXPECT_EQ(instance->GetStopPoint(), kSndNoStopPoint);
  int buffers = 0;
  // The cap of 20 only keeps a voice that never stops from hanging the test.
  while (voice_->GetState() == CSndVoiceContext::Playing && buffers < 20) {
    static_cast<void>(Buffer());
    ++buffers;
  }
  EXPECT_EQ(voice_->GetState(), CSndVoiceContext::Stopped);
  EXPECT_EQ(instance->GetLastLpf(), 0.0f) << "later buffers hand the value they read";
  // 100 ms are 4800 samples at 48000 Hz, about 4.7 buffers, so the fade is over in the fifth; the
  // limit leaves room for the buffers around it.
  EXPECT_LE(buffers, 7);
  EXPECT_TRUE(instance->IsStopRequested());
  const quill::test::MixedBuffer& last = bus.mixed.back();
  EXPECT_EQ(last.gains.end[0].v[SndSpeaker::FrontLeft], 0.0f) << "its level reached the floor";
  // Entry 1 is the first buffer of the fade. A level strictly between silence and the full gain
  // shows a gradual descent, not a jump to the floor at the end.
  EXPECT_GT(bus.mixed[1].gains.end[0].v[SndSpeaker::FrontLeft], 0.0f);
  EXPECT_LT(bus.mixed[1].gains.end[0].v[SndSpeaker::FrontLeft], centred.v[SndSpeaker::FrontLeft]);
  EXPECT_EQ(lower.CommandsOf(instance), (std::vector<SndVoiceCommand>{SndVoiceCommand::Play}))
      << "the fade's end stops the voice without a command";
  DestroyVoice();
  EXPECT_EQ(upper->GetNumActive(), 0u);
}

TEST_F(InstanceVoice, TheNodes2DPanReachesTheVoicesGains) {
  quill::tools::SndNodeBaseDesc desc;
  quill::tools::SndPositioningDesc positioning = quill::tools::TwoDPositioning(100.0f); // right
  positioning.centrePercent = 0;
  desc.positioning = quill::tools::PositioningPart(positioning);
  quill::tools::SndTestSound* const sound = Sound(kSound, desc);
  CSndPlaybackInstance* const instance = PlayAndStart(*sound, Request());
  ASSERT_TRUE(Buffer());
  SndSpeakerVolumes panned[6];
  // Pan 100 is 1.0 on the panner's scale, where 0.5 is the centre. The expected gains come from
  // the same panner, so the loop checks that the node's pan arrives; the right-over-left check
  // after it does not depend on the panner's figures.
  CSndSpeakerPan::GetSpeakerVolumes2D(1.0f, 0.5f, 0.0f, true, 0x4, panned);
  const quill::test::MixedBuffer& mixed = bus.mixed.back();
  for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
    EXPECT_FLOAT_EQ(mixed.gains.end[0].v[s], panned[0].v[s]) << s;
  }
  EXPECT_GT(mixed.gains.end[0].v[SndSpeaker::FrontRight], mixed.gains.end[0].v[SndSpeaker::FrontLeft]);
  instance->StopImmediately(0, false);
  DestroyVoice();
}

TEST_F(InstanceVoice, TheNodesEffectAndTheBypassTheInstanceIsToldGoToTheVoice) {
  AddEffect(kEffect);
  quill::tools::SndNodeBaseDesc desc;
  desc.effects = {{0, kEffect, 0, 0}};
  quill::tools::SndTestSound* const sound = Sound(kSound, desc);
  CSndPlaybackInstance* const instance = PlayAndStart(*sound, Request());
  ASSERT_NE(voice_->GetFxNode(0), nullptr) << "the node's effect, found through the instance";
  EXPECT_FALSE(voice_->GetFxNode(0)->IsBypassed());
  ASSERT_TRUE(Buffer());
  // Each check reads the second frame of its buffer. The media runs on from buffer to buffer, so
  // the three checks expect media frames 1, 1025 and 2049.
  EXPECT_EQ(bus.mixed.back().channels[0][1], CountingFloats(1, 1, 0, 1)[0] * 0.5f) << "halved";

  instance->SetEffectBypass(0x1, 0x1);
  EXPECT_TRUE(voice_->GetFxNode(0)->IsBypassed());
  ASSERT_TRUE(Buffer());
  EXPECT_EQ(bus.mixed.back().channels[0][1], CountingFloats(kSndBufferFrames + 1, 1, 0, 1)[0]);

  // The first argument holds the new bits and the second says which of them change. Here 0x11
  // selects bits 0 and 4, and 0x10 clears the first and sets the second: slot 0 is no longer
  // bypassed itself, but all effects are.
  instance->SetEffectBypass(0x10, 0x11);
  EXPECT_FALSE(voice_->GetFxNode(0)->IsBypassed());
  EXPECT_TRUE(instance->IsBypassAllFx());
  ASSERT_TRUE(Buffer());
  EXPECT_EQ(bus.mixed.back().channels[0][1], CountingFloats(2 * kSndBufferFrames + 1, 1, 0, 1)[0])
      << "every effect bypassed by the instance";

  // The slot rebuilt: a new plug-in, and the bypass read again from the node.
  instance->SetEffectBypass(0x1, 0x1);
  // The log is shared and keeps counting, so only the difference is compared. Slot 0 was bypassed
  // just before, so finding it not bypassed afterwards proves that the node was read again.
  const int inits = InPlaceLog().inits;
  instance->UpdateFx(0);
  EXPECT_EQ(InPlaceLog().inits, inits + 1);
  ASSERT_NE(voice_->GetFxNode(0), nullptr);
  EXPECT_FALSE(voice_->GetFxNode(0)->IsBypassed()) << "the node does not bypass it";
  instance->StopImmediately(0, false);
  DestroyVoice();
}

TEST_F(InstanceVoice, AGameObjectBoundToAListenerIsHeardFromTheEnginesListener) {
  // The listener looks along +x from x = 10, so the far position at x = -500 lies 510 units behind
  // it. The bound position expected below is 0.001 in front of it, at 10.001.
  SndListenerPosition pose;
  pose.front[0] = 1.0f;
  pose.top[1] = 1.0f;
  pose.position[0] = 10.0f;
  pose.position[2] = -4.0f;
  ASSERT_EQ(CSndListener::SetPosition(2, pose), SND_Success);
  quill::tools::SndNodeBaseDesc desc;
  quill::tools::SndPositioningDesc positioning = quill::tools::GameDefinedPositioning(0);
  positioning.centrePercent = 0;
  desc.positioning = quill::tools::PositioningPart(positioning);
  quill::tools::SndTestSound* const sound = Sound(kSound, desc);
  CSndRegisteredObj* const object = Register(5);
  // Far behind the listener: heard there, it would come from the rear speakers.
  const SndSoundPosition far{{-500.0f, 0.0f, -4.0f}, {0.0f, 0.0f, 1.0f}};
  ASSERT_EQ(object->SetPosition(&far, 1, MultiPositionType_SingleSource, 2), SND_Success);
  object->SetActiveListeners(1u << 2);
  CSndPlaybackInstance* const instance = PlayAndStart(*sound, Request(object));

  SndInstancePositioning info;
  instance->GetPositioningInfo(info);
  ASSERT_EQ(info.numPositions, 1u);
  const SndSoundPosition bound = CSndListener::GetBoundPosition(2);
  EXPECT_FLOAT_EQ(info.pPositions[0].position.x, 10.001f);
  EXPECT_FLOAT_EQ(info.pPositions[0].position.z, -4.0f);
  EXPECT_FLOAT_EQ(info.pPositions[0].orientation.x, -1.0f) << "facing the listener";
  EXPECT_FLOAT_EQ(info.pPositions[0].position.x, bound.position.x);
  EXPECT_EQ(info.listenerMask, 1u << 2);

  // The voice is placed by the listeners: just in front of listener 2, from its front
  // speakers, nothing of the far position behind it.
  ASSERT_TRUE(Buffer());
  // The expected gains are computed for a voice that has the bound position alone and listener 2
  // alone. Any share of the far position in the real voice would make them differ.
  SndSpatialVoice alone;
  alone.positioningType = kSndPositioningGameDefined;
  alone.positioningFlags = info.flags;
  alone.positions = &bound;
  alone.numPositions = 1;
  alone.listenerMask = 1u << 2;
  alone.gameObj = object;
  SndAudioParams params;
  SndSpeakerVolumes dry[6];
  SndSpeakerVolumes wet[6];
  float dryPathLpf = 0.0f;
  CSndListener::ComputeSpeakerVolumes3D(alone, params, 0x4, wet, dry, dryPathLpf, false);
  const quill::test::MixedBuffer& mixed = bus.mixed.back();
  for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
    EXPECT_FLOAT_EQ(mixed.gains.end[0].v[s], dry[0].v[s]) << s;
  }
  // Guards against a match of two silent results.
  EXPECT_GT(mixed.gains.end[0].v[SndSpeaker::FrontLeft] + mixed.gains.end[0].v[SndSpeaker::FrontRight], 0.5f);
  instance->StopImmediately(0, false);
  DestroyVoice();
}

TEST_F(InstanceVoice, AVoiceThatStartsBelowTheThresholdWithKillNeverStarts) {
  quill::tools::SndNodeBaseDesc desc;
  desc.volume.value = -96.3f;
  desc.belowThresholdBehavior = kSndVirtualKill;
  desc.virtualOverridesParent = 1;
  quill::tools::SndTestSound* const sound = Sound(kSound, desc);
  SndPlaybackParams params = Request();
  // Played by hand because here the attaching of the source is meant to be refused.
  ASSERT_EQ(upper->Play(*sound, &source(), params), SND_Success);
  CSndPlaybackInstance* const instance = upper->GetLastActive();
  lower.RemoveCommands(*instance);
  voice_ = SndNew<CSndVoiceContext>(g_LEngineDefaultPoolId);
  ASSERT_NE(voice_, nullptr);
  static_cast<void>(voice_->Init(48000));
  EXPECT_EQ(voice_->AttachSource(CSndVPLSrcNode::Create(instance), true), SND_NotHandled)
      << "at -96.3 dB the listeners find it below the threshold";
  EXPECT_EQ(voice_->GetSource(), nullptr);
  // The refusal queues the end of the instance but does not carry it out: the instance stays in
  // the active list until the commands are processed. The voice without a source is left for
  // TearDown.
  ASSERT_EQ(upper->GetNumQueuedCommands(), 1u) << "its voice is gone";
  upper->ProcessCommands();
  EXPECT_EQ(upper->GetNumActive(), 0u);
  EXPECT_EQ(bus.mixed.size(), 0u);
}

// What a voice asks of its instance, after what the instance was told.
enum class Told { Nothing, StopFade, StopNow, PauseFade, PauseNow, OffsetLeft };

// `told` is what is done to the instance; the fields after it are the answers expected at once,
// before any further frame.
struct AnswerCase {
  const char* name;
  Told told;
  uint32_t stopPoint;
  bool stopMarked;
  bool pauseMarked;
  uint32_t returnFromStart;   // resume behaviour 0
  uint32_t returnFromElapsed; // resume behaviour 1
};

// Fades and pauses leave the voice as it is, and only an immediate stop ends it under both resume
// behaviours. An unused start offset matters only when resuming from the elapsed time, because a
// voice resuming from its start needs no new position.
const AnswerCase kAnswers[] = {
    {"Playing", Told::Nothing, kSndNoStopPoint, false, false, kSndVirtualReturnAsIs, kSndVirtualReturnAsIs},
    {"FadingOut", Told::StopFade, kSndNoStopPoint, true, false, kSndVirtualReturnAsIs, kSndVirtualReturnAsIs},
    {"StoppedEndsWithinABuffer", Told::StopNow, kSndBufferFrames, true, false, kSndVirtualReturnStop,
     kSndVirtualReturnStop},
    {"FadingToAPause", Told::PauseFade, kSndNoStopPoint, false, true, kSndVirtualReturnAsIs,
     kSndVirtualReturnAsIs},
    {"Paused", Told::PauseNow, kSndNoStopPoint, false, true, kSndVirtualReturnAsIs, kSndVirtualReturnAsIs},
    {"StartOffsetLeftComesBackAfterIt", Told::OffsetLeft, kSndNoStopPoint, false, false,
     kSndVirtualReturnAsIs, kSndVirtualReturnFromOffset},
};

// Uses the fixture but makes no voice: the instance is made outside the upper renderer and asked
// directly.
class VoiceAnswers : public InstanceVoice, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(VoiceAnswers, FollowWhatTheInstanceWasTold) {
  const AnswerCase& c = GetParam();
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request());
  instance->Play(SndFadeRequest{}, false, false);
  quill::test::RecordingLowerEngine::Start(*instance);
  switch (c.told) {
  case Told::Nothing:
    break;
  case Told::StopFade:
    instance->StopWithFade(SndFadeRequest{500, 4}, false);
    break;
  case Told::StopNow:
    instance->StopImmediately(0, true);
    break;
  case Told::PauseFade:
    instance->PauseWithFade(SndFadeRequest{500, 4});
    break;
  case Told::PauseNow:
    instance->PauseWithFade(SndFadeRequest{0, 4});
    break;
  case Told::OffsetLeft:
    // 3000 frames are more than one buffer, so part of the offset would still be left after the
    // next one.
    instance->SetFrameOffset(3000);
    break;
  }
  // Asked through the interface the voice itself uses, so the answers are the ones a real voice
  // would get.
  ISndVoiceInstance& voice = *instance;
  EXPECT_EQ(voice.GetStopPoint(), c.stopPoint);
  EXPECT_EQ(voice.IsStopMarked(), c.stopMarked);
  EXPECT_EQ(voice.IsPauseMarked(), c.pauseMarked);
  EXPECT_EQ(voice.GetVirtualReturn(kSndResumeFromStart), c.returnFromStart);
  EXPECT_EQ(voice.GetVirtualReturn(kSndResumeFromElapsed), c.returnFromElapsed);
  upper->ProcessCommands();
}

// GoogleTest puts the row names into the test names, so they must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Instance, VoiceAnswers, ::testing::ValuesIn(kAnswers),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST_F(InstanceVoice, TheSendsAreTheGameObjectsEnvironmentsThatAreNotBypassed) {
  CSndRegisteredObj* const object = Register(6);
  const SndEnvironmentValue values[] = {{11, 0.5f}, {12, 0.25f}};
  object->SetEnvironmentValues(values, 2);
  CSndPlaybackInstance* const instance = Loose(*Sound(kSound), Request(object));
  SndEnvSend sends[kSndMaxSends];
  CSndEnvironmentsMgr* const environments = g_pEnvironmentMgr;
  ASSERT_NE(environments, nullptr);
  // The list is ended by an ID of 0, so an empty one has it in the first entry, which is checked
  // next.
  EXPECT_EQ(instance->GetSends(sends), 0u) << "environments that are not loaded count as bypassed";
  EXPECT_EQ(sends[0].envID, 0u);
  // Without a manager there is nothing to ask about bypassing, so both values of the object come
  // through in their order. The pointer is put back right after the call, as the engine's other
  // users need it.
  g_pEnvironmentMgr = nullptr;
  ASSERT_EQ(instance->GetSends(sends), 2u);
  g_pEnvironmentMgr = environments;
  EXPECT_EQ(sends[0].envID, 11u);
  EXPECT_EQ(sends[0].level, 0.5f);
  EXPECT_EQ(sends[1].envID, 12u);
  EXPECT_EQ(sends[2].envID, 0u) << "fewer than four end with ID 0";
  // A play without a game object has no environments to send to. The second sound gets its own ID
  // because the first one is still alive.
  const SndPlaybackParams alone = Request();
  EXPECT_EQ(Loose(*Sound(kSound + 1), alone)->GetSends(sends), 0u);
}

} // namespace
