// One voice at a time through the pipeline, as the lower engine renders it: start
// offsets and seek skips, effects bypassed, in place, out of place and left out, the
// continuation to a queued source, virtual voices and their three ways back, the fade-in
// of the first buffer, and values that are not numbers. Outputs compare exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndPositionRepository.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/CSndLPFilter.h"
#include "sound/pipeline/CSndResampler.h"
#include "sound/pipeline/context/VoiceHarness.h"
#include "sound/pipeline/nodes/CSndVPLFxNodeBase.h"
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"
#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"
#include "sound/plugins/audioinput/CSndFXSrcAudioInput.h"
#include "sound/plugins/base/SndPluginAlloc.h"
#include "support/sound/SourceMedia.h"
#include "tools/media/WaveMediaWriter.h"

namespace {

using quill::test::CountingFloats;
using quill::test::FakeEffect;
using quill::test::FakeVoiceInstance;
using quill::test::InPlaceLog;
using quill::test::OutOfPlaceLog;
using quill::test::TestFxParams;
using quill::test::VoiceBuffer;

// The first vector is taken by value, so the caller's own is left as it was. It spells out buffers
// made of two runs: 300 zeros and 724 counting frames, for instance, make one buffer of 1024.
std::vector<float> Joined(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The factors passed in these tests, 0.5, 1, 2 and -1, change only a float's exponent or sign. The
// products are therefore exact and may be compared with EXPECT_EQ.
std::vector<float> Scaled(std::vector<float> v, float by) {
  for (float& f : v) {
    f *= by;
  }
  return v;
}

std::vector<float> Filled(size_t count, float value) {
  // Parentheses pick the constructor that takes a count and a value; braces would ask for a list
  // of two floats.
  return std::vector<float>(count, value);
}

// The markers the post's callback was told, in order.
std::vector<uint32_t> s_markers;
// The type is checked before the cast, since only a marker's info may be read as
// SndMarkerCallbackInfo. The function has no object to write to, so the identifiers go to a
// variable of the file, which PostMarkers empties.
void OnMarker(SndCallbackType type, SndCallbackInfo* info) {
  if (type == SndCallback_Marker) {
    s_markers.push_back(static_cast<SndMarkerCallbackInfo*>(info)->identifier);
  }
}

// Adds to the harness what the voice tests share: effects put in a slot, media written from
// samples, a playing manager for marker callbacks, and the mixed buffers joined per channel. Set
// the instance up before Start unless the test is about a change during play.
class VoiceContext : public quill::test::VoiceTest {
protected:
  void TearDown() override {
    // The global is put back before Term, so that nothing reaches the fixture's manager through it
    // while that manager shuts down. The base class comes last because it takes down what the
    // manager still needs.
    if (posted_) {
      g_pPlayingMgr = savedPlaying_;
      playing_.Term(); // while the pool of its items is still there
    }
    VoiceTest::TearDown();
  }

  // IDs count up from 700 by the effects already held, so a first and a second effect get 700 and
  // 701. The slot is only filled in the instance: a voice already playing takes notice when
  // ReplaceFx is called for that slot.
  FakeEffect* AddEffect(FakeVoiceInstance& inst, uint32_t slot, SndPluginID key, bool bypassed) {
    // Memory is allocated here, so tests that compare LEngineUsed take their first reading after
    // the effects are added. Otherwise the parameters, which outlive the voice, would count as a
    // difference.
    auto* params = SND::SndPluginNew<TestFxParams>(SndLEnginePluginAlloc());
    FakeEffect* effect = FakeEffect::Create(700 + static_cast<SndUniqueID>(effects.size()), key, params);
    effects.push_back(effect);
    inst.fx[slot] = effect;
    inst.fxBypassed[slot] = bypassed;
    return effect;
  }
  // Media of these interleaved 16-bit frames.
  void UseSamples(FakeVoiceInstance& inst, std::vector<int16_t> samples, uint16_t channels) {
    tools::SampleMedia media;
    media.channels = channels;
    // 48000 is also the output rate of these voices, so at pitch 0 the samples need no resampling
    // and can be compared one by one.
    media.rate = 48000;
    media.samples = std::move(samples);
    UseMedia(inst, media);
  }
  // The media writer's PCM of `media`, in memory for the instance.
  void UseMedia(FakeVoiceInstance& inst, const tools::SampleMedia& media) {
    // The written media is kept in the fixture and not in a local, because the voice goes on
    // reading it in later calls of Run.
    images.push_back(tools::WritePcmMedia(media));
    inst.UseMedia(images.back());
    inst.SetCodec(1);
  }
  // The playing ID posted with a callback that notes every marker told in s_markers, as
  // the post of an event keeps it.
  void PostMarkers(SndPlayingID playingID) {
    ASSERT_EQ(playing_.Init(), SND_Success);
    savedPlaying_ = g_pPlayingMgr;
    // Set only after Init has passed, and before AddItem. TearDown then restores the global even
    // if the assertion on AddItem leaves this function early, and does not terminate a manager
    // that was never initialised.
    posted_ = true;
    g_pPlayingMgr = &playing_;
    SndPlayingItemParams item;
    item.playingID = playingID;
    ASSERT_EQ(playing_.AddItem(item, OnMarker, nullptr, SndCallback_Marker, 1), SND_Success);
    // The list is shared by the whole file, so markers of an earlier test have to go before this
    // one counts its own.
    s_markers.clear();
  }
  // Every buffer mixed so far, channel `c` one after the other.
  std::vector<float> AllMixed(uint32_t c) const {
    // Buffer borders disappear in the result, and a short last buffer adds only the frames it has:
    // 1500 frames of media give 1024 + 476 = 1500 values, with no padding.
    std::vector<float> out;
    for (const auto& m : bus.mixed) {
      out.insert(out.end(), m.channels[c].begin(), m.channels[c].end());
    }
    return out;
  }

private:
  CSndPlayingMgr playing_;
  // May be null, as the global may have held nothing. That is why posted_, and not this pointer,
  // says whether there is something to restore.
  CSndPlayingMgr* savedPlaying_ = nullptr;
  bool posted_ = false;
};

// silentBuffers is the offset divided by 1024, rounded down. An offset of 1324 gives 1 silent
// buffer, and the remaining 300 frames are the silent head of the next.
struct OffsetCase {
  const char* name;
  uint32_t offset;
  size_t silentBuffers; // buffers wholly before the start: nothing mixed
};

class VoiceStartOffset : public VoiceContext, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(VoiceStartOffset, GivesThatManyFramesOfSilenceAtTheHead) {
  const OffsetCase& c = GetParam();
  UsePcm(instance, 4096, 2);
  instance.frameOffset = c.offset;
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  // Two buffers past the silent ones are run, so exactly two are mixed whatever the offset: the
  // one with the silent head and the one after it, which shows that the media goes on without a
  // gap.
  for (size_t b = 0; b < c.silentBuffers + 2; ++b) {
    const VoiceBuffer run = Run(voice);
    EXPECT_EQ(run.mixed, b >= c.silentBuffers) << b;
  }
  ASSERT_EQ(bus.mixed.size(), 2u);
  // For offsets 300 and 1324 alike the head is 300. The first mixed buffer then holds 300 zeros
  // and media frames 0 to 723, the second starts at frame 724. With offset 0 the head is empty.
  const uint32_t head = c.offset % 1024;
  for (uint32_t ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(bus.mixed[0].channels[ch], Joined(Filled(head, 0.0f), CountingFloats(0, 1024 - head, ch, 2)));
    EXPECT_EQ(bus.mixed[1].channels[ch], CountingFloats(1024 - head, 1024, ch, 2));
  }
  // The voice counts the offset down in the instance itself, so nothing may be left once it has
  // been played as silence.
  EXPECT_EQ(instance.frameOffset, 0u);
  Destroy(voice);
}

const OffsetCase kOffsetCases[] = {
    {"ThreeHundredFrames", 300, 0},
    {"OneBufferAndThreeHundred", 1324, 1},
    {"None", 0, 0},
};

// The generator's result becomes part of the test's name. Names in a case table must therefore be
// unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Voices, VoiceStartOffset, ::testing::ValuesIn(kOffsetCases),
                         [](const auto& info) { return info.param.name; });

struct OffsetLayoutCase {
  const char* name;
  uint16_t channels;
  // Interleaved channel of the media feeding each planar channel.
  std::vector<uint32_t> interleaved;
};

class VoiceStartOffsetLayout : public VoiceContext, public ::testing::WithParamInterface<OffsetLayoutCase> {};

// Interleaved 16-bit media of three or more channels at the output rate is converted
// interleaved and turned planar at the end: the silent head must be silent in that form
// too, not what the buffer's memory last held.
TEST_P(VoiceStartOffsetLayout, GivesSilenceAtTheHeadOfEveryChannel) {
  const OffsetLayoutCase& c = GetParam();
  UsePcm(instance, 4096, c.channels);
  // A voice heard before: the buffer cache hands its blocks on as that voice left them.
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  ASSERT_TRUE(Run(voice).mixed);
  Destroy(voice);
  // Set only after the first voice is gone. That voice filled its buffer with counting samples
  // from frame 0, so a head that was not cleared would show them here.
  instance.frameOffset = 300;
  voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  ASSERT_TRUE(Run(voice).mixed);
  // Index 0 is the buffer of the first voice, index 1 that of the voice with the offset.
  ASSERT_EQ(bus.mixed.size(), 2u);
  ASSERT_EQ(bus.mixed[1].channels.size(), c.channels);
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const std::vector<float>& got = bus.mixed[1].channels[ch];
    ASSERT_EQ(got.size(), 1024u);
    const std::vector<float> head(got.begin(), got.begin() + 300);
    // Zeros are counted instead of comparing vectors, so a failure prints how many frames were
    // silent and not 300 values.
    EXPECT_EQ(std::count(head.begin(), head.end(), 0.0f), 300) << "silent head frames of channel " << ch;
    EXPECT_EQ(std::vector<float>(got.begin() + 300, got.end()),
              CountingFloats(0, 724, c.interleaved[ch], c.channels))
        << "channel " << ch;
  }
  Destroy(voice);
}

