// PCM from memory and streamed from files: the frames each pass hands out, loops, seeks,
// virtual voices, and whole frames whatever the stream buffers' sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sound/pipeline/SndOutputTiming.h"
#include "sound/sources/pcm/CSndSrcBankPCM.h"
#include "sound/sources/pcm/CSndSrcFilePCM.h"
#include "support/sound/SourceMedia.h"
#include "support/sound/SourceTestSupport.h"

namespace {

using quill::test::AppendCounting;
using quill::test::CountingMedia;
using quill::test::Pull;
using quill::test::Pulled;
using quill::test::Ready;

// Builds the interleaved samples a source should hand out, from spans of frames whose two ends
// both count. In stereo {{0, 99}, {10, 99}} is 100 + 90 frames, so 380 samples, in the order of
// play.
std::vector<int16_t> Spans(std::initializer_list<std::pair<uint32_t, uint32_t>> spans,
                           uint32_t channels = 2) {
  std::vector<int16_t> out;
  for (const auto& [first, last] : spans) {
    AppendCounting(out, first, last, channels);
  }
  return out;
}

class BankPcm : public quill::test::SourceTest {
protected:
  // The loop count is the number of passes: 1 plays straight through, 3 wraps twice, 0 wraps until
  // told to stop. The loop's end is its last frame, not the one after it.
  void Use(uint32_t frames, std::optional<tools::MediaLoop> loop = {}, uint16_t loops = 1) {
    tools::SampleMedia media = CountingMedia(frames, 2);
    media.cues.loop = loop;
    image = tools::WritePcmMedia(media);
    instance.UseMedia(image);
    instance.loopCount = loops;
  }
  std::vector<uint8_t> image;
};

// Each wrap adds one loop length of 90 frames to the 256 of the media: 100 + 90 + 246 = 436
// frames, about 9.08 ms at 48 kHz. The one-pass duration leaves the wraps out.
TEST_F(BankPcm, LoopCountThreePlaysTheLoopTwiceMoreThenEnds) {
  Use(256, tools::MediaLoop{10, 99}, 3);
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  const Pulled pulled = Pull(source, 2, 64);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_EQ(pulled.samples, Spans({{0, 99}, {10, 99}, {10, 255}}));
  EXPECT_EQ(source.GetDuration(), (90.0 * 2 + 256) * 1000.0 / 48000);
  EXPECT_EQ(source.GetDurationOnePass(), 256 * 1000.0 / 48000);
}

// An end of 0 stands for the last frame, 99 here, though the loop starts at 20. Two passes give
// 100 frames, then the 80 from frame 20 on.
TEST_F(BankPcm, ALoopEndOfZeroMeansTheWholeData) {
  Use(100, tools::MediaLoop{20, 0}, 2);
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  EXPECT_EQ(Pull(source, 2).samples, Spans({{0, 99}, {20, 99}}));
}

// A loop of one frame is a loop like any other: a start past it is folded through its
// passes. Left where it was, the start lay beyond the loop's end, and every buffer ran on
// past the media's end.
TEST_F(BankPcm, AStartPastALoopOfOneFramePlaysTheRestOfTheDataOnce) {
  Use(300, tools::MediaLoop{50, 50}, 2);
  instance.SeekTo(126);
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  EXPECT_EQ(source.LoopsLeft(), 1);
  // The one wrap available takes one frame off 126, so 175 frames remain from 125 on. The cap of
  // 1000 lies well above that and still ends the pull.
  const Pulled pulled = Pull(source, 2, 64, 1000);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_EQ(pulled.samples, Spans({{125, 299}})) << "frame 50 twice, then on";
}

TEST_F(BankPcm, LoopingForeverNeverEnds) {
  Use(100, tools::MediaLoop{50, 59}, 0);
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  const Pulled pulled = Pull(source, 2, 1024, 100 + 10 * 30);
  EXPECT_EQ(pulled.last, SND_DataReady);
  std::vector<int16_t> expected = Spans({{0, 59}});
  // The expected data is made longer than the pull: 60 frames and 40 passes of 10 are 460, against
  // a limit of 400. It is then cut to the length that came, since the exact stop depends on how
  // the buffers fall.
  for (int pass = 0; pass < 40; ++pass) {
    AppendCounting(expected, 50, 59, 2);
  }
  expected.resize(pulled.samples.size());
  EXPECT_EQ(pulled.samples, expected);
  EXPECT_EQ(source.GetDuration(), 0.0);
}

TEST_F(BankPcm, StopLoopingMakesThePassTheLast) {
  Use(100, tools::MediaLoop{10, 49}, 0);
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  // The first pass ends after 50 frames, so 70 frames put the source inside the second when the
  // stop comes. That pass then runs through the loop end to frame 99.
  Pulled pulled = Pull(source, 2, 30, 70);
  EXPECT_EQ(source.StopLooping(), SND_Success);
  const Pulled rest = Pull(source, 2);
  EXPECT_EQ(rest.last, SND_NoMoreData);
  pulled.samples.insert(pulled.samples.end(), rest.samples.begin(), rest.samples.end());
  EXPECT_EQ(pulled.samples, Spans({{0, 49}, {10, 99}}));
}

// TimeSkip takes the frames wanted and writes back the frames skipped. Asked for 1000, it stops
// after frames 0 to 49 at the loop end; the next call covers 10 to 99, which is 90 frames, and
// meets the end.
TEST_F(BankPcm, ATimeSkipEndsAtThePassEnd) {
  Use(100, tools::MediaLoop{10, 49}, 2);
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  uint32_t frames = 1000;
  EXPECT_EQ(source.TimeSkip(frames), SND_DataReady);
  EXPECT_EQ(frames, 50u) << "to the loop end, then the loop starts over";
  frames = 1000;
  EXPECT_EQ(source.TimeSkip(frames), SND_NoMoreData);
  EXPECT_EQ(frames, 90u);
}

TEST_F(BankPcm, AVirtualVoiceComesBackFromTheStartOrItsElapsedTime) {
  Use(256, tools::MediaLoop{10, 99}, 2);
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  // Play is left in the second pass, so a resume from the start must restore the loop count as
  // well as the position: the next pull wraps once more.
  Pull(source, 2, 64, 150);
  source.VirtualOn(kSndResumeFromStart);
  EXPECT_EQ(source.VirtualOff(kSndResumeFromStart, false), SND_Success);
  EXPECT_EQ(Pull(source, 2).samples, Spans({{0, 99}, {10, 255}}));
  source.VirtualOn(kSndResumeFromElapsed);
  instance.SeekTo(30);
  EXPECT_EQ(source.VirtualOff(kSndResumeFromElapsed, true), SND_Success);
  EXPECT_EQ(Pull(source, 2).samples, Spans({{30, 99}, {10, 255}}));
}

TEST_F(BankPcm, DataEndingInsideAFramePlaysItsWholeFrames) {
  tools::SampleMedia media = CountingMedia(100, 2);
  image = tools::WritePcmMedia(media);
  // One byte less in the "data" chunk: it ends inside the last frame, then its pad byte.
  const size_t dataSize = image.size() - 100 * 4 - 4;
  // The size field lies just before the 400 bytes of samples. At 4 bytes to the frame, 399 bytes
  // hold 99 whole frames and 3 bytes over, so frame 98 is the last.
  quill::test::PatchU32(image, dataSize, 399);
  image.back() = 0;
  instance.UseMedia(image);
  CSndSrcBankPCM source(&instance);
  ASSERT_EQ(source.MarkReady(), SND_Success);
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_EQ(pulled.samples, Spans({{0, 98}}));
}

TEST_F(BankPcm, WithoutMediaTheStreamFails) {
  instance.source.flags = kSndSourceLocationMedia << kSndSourceLocationShift;
  CSndSrcBankPCM source(&instance);
  EXPECT_EQ(source.MarkReady(), SND_Fail);
}

class FilePcm : public quill::test::StreamedSourceTest {
protected:
  static constexpr uint32_t kFileId = 41;
  static constexpr uint32_t kFrames = 20000;

