// What every source shares: the factory, the start offset folded into the loop, markers
// on the buffers, the duration it reports and the start of its stream.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndPositionRepository.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "sound/sources/adpcm/CSndSrcBankADPCM.h"
#include "sound/sources/adpcm/CSndSrcFileADPCM.h"
#include "sound/sources/pcm/CSndSrcBankPCM.h"
#include "sound/sources/pcm/CSndSrcFilePCM.h"
#include "sound/sources/plugin/CSndSrcPluginNode.h"
#include "sound/sources/vorbis/source/CSndSrcBankVorbis.h"
#include "sound/sources/vorbis/source/CSndSrcFileVorbis.h"
#include "support/sound/SourceMedia.h"
#include "support/sound/SourceTestSupport.h"

namespace {

using quill::test::CountingMedia;
using quill::test::Pull;
using quill::test::Pulled;

enum class Made { Nothing, BankPcm, FilePcm, BankAdpcm, FileAdpcm, BankVorbis, FileVorbis, Plugin };

// A null node and a node of none of these types both give Nothing. The factory test also looks at
// the reasons the instance was given, which tells a refusal from an unfamiliar node.
Made KindOf(const CSndVPLSrcNode* node) {
  if (node == nullptr) {
    return Made::Nothing;
  }
  if (dynamic_cast<const CSndSrcBankPCM*>(node) != nullptr) {
    return Made::BankPcm;
  }
  if (dynamic_cast<const CSndSrcFilePCM*>(node) != nullptr) {
    return Made::FilePcm;
  }
  if (dynamic_cast<const CSndSrcBankADPCM*>(node) != nullptr) {
    return Made::BankAdpcm;
  }
  if (dynamic_cast<const CSndSrcFileADPCM*>(node) != nullptr) {
    return Made::FileAdpcm;
  }
  if (dynamic_cast<const CSndSrcBankVorbis*>(node) != nullptr) {
    return Made::BankVorbis;
  }
  if (dynamic_cast<const CSndSrcPluginNode*>(node) != nullptr) {
    return Made::Plugin;
  }
  return dynamic_cast<const CSndSrcFileVorbis*>(node) != nullptr ? Made::FileVorbis : Made::Nothing;
}

struct FactoryCase {
  const char* name;
  uint32_t location;
  uint32_t codecWord;
  Made made;
};

// GoogleTest finds this by its name and shows the case's name in a failure, where it would
// otherwise dump the struct's bytes.
void PrintTo(const FactoryCase& c, std::ostream* os) {
  *os << c.name;
}

// The codec's id goes in the upper 16 bits: Codec(4) is 0x00040001. A plain word of 0xFFFF
// therefore has id 0.
constexpr uint32_t Codec(uint32_t id) {
  return id << 16 | 1;
}

// The locations are plain values here; the test shifts them into the flags. The plugin row carries
// the PCM codec word and must still make a plugin node, so there the location decides and not the
// codec.
const FactoryCase kFactoryCases[] = {
    {"PcmInMemory", kSndSourceLocationMedia, Codec(1), Made::BankPcm},
    {"PcmStreamed", kSndSourceLocationFile, Codec(1), Made::FilePcm},
    {"AdpcmInMemory", kSndSourceLocationMedia, Codec(2), Made::BankAdpcm},
    {"AdpcmStreamed", kSndSourceLocationFile, Codec(2), Made::FileAdpcm},
    {"VorbisInMemoryByItsRegisteredFactory", kSndSourceLocationMedia, Codec(4), Made::BankVorbis},
    {"VorbisStreamedByItsRegisteredFactory", kSndSourceLocationFile, Codec(4), Made::FileVorbis},
    {"CodecNeitherBuiltInNorRegistered", kSndSourceLocationMedia, Codec(9), Made::Nothing},
    {"NoLocation", 0, Codec(1), Made::Nothing},
    {"PcmOfAnUnknownLocation", 5, Codec(1), Made::Nothing},
    {"SourcePlugin", kSndSourceLocationPlugin, Codec(1), Made::Plugin},
    {"CodecWordBelowAnyCodec", kSndSourceLocationMedia, 0xFFFF, Made::Nothing},
};

class SourceFactory : public quill::test::SourceTest, public ::testing::WithParamInterface<FactoryCase> {
protected:
  // Registered codecs belong to the effects manager, not to the fixture, so they are dropped
  // before the next case registers them again.
  void TearDown() override {
    CSndEffectsMgr::Term();
    SourceTest::TearDown();
  }
};

TEST_P(SourceFactory, MakesTheSourceOfTheCodecAndLocation) {
  const FactoryCase& c = GetParam();
  // The two Vorbis rows depend on this registration. Codec 9 stays out of it, to show what an
  // unknown id gives.
  for (const SND::SndBuiltinCodec& codec : SND::kSndBuiltinCodecs) {
    ASSERT_EQ(CSndEffectsMgr::RegisterCodec(codec.uCompanyId, codec.uCodecId, codec.pFileFactory,
                                            codec.pBankFactory),
              SND_Success);
  }
  instance.source.flags = c.location << kSndSourceLocationShift;
  instance.source.codecWord = c.codecWord;
  CSndVPLSrcNode* const node = CSndVPLSrcNode::Create(&instance);
  EXPECT_EQ(KindOf(node), c.made);
  if (c.made == Made::Nothing) {
    EXPECT_EQ(instance.destroyedReasons, std::vector<uint32_t>{1}) << "the voice never existed";
  } else {
    EXPECT_TRUE(instance.destroyedReasons.empty());
    EXPECT_EQ(node->GetInstance(), &instance);
  }
  SndDelete(g_LEngineDefaultPoolId, node);
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceFactory, ::testing::ValuesIn(kFactoryCases),
                         [](const ::testing::TestParamInfo<FactoryCase>& info) { return info.param.name; });

class SourceFactoryOutOfMemory : public quill::test::SourceTest {};

TEST_F(SourceFactoryOutOfMemory, TellsTheInstance) {
  instance.source.flags = kSndSourceLocationMedia << kSndSourceLocationShift;
  instance.SetCodec(1);
  const SndMemPoolId pool = g_LEngineDefaultPoolId;
  // An invalid pool makes the allocation fail. The check that follows is an EXPECT, which lets the
  // test go on after a failure, so the real pool is put back for later tests.
  g_LEngineDefaultPoolId = kSndInvalidPoolId;
  EXPECT_EQ(CSndVPLSrcNode::Create(&instance), nullptr);
  g_LEngineDefaultPoolId = pool;
  EXPECT_EQ(instance.destroyedReasons, std::vector<uint32_t>{1});
}

// All positions are frames, and the loop's end is its last one. The loops left count the pass
// being played: 1 is the last pass, 0 an endless loop.
struct FoldCase {
  const char* name;
  uint32_t position;
  uint32_t loopStart;
  uint32_t loopEnd;
  uint16_t loops;
  uint32_t folded;
  uint16_t loopsLeft;
};

void PrintTo(const FoldCase& c, std::ostream* os) {
  *os << c.name;
}

// A loop of 90 frames, 10 to 99.
const FoldCase kFoldCases[] = {
    {"BeforeTheLoopEnd", 50, 10, 99, 3, 50, 3},
    {"AtTheLoopEnd", 99, 10, 99, 3, 99, 3},
    {"OnePassOn", 120, 10, 99, 3, 30, 2},
    {"TwoLoopLengthsPastTheLoopEnd", 99 + 180, 10, 99, 3, 99, 1},
    {"PastEveryPass", 400, 10, 99, 3, 400 - 2 * 90, 1},
    {"LoopingForever", 1000, 10, 99, 0, 10 + (1000 - 10) % 90, 0},
    {"PlayingOnce", 500, 10, 99, 1, 500, 1},
    {"NoLoopRegion", 500, 0, 0, 3, 500, 3},
    {"PastALoopOfOneFrame", 126, 50, 50, 2, 125, 1},
    {"InALoopOfOneFrame", 51, 50, 50, 3, 50, 2},
    {"ALoopOfOneFrameForever", 126, 50, 50, 0, 50, 0},
    {"LoopOverEveryFrame", 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0},
    {"LoopToTheLastFrameForever", 0xFFFFFFFF, 1, 0xFFFFFFFE, 0, 1, 0},
};

class FoldPosition : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldPosition, BringsThePositionIntoItsPass) {
  const FoldCase& c = GetParam();
  // No case expects 99, so a FoldPosition that did not write the count would show.
  uint16_t loopsLeft = 99;
  // A position past the loop end loses whole loop lengths, at most one fewer than the loop count.
  // With 90 frames and 3 loops, 120 becomes 30 with 2 left; 400 would need four lengths off but
  // gets two, so it stays at 220, past the loop, in the last pass. An endless loop takes the
  // remainder: 1000 gives 10 + 990 % 90 = 10. A loop from 0 to 0xFFFFFFFF has a length that does
  // not fit in 32 bits.
  EXPECT_EQ(CSndSrcBaseEx::FoldPosition(c.position, c.loopStart, c.loopEnd, c.loops, loopsLeft), c.folded);
  EXPECT_EQ(loopsLeft, c.loopsLeft);
}