// For 5.1 the LFE moves from fourth place to last: planar channel 3 comes from interleaved 4,
// channel 4 from 5 and channel 5 from 3. Mono and stereo keep their order.
const OffsetLayoutCase kOffsetLayoutCases[] = {
    {"Mono", 1, {0}},
    {"Stereo", 2, {0, 1}},
    {"FiveOne", 6, {0, 1, 2, 4, 5, 3}},
};

INSTANTIATE_TEST_SUITE_P(Voices, VoiceStartOffsetLayout, ::testing::ValuesIn(kOffsetLayoutCases),
                         [](const auto& info) { return info.param.name; });

// The skip drops a whole source buffer of 1024 frames and 476 of the next. The remainder must
// survive from one pull to the other, or the output would start at frame 1024 or 2048 instead of
// 1500.
TEST_F(VoiceContext, ASeekSkipLongerThanASourceBufferGoesOnInTheNextPull) {
  UsePcm(instance, 4096, 2);
  instance.seekPosition = 1500; // the frames the pipeline still drops after the source's seek
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  Run(voice);
  ASSERT_EQ(bus.mixed.size(), 1u);
  EXPECT_EQ(bus.mixed[0].channels[0], CountingFloats(1500, 1024, 0, 2));
  EXPECT_EQ(bus.mixed[0].channels[1], CountingFloats(1500, 1024, 1, 2));
  // The skip is used up, so later buffers drop nothing more.
  EXPECT_EQ(instance.seekPosition, 0u);
  Destroy(voice);
}

TEST_F(VoiceContext, AFiveOneVoiceComesOutPlanarWithTheLfeLast) {
  UsePcm(instance, 2048, 6);
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  Run(voice);
  ASSERT_EQ(bus.mixed.size(), 1u);
  ASSERT_EQ(bus.mixed[0].channels.size(), 6u);
  // Interleaved front left, front right, centre, LFE, rear left, rear right.
  const uint32_t interleaved[6] = {0, 1, 2, 4, 5, 3};
  for (uint32_t c = 0; c < 6; ++c) {
    EXPECT_EQ(bus.mixed[0].channels[c], CountingFloats(0, 1024, interleaved[c], 6)) << c;
  }
  Destroy(voice);
}

TEST_F(VoiceContext, EachBufferCarriesItsPositionPastTheFramesASeekDropped) {
  UsePcm(instance, 8192, 2);
  instance.callbackFlags = SndCallback_EnableGetSourcePlayPosition;
  instance.seekPosition = 1500;
  CSndPositionRepository positions;
  ASSERT_EQ(positions.Init(), SND_Success);
  // The global repository is swapped for a local one. It is put back only after the voice is
  // destroyed, and before the local one is terminated, so neither the voice nor later tests meet a
  // dead repository.
  CSndPositionRepository* const saved = g_pPositionRepository;
  g_pPositionRepository = &positions;
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  int32_t ms = -1;
  Run(voice);
  ASSERT_EQ(positions.GetSourcePlayPosition(instance.playingID, &ms, false), SND_Success);
  // 1500 / 48 is 31.25, given as 31 whole milliseconds. The position is that of the buffer's first
  // frame; its end would already be 52.
  EXPECT_EQ(ms, 31) << "frame 1500 of 48000 Hz";
  Run(voice);
  ASSERT_EQ(positions.GetSourcePlayPosition(instance.playingID, &ms, false), SND_Success);
  // One buffer later the first frame is 1500 + 1024 = 2524, and 2524 / 48 is 52.58, cut down to
  // 52.
  EXPECT_EQ(ms, 52) << "frame 2524";
  Destroy(voice);
  g_pPositionRepository = saved;
  positions.Term();
}

TEST_F(VoiceContext, APitchStageRefusesAFormatTheKernelsCannotConvert) {
  // The node is set up on its own, with no voice and a null in place of its input. The same object
  // is used twice, so a refused Init must leave it fit for another one.
  CSndVPLPitchNode pitch;
  instance.format.SetAll(48000, 0x3, 8, 2, SndSampleType::Integer, false);
  EXPECT_EQ(pitch.Init(&instance, nullptr, 48000), SND_Fail);
  instance.format.SetAll(48000, 0x3, 16, 4, SndSampleType::Integer, false);
  EXPECT_EQ(pitch.Init(&instance, nullptr, 48000), SND_Success);
  EXPECT_EQ(pitch.GetOutputFormat().packed, 0xA8800003u) << "planar floats of the same channels";
}

// The log is reached through a function because the case tables exist before any test runs; the
// test fetches the log when it needs it.
struct BypassCase {
  const char* name;
  SndPluginID key;
  quill::test::TestFxLog& (*log)();
};

class VoiceBypassedEffect : public VoiceContext, public ::testing::WithParamInterface<BypassCase> {};

TEST_P(VoiceBypassedEffect, PassesTheBufferUnchangedAndResetsItsPluginOnce) {
  UsePcm(instance, 4096, 2);
  AddEffect(instance, 1, GetParam().key, true);
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  // One bypassed buffer could not show that the reset is not repeated. Over three, a reset per
  // buffer would give four in all instead of two.
  for (int b = 0; b < 3; ++b) {
    Run(voice);
  }
  EXPECT_EQ(AllMixed(0), CountingFloats(0, 3072, 0, 2));
  EXPECT_EQ(AllMixed(1), CountingFloats(0, 3072, 1, 2));
  EXPECT_EQ(GetParam().log().executes, 0);
  EXPECT_EQ(GetParam().log().resets, 2) << "once when set up, once for the whole bypass";
  Destroy(voice);
  // Bypassing the effect does not spare it the end: its plug-in is still terminated, once, with
  // the voice.
  EXPECT_EQ(GetParam().log().terms, 1);
}

const BypassCase kBypassCases[] = {
    {"InPlace", quill::test::kTestInPlaceKey, &InPlaceLog},
    {"OutOfPlace", quill::test::kTestOutOfPlaceKey, &OutOfPlaceLog},
};