  void Use(std::optional<tools::MediaLoop> loop, uint16_t loops,
           std::vector<tools::MediaMarker> markers = {}) {
    tools::SampleMedia media = CountingMedia(kFrames, 2);
    media.cues.loop = loop;
    media.cues.markers = std::move(markers);
    image = tools::WritePcmMedia(media);
    fake.AddFile(kFileId, image);
    instance.UseFile(kFileId);
    instance.SetCodec(1);
    instance.loopCount = loops;
  }
  // Reads of the file that began at `offset`.
  size_t ReadsAt(uint64_t offset) {
    // A copy of the calls, which later reads cannot change. A read that began earlier and runs
    // across the offset is not counted.
    const auto calls = fake.Calls();
    return static_cast<size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.position == offset; }));
  }
  // The RIFF header, "fmt ", "smpl" and the "data" chunk's own header.
  static constexpr uint32_t kDataOffset = 12 + (8 + 24) + (8 + 60) + 8;

  std::vector<uint8_t> image;
};

// The loop is 14000 frames long, so 15000 + 14000 + 19000 = 48000 frames come out of a file of
// 20000. Frame 1000 lies at byte 120 + 4000 = 4120, where at least two reads must begin.
TEST_F(FilePcm, LoopCountThreeWrapsTheStreamTwiceAndTheThirdPassEnds) {
  UseDevice(4099);
  Use(tools::MediaLoop{1000, 14999}, 3);
  CSndSrcFilePCM source(&instance);
  ASSERT_EQ(Ready(source), SND_Success);
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_EQ(pulled.samples, Spans({{0, 14999}, {1000, 14999}, {1000, kFrames - 1}}));
  // The stream reads ahead on its own, so it may have read the loop once more than played.
  EXPECT_GE(ReadsAt(kDataOffset + 1000 * 4), 2u) << "the stream starts over at the loop twice";
  EXPECT_EQ(source.LoopsAhead(), 0);
}