INSTANTIATE_TEST_SUITE_P(Positions, FoldPosition, ::testing::ValuesIn(kFoldCases),
                         [](const ::testing::TestParamInfo<FoldCase>& info) { return info.param.name; });

class SourceNode : public quill::test::SourceTest {
protected:
  // 256 stereo frames at 48 kHz whose samples count their frames.
  void UsePcm(std::vector<tools::MediaMarker> markers = {}, std::optional<tools::MediaLoop> loop = {},
              uint32_t rate = 48000) {
    tools::SampleMedia media = CountingMedia(256, 2, rate);
    media.cues.markers = std::move(markers);
    media.cues.loop = loop;
    image = tools::WritePcmMedia(media);
    instance.UseMedia(image);
  }
  std::vector<int16_t> Expected(std::initializer_list<std::pair<uint32_t, uint32_t>> spans) const {
    std::vector<int16_t> out;
    for (const auto& [first, last] : spans) {
      quill::test::AppendCounting(out, first, last, 2);
    }
    return out;
  }

  std::vector<uint8_t> image;
};

TEST_F(SourceNode, AStartTwoLoopLengthsPastTheLoopEndLandsInsideWithOneLoopLeft) {
  UsePcm({}, tools::MediaLoop{10, 99});
  instance.loopCount = 3;
  // 279 is past the 256 frames of the media, yet it is a good start: two loop lengths of 90 come
  // off, which leaves frame 99. Without a loop to fold it, even a start at 256 fails.
  instance.SeekTo(99 + 2 * 90);
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  EXPECT_EQ(source.LoopsLeft(), 1);
  EXPECT_EQ(instance.seekFlags, 0) << "the seek is done";
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_EQ(pulled.samples, Expected({{99, 255}}));
}