INSTANTIATE_TEST_SUITE_P(Voices, VoiceBypassedEffect, ::testing::ValuesIn(kBypassCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(VoiceContext, AnInPlaceEffectKeepsGivingItsTailAfterItsInputEnds) {
  // The media ends 100 frames into the second buffer. That buffer is then 100 halved samples and
  // 924 of tail, and the third is tail alone, which makes the two tail buffers asked for below.
  UsePcm(instance, 1124, 2);
  AddEffect(instance, 0, quill::test::kTestInPlaceKey, false);
  InPlaceLog().tailBuffers = 2;
  // Read after the effect is added and before the voice exists, so the comparison at the end
  // covers the voice, its stages and what they allocate while running.
  const uint32_t before = LEngineUsed();
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  const VoiceBuffer first = Run(voice);
  const VoiceBuffer ending = Run(voice);
  const VoiceBuffer tail = Run(voice);
  EXPECT_EQ(first.state, CSndVoiceContext::Playing);
  EXPECT_EQ(ending.result, SND_DataReady) << "the tail keeps the voice";
  EXPECT_EQ(ending.state, CSndVoiceContext::Playing);
  EXPECT_EQ(tail.result, SND_NoMoreData);
  EXPECT_EQ(tail.state, CSndVoiceContext::Stopped);
  ASSERT_EQ(bus.mixed.size(), 3u);
  for (uint32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(bus.mixed[0].channels[c], Scaled(CountingFloats(0, 1024, c, 2), 0.5f));
    EXPECT_EQ(bus.mixed[1].channels[c],
              Joined(Scaled(CountingFloats(1024, 100, c, 2), 0.5f), Filled(924, 0.25f)));
    EXPECT_EQ(bus.mixed[2].channels[c], Filled(1024, 0.25f)) << "from the stage's own buffer";
  }
  Destroy(voice);
  EXPECT_EQ(LEngineUsed(), before) << "the stage's own buffer and the filter memory are freed";
}

struct PoisonCase {
  const char* name;
  SndPluginID key;
  quill::test::TestFxLog& (*log)();
  float scale;      // what the plug-in does to the samples
  float lpf;        // the voice's low-pass value
  float dryPathLPF; // obstruction's, on the way to the bus
};

class VoicePoisonedByItsEffect : public VoiceContext, public ::testing::WithParamInterface<PoisonCase> {};

// An effect that once gives samples that are no finite number: a bus adds every voice's
// samples together, so one such sample would take every other voice of the bus with it,
// and a filter that kept it in its memory would keep the voice from being heard again.
// What is no number is heard as silence, for those samples only.
TEST_P(VoicePoisonedByItsEffect, HearsThoseSamplesAsSilenceAndTheRestAsBefore) {
  UsePcm(instance, 4096, 2);
  AddEffect(instance, 0, GetParam().key, false);
  instance.params.lpf = GetParam().lpf;
  dryPathLPF = GetParam().dryPathLPF;
  // Only the first buffer is spoiled. The two after it show whether something of it stayed behind
  // in a filter.
  GetParam().log().poisonedBuffers = 1;
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  for (int b = 0; b < 3; ++b) {
    Run(voice);
  }
  ASSERT_EQ(bus.mixed.size(), 3u);
  for (uint32_t c = 0; c < 2; ++c) {
    const std::vector<float> mixed = AllMixed(c);
    const auto notNumbers =
        std::count_if(mixed.begin(), mixed.end(), [](float v) { return !std::isfinite(v); });
    EXPECT_EQ(notNumbers, 0) << "channel " << c;
    const std::vector<float>& last = bus.mixed[2].channels[c];
    // Finite samples alone would not be enough: a voice gone silent for good after the bad ones
    // would pass that check, so the last buffer must hold something other than zeros.
    EXPECT_TRUE(std::any_of(last.begin(), last.end(), [](float v) { return v != 0.0f; }))
        << "channel " << c << " is no longer heard";
    // Exact samples are known only with both filters off. A running filter spreads the silenced
    // samples over those that follow, so the filtered cases check just for finite and audible
    // output.
    if (GetParam().lpf == 0.0f && GetParam().dryPathLPF == 0.0f) {
      std::vector<float> expected = Scaled(CountingFloats(0, 3072, c, 2), GetParam().scale);
      // The effect spoils frames 10, 11 and 12; the end of the range, 13, is not included. Its
      // neighbours must keep their scaled values.
      std::fill(expected.begin() + 10, expected.begin() + 13, 0.0f);
      EXPECT_EQ(mixed, expected) << "channel " << c;
    }
  }
  Destroy(voice);
}

const PoisonCase kPoisonCases[] = {
    {"InPlaceUnfiltered", quill::test::kTestInPlaceKey, &InPlaceLog, 0.5f, 0.0f, 0.0f},
    {"InPlaceLowPassed", quill::test::kTestInPlaceKey, &InPlaceLog, 0.5f, 50.0f, 0.0f},
    {"InPlaceObstructed", quill::test::kTestInPlaceKey, &InPlaceLog, 0.5f, 0.0f, 60.0f},
    {"OutOfPlaceUnfiltered", quill::test::kTestOutOfPlaceKey, &OutOfPlaceLog, 2.0f, 0.0f, 0.0f},
    {"OutOfPlaceLowPassed", quill::test::kTestOutOfPlaceKey, &OutOfPlaceLog, 2.0f, 50.0f, 0.0f},
};

INSTANTIATE_TEST_SUITE_P(Voices, VoicePoisonedByItsEffect, ::testing::ValuesIn(kPoisonCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoiceContext, AnOutOfPlaceEffectTakesItsInputAndGivesItsOwnOutput) {
  // The second buffer holds the last 476 frames. With no tail to give, the voice stops in that
  // same Run, and both channels come out 1500 samples long.
  UsePcm(instance, 1500, 2);
  AddEffect(instance, 2, quill::test::kTestOutOfPlaceKey, false);
  const uint32_t before = LEngineUsed();
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  Run(voice);
  const VoiceBuffer last = Run(voice);
  EXPECT_EQ(last.state, CSndVoiceContext::Stopped);
  EXPECT_EQ(AllMixed(0), Scaled(CountingFloats(0, 1500, 0, 2), 2.0f));
  EXPECT_EQ(AllMixed(1), Scaled(CountingFloats(0, 1500, 1, 2), 2.0f));
  EXPECT_EQ(OutOfPlaceLog().inits, 1);
  Destroy(voice);
  EXPECT_EQ(OutOfPlaceLog().terms, 1);
  EXPECT_EQ(LEngineUsed(), before);
}

// inits tells the two refusals apart: a plug-in whose Init fails has been asked once, while one
// with secondFlag set is turned away before Init. Either way it is terminated once.
struct LeftOutCase {
  const char* name;
  bool failInit;
  bool secondFlag;
  int inits;
};

class VoiceEffectLeftOut : public VoiceContext, public ::testing::WithParamInterface<LeftOutCase> {};

TEST_P(VoiceEffectLeftOut, TheVoicePlaysWithoutIt) {
  InPlaceLog().failInit = GetParam().failInit;
  InPlaceLog().secondFlag = GetParam().secondFlag;
  UsePcm(instance, 2048, 2);
  FakeEffect* effect = AddEffect(instance, 0, quill::test::kTestInPlaceKey, false);
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  // The slot has no node at all, as opposed to a bypassed one, so the stages around it are joined
  // directly.
  EXPECT_EQ(voice->GetFxNode(0), nullptr);
  Run(voice);
  EXPECT_EQ(AllMixed(0), CountingFloats(0, 1024, 0, 2));
  EXPECT_EQ(InPlaceLog().inits, GetParam().inits);
  EXPECT_EQ(InPlaceLog().terms, 1) << "the plug-in is given back at once";
  // Checked before Destroy: a reference held until the voice ends would fail here.
  EXPECT_EQ(effect->Refs(), 0u) << "the effect's reference is given back";
  Destroy(voice);
}

// The last value in each row is the number of Init calls expected.
const LeftOutCase kLeftOutCases[] = {
    {"InitFails", true, false, 1},
    {"SecondFlagSet", false, true, 0},
};

INSTANTIATE_TEST_SUITE_P(Voices, VoiceEffectLeftOut, ::testing::ValuesIn(kLeftOutCases),
                         [](const auto& info) { return info.param.name; });

// Media whose samples are the negated counting samples: told apart from the first.
std::vector<int16_t> Negated(uint32_t frames, uint32_t channels) {
  std::vector<int16_t> out;
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < channels; ++c) {
      // The mask keeps the value within 0 to 32767, so its negative always fits in 16 bits. In
      // stereo the values repeat after 16384 frames, more than these tests use.
      out.push_back(static_cast<int16_t>(-static_cast<int32_t>((f * channels + c) & 0x7FFF)));
    }
  }
  return out;
}

// Negating after the conversion gives the same floats as converting negated samples. The first
// sample becomes -0.0 here and 0.0 in the voice, and the two compare equal.
std::vector<float> NegatedFloats(uint32_t first, uint32_t count, uint32_t channel, uint32_t channels) {
  return Scaled(CountingFloats(first, count, channel, channels), -1.0f);
}

TEST_F(VoiceContext, AContinuationOfTheSameLayoutSwitchesSourcesInsideTheBuffer) {
  UsePcm(instance, 1500, 2);
  FakeVoiceInstance next;
  next.playingID = 78;
  UseSamples(next, Negated(3000, 2), 2);
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  // The false queues the source behind the one that plays, where true makes it the voice's own, as
  // the streamed tests further down do.
  ASSERT_EQ(voice->AttachSource(CSndVPLSrcNode::Create(&next), false), SND_Success);
  Run(voice);
  const VoiceBuffer switched = Run(voice);
  Run(voice);
  EXPECT_EQ(switched.state, CSndVoiceContext::Playing);
  for (uint32_t c = 0; c < 2; ++c) {
    // The first source has 1500 - 1024 = 476 frames left for the second buffer. The next source
    // fills the other 548 from its frame 0, and the third buffer goes on at 548.
    EXPECT_EQ(bus.mixed[1].channels[c], Joined(CountingFloats(1024, 476, c, 2), NegatedFloats(0, 548, c, 2)));
    EXPECT_EQ(bus.mixed[2].channels[c], NegatedFloats(548, 1024, c, 2));
  }
  // The finished source's instance hears of its end, with reason 0, while the voice plays on. An
  // instance whose voice never starts gets reason 1 instead.
  EXPECT_EQ(instance.destroyedReasons, std::vector<uint32_t>{0});
  EXPECT_EQ(next.voiceStateClears, 1) << "started";
  EXPECT_EQ(next.context, voice);
  EXPECT_EQ(voice->GetNextSource(), nullptr);
  Destroy(voice);
  // The second instance is told only now, when the voice that took over its source is destroyed.
  EXPECT_EQ(next.destroyedReasons, std::vector<uint32_t>{0});
}

TEST_F(VoiceContext, AContinuationOfAnotherLayoutEndsTheSourceAtTheBuffersEnd) {
  UsePcm(instance, 1500, 2);
  FakeVoiceInstance next;
  // One channel against two: an audio buffer has a single channel mask, so frames of both sources
  // cannot share one.
  UseSamples(next, Negated(1000, 1), 1);
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  ASSERT_EQ(voice->AttachSource(CSndVPLSrcNode::Create(&next), false), SND_Success);
  Run(voice);
  const VoiceBuffer ended = Run(voice);
  // Here the result speaks of the first source only. The voice is not finished, as the next Run
  // plays the queued source.
  EXPECT_EQ(ended.result, SND_NoMoreData);
  ASSERT_EQ(bus.mixed.size(), 2u);
  EXPECT_EQ(bus.mixed[1].channels[0], CountingFloats(1024, 476, 0, 2)) << "no frame of the other source";
  EXPECT_EQ(instance.destroyedReasons, std::vector<uint32_t>{0});
  // The next source is already started in the Run that ends the first, so no buffer is lost
  // between them.
  EXPECT_EQ(next.voiceStateClears, 1);
  const VoiceBuffer after = Run(voice);
  ASSERT_EQ(bus.mixed.size(), 3u);
  EXPECT_EQ(bus.mixed[2].channelMask, 0x4u);
  // The mono media is shorter than a buffer. All its 1000 frames come in this one, from frame 0,
  // and the voice stops in the same Run.
  EXPECT_EQ(bus.mixed[2].channels[0], NegatedFloats(0, 1000, 0, 1));
  EXPECT_EQ(after.state, CSndVoiceContext::Stopped);
  Destroy(voice);
}

// The last two fields have defaults, so cases without an effect can leave them out; a scale of 1
// then leaves the expected samples unchanged.
struct VirtualCase {
  const char* name;
  uint32_t resume;
  uint32_t firstFrameBack;
  SndPluginID effect = 0; // in slot 0 when set
  float scale = 1.0f;     // what the effect does to the samples
};

class VoiceTurnsVirtual : public VoiceContext, public ::testing::WithParamInterface<VirtualCase> {};

TEST_P(VoiceTurnsVirtual, AfterOneMoreBufferAndComesBackAsItsResumeBehaviourSays) {
  UsePcm(instance, 8192, 2);
  instance.virtualBehavior = kSndVirtualSend;
  instance.resumeBehavior = GetParam().resume;
  if (GetParam().effect != 0) {
    AddEffect(instance, 0, GetParam().effect, false);
  }
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  // The voice is below from the third buffer on. The third is still mixed, the fourth and fifth
  // are virtual, and the sixth is heard again, so four of the six reach the bus.
  const bool belowPerBuffer[] = {false, false, true, true, true, false};
  std::vector<bool> mixed;
  for (const bool b : belowPerBuffer) {
    below = b;
    mixed.push_back(Run(voice).mixed);
  }
  EXPECT_EQ(mixed, (std::vector<bool>{true, true, true, false, false, true}))
      << "below for the first time, the voice plays one more buffer";
  ASSERT_EQ(bus.mixed.size(), 4u);
  const float scale = GetParam().scale;
  EXPECT_EQ(bus.mixed[2].channels[0], Scaled(CountingFloats(2048, 1024, 0, 2), scale));
  // Frames 0 to 3071 were heard and two virtual buffers covered 3072 to 5119. The elapsed time
  // thus resumes at 5120, the stopping place at 3072 and the beginning at 0.
  EXPECT_EQ(bus.mixed[3].channels[0], Scaled(CountingFloats(GetParam().firstFrameBack, 1024, 0, 2), scale));
  EXPECT_EQ(bus.mixed[3].channels[1], Scaled(CountingFloats(GetParam().firstFrameBack, 1024, 1, 2), scale));
  Destroy(voice);
}

// The rows with an effect repeat resumes from above with a stage in the chain that works in place
// or has an output of its own. Nothing held there from before the pause may come out afterwards.
const VirtualCase kVirtualCases[] = {
    {"FromTheBeginning", kSndResumeFromStart, 0},
    {"FromTheElapsedTime", kSndResumeFromElapsed, 5120}, // two virtual buffers skipped
    {"WhereItStopped", kSndResumeWhereStopped, 3072},
    {"FromTheElapsedTimeThroughAnInPlaceEffect", kSndResumeFromElapsed, 5120, quill::test::kTestInPlaceKey,
     0.5f},
    {"FromTheElapsedTimeThroughAnOutOfPlaceEffect", kSndResumeFromElapsed, 5120,
     quill::test::kTestOutOfPlaceKey, 2.0f},
    {"FromTheBeginningThroughAnOutOfPlaceEffect", kSndResumeFromStart, 0, quill::test::kTestOutOfPlaceKey,
     2.0f},
};

INSTANTIATE_TEST_SUITE_P(Voices, VoiceTurnsVirtual, ::testing::ValuesIn(kVirtualCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(VoiceContext, AnEffectReplacedWhilePlayingTakesOverFromTheNextBuffer) {
  UsePcm(instance, 4096, 2);
  AddEffect(instance, 0, quill::test::kTestOutOfPlaceKey, false);
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  Run(voice);
  // Slot 2 gets an effect between the one in slot 0 and the low-pass stage.
  AddEffect(instance, 2, quill::test::kTestInPlaceKey, false);
  // The slot in the instance has to be filled first, as ReplaceFx builds the node from what it
  // finds there. An empty slot, as further down for slot 0, leaves no node.
  voice->ReplaceFx(2);
  ASSERT_NE(voice->GetFxNode(2), nullptr);
  Run(voice);
  // Slot 0 loses its effect: the pitch stage feeds slot 2 directly.
  instance.fx[0] = nullptr;
  voice->ReplaceFx(0);
  EXPECT_EQ(voice->GetFxNode(0), nullptr);
  Run(voice);
  EXPECT_EQ(bus.mixed[0].channels[0], Scaled(CountingFloats(0, 1024, 0, 2), 2.0f));
  // Frames run on at 1024 and then 2048, so exchanging the nodes neither drops nor repeats any.
  EXPECT_EQ(bus.mixed[1].channels[0], CountingFloats(1024, 1024, 0, 2)) << "doubled, then halved";
  EXPECT_EQ(bus.mixed[2].channels[0], Scaled(CountingFloats(2048, 1024, 0, 2), 0.5f));
  // The removed effect's plug-in is terminated by its replacement and does not wait for the voice
  // to be destroyed.
  EXPECT_EQ(OutOfPlaceLog().terms, 1);
  Destroy(voice);
}

TEST_F(VoiceContext, BypassBitsReachTheEffectsTheirMaskNames) {
  UsePcm(instance, 4096, 2);
  AddEffect(instance, 0, quill::test::kTestInPlaceKey, false);
  AddEffect(instance, 1, quill::test::kTestOutOfPlaceKey, false);
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  // The first value holds the bypass bits, the second the mask of slots they apply to. Bits 0x3
  // ask for slots 0 and 1, but mask 0x1 lets only slot 0 change.
  voice->SetFxBypass(0x3, 0x1);
  EXPECT_TRUE(voice->GetFxNode(0)->IsBypassed());
  EXPECT_FALSE(voice->GetFxNode(1)->IsBypassed()) << "outside the mask";
  Run(voice);
  // Doubled and not halved: slot 0 passes its input through while slot 1 still works.
  EXPECT_EQ(bus.mixed[0].channels[0], Scaled(CountingFloats(0, 1024, 0, 2), 2.0f));
  voice->RefreshAllFxBypass();
  EXPECT_FALSE(voice->GetFxNode(0)->IsBypassed()) << "the node's own setting again";
  // Read when the buffer is rendered: the next Run follows it without a call to refresh the nodes.
  instance.bypassAll = true;
  Run(voice);
  EXPECT_EQ(bus.mixed[1].channels[0], CountingFloats(1024, 1024, 0, 2)) << "all bypassed";
  Destroy(voice);
}

TEST_F(VoiceContext, ASeekMovesTheSourceAndDropsWhatThePitchStageHeld) {
  UsePcm(instance, 8192, 2);
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  Run(voice);
  // The new position goes to the instance first; the seek is then asked of the low-pass stage and
  // has to reach the source behind it. Frame 3000 must follow straight after frame 1023.
  instance.SeekTo(3000);
  EXPECT_EQ(voice->GetLPFNode().Seek(), SND_Success);
  Run(voice);
  EXPECT_EQ(bus.mixed[1].channels[1], CountingFloats(3000, 1024, 1, 2));
  Destroy(voice);
}

TEST_F(VoiceContext, KilledBelowTheThresholdNeverStartsAndTellsTheInstance) {
  UsePcm(instance, 2048, 2);
  instance.virtualBehavior = kSndVirtualKill;
  startsBelow = true;
  // Starts as success, so the value expected below can only come from the attach itself.
  SNDRESULT attached = SND_Success;
  EXPECT_EQ(Start(instance, &attached), nullptr);
  EXPECT_EQ(attached, SND_NotHandled);
  // The instance is told although no voice was made, since nothing else would let it know that its
  // sound will not play.
  EXPECT_EQ(instance.destroyedReasons, std::vector<uint32_t>{1});
}

TEST_F(VoiceContext, KeepPlayingBelowTheThresholdRendersEveryBuffer) {
  UsePcm(instance, 4096, 2);
  // The voice is below in all three buffers, yet stays in the Playing state. With kSndVirtualSend
  // it would have turned virtual after one more buffer.
  below = true;
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  for (int b = 0; b < 3; ++b) {
    Run(voice);
  }
  EXPECT_EQ(voice->GetState(), CSndVoiceContext::Playing);
  Destroy(voice);
}

TEST_F(VoiceContext, TheFirstRenderedBufferRampsFromSilence) {
  UsePcm(instance, 4096, 2);
  gain = 0.5f;
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  Run(voice);
  Run(voice);
  ASSERT_EQ(bus.mixed.size(), 2u);
  for (uint32_t c = 0; c < 2; ++c) {
    // Every speaker of each input channel starts at 0, so the voice fades in without a click. The
    // end gains are checked only where a channel meets its own speaker.
    for (float v : bus.mixed[0].gains.start[c].v) {
      EXPECT_EQ(v, 0.0f);
    }
    EXPECT_EQ(bus.mixed[0].gains.end[c].v[c], 0.5f);
    // Each buffer ramps from where the last one ended. A second start from 0 would be heard as a
    // dip.
    EXPECT_EQ(bus.mixed[1].gains.start[c].v[c], 0.5f) << "then from the last buffer's gains";
  }
  Destroy(voice);
}

TEST_F(VoiceContext, SendsFadeOutAndInAcrossTheBuffer) {
  UsePcm(instance, 4096, 2);
  instance.sends = {{7, 0.5f}};
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  Run(voice);
  // The list is replaced, not added to. The send to 7 is missing from it, yet 7 gets one more
  // buffer that ramps from 0.5 to 0, while 8 gets its first.
  instance.sends = {{8, 1.0f}};
  Run(voice);
  ASSERT_EQ(bus.environments.size(), 2u);
  const auto& seven = bus.environments[7]->mixed;
  const auto& eight = bus.environments[8]->mixed;
  ASSERT_EQ(seven.size(), 2u);
  ASSERT_EQ(eight.size(), 1u);
  EXPECT_EQ(seven[0].gains.end[0].v[0], 0.5f) << "a new send starts from 0";
  EXPECT_EQ(seven[1].gains.start[0].v[0], 0.5f);
  EXPECT_EQ(seven[1].gains.end[0].v[0], 0.0f) << "a send gone fades out";
  EXPECT_EQ(eight[0].gains.end[1].v[1], 1.0f);
  Destroy(voice);
}

struct NotANumberCase {
  const char* name;
  float pitch;
  float lpf;
};

class VoiceNotANumber : public VoiceContext, public ::testing::WithParamInterface<NotANumberCase> {};

TEST_P(VoiceNotANumber, GivesTheOutputOfZero) {
  UsePcm(instance, 4096, 2);
  instance.params.pitch = GetParam().pitch;
  instance.params.lpf = GetParam().lpf;
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  Run(voice);
  Run(voice);
  // Pitch 0 at the media's own rate and LPF 0 leave the samples as they are.
  EXPECT_EQ(AllMixed(0), CountingFloats(0, 2048, 0, 2));
  EXPECT_EQ(AllMixed(1), CountingFloats(0, 2048, 1, 2));
  // The samples could also be right by accident. These two states show that the values were taken
  // as 0 before they reached the resampler and the filter, which are both left bypassed.
  EXPECT_EQ(voice->GetPitchNode().GetResampler().state, CSndResampler::Bypass);
  EXPECT_EQ(voice->GetLPFNode().GetFilter().GetParams().bypass, 1);
  Destroy(voice);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each case spoils one value and leaves the other at 0, so a failure points to one stage.
const NotANumberCase kNotANumberCases[] = {
    {"LowPass", 0.0f, kNaN},
    {"LowPassMinusInfinite", 0.0f, -kInf},
    {"Pitch", kNaN, 0.0f},
    {"PitchInfinite", -kInf, 0.0f},
};

INSTANTIATE_TEST_SUITE_P(Voices, VoiceNotANumber, ::testing::ValuesIn(kNotANumberCases),
                         [](const auto& info) { return info.param.name; });

// The audio input's callback writes frame n of a voice as n / 4096.
uint32_t s_written = 0;
// Each value is a whole number divided by a power of two, hence exact in a float. The first 4096
// frames stay below 1.
void WriteRamp(SndPlayingID, SndAudioBuffer* buffer) {
  for (uint32_t f = 0; f < buffer->maxFrames; ++f) {
    buffer->Channel(0)[f] = static_cast<float>(s_written + f) / 4096.0f;
  }
  // The count goes on from call to call, so the ramp has no break between buffers. Tests that
  // check its values set it to 0 before they start.
  s_written += buffer->maxFrames;
  buffer->validFrames = buffer->maxFrames;
  buffer->status = SND_DataReady;
}

// Keeps the sample rate it is offered and replaces the rest with one channel of 8-bit integers, a
// format the pitch stage refuses.
void EightBits(SndPlayingID, SndAudioFormat* format) {
  format->SetAll(format->sampleRate, 0x4, 8, 1, SndSampleType::Integer, false);
}

class VoiceAudioInput : public VoiceContext {
protected:
  void TearDown() override {
    // The callbacks are global to the engine. They are cleared so that a voice of a later test
    // cannot call into this one's functions.
    SND::SetAudioInputCallbacks(nullptr, nullptr, nullptr);
    VoiceContext::TearDown();
  }
};

TEST_F(VoiceAudioInput, PlaysWhatTheCallbackWrites) {
  s_written = 0;
  SND::SetAudioInputCallbacks(WriteRamp, nullptr, nullptr);
  UseAudioInput(instance);
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  Run(voice);
  Run(voice);
  // Two buffers of 1024 frames: the ramp must run on from 1023 to 1024 without a repeated or
  // missing frame.
  std::vector<float> expected;
  for (uint32_t n = 0; n < 2048; ++n) {
    expected.push_back(static_cast<float>(n) / 4096.0f);
  }
  EXPECT_EQ(AllMixed(0), expected);
  EXPECT_EQ(bus.mixed[0].channelMask, 0x4u);
  Destroy(voice);
  EXPECT_EQ(effects[0]->Refs(), 0u);
}

TEST_F(VoiceAudioInput, AnEightBitFormatStopsTheVoiceAtItsStart) {
  SND::SetAudioInputCallbacks(WriteRamp, EightBits, nullptr);
  UseAudioInput(instance);
  SNDRESULT attached = SND_Success;
  EXPECT_EQ(Start(instance, &attached), nullptr);
  EXPECT_EQ(attached, SND_Fail);
  EXPECT_EQ(instance.destroyedReasons, std::vector<uint32_t>{1});
  // No voice is left to destroy here, so the failed start has to give back the reference to the
  // effect itself.
  EXPECT_EQ(effects[0]->Refs(), 0u);
}

// The game's callback has nothing to give yet (its input has not started, or stalled)
// and says so with an empty buffer: the voice asks again at the next buffer, not again
// and again within this one, where the render holds the engine's lock. The callback
// gives in after many asks, so that a voice that would ask for ever still ends.
struct EmptyInputCase {
  const char* name;
  int status; // what the callback says of its empty buffer; -1: nothing
};

// Without this, googletest prints the bytes of the struct, among them a pointer that may differ
// from one run to the next.
void PrintTo(const EmptyInputCase& c, std::ostream* os) {
  *os << c.name;
}

// The audio callbacks are plain functions without a pointer to data of their own, so the test
// hands them its case through variables of the file.
EmptyInputCase s_emptyCase;
uint32_t s_asks = 0;
bool s_inputStarted = false;

void WriteNothingUntilStarted(SndPlayingID voice, SndAudioBuffer* buffer) {
  ++s_asks;
  // After 256 asks the callback writes the ramp even though the input has not started. s_written
  // then leaves 0, and the test can see that this way out was taken.
  if (s_inputStarted || s_asks > 256) {
    WriteRamp(voice, buffer);
    return;
  }
  buffer->validFrames = 0;
  // With -1 the status stays as the engine handed it over, as with a callback that sets only the
  // frame count.
  if (s_emptyCase.status >= 0) {
    buffer->status = static_cast<uint32_t>(s_emptyCase.status);
  }
}

class VoiceAudioInputEmpty : public VoiceAudioInput, public ::testing::WithParamInterface<EmptyInputCase> {};

TEST_P(VoiceAudioInputEmpty, IsAskedOnceABufferAndPlaysOnceTheInputStarts) {
  s_emptyCase = GetParam();
  s_asks = 0;
  s_written = 0;
  s_inputStarted = false;
  SND::SetAudioInputCallbacks(WriteNothingUntilStarted, nullptr, nullptr);
  UseAudioInput(instance);
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  for (uint32_t b = 1; b <= 3; ++b) {
    Run(voice);
    // The limit is on the total: at most 2 asks after the first buffer, 4 after the second and 6
    // after the third.
    EXPECT_LE(s_asks, 2 * b) << "buffer " << b;
  }
  EXPECT_EQ(s_written, 0u) << "the callback gave in: the voice asked for ever within one buffer";
  s_inputStarted = true;
  Run(voice);
  const std::vector<float> mixed = AllMixed(0);
  ASSERT_FALSE(mixed.empty()) << "the voice ended while waiting for its input";
  // The last sample is frame 1023 of the ramp, so the first buffer after the input starts is a
  // full one from frame 0. This holds whatever the bus got while the voice waited.
  EXPECT_EQ(mixed.back(), 1023.0f / 4096.0f);
  Destroy(voice);
}

const EmptyInputCase kEmptyInputs[] = {
    {"SaidReady", SND_DataReady},
    {"SaidNothing", -1},
};

INSTANTIATE_TEST_SUITE_P(Inputs, VoiceAudioInputEmpty, ::testing::ValuesIn(kEmptyInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// The game's callback hands over a float sample that is no number, or one that its gain
// carries past the floats: a voice whose low-pass filter runs keeps such a value in the
// filter's state, and every later buffer of the voice, and every bus it reaches, would be
// NaN for good. What is heard stays a number from the first buffer on.
struct GameSampleCase {
  const char* name;
  float value;
  float gameGain;
};

void PrintTo(const GameSampleCase& c, std::ostream* os) {
  *os << c.name;
}

GameSampleCase s_sampleCase;

void WriteOneOddSample(SndPlayingID voice, SndAudioBuffer* buffer) {
  // Has to be read before WriteRamp, which moves s_written on; afterwards no call would look like
  // the first.
  const bool first = s_written == 0;
  WriteRamp(voice, buffer);
  if (first) {
    // Only frame 10 of the first call is spoiled. All later buffers are clean ramps, so a bad
    // sample in them could only come from a state that kept it.
    buffer->Channel(0)[10] = s_sampleCase.value;
  }
}

class VoiceAudioInputSample : public VoiceAudioInput, public ::testing::WithParamInterface<GameSampleCase> {};

TEST_P(VoiceAudioInputSample, LeavesWhatIsHeardANumber) {
  s_sampleCase = GetParam();
  s_written = 0;
  SND::SetAudioInputCallbacks(WriteOneOddSample, nullptr, [](SndPlayingID) { return s_sampleCase.gameGain; });
  UseAudioInput(instance);
  // A low-pass value other than 0 keeps the filter running; bypassed, it would have no state to
  // hold the bad sample in.
  instance.params.lpf = 50.0f;
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  for (int b = 0; b < 4; ++b) {
    Run(voice);
  }
  const std::vector<float> mixed = AllMixed(0);
  ASSERT_EQ(mixed.size(), 4096u);
  size_t notNumbers = 0;
  for (const float v : mixed) {
    notNumbers += std::isfinite(v) ? 0 : 1;
  }
  EXPECT_EQ(notNumbers, 0u);
  // The ramp is above 0 by now, so the voice must still be heard at the end and not just be finite
  // because it went silent.
  EXPECT_TRUE(std::isfinite(mixed.back()) && mixed.back() > 0.0f) << mixed.back();
  Destroy(voice);
}

// The last case starts from a finite sample: 3.0e38 times 4 is 1.2e39, above the largest float of
// about 3.4e38, so it turns infinite only when the gain is applied.
const GameSampleCase kGameSamples[] = {
    {"NotANumber", std::numeric_limits<float>::quiet_NaN(), 1.0f},
    {"Infinite", std::numeric_limits<float>::infinity(), 1.0f},
    {"MinusInfinite", -std::numeric_limits<float>::infinity(), 1.0f},
    {"CarriedPastTheFloatsByTheGain", 3.0e38f, 4.0f},
};

INSTANTIATE_TEST_SUITE_P(Samples, VoiceAudioInputSample, ::testing::ValuesIn(kGameSamples),
                         [](const auto& info) { return std::string(info.param.name); });

// A bank's effect slot that names a source plug-in (the audio input) rather than an
// effect: the source is no insert effect, whatever its information says of its working
// in place. The voice plays on without it, its own samples unchanged.
TEST_F(VoiceAudioInput, ASourcePlugInInAnEffectSlotIsLeftOut) {
  // The ramp and the gain of 0.5 both differ from the counting media, so a plug-in that wrote to
  // the voice's buffer or scaled it would show in the comparison.
  SND::SetAudioInputCallbacks(WriteRamp, EightBits, [](SndPlayingID) { return 0.5f; });
  UsePcm(instance, 2048, 2);
  FakeEffect* const slotted = AddEffect(instance, 0, quill::test::kAudioInputKey, false);
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  Run(voice);
  ASSERT_EQ(bus.mixed.size(), 1u);
  for (uint32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(bus.mixed[0].channels[c], CountingFloats(0, 1024, c, 2)) << "channel " << c;
  }
  Destroy(voice);
  EXPECT_EQ(slotted->Refs(), 0u);
}

TEST_F(VoiceContext, MarkersAreCarriedAcrossPullsAndContinuationsAndFreedOnce) {
  tools::SampleMedia media = quill::test::CountingMedia(1500, 2);
  // The markers sit near the start, past the first buffer of 1024 and on the very last frame,
  // 1499, which must be told before the next source takes over.
  media.cues.markers = {{1, 10, ""}, {2, 1100, ""}, {3, 1499, ""}};
  UseMedia(instance, media);
  instance.callbackFlags = SndCallback_Marker;
  FakeVoiceInstance next;
  tools::SampleMedia nextMedia = quill::test::CountingMedia(1500, 2);
  nextMedia.cues.markers = {{4, 20, ""}, {5, 1200, ""}};
  UseMedia(next, nextMedia);
  next.callbackFlags = SndCallback_Marker;

  // An ASSERT inside the helper returns only from the helper. This wrapper also ends the test,
  // which would otherwise go on without a callback.
  ASSERT_NO_FATAL_FAILURE(PostMarkers(instance.playingID));

  // Taken after the post, whose item stays until TearDown and so must not count as something the
  // voice failed to free.
  const uint32_t before = LEngineUsed();
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  ASSERT_EQ(voice->AttachSource(CSndVPLSrcNode::Create(&next), false), SND_Success);
  below = false;
  // Marker 4 falls in the second buffer along with 2 and 3, as the next source starts 476 frames
  // into it. Marker 5, at frame 1200 of that source, is frame 2700 overall and falls in the third.
  for (int b = 0; b < 4; ++b) {
    Run(voice);
  }
  EXPECT_EQ(s_markers, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  Destroy(voice);
  EXPECT_EQ(LEngineUsed(), before);
}

TEST_F(VoiceContext, MarkersOfVirtualBuffersAreToldOnce) {
  tools::SampleMedia media = quill::test::CountingMedia(8192, 2);
  // With buffers of 1024 frames, markers 1 and 2 lie in the first and third, 3 at frame 3500 in
  // the fourth, which is virtual, and 4 at 4200 in the fifth, which resumes at 4096.
  media.cues.markers = {{1, 10, ""}, {2, 2100, ""}, {3, 3500, ""}, {4, 4200, ""}};
  UseMedia(instance, media);
  instance.callbackFlags = SndCallback_Marker;
  instance.virtualBehavior = kSndVirtualSend;
  instance.resumeBehavior = kSndResumeFromElapsed;
  ASSERT_NO_FATAL_FAILURE(PostMarkers(instance.playingID));
  const uint32_t before = LEngineUsed();
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  for (const bool b : {false, false, true, true, false}) {
    below = b;
    Run(voice);
  }
  EXPECT_EQ(bus.mixed.size(), 4u);
  EXPECT_EQ(s_markers, (std::vector<uint32_t>{1, 2, 3, 4})) << "the one in the virtual buffer too";
  Destroy(voice);
  EXPECT_EQ(LEngineUsed(), before);
}

TEST_F(VoiceContext, TheDryPathAloneIsFilteredByItsLowPass) {
  UsePcm(instance, 4096, 2);
  // The send and the dry path take the same samples. Giving the voice both shows that the filter
  // of one does not touch what the other receives.
  instance.sends = {{7, 1.0f}};
  dryPathLPF = 60.0f;
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  Run(voice);
  ASSERT_EQ(bus.mixed.size(), 1u);
  EXPECT_EQ(bus.environments[7]->mixed[0].channels[0], CountingFloats(0, 1024, 0, 2))
      << "the send, unfiltered";
  EXPECT_NE(bus.mixed[0].channels[0], CountingFloats(0, 1024, 0, 2));
  // The same filter on its own gives the dry path's samples.
  SndAudioBuffer reference;
  // Planar: the left channel's 1024 samples, then the right's. The comparison below reads the
  // first 1024 as channel 0.
  std::vector<float> samples = Joined(CountingFloats(0, 1024, 0, 2), CountingFloats(0, 1024, 1, 2));
  reference.data = samples.data();
  reference.channelMask = 0x3;
  reference.maxFrames = 1024;
  reference.validFrames = 1024;
  CSndLPFilter filter;
  ASSERT_EQ(filter.Init(0x3, false), SND_Success);
  filter.SetValue(60.0f);
  filter.Process(&reference);
  EXPECT_EQ(bus.mixed[0].channels[0], std::vector<float>(samples.begin(), samples.begin() + 1024));
  Destroy(voice);
}

// A streamed source whose header comes only at its third ask; then counting frames.
class LateHeaderSource final : public CSndVPLSrcNode {
public:
  using CSndVPLSrcNode::CSndVPLSrcNode;
  // The format is set only at the third ask. Until then there is nothing to build the chain from,
  // which is what the return value tells the voice.
  SNDRESULT StartStream() override {
    ++asks;
    if (asks < 3) {
      return SND_StreamHeaderNotReady;
    }
    SndAudioFormat format;
    format.SetAll(48000, 0x3, 16, 4, SndSampleType::Integer, false);
    m_pInstance->SetMediaFormat(format);
    return SND_Success;
  }
  void StopStream() override {}
  void GetBuffer(SndVPLState& state) override {
    // at counts frames, and a stereo frame is two samples. The buffer points into the vector of
    // the node, so ReleaseBuffer has nothing to free.
    state.buffer.data = frames.data() + static_cast<size_t>(at) * 2;
    state.buffer.channelMask = 0x3;
    state.buffer.maxFrames = 1024;
    state.buffer.validFrames = 1024;
    at += 1024;
    state.result = SND_DataReady;
  }
  void ReleaseBuffer() override {}
  SNDRESULT TimeSkip(uint32_t& skipped) override {
    at += skipped;
    return SND_DataReady;
  }
  double GetDuration() const override { return 0.0; }
  SNDRESULT StopLooping() override { return SND_Success; }
  SNDRESULT ChangeSourcePosition() override { return SND_Success; }
  double GetDurationOnePass() const override { return 0.0; }

  int asks = 0;
  uint32_t at = 0;
  // Enough for eight pulls of 1024 frames. The source never reports an end, so a test must stop
  // before that.
  std::vector<int16_t> frames = quill::test::CountingSamples(8192, 2);
};

TEST_F(VoiceContext, AStreamWhoseHeaderHasNotComeWaitsBeforeItsChainIsBuilt) {
  // Source and voice are made by hand, as the test needs its own kind of source and an attach that
  // does not succeed at once.
  auto* source = SndNew<LateHeaderSource>(g_LEngineDefaultPoolId, &instance);
  auto* voice = SndNew<CSndVoiceContext>(g_LEngineDefaultPoolId);
  (void)voice->Init(48000);
  ASSERT_EQ(voice->AttachSource(source, true), SND_StreamHeaderNotReady);
  voice->SetState(CSndVoiceContext::Playing);
  // The attach was the first ask and this Run is the second, so nothing is rendered. The next Run
  // asks for the third time, builds the chain and mixes frame 0 onwards at once.
  const VoiceBuffer waiting = Run(voice);
  EXPECT_FALSE(waiting.ran);
  EXPECT_EQ(waiting.state, CSndVoiceContext::Playing) << "not stopped for a format it has not read yet";
  EXPECT_FALSE(voice->IsChainBuilt());
  Run(voice);
  ASSERT_EQ(bus.mixed.size(), 1u);
  EXPECT_EQ(bus.mixed[0].channels[1], CountingFloats(0, 1024, 1, 2));
  Destroy(voice);
}

TEST_F(VoiceContext, AStopPointCutsTheBufferAndStopsTheVoiceAfterIt) {
  UsePcm(instance, 4096, 2);
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  // Set after the start, so the voice meets it at its next buffer. It shortens that buffer to 500
  // frames, which are still heard before the voice stops.
  instance.stopPoint = 500;
  const VoiceBuffer cut = Run(voice);
  EXPECT_EQ(cut.state, CSndVoiceContext::Stopped);
  ASSERT_EQ(bus.mixed.size(), 1u);
  EXPECT_EQ(bus.mixed[0].frames, 500u);
  EXPECT_EQ(bus.mixed[0].channels[0], CountingFloats(0, 500, 0, 2));
  Destroy(voice);
}

TEST_F(VoiceContext, AStopPointReachedStopsTheVoiceBeforeItRuns) {
  UsePcm(instance, 4096, 2);
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  // With no frames left, the voice stops before its chain runs, so not even an empty buffer
  // reaches the bus.
  instance.stopPoint = 0;
  const VoiceBuffer stopped = Run(voice);
  EXPECT_FALSE(stopped.ran);
  EXPECT_EQ(stopped.state, CSndVoiceContext::Stopped);
  EXPECT_TRUE(bus.mixed.empty());
  Destroy(voice);
}

// A fade to a stop or a pause is only worth playing while it can be heard. Below the threshold the
// marked state is taken at once, and stop wins if both are marked.
struct MarkCase {
  const char* name;
  bool stopMarked;
  bool pauseMarked;
  bool belowNow;
  CSndVoiceContext::State after;
};

class VoiceEndOfBufferMarks : public VoiceContext, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(VoiceEndOfBufferMarks, EndAFadingVoiceBelowTheThresholdAtOnce) {
  UsePcm(instance, 8192, 2);
  // Keeps virtual voices out of it: with this behaviour being below does not by itself change the
  // state, so a change can only come from the marks.
  instance.virtualBehavior = kSndVirtualKeepPlaying;
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  Run(voice);
  instance.stopMarked = GetParam().stopMarked;
  instance.pauseMarked = GetParam().pauseMarked;
  below = GetParam().belowNow;
  EXPECT_EQ(Run(voice).state, GetParam().after);
  Destroy(voice);
}

const MarkCase kMarkCases[] = {
    {"StoppingBelow", true, false, true, CSndVoiceContext::Stopped},
    {"PausingBelow", false, true, true, CSndVoiceContext::Paused},
    {"StoppingAndPausingBelow", true, true, true, CSndVoiceContext::Stopped},
    {"StoppingAudibleFadesOn", true, false, false, CSndVoiceContext::Playing},
    {"PausingAudibleFadesOn", false, true, false, CSndVoiceContext::Playing},
};

INSTANTIATE_TEST_SUITE_P(Voices, VoiceEndOfBufferMarks, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return info.param.name; });

// Planar stereo of a run of counting frames, as the pipeline holds them.
struct PlanarStereo {
  // buffer.data points into samples, so an object of this type must not be copied: the copy's
  // buffer would still point at the first one's memory. The frame count has to fit in 16 bits.
  PlanarStereo(uint32_t first, uint32_t frames)
      : samples(Joined(CountingFloats(first, frames, 0, 2), CountingFloats(first, frames, 1, 2))) {
    buffer.data = samples.data();
    buffer.channelMask = 0x3;
    buffer.maxFrames = static_cast<uint16_t>(frames);
    buffer.validFrames = static_cast<uint16_t>(frames);
  }
  std::vector<float> Channel(uint32_t c) const {
    // Channels lie maxFrames apart, however many frames are valid.
    return std::vector<float>(samples.begin() + c * buffer.maxFrames,
                              samples.begin() + (c + 1) * buffer.maxFrames);
  }
  std::vector<float> samples;
  SndAudioBuffer buffer;
};

TEST_F(VoiceContext, ItsLowPassTakesTheFirstValueAtOnceAndRampsToTheNext) {
  UsePcm(instance, 4096, 2);
  instance.params.lpf = 50.0f;
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  Run(voice);
  instance.params.lpf = 70.0f;
  Run(voice);
  // One filter serves both buffers, as it carries its history and its last value over. A new one
  // for the second would take 70 at once instead of ramping from 50.
  CSndLPFilter filter;
  ASSERT_EQ(filter.Init(0x3, false), SND_Success);
  PlanarStereo first(0, 1024);
  filter.SetValue(50.0f);
  filter.Process(&first.buffer);
  PlanarStereo second(1024, 1024);
  filter.SetValue(70.0f);
  filter.Process(&second.buffer);
  for (uint32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(bus.mixed[0].channels[c], first.Channel(c));
    EXPECT_EQ(bus.mixed[1].channels[c], second.Channel(c));
  }
  Destroy(voice);
}

TEST_F(VoiceContext, ItsPitchGivesTheResamplersOwnFramesAcrossSourceBuffers) {
  UsePcm(instance, 8192, 2);
  // 700 cents raise the speed by about 1.498, so three output buffers use some 4600 source frames.
  // Source buffers thus run out in the middle of output buffers, and the last of five is only
  // partly used.
  instance.params.pitch = 700.0f;
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  for (int b = 0; b < 3; ++b) {
    Run(voice);
  }
  // The resampler alone, fed the same 1024-frame source buffers.
  const std::vector<int16_t> media = quill::test::CountingSamples(8192, 2);
  CSndResampler resampler;
  ASSERT_EQ(resampler.Init(instance.format, 48000), SND_Success);
  // Lives outside the loop because input left over from one output buffer is the start of the
  // next.
  SndAudioBuffer in;
  uint32_t at = 0;
  std::vector<float> expected[2];
  for (int b = 0; b < 3; ++b) {
    SndAudioBuffer out;
    ASSERT_EQ(out.Allocate(1024, 0x3), SND_Success);
    // Execute goes on at this offset when it is called again after needing data, so it goes back
    // to 0 only for a new output buffer and not inside the loop below.
    resampler.outputOffset = 0;
    resampler.SetPitch(700.0f);
    SNDRESULT result = SND_NeedsData;
    while (result != SND_DataReady) {
      if (in.validFrames == 0) {
        in.data = const_cast<int16_t*>(media.data() + static_cast<size_t>(at) * 2);
        in.channelMask = 0x3;
        in.maxFrames = 1024;
        in.validFrames = 1024;
        at += 1024;
      }
      result = resampler.Execute(&in, &out);
      ASSERT_TRUE(result == SND_DataReady || result == SND_NeedsData);
    }
    for (uint32_t c = 0; c < 2; ++c) {
      expected[c].insert(expected[c].end(), out.Channel(c), out.Channel(c) + 1024);
    }
    out.Free();
  }
  EXPECT_EQ(AllMixed(0), expected[0]);
  EXPECT_EQ(AllMixed(1), expected[1]);
  Destroy(voice);
}

TEST_F(VoiceContext, AContinuationWithAStartOffsetCountsTheBuffersRestTowardIt) {
  UsePcm(instance, 1500, 2);
  FakeVoiceInstance next;
  UseSamples(next, Negated(3000, 2), 2);
  next.frameOffset = 700;
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  ASSERT_EQ(voice->AttachSource(CSndVPLSrcNode::Create(&next), false), SND_Success);
  Run(voice);
  const VoiceBuffer ended = Run(voice);
  EXPECT_EQ(ended.result, SND_NoMoreData);
  EXPECT_EQ(bus.mixed[1].frames, 476u) << "the first source ends the buffer";
  EXPECT_EQ(next.frameOffset, 152u) << "700 less the 548 frames left of the buffer";
  Run(voice);
  ASSERT_EQ(bus.mixed.size(), 3u);
  // The next source's first frame comes 700 frames after the first one's end, at 1500 + 700 = 2200
  // overall, which is frame 152 of the third buffer.
  EXPECT_EQ(bus.mixed[2].channels[0], Joined(Filled(152, 0.0f), NegatedFloats(0, 872, 0, 2)));
  Destroy(voice);
}

// Stereo 16-bit frames that rise and fall through both signs, unlike counting media.
std::vector<int16_t> Jagged(uint32_t frames) {
  std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Values climb by 37 a sample from -10000 to at most 9999, then drop back after about 540
    // samples, or 270 frames. The largest product is far below the limits of the types.
    samples[i] = static_cast<int16_t>(static_cast<int32_t>((i * 37) % 20000) - 10000);
  }
  return samples;
}

// The resampler, then the low-pass filter, called directly on 1024-frame source buffers
// of `media`: the frames a stereo voice renders, buffer after buffer, with these pitches
// and low-pass values and the start offset's silence at the head.
std::vector<float> ResampledThenFiltered(const std::vector<int16_t>& media, uint32_t rate,
                                         const std::vector<float>& pitches, const std::vector<float>& lowPass,
                                         uint32_t offset, uint32_t channel) {
  SndAudioFormat format;
  format.SetAll(rate, 0x3, 16, 4, SndSampleType::Integer, false);
  CSndResampler resampler;
  // EXPECT and not ASSERT, as the ASSERT macros can only be used in functions that return nothing.
  EXPECT_EQ(resampler.Init(format, 48000), SND_Success);
  CSndLPFilter filter;
  EXPECT_EQ(filter.Init(0x3, false), SND_Success);
  SndAudioBuffer in;
  uint32_t at = 0;
  std::vector<float> expected;
  // lowPass is read with the same index, so it must have at least as many entries as pitches.
  for (size_t b = 0; b < pitches.size(); ++b) {
    SndAudioBuffer out;
    EXPECT_EQ(out.Allocate(1024, 0x3), SND_Success);
    resampler.outputOffset = 0;
    // The silence is written only to the first buffer, and the resampler is told to start behind
    // it. The filter further down still runs over the whole buffer, silence included.
    if (b == 0 && offset > 0) {
      for (uint32_t c = 0; c < 2; ++c) {
        std::fill(out.Channel(c), out.Channel(c) + offset, 0.0f);
      }
      out.validFrames = static_cast<uint16_t>(offset);
      resampler.outputOffset = offset;
    }
    resampler.SetPitch(pitches[b]);
    SNDRESULT result = SND_NeedsData;
    while (result != SND_DataReady) {
      if (in.validFrames == 0) {
        in.data = const_cast<int16_t*>(media.data() + static_cast<size_t>(at) * 2);
        in.channelMask = 0x3;
        in.maxFrames = 1024;
        in.validFrames = 1024;
        at += 1024;
      }
      result = resampler.Execute(&in, &out);
      EXPECT_TRUE(result == SND_DataReady || result == SND_NeedsData);
      // A failed EXPECT does not leave the function. Without this return an error from Execute
      // would keep the loop running for ever.
      if (result != SND_DataReady && result != SND_NeedsData) {
        out.Free();
        return expected;
      }
    }
    filter.SetValue(lowPass[b]);
    filter.Process(&out);
    expected.insert(expected.end(), out.Channel(channel), out.Channel(channel) + 1024);
    out.Free();
  }
  return expected;
}

struct PitchedLowPassCase {
  const char* name;
  uint32_t rate;
  std::vector<float> pitches; // cents, per buffer
  std::vector<float> lowPass; // per buffer
  uint32_t offset;
};

class VoicePitchedLowPass : public VoiceContext, public ::testing::WithParamInterface<PitchedLowPassCase> {};

// The voice filters its stereo frames while it converts them; every sample must come
// out as the kernels give it one stage after the other.
TEST_P(VoicePitchedLowPass, GivesTheResamplersFramesThroughTheFilter) {
  const PitchedLowPassCase& c = GetParam();
  tools::SampleMedia media;
  media.channels = 2;
  media.rate = c.rate;
  media.samples = Jagged(8192);
  UseMedia(instance, media);
  instance.frameOffset = c.offset;
  CSndVoiceContext* voice = Start(instance);
  ASSERT_NE(voice, nullptr);
  for (size_t b = 0; b < c.pitches.size(); ++b) {
    // Set before each Run, as the values are taken buffer by buffer. The reference calls SetPitch
    // and SetValue at the same points, so its ramps cover the same frames.
    instance.params.pitch = c.pitches[b];
    instance.params.lpf = c.lowPass[b];
    Run(voice);
  }
  ASSERT_EQ(bus.mixed.size(), c.pitches.size());
  for (uint32_t ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(AllMixed(ch), ResampledThenFiltered(media.samples, c.rate, c.pitches, c.lowPass, c.offset, ch))
        << "channel " << ch;
  }
  Destroy(voice);
}

// The third case ramps the low-pass from 60 to 0, rests for a buffer and ramps up to 35. The last
// has media at the output rate and no pitch, so the filter works on frames that were not
// resampled.
const PitchedLowPassCase kPitchedLowPassCases[] = {
    {"BothRampingEveryBuffer", 44100, {100.0f, -100.0f, 100.0f, -100.0f}, {20.0f, 40.0f, 20.0f, 40.0f}, 0},
    {"SettledPitchAndLowPass", 44100, {300.0f, 300.0f, 300.0f}, {50.0f, 50.0f, 50.0f}, 0},
    {"LowPassRampsIntoAndOutOfRest",
     48000,
     {-700.0f, -700.0f, 200.0f, 200.0f},
     {60.0f, 0.0f, 0.0f, 35.0f},
     0},
    {"StartOffsetSilenceIsFilteredToo", 44100, {250.0f, -50.0f}, {45.0f, 80.0f}, 301},
    {"SameRateNoPitchBypassesTheResampler", 48000, {0.0f, 0.0f, 0.0f}, {30.0f, 70.0f, 70.0f}, 0},
};

INSTANTIATE_TEST_SUITE_P(Voices, VoicePitchedLowPass, ::testing::ValuesIn(kPitchedLowPassCases),
                         [](const auto& info) { return info.param.name; });

// A stream at 44100 Hz whose every second pull finds its next bytes late.
class LateEverySecondPullSource final : public CSndVPLSrcNode {
public:
  using CSndVPLSrcNode::CSndVPLSrcNode;
  SNDRESULT StartStream() override {
    SndAudioFormat format;
    format.SetAll(44100, 0x3, 16, 4, SndSampleType::Integer, false);
    m_pInstance->SetMediaFormat(format);
    return SND_Success;
  }
  void StopStream() override {}
  void GetBuffer(SndVPLState& state) override {
    // Odd pulls give 1024 frames and even ones none. A late pull leaves at where it was, so the
    // frames come with the next pull and none is skipped.
    if (++pulls % 2 == 0) {
      state.buffer.validFrames = 0;
      state.result = SND_NoDataReady;
      return;
    }
    state.buffer.data = frames.data() + static_cast<size_t>(at) * 2;
    state.buffer.channelMask = 0x3;
    state.buffer.maxFrames = 1024;
    state.buffer.validFrames = 1024;
    at += 1024;
    state.result = SND_DataReady;
  }
  void ReleaseBuffer() override {}
  SNDRESULT TimeSkip(uint32_t& skipped) override {
    at += skipped;
    return SND_DataReady;
  }
  double GetDuration() const override { return 0.0; }
  SNDRESULT StopLooping() override { return SND_Success; }
  SNDRESULT ChangeSourcePosition() override { return SND_Success; }
  double GetDurationOnePass() const override { return 0.0; }

  int pulls = 0;
  uint32_t at = 0;
  std::vector<int16_t> frames = Jagged(16384);
};

// A buffer left unfinished while the stream is late is filtered whole, once, when it is
// finished: the frames converted before the wait are neither lost nor filtered twice.
TEST_F(VoiceContext, ALateStreamsPitchedFramesAreFilteredOnceWhenTheirBufferIsFinished) {
  auto* source = SndNew<LateEverySecondPullSource>(g_LEngineDefaultPoolId, &instance);
  auto* voice = SndNew<CSndVoiceContext>(g_LEngineDefaultPoolId);
  (void)voice->Init(48000);
  ASSERT_EQ(voice->AttachSource(source, true), SND_Success);
  voice->SetState(CSndVoiceContext::Playing);
  voice->GetSource()->Start();
  // At 200 cents and 44100 Hz the first buffer needs about 1056 source frames, more than one pull
  // gives. The second pull is late, so this buffer is left unfinished.
  const std::vector<float> pitches = {200.0f, -150.0f, 200.0f};
  const std::vector<float> lowPass = {40.0f, 25.0f, 60.0f};
  size_t runs = 0;
  // The values are chosen by the number of buffers finished, so a buffer that waits keeps its
  // pitch and low-pass in the Run that completes it. The limit of 12 ends the loop if none ever
  // completes.
  for (; runs < 12 && bus.mixed.size() < pitches.size(); ++runs) {
    instance.params.pitch = pitches[bus.mixed.size()];
    instance.params.lpf = lowPass[bus.mixed.size()];
    Run(voice);
  }
  ASSERT_EQ(bus.mixed.size(), pitches.size());
  EXPECT_GT(runs, pitches.size()) << "the stream was late within a buffer";
  // Made as the source makes its own frames. The reference never waits, so the late pulls must
  // leave no trace in the samples.
  const std::vector<int16_t> media = Jagged(16384);
  for (uint32_t ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(AllMixed(ch), ResampledThenFiltered(media, 44100, pitches, lowPass, 0, ch)) << "channel " << ch;
  }
  Destroy(voice);
}

// Counting 5.1 frames at the output rate, 700 to a pull, late every second pull.
class LateFiveOneSource final : public CSndVPLSrcNode {
public:
  using CSndVPLSrcNode::CSndVPLSrcNode;
  SNDRESULT StartStream() override {
    SndAudioFormat format;
    // Six channels of 16 bits make 12 bytes a frame.
    format.SetAll(48000, 0x3F, 16, 12, SndSampleType::Integer, false);
    m_pInstance->SetMediaFormat(format);
    return SND_Success;
  }
  void StopStream() override {}
  void GetBuffer(SndVPLState& state) override {
    if (++pulls % 2 == 0) {
      state.buffer.validFrames = 0;
      state.result = SND_NoDataReady;
      return;
    }
    state.buffer.data = frames.data() + static_cast<size_t>(at) * 6;
    state.buffer.channelMask = 0x3F;
    state.buffer.maxFrames = kFramesPerPull;
    state.buffer.validFrames = kFramesPerPull;
    at += kFramesPerPull;
    state.result = SND_DataReady;
  }
  void ReleaseBuffer() override {}
  SNDRESULT TimeSkip(uint32_t& skipped) override {
    at += skipped;
    return SND_DataReady;
  }
  double GetDuration() const override { return 0.0; }
  SNDRESULT StopLooping() override { return SND_Success; }
  SNDRESULT ChangeSourcePosition() override { return SND_Success; }
  double GetDurationOnePass() const override { return 0.0; }

  // Less than a buffer of 1024, so a buffer begun with one pull needs another, and the first
  // buffer is left waiting with 324 frames to go.
  static constexpr uint32_t kFramesPerPull = 700;
  int pulls = 0;
  uint32_t at = 0;
  std::vector<int16_t> frames = [] {
    std::vector<int16_t> out(8192 * 6);
    for (size_t n = 0; n < out.size(); ++n) {
      // Values fall back to 0 after 32767, which happens in frame 5461. The test that wants a
      // steady rise uses fewer than 4500 source frames and so stays before it.
      out[n] = static_cast<int16_t>(n & 0x7FFF);
    }
    return out;
  }();
};

// Integer 5.1 frames at an unchanged rate are converted interleaved and turned planar as
// the buffer is handed out; resampled ones are planar at once. A pitch change while a late
// stream leaves a buffer half made must not leave its two halves in two forms.
TEST_F(VoiceContext, APitchChangeInAFiveOneBufferLeftWaitingKeepsTheFramesMadeBeforeIt) {
  auto* source = SndNew<LateFiveOneSource>(g_LEngineDefaultPoolId, &instance);
  auto* voice = SndNew<CSndVoiceContext>(g_LEngineDefaultPoolId);
  (void)voice->Init(48000);
  ASSERT_EQ(voice->AttachSource(source, true), SND_Success);
  voice->SetState(CSndVoiceContext::Playing);
  voice->GetSource()->Start();
  instance.params.pitch = 0.0f;
  Run(voice);
  ASSERT_TRUE(bus.mixed.empty()) << "the stream was late within the first buffer";
  // Changed while the first buffer holds 700 frames converted at the old pitch. The remaining 324
  // are resampled into the same buffer.
  instance.params.pitch = 300.0f;
  for (int runs = 0; runs < 4 && bus.mixed.empty(); ++runs) {
    Run(voice);
  }
  ASSERT_EQ(bus.mixed.size(), 1u);
  ASSERT_EQ(bus.mixed[0].channels.size(), 6u);
  // Interleaved front left, front right, centre, LFE, rear left, rear right.
  const uint32_t interleaved[6] = {0, 1, 2, 4, 5, 3};
  constexpr uint32_t kBefore = LateFiveOneSource::kFramesPerPull;
  for (uint32_t c = 0; c < 6; ++c) {
    const std::vector<float>& got = bus.mixed[0].channels[c];
    ASSERT_EQ(got.size(), 1024u);
    // Only the frames made before the change have values known in advance; those after it depend
    // on how the pitch ramps.
    EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + kBefore),
              CountingFloats(0, kBefore, interleaved[c], 6))
        << "the frames made before the change, channel " << c;
  }
  Destroy(voice);
}

// The other way round: a pitch ramp back to exactly 1 ends inside a buffer the stream then
// leaves half made, and the voice goes on converting interleaved. Counting frames rise by
// six steps of 1/32768 a frame in every channel, so every step between two frames heard
// stays small and never goes down.
TEST_F(VoiceContext, APitchReturningToOneInAFiveOneBufferLeftWaitingKeepsTheFramesMadeBeforeIt) {
  auto* source = SndNew<LateFiveOneSource>(g_LEngineDefaultPoolId, &instance);
  auto* voice = SndNew<CSndVoiceContext>(g_LEngineDefaultPoolId);
  (void)voice->Init(48000);
  ASSERT_EQ(voice->AttachSource(source, true), SND_Success);
  voice->SetState(CSndVoiceContext::Playing);
  voice->GetSource()->Start();
  instance.params.pitch = 300.0f;
  Run(voice);
  // The first Run left a buffer begun at 300 cents. From here the pitch ramps down, and it may
  // arrive inside a buffer that then has to wait for the stream.
  instance.params.pitch = 0.0f;
  for (int runs = 0; runs < 12 && bus.mixed.size() < 4; ++runs) {
    Run(voice);
  }
  ASSERT_EQ(bus.mixed.size(), 4u);
  for (uint32_t c = 0; c < 6; ++c) {
    const std::vector<float> heard = AllMixed(c);
    for (size_t i = 1; i < heard.size(); ++i) {
      // At pitch 1 a step is 6 / 32768, about 0.00018, and at 300 cents about 0.00022. A jump over
      // six frames already gives 0.0011 and fails, as does any step back.
      const float rise = heard[i] - heard[i - 1];
      ASSERT_TRUE(rise >= 0.0f && rise < 0.001f)
          << "channel " << c << ", frame " << i << ": " << heard[i - 1] << " then " << heard[i];
    }
  }
  Destroy(voice);
}

} // namespace