TEST_F(FilePcm, OddSizedStreamBuffersStillYieldWholeFrames) {
  // 2051 is 4 x 512 + 3, so stream buffers end inside a frame and the pieces must be joined. A
  // joined frame goes out as a buffer of one frame, which the last check looks for.
  UseDevice(2051);
  Use(std::nullopt, 1);
  CSndSrcFilePCM source(&instance);
  ASSERT_EQ(Ready(source), SND_Success);
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_EQ(pulled.samples, Spans({{0, kFrames - 1}}));
  EXPECT_GT(std::count(pulled.bufferFrames.begin(), pulled.bufferFrames.end(), 1u), 0)
      << "a frame split between two stream buffers comes alone";
}

TEST_F(FilePcm, AStartTwoLoopLengthsPastTheLoopEndLandsInsideWithOneLoopLeft) {
  UseDevice(4099);
  Use(tools::MediaLoop{1000, 14999}, 3);
  // 42999 lies far past the 20000 frames of the file and is still a good start, because the loop
  // folds it back. Two lengths of 14000 come off, which leaves frame 14999 and one of the three
  // passes.
  instance.SeekTo(14999 + 2 * 14000);
  CSndSrcFilePCM source(&instance);
  ASSERT_EQ(Ready(source), SND_Success);
  EXPECT_EQ(source.LoopsLeft(), 1);
  // The start uses the request up: no flag stays pending, and no frames are left over to drop
  // after the stream's own seek.
  EXPECT_EQ(instance.seekFlags, 0);
  EXPECT_EQ(instance.seekPosition, 0u) << "PCM starts at the very frame";
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_EQ(pulled.samples, Spans({{14999, kFrames - 1}}));
}

TEST_F(FilePcm, MarkersComeAtTheirFramesTheFirstOneAtOffsetZero) {
  UseDevice(4099);
  Use(std::nullopt, 1, {{1, 0, "first"}, {2, 1234, ""}, {3, 19999, ""}});
  instance.callbackFlags = SndCallback_Marker;
  CSndSrcFilePCM source(&instance);
  ASSERT_EQ(Ready(source), SND_Success);
  const Pulled pulled = Pull(source, 2);
  ASSERT_EQ(pulled.markers.size(), 3u);
  // Without a loop, the frames pulled so far equal the position in the media, so the two numbers
  // must agree, even on 19999, the last frame.
  for (const quill::test::PulledMarker& m : pulled.markers) {
    EXPECT_EQ(m.frame, m.position) << m.identifier;
  }
}