TEST_F(SourceNode, ASeekSnapsToTheNearestMarkerTheFirstOfEquals) {
  UsePcm({{1, 100, ""}, {2, 200, ""}, {3, 40, ""}});
  // Frames 100 and 200 are both 50 away from 150, and the tie goes to the one listed first; frame
  // 40 is 110 away.
  instance.SeekTo(150, true);
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  EXPECT_EQ(Pull(source, 2).samples, Expected({{100, 255}}));
}

TEST_F(SourceNode, ASeekCountsInSamplesOfTheOutputRateOrOfTheMotionRate) {
  UsePcm({}, {}, 24000);
  // The request counts at the output's 48000 and the media runs at 24000, so 480 becomes frame
  // 240.
  instance.SeekTo(480);
  {
    // The inner block ends this source before a second one starts on the same instance.
    CSndSrcBankPCM source(&instance);
    ASSERT_EQ(source.MarkReady(), SND_Success);
    EXPECT_EQ(Pull(source, 2).samples, Expected({{240, 255}}));
  }
  instance.SeekTo(2);
  instance.motion = true;
  CSndSrcBankPCM motion(&instance);
  ASSERT_EQ(motion.MarkReady(), SND_Success);
  EXPECT_EQ(Pull(motion, 2).samples, Expected({{128, 255}})) << "2 x 24000 / 375";
}

