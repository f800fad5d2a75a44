// A segment whose track streams a clip from a file read through a slow file system:
// the track's look-ahead starts the clip's voice early enough for its reads to come,
// and the clip is heard on its exact sample with the clips read from memory around it.
// The file system's transfers wait until the test lets them through, between buffers,
// so what is heard does not depend on how fast the I/O thread runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "MusicHeardSupport.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/engine/CSndSegmentCtx.h"
#include "sound/pipeline/nodes/CSndVoiceContext.h"
#include "sound/sources/base/CSndSrcFileBase.h"
#include "support/sound/FakeDeferredHook.h"

namespace quill::test {
namespace {

constexpr SndUniqueID kSegment = 6200;
constexpr SndUniqueID kTrack = 62;
constexpr uint32_t kLookAheadMs = 100; // 4800 samples: four buffers and 704 samples
constexpr size_t kBuffer = 1024;

class SegmentStreamHeardTest : public MusicHeardTest {
protected:
  void SetUp() override {
    MusicHeardTest::SetUp();
    ASSERT_TRUE(hook.ServeEveryFile());
  }

  void TearDown() override {
    MusicHeardTest::TearDown();
    SND::StreamMgr::SetFileLocationResolver(nullptr);
  }

  void OnEnginesEnded() override { hook.CompleteEveryTransferFromNowOn(); }

  void AddStreamedFile(uint32_t fileID, std::vector<uint8_t> bytes) override {
    hook.AddFile(fileID, std::move(bytes));
  }

  // The segment of every test: entry cue at 480, exit cue at 9600, 10560 long. A clip
  // from memory in the pre-entry over [0, 1440), the streamed clip over [5760, 8640), one
  // from memory in the post-exit over [9840, 10320). The streamed clip is due 4800 before
  // its place, in the first frame: its voice is made there, 5760 ahead of its start.
  CSndMusicSegment* StreamedSegment(uint32_t streamedRate = 48000) {
    return Segment(
        kSegment, kTrack,
        {{0.0, 30.0, 0.25f}, {120.0, 60.0, 0.5f, 0.0, 0.0, true, streamedRate}, {205.0, 10.0, 0.125f}}, 10.0,
        200.0, 220.0, kLookAheadMs);
  }

  // A segment of one streamed clip over [0, 2880), played from 1200 into it: the whole
  // look-ahead comes before that place.
  void PlayUnderWay() {
    CSndMusicSegment* const segment =
        Segment(kSegment, kTrack, {{0.0, 60.0, 0.5f, 0.0, 0.0, true}}, 0.0, 80.0, 100.0, kLookAheadMs);
    ASSERT_NE(segment, nullptr);
    CSndSegmentCtx* const context = SndNew<CSndSegmentCtx>(g_DefaultPoolId, *segment, nullptr);
    SndPlaybackInstanceUserParams user;
    user.playingID = Posting(9);
    ASSERT_EQ(context->Init(nullptr, user), SND_Success);
    ASSERT_EQ(context->Prepare(1200, false), 4800) << "the whole look-ahead comes before the place";
    context->HoldUntilEnd();
    ASSERT_EQ(context->_Play(SndMusicCtxFade{}, 0), SND_Success);
  }

  uint32_t StreamedFile() const { return static_cast<uint32_t>(SourceID(kTrack, 1)); }

  // `count` buffers; the file system holds every transfer until the buffer numbered
  // `releasedAt` (from the segment's first), before which it lets through what waits, and
  // so before every buffer after it, except those from `heldAgainFrom` until
  // `releasedAgainAt`. The streamed clip's voice is made in the first buffer, which asks
  // for its first read: it is waited for, as is a read at each release, so that a read
  // held is one asked.
  void RunHoldingReads(uint32_t count, uint32_t releasedAt, uint32_t heldAgainFrom = UINT32_MAX,
                       uint32_t releasedAgainAt = UINT32_MAX) {
    for (uint32_t b = 0; b < count; ++b) {
      if (b == releasedAt || b == releasedAgainAt) {
        ASSERT_TRUE(hook.WaitPending(1)) << "no read was asked before buffer " << b;
      }
      if (b >= releasedAt && (b < heldAgainFrom || b >= releasedAgainAt)) {
        LetReadsThrough();
      }
      Run(1);
      if (b == 0) {
        ASSERT_TRUE(hook.WaitPending(1)) << "the streamed clip's first read was never asked";
      }
    }
  }