TEST_F(FilePcm, TheHeaderComesFromTheBanksPrefetchedBytes) {
  UseDevice(4099);
  Use(tools::MediaLoop{1000, 1999}, 2);
  // 3000 bytes hold the header of 120 bytes and the first 720 frames. The vector is declared
  // before the source and so outlives it, as the instance gets a bare pointer to its data.
  const std::vector<uint8_t> prefetch(image.begin(), image.begin() + 3000);
  instance.source.media = prefetch.data();
  instance.source.size = static_cast<uint32_t>(prefetch.size());
  instance.source.flags |= kSndSourceFlagPrefetch;
  // With the gate closed the stream can read nothing, so a success of MarkReady must come from the
  // prefetched bytes.
  fake.CloseGate();
  CSndSrcFilePCM source(&instance);
  EXPECT_EQ(source.MarkReady(), SND_Success) << "ready at once, before the stream has read anything";
  fake.OpenForGood();
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.samples, Spans({{0, 1999}, {1000, kFrames - 1}}));
}

TEST_F(FilePcm, WaitsForItsHeaderThenForFullBuffering) {
  UseDevice(4099);
  Use(std::nullopt, 1);
  instance.waitsForBuffering = true;
  fake.CloseGate();
  CSndSrcFilePCM source(&instance);
  EXPECT_EQ(source.MarkReady(), SND_StreamHeaderNotReady);
  EXPECT_TRUE(fake.WaitInRead());
  EXPECT_EQ(source.MarkReady(), SND_StreamHeaderNotReady);
  fake.OpenForGood();
  ASSERT_EQ(Ready(source), SND_Success);
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.samples, Spans({{0, kFrames - 1}}));
}

TEST_F(FilePcm, SeeksSkipsAndVirtualVoicesMoveTheStream) {
  UseDevice(4099);
  Use(tools::MediaLoop{1000, 14999}, 2);
  CSndSrcFilePCM source(&instance);
  ASSERT_EQ(Ready(source), SND_Success);
  Pulled played = Pull(source, 2, 500, 500);
  instance.SeekTo(5000);
  ASSERT_EQ(source.Seek(), SND_Success);
  Pulled next = Pull(source, 2, 500, 500);
  EXPECT_EQ(next.samples, Spans({{5000, 5499}}));
  source.VirtualOn(kSndResumeFromElapsed);
  // The skip goes on from frame 5500. It covers 9500 frames to the loop end, then 1000 from the
  // loop's start, so the voice comes back at frame 2000 in its last pass.
  uint32_t frames = 20000;
  EXPECT_EQ(source.TimeSkip(frames), SND_DataReady);
  EXPECT_EQ(frames, 14999u - 5500 + 1) << "to the loop end";
  frames = 1000;
  EXPECT_EQ(source.TimeSkip(frames), SND_DataReady);
  EXPECT_EQ(source.VirtualOff(kSndResumeFromElapsed, false), SND_Success);
  const Pulled rest = Pull(source, 2);
  EXPECT_EQ(rest.last, SND_NoMoreData);
  EXPECT_EQ(rest.samples, Spans({{2000, kFrames - 1}}));
  source.VirtualOn(kSndResumeFromStart);
  EXPECT_EQ(source.VirtualOff(kSndResumeFromStart, false), SND_Success);
  EXPECT_EQ(Pull(source, 2).samples, Spans({{0, 14999}, {1000, kFrames - 1}}));
}

// Media written by other tools may end their "data" inside a frame (a pad byte after an
// odd size, or a cut frame): a loop over the whole data wraps after the last whole frame.
TEST_F(FilePcm, DataEndingInsideAFrameLoopsOverItsWholeFrames) {
  UseDevice(4099);
  tools::SampleMedia media = CountingMedia(1000, 2);
  image = tools::WritePcmMedia(media);
  const size_t dataSize = image.size() - 1000 * 4 - 4;
  quill::test::PatchU32(image, dataSize, 3999);
  image.back() = 0;
  fake.AddFile(kFileId, image);
  instance.UseFile(kFileId);
  instance.SetCodec(1);
  // The media has no loop region, so the count of 3 repeats the whole data: 999 whole frames each
  // time, going from frame 998 to 0 without the 3 bytes left over.
  instance.loopCount = 3;
  CSndSrcFilePCM source(&instance);
  ASSERT_EQ(Ready(source), SND_Success);
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  const std::vector<int16_t> expected = Spans({{0, 998}, {0, 998}, {0, 998}});
  const auto differ =
      std::mismatch(pulled.samples.begin(), pulled.samples.end(), expected.begin(), expected.end());
  // If one list is just the start of the other there is no wrong sample to name; the count of
  // frames below catches that.
  if (differ.first != pulled.samples.end() && differ.second != expected.end()) {
    ADD_FAILURE() << "sample " << differ.first - pulled.samples.begin() << " is " << *differ.first
                  << " where " << *differ.second << " belongs";
  }
  EXPECT_EQ(pulled.Frames(2), 999u * 3);
}