TEST_F(SourceNode, ASeekByFractionTakesThatShareOfTheDuration) {
  UsePcm();
  // One flag says that a seek is waiting, the other that the fraction holds it and not the
  // position. A quarter of 256 frames is frame 64.
  instance.seekFlags = kSndSeekPending | kSndSeekIsFraction;
  instance.seekFraction = 0.25f;
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  EXPECT_EQ(Pull(source, 2).samples, Expected({{64, 255}}));
}

TEST_F(SourceNode, ASeekPastTheDataFails) {
  UsePcm();
  // Frames run from 0 to 255, so 256 is the first that is too far.
  instance.SeekTo(256);
  CSndSrcBankPCM source(&instance);
  EXPECT_EQ(source.MarkReady(), SND_Fail);
  EXPECT_FALSE(source.IsStarted());
}

TEST_F(SourceNode, MarkReadyStartsTheStreamOnce) {
  UsePcm();
  CSndSrcBankPCM source(&instance);
  EXPECT_FALSE(source.IsStarted());
  EXPECT_EQ(source.MarkReady(), SND_Success);
  // The second call succeeds without doing the start over: the format is published once and the
  // feedback invalidated once.
  EXPECT_EQ(source.MarkReady(), SND_Success);
  EXPECT_TRUE(source.IsStarted());
  EXPECT_EQ(instance.formatsPublished, 1);
  EXPECT_EQ(instance.format.sampleRate, 48000u);
  EXPECT_EQ(instance.format.ChannelMask(), kSndMaskStereo);
  EXPECT_EQ(instance.format.BitsPerSample(), 16u);
  EXPECT_EQ(instance.format.BlockAlign(), 4u);
  EXPECT_EQ(instance.feedbackInvalidations, 1);
}

TEST_F(SourceNode, SeekAppliesOnlyAPendingRequest) {
  UsePcm();
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  // With no request pending, Seek succeeds and leaves the place alone, so play begins at frame 0.
  EXPECT_EQ(source.Seek(), SND_Success);
  EXPECT_EQ(Pull(source, 2, 10, 10).samples, Expected({{0, 9}}));
  instance.SeekTo(200);
  EXPECT_EQ(source.Seek(), SND_Success);
  EXPECT_EQ(Pull(source, 2).samples, Expected({{200, 255}}));
}

TEST_F(SourceNode, StopTellsTheInstanceThenFreesTheStream) {
  UsePcm({{1, 0, "a"}});
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  source.Start();
  source.Pause();
  source.Resume(1.0f);
  // Stop passes its argument on as the reason: 0 here, against the 1 of a voice the factory could
  // not make. The markers go with the stream, so their count drops to 0.
  source.Stop(0);
  EXPECT_EQ(instance.voiceStateClears, 1);
  EXPECT_EQ(instance.pauses, 1);
  EXPECT_EQ(instance.resumes, 1);
  EXPECT_EQ(instance.destroyedReasons, std::vector<uint32_t>{0});
  EXPECT_EQ(source.Markers().count, 0u);
}

// Holds the last report, as a later one overwrites it. The count of calls tells whether one came
// at all, since a duration of 0 is an answer too.
struct DurationReport {
  int calls = 0;
  float duration = 0.0f;
  float estimated = 0.0f;
  SndUniqueID sound = 0;
};