  // The stream of the streamed clip's voice; null while there is none.
  SND::ISndAutoStream* StreamedClipStream() const {
    for (CSndPlaybackInstance* i = upper->GetFirstActive(); i != nullptr; i = i->m_pNextActive) {
      CSndVoiceContext* const voice = i->GetVoice();
      if (auto* const source =
              voice != nullptr ? dynamic_cast<CSndSrcFileBase*>(voice->GetSource()) : nullptr) {
        return source->GetStream();
      }
    }
    return nullptr;
  }
  static uint32_t ReadyBytes(SND::ISndAutoStream* stream) {
    uint32_t bytes = 0;
    if (stream != nullptr) {
      static_cast<void>(stream->QueryBufferingStatus(bytes));
    }
    return bytes;
  }

  // Completes what waits. The I/O thread hands the completed transfers to the stream:
  // what the next buffer hears must not depend on how soon it does, so the test waits
  // until the clip's stream holds more than before.
  void LetReadsThrough() {
    // A read asked in the last buffer reaches the hook from the I/O thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (hook.Pending() == 0) {
      return;
    }
    SND::ISndAutoStream* const stream = StreamedClipStream();
    const uint32_t before = ReadyBytes(stream);
    hook.CompleteNewestFirst();
    if (stream == nullptr) {
      return; // no voice will read it
    }
    for (int waited = 0; waited < 10000 && ReadyBytes(stream) <= before; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The heard output against the expected one, sample by sample from the first captured.
  static void ExpectHeard(const std::vector<float>& heard, const std::vector<float>& expected) {
    ASSERT_GE(heard.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(heard[i], expected[i]) << "sample " << i << " of the segment";
    }
  }

  FakeDeferredHook hook;
};

// The streamed clip's source ends at 8640. From 24 kHz media the resampler gives two
// samples less at the end: the clip is heard up to 8638, in time or late alike.
constexpr size_t kEnd = 8640;
constexpr size_t kEndAtHalfTheRate = 8638;

struct HoldCase {
  const char* name;
  uint32_t releasedAt;   // the buffer before which the streamed clip's reads come
  uint32_t rate = 48000; // of the streamed clip's media
  size_t heardUntil = kEnd;
};

// The voice is made in buffer 0 and starts in buffer 5 (5760 = 5 x 1024 + 640): data
// that comes before buffer 5 is rendered is in time.
const HoldCase kInTime[] = {
    {"NotHeld", 1},
    {"HeldTwoBuffers", 3},
    {"HeldAsLongAsTheLookAheadCovers", 5},
    {"HeldTwoBuffersAtHalfTheRate", 3, 24000, kEndAtHalfTheRate},
};

class SegmentStreamInTime : public SegmentStreamHeardTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(SegmentStreamInTime, EveryClipStartsOnItsSampleTheStreamedOneAsWell) {
  const HoldCase& c = GetParam();
  CSndMusicSegment* const segment = StreamedSegment(c.rate);
  ASSERT_NE(segment, nullptr);
  ASSERT_EQ(PlayNode(*segment), SND_Success);
  RunHoldingReads(12, c.releasedAt);
  const std::vector<float> heard = Heard();
  EXPECT_EQ(SegmentStart(heard), 0u) << "no clip needs its look-ahead before the segment's start";
  ExpectHeard(heard, Expected({{0, 1440, 0.25f}, {5760, c.heardUntil - 5760, 0.5f}, {9840, 480, 0.125f}},
                              12 * kBuffer));
  // One read brought the whole file: the clip never sought in it.
  const std::vector<FakeDeferredHook::Call> calls = hook.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fileId, StreamedFile());
  EXPECT_EQ(calls[0].position, 0u);
  Run(2);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u) << "it ends past its end by itself";
  EXPECT_TRUE(hook.WaitEveryFileClosed()) << "the clip's file was closed with its voice";
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentStreamInTime, ::testing::ValuesIn(kInTime),
                         [](const auto& info) { return std::string(info.param.name); });

struct LateCase {
  const char* name;
  uint32_t releasedAt;
  size_t heardFrom;      // the buffer in which the clip is first heard; 0 for never
  uint32_t rate = 48000; // of the streamed clip's media
  size_t heardUntil = kEnd;
};

// Reads held past the clip's start: the clip's voice waits for them, its place going by.
// When they come it starts at once, as far into its source as the music is past its
// place, so that it is heard in time with the rest and ends on its own sample; data that
// comes after the clip's end is never heard.
const LateCase kLate[] = {
    {"UnderABufferPastItsStart", 6, 6},
    {"TwoBuffersPastItsStart", 7, 7},
    {"PastItsEnd", 10, 0},
    // What it is late is dropped at its source's rate: half as many frames at 24 kHz.
    {"TwoBuffersPastItsStartAtHalfTheRate", 7, 7, 24000, kEndAtHalfTheRate},
};

class SegmentStreamLate : public SegmentStreamHeardTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(SegmentStreamLate, TheClipJoinsTheMusicWhereItIsAndEndsOnItsSample) {
  const LateCase& c = GetParam();
  CSndMusicSegment* const segment = StreamedSegment(c.rate);
  ASSERT_NE(segment, nullptr);
  ASSERT_EQ(PlayNode(*segment), SND_Success);
  RunHoldingReads(12, c.releasedAt);
  std::vector<HeardClip> clips = {{0, 1440, 0.25f}, {9840, 480, 0.125f}};
  if (c.heardFrom != 0) {
    // Fading in over its first buffer, then at its level up to its source's end.
    const size_t from = c.heardFrom * kBuffer;
    clips.push_back({from, c.heardUntil - from, 0.5f});
  }
  ExpectHeard(Heard(), Expected(clips, 12 * kBuffer));
  Run(2);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u);
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices() + CSndLEngine::Get().GetNumWaitingVoices(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentStreamLate, ::testing::ValuesIn(kLate),
                         [](const auto& info) { return std::string(info.param.name); });

// Entered under way, a streamed clip must seek in its file: its voice is made at once
// and the segment starts its look-ahead before the place asked for, which is where the
// clip is heard from, as far into its source as that place is into the clip.
TEST_F(SegmentStreamHeardTest, AStreamedClipUnderWayIsHeardFromThePlaceAskedForAfterItsLookAhead) {
  ASSERT_NO_FATAL_FAILURE(PlayUnderWay());
  RunHoldingReads(8, 1);
  // 1200 into the clip is heard at 4800, its source's last 1680 samples.
  ExpectHeard(Heard(), Expected({{4800, 1680, 0.5f}}, 8 * kBuffer));
  const std::vector<FakeDeferredHook::Call> calls = hook.Calls();
  ASSERT_EQ(calls.size(), 2u) << "the header, then the data from the place sought";
  EXPECT_GT(calls[1].position, 1200u * 4);
}

// The header comes in time, the data from the place sought only after the clip's place:
// the voice, made and placed, waits without a sample out. When the data comes it joins
// the music where it is, the frames it is late dropped from its source.
TEST_F(SegmentStreamHeardTest, AClipWhoseDataAfterItsSeekIsLateJoinsTheMusicWhereItIs) {
  ASSERT_NO_FATAL_FAILURE(PlayUnderWay());
  // Its place is 4800, in buffer 4; the data comes for buffer 6: 1344 late, so heard from
  // 2544 into its source, its last 336 samples, ending on its sample at 6480.
  RunHoldingReads(9, 1, 2, 6);
  ASSERT_EQ(hook.Calls().size(), 2u);
  ExpectHeard(Heard(), Expected({{6144, 336, 0.5f}}, 9 * kBuffer));
}

} // namespace
} // namespace quill::test