// The pipeline reads a PCM source's 16-bit samples where they lie, so they must lie on
// an even byte, whatever the media's place: a bank may put a medium at an odd offset,
// and a writer may leave out the pad byte after a chunk of odd size.
enum class OddPlace { BankMedium, BankChunkWithoutPad, FileChunkWithoutPad };

class PcmAtAnOddByte : public FilePcm, public ::testing::WithParamInterface<OddPlace> {};

TEST_P(PcmAtAnOddByte, HandsOutItsSamplesOnAnEvenByte) {
  // Stream buffers of a size a device reads in, each on an even byte.
  UseDevice(4096);
  const std::vector<uint8_t> media = tools::WritePcmMedia(CountingMedia(3000, 2));
  std::vector<uint8_t> held;
  if (GetParam() == OddPlace::BankMedium) {
    held.push_back(0);
    held.insert(held.end(), media.begin(), media.end());
  } else {
    // A "JUNK" chunk of one byte, without its pad byte, before "fmt ".
    held = media;
    const std::vector<uint8_t> junk = {'J', 'U', 'N', 'K', 1, 0, 0, 0, 'x'};
    // Offset 12 is just after the RIFF header. The 9 bytes move all that follows by an odd number,
    // and the RIFF size is written anew to count them.
    held.insert(held.begin() + 12, junk.begin(), junk.end());
    quill::test::PatchU32(held, 4, static_cast<uint32_t>(held.size() - 8));
  }
  if (GetParam() == OddPlace::FileChunkWithoutPad) {
    fake.AddFile(kFileId, held);
    instance.UseFile(kFileId);
    instance.SetCodec(1);
  } else {
    // For the bank medium the pointer skips the byte in front and the size leaves it out. With the
    // extra chunk the data starts at the RIFF header and is 9 bytes longer.
    instance.source.media = held.data() + (GetParam() == OddPlace::BankMedium ? 1 : 0);
    instance.source.size = static_cast<uint32_t>(media.size() + (GetParam() == OddPlace::BankMedium ? 0 : 9));
    instance.source.flags = kSndSourceLocationMedia << kSndSourceLocationShift;
  }
  // Declared after the held bytes, so the source is destroyed before them.
  std::unique_ptr<CSndVPLSrcNode> source;
  if (GetParam() == OddPlace::FileChunkWithoutPad) {
    source = std::make_unique<CSndSrcFilePCM>(&instance);
  } else {
    source = std::make_unique<CSndSrcBankPCM>(&instance);
  }
  ASSERT_EQ(Ready(*source), SND_Success);
  const Pulled pulled = Pull(*source, 2);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  // Right samples are not enough: many machines read them correctly from an odd address too, so
  // misaligned buffers are counted apart.
  EXPECT_EQ(pulled.misaligned, 0u) << "of " << pulled.bufferFrames.size() << " buffers";
  EXPECT_EQ(pulled.samples, Spans({{0, 2999}}));
}

INSTANTIATE_TEST_SUITE_P(Places, PcmAtAnOddByte,
                         ::testing::Values(OddPlace::BankMedium, OddPlace::BankChunkWithoutPad,
                                           OddPlace::FileChunkWithoutPad),
                         [](const auto& info) {
                           // The last place leaves the switch for the return below it, so all
                           // three get a name. GoogleTest needs these names to differ.
                           switch (info.param) {
                           case OddPlace::BankMedium:
                             return std::string("BankMedium");
                           case OddPlace::BankChunkWithoutPad:
                             return std::string("BankChunkWithoutPad");
                           case OddPlace::FileChunkWithoutPad:
                             break;
                           }
                           return std::string("FileChunkWithoutPad");
                         });

TEST_F(FilePcm, AMissingFileFailsItsStart) {
  UseDevice(4099);
  // No file was added under 999. Which error comes back is left open.
  instance.UseFile(999);
  instance.SetCodec(1);
  CSndSrcFilePCM source(&instance);
  EXPECT_NE(Ready(source), SND_Success);
}

} // namespace