class SourceNodeCallbacks : public SourceNode {
protected:
  // The globals are set after both managers are up: an ASSERT that fails leaves SetUp at once, and
  // they must not point at a manager that did not start.
  void SetUp() override {
    SourceNode::SetUp();
    ASSERT_EQ(playing.Init(), SND_Success);
    ASSERT_EQ(positions.Init(), SND_Success);
    g_pPlayingMgr = &playing;
    g_pPositionRepository = &positions;
  }
  // The globals are cleared first, so nothing can reach a manager through them after its Term.
  void TearDown() override {
    g_pPlayingMgr = nullptr;
    g_pPositionRepository = nullptr;
    playing.Term();
    positions.Term();
    SourceNode::TearDown();
  }
  // Makes the fixture the listener of the instance's playing id. The flags go both to the instance
  // and to the playing item, and the tests call this before their source has anything to report.
  void Post(uint32_t flags) {
    SndPlayingItemParams params;
    params.playingID = instance.playingID;
    instance.callbackFlags = flags;
    ASSERT_EQ(playing.AddItem(params, &Callback, this, flags, 5), SND_Success);
  }
  // A static function has no this, so the fixture comes back through the cookie that Post gave.
  // The type is checked before the cast, because it decides which struct the info is.
  static void Callback(SndCallbackType type, SndCallbackInfo* info) {
    auto* self = static_cast<SourceNodeCallbacks*>(info->pCookie);
    if (type == SndCallback_Duration) {
      const auto* d = static_cast<SndDurationCallbackInfo*>(info);
      ++self->report.calls;
      self->report.duration = d->duration;
      self->report.estimated = d->estimatedDuration;
      self->report.sound = d->audioNodeID;
    } else if (type == SndCallback_Marker) {
      self->markers.push_back(static_cast<SndMarkerCallbackInfo*>(info)->identifier);
    }
  }

  CSndPlayingMgr playing;
  CSndPositionRepository positions;
  DurationReport report;
  std::vector<uint32_t> markers;
};

TEST_F(SourceNodeCallbacks, TheDurationCountsTheLoopsAndItsEstimateThePitch) {
  Post(SndCallback_Duration);
  UsePcm({}, tools::MediaLoop{0, 127});
  instance.loopCount = 3;
  instance.pitch = 1200.0f;
  CSndSrcBankPCM source(&instance);
  // Before the start the report still comes, but with a duration of 0.
  source.NotifySourceDuration();
  EXPECT_EQ(report.calls, 1);
  EXPECT_EQ(report.duration, 0.0f) << "not started";
  ASSERT_EQ(source.MarkReady(), SND_Success);
  source.NotifySourceDuration();
  // Two wraps of 128 frames and the 256 of the media are 512 frames, 10.67 ms. A pitch of 1200
  // cents doubles the speed, so the estimate is 5.33 ms; the plain duration takes no account of
  // pitch.
  const double ms = (128.0 * 2 + 256.0) * 1000.0 / 48000.0;
  EXPECT_FLOAT_EQ(report.duration, static_cast<float>(ms));
  EXPECT_FLOAT_EQ(report.estimated, static_cast<float>(ms / 2.0)) << "an octave up plays in half the time";
  EXPECT_FLOAT_EQ(instance.estimatedDuration, static_cast<float>(ms / 2.0));
  EXPECT_EQ(report.sound, instance.soundID);
  instance.loopCount = 0;
  source.NotifySourceDuration();
  EXPECT_EQ(report.duration, 0.0f) << "looping forever";
}

TEST_F(SourceNodeCallbacks, ATimeSkipReportsTheMarkersAndThePositionItPasses) {
  Post(SndCallback_Marker | SndCallback_EnableGetSourcePlayPosition);
  UsePcm({{1, 10, ""}, {2, 60, ""}, {3, 100, ""}, {4, 200, ""}});
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  uint32_t frames = 100;
  EXPECT_EQ(source.TimeSkip(frames), SND_DataReady);
  EXPECT_EQ(frames, 100u);
  // The skip covered frames 0 to 99, so the marker on 100 belongs to the next one. The list is not
  // cleared in between, so the second check also shows that none comes twice.
  EXPECT_EQ(markers, (std::vector<uint32_t>{1, 2}));
  int32_t ms = -1;
  EXPECT_EQ(positions.GetSourcePlayPosition(instance.playingID, &ms, false), SND_Success);
  EXPECT_EQ(ms, 0) << "the skip reports where it started";
  frames = 1000;
  EXPECT_EQ(source.TimeSkip(frames), SND_NoMoreData);
  EXPECT_EQ(frames, 156u);
  EXPECT_EQ(markers, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(positions.GetSourcePlayPosition(instance.playingID, &ms, false), SND_Success);
  // The second skip started at frame 100, which is 2.08 ms; the whole-number division gives 2.
  EXPECT_EQ(ms, 100 * 1000 / 48000);
}

TEST_F(SourceNode, AMarkerOnABuffersFirstFrameIsAttachedAtOffsetZero) {
  UsePcm({{1, 0, "start"}, {2, 100, ""}, {3, 150, ""}});
  instance.callbackFlags = SndCallback_Marker;
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  SndVPLState state;
  state.buffer.maxFrames = 100;
  source.GetBuffer(state);
  // The buffer holds frames 0 to 99, so the marker on frame 100 waits for the next one.
  ASSERT_EQ(state.buffer.markerCount, 1);
  EXPECT_EQ(state.buffer.markers[0].bufferOffset, 0u);
  EXPECT_EQ(state.buffer.markers[0].playingID, instance.playingID);
  EXPECT_STREQ(state.buffer.markers[0].marker.label, "start");
  // The buffer hands its markers over to the playing manager as its list.
  SndBufferMarkerList list{state.buffer.markers, state.buffer.markerCount};
  CSndPlayingMgr playing;
  ASSERT_EQ(playing.Init(), SND_Success);
  // NotifyMarkers takes the markers over and clears the list's pointer, so the test does not free
  // them. The pull after it counts from its own first frame: 100 and 150 come as 0 and 50.
  playing.NotifyMarkers(list);
  EXPECT_EQ(list.pMarkers, nullptr);
  const quill::test::Pulled rest = Pull(source, 2, 100);
  ASSERT_EQ(rest.markers.size(), 2u);
  EXPECT_EQ(rest.markers[0].frame, 0u) << "the second buffer's first frame";
  EXPECT_EQ(rest.markers[1].frame, 50u);
}

TEST_F(SourceNode, MarkersAreNotAttachedUnlessAskedFor) {
  UsePcm({{1, 0, ""}, {2, 100, ""}});
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  EXPECT_TRUE(Pull(source, 2, 100).markers.empty());
}

TEST_F(SourceNode, ABufferThatWrapsCarriesTheMarkersOfBothSpans) {
  // Blocks of 64 frames: the loop is blocks 1 and 2; a buffer of four blocks runs to
  // the loop end and wraps to block 1.
  tools::SampleMedia media = CountingMedia(256, 2);
  media.cues.loop = tools::MediaLoop{64, 191};
  media.cues.markers = {{1, 70, ""}, {2, 130, ""}, {3, 250, ""}};
  image = tools::WriteAdpcmMedia(media);
  instance.UseMedia(image);
  instance.loopCount = 2;
  instance.callbackFlags = SndCallback_Marker;
  CSndSrcBankADPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  SndVPLState state;
  state.buffer.maxFrames = 256;
  source.GetBuffer(state);
  ASSERT_EQ(state.result, SND_DataReady);
  // Blocks 0 to 2 give 192 frames and the wrap adds frames 64 to 127. Frame 70 is in both spans,
  // so its marker comes twice, the second time at 192 + 6 = 198. The marker on 250 is not reached.
  EXPECT_EQ(state.buffer.validFrames, 256);
  ASSERT_EQ(state.buffer.markerCount, 3);
  EXPECT_EQ(state.buffer.markers[0].marker.identifier, 1u);
  EXPECT_EQ(state.buffer.markers[0].bufferOffset, 70u);
  EXPECT_EQ(state.buffer.markers[1].marker.identifier, 2u);
  EXPECT_EQ(state.buffer.markers[1].bufferOffset, 130u);
  EXPECT_EQ(state.buffer.markers[2].marker.identifier, 1u);
  EXPECT_EQ(state.buffer.markers[2].bufferOffset, 192u + 70 - 64) << "after the wrap";
  // Nothing took these markers over, so the test frees them itself.
  SND::MemoryMgr::Free(g_LEngineDefaultPoolId, state.buffer.markers);
  source.ReleaseBuffer();
}

TEST_F(SourceNode, TheBufferCarriesThePositionWhenAskedFor) {
  UsePcm();
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  SndVPLState state;
  state.buffer.maxFrames = 100;
  source.GetBuffer(state);
  // 0xFFFFFFFF stands for a position nobody asked for.
  EXPECT_EQ(state.buffer.position, 0xFFFFFFFFu);
  instance.callbackFlags = SndCallback_EnableGetSourcePlayPosition;
  source.GetBuffer(state);
  // The first buffer took frames 0 to 99, so the second reports its own first frame, 100. The two
  // words match the media's 256 frames and its rate.
  EXPECT_EQ(state.buffer.position, 100u);
  EXPECT_EQ(state.buffer.rate, 1.0f);
  EXPECT_EQ(state.buffer.positionWord1, 256u);
  EXPECT_EQ(state.buffer.positionWord2, 48000u);
}


// A voice whose stream never started (its file is missing) may still be asked for a
// buffer or a seek by a caller that did not look at the start's answer: each must fail,
// not reach for the stream it never had.
struct UnstartedCase {
  const char* name;
  uint16_t codec;
};

constexpr UnstartedCase kUnstartedCases[] = {{"Pcm", 1}, {"Adpcm", 2}, {"Vorbis", 4}};

class UnstartedFileSource : public quill::test::StreamedSourceTest,
                            public ::testing::WithParamInterface<UnstartedCase> {
protected:
  // The Vorbis case needs the registered factory; without it Create would give no node and the
  // test would end at its ASSERT_NE.
  void SetUp() override {
    StreamedSourceTest::SetUp();
    for (const SND::SndBuiltinCodec& codec : SND::kSndBuiltinCodecs) {
      ASSERT_EQ(CSndEffectsMgr::RegisterCodec(codec.uCompanyId, codec.uCodecId, codec.pFileFactory,
                                              codec.pBankFactory),
                SND_Success);
    }
  }
  void TearDown() override {
    CSndEffectsMgr::Term();
    StreamedSourceTest::TearDown();
  }
};

TEST_P(UnstartedFileSource, FailsItsBuffersAndSeeksWithoutAStream) {
  UseDevice(4099);
  instance.UseFile(999);
  instance.SetCodec(GetParam().codec);
  CSndVPLSrcNode* const source = CSndVPLSrcNode::Create(&instance);
  ASSERT_NE(source, nullptr);
  EXPECT_NE(quill::test::Ready(*source), SND_Success);
  // Two rounds, as one failed buffer or seek must not change the answer to the next.
  for (int pass = 0; pass < 2; ++pass) {
    SndVPLState state;
    state.buffer.maxFrames = 1024;
    source->GetBuffer(state);
    EXPECT_EQ(state.result, SND_Fail);
    EXPECT_EQ(state.buffer.validFrames, 0u);
    source->ReleaseBuffer();
    instance.SeekTo(100);
    EXPECT_NE(source->Seek(), SND_Success);
  }
  // Stop must also work on a source that never started.
  source->Stop(0);
  SndVPLState after;
  after.buffer.maxFrames = 1024;
  source->GetBuffer(after);
  EXPECT_EQ(after.result, SND_Fail) << "nor after its stop";
  source->ReleaseBuffer();
  SndDelete(g_LEngineDefaultPoolId, source);
}

INSTANTIATE_TEST_SUITE_P(Codecs, UnstartedFileSource, ::testing::ValuesIn(kUnstartedCases),
                         [](const ::testing::TestParamInfo<UnstartedCase>& info) { return info.param.name; });

} // namespace
