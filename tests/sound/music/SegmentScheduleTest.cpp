// A segment's clips of a streamed source are started their look-ahead ahead of their
// place, each delayed to its exact sample: a clip whose start minus its look-ahead falls
// on a frame's first sample is started in that frame, one that falls on the frame's end
// in the next. The upper renderer runs over the recording lower engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "../pipeline/instances/InstanceTestSupport.h"
#include "sound/core/SndSourceStreamType.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/banks/SndBankFormat.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/engine/CSndMusicPBI.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "sound/music/engine/CSndSegmentCtx.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/SndMusicItemReaders.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "tools/sound/SndMusicItems.h"

namespace quill::test {
namespace {

constexpr SndUniqueID kTrack = 0x6610;
constexpr SndUniqueID kSegment = 0x6611;

class SegmentScheduleTest : public InstanceTest {
protected:
  void SetUp() override {
    InstanceTest::SetUp();
    g_SndOutputTiming = SndOutputTiming{};
    music.emplace(1.0f);
    CSndMusicRenderer::SetInstance(&*music);
    slot.emplace(engine->bankMgr, 77, g_DefaultPoolId);
  }
  void TearDown() override {
    for (CSndPlaybackInstance* instance : Active()) {
      if (auto* const clip = dynamic_cast<CSndMusicPBI*>(instance)) {
        clip->OnStopped(-1);
      }
    }
    upper->ProcessCommands();
    music->StopAllContexts();
    CSndMusicRenderer::SetInstance(nullptr);
    music.reset();
    CSndBankObjectList& objects = slot->GetObjects();
    for (uint32_t i = objects.Count(); i-- > 0;) {
      static_cast<CSndParameterNodeBase*>(objects.Get(i))->RemoveAllChildren();
    }
    objects.ReleaseAll();
    slot.reset();
    InstanceTest::TearDown();
  }

  SNDRESULT Read(const tools::SndBankItemDesc& item) {
    std::vector<uint8_t> bytes(kSndItemHeaderSize);
    bytes[0] = static_cast<uint8_t>(item.type);
    const auto size = static_cast<uint32_t>(item.body.size());
    for (uint32_t i = 0; i < 4; ++i) {
      bytes[1 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    bytes.insert(bytes.end(), item.body.begin(), item.body.end());
    return SndMusicItemReaders::ReadItem(bytes.data(), &*slot, size);
  }

  // Clips at the given samples, each of a streamed source, the track's look-ahead 480.
  CSndMusicSegment* StreamedSegment(const std::vector<int32_t>& starts) {
    tools::SndMusicTrackDesc track;
    for (size_t i = 0; i < starts.size(); ++i) {
      tools::SndSourceDesc source;
      source.streamType = kSndStreamTypeFile;
      source.sourceID = static_cast<uint32_t>(100 + i);
      source.fileID = source.sourceID;
      track.sources.push_back(source);
      track.clips.push_back({0, source.sourceID, starts[i] / 48.0, 0.0, 0.0, 10.0});
    }
    track.lookAheadMs = 10;
    EXPECT_EQ(Read(tools::MusicTrackItem(kTrack, track)), SND_Success);
    tools::SndMusicSegmentDesc segment;
    segment.music.children = {kTrack};
    segment.durationMs = 200.0;
    segment.markers = {{1, 0.0}, {2, 180.0}};
    EXPECT_EQ(Read(tools::MusicSegmentItem(kSegment, segment)), SND_Success);
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kSegment);
    found->Release();
    return dynamic_cast<CSndMusicSegment*>(static_cast<CSndParameterNodeBase*>(found));
  }

  std::vector<uint32_t> ClipOffsets() const {
    std::vector<uint32_t> out;
    for (CSndPlaybackInstance* instance : Active()) {
      if (dynamic_cast<CSndMusicPBI*>(instance) != nullptr) {
        out.push_back(instance->GetFrameOffset());
      }
    }
    return out;
  }
  // Where in its frame each clip was stopped, -1 for none.
  std::vector<int32_t> ClipStops() const {
    std::vector<int32_t> out;
    for (CSndPlaybackInstance* instance : Active()) {
      if (const auto* const clip = dynamic_cast<CSndMusicPBI*>(instance)) {
        out.push_back(clip->GetStopOffset());
      }
    }
    return out;
  }

  std::optional<CSndMusicRenderer> music;
  std::optional<CSndUsageSlot> slot;
};

TEST_F(SegmentScheduleTest, AStreamedClipStartsItsLookAheadAheadDelayedToItsSample) {
  // 1504 - 480 = 1024: the second frame's first sample. 2528 - 480 = 2048: that frame's
  // end, so the third frame's first sample.
  CSndMusicSegment* const segment = StreamedSegment({1504, 2528});
  ASSERT_NE(segment, nullptr);
  CSndSegmentCtx* const context = SndNew<CSndSegmentCtx>(g_DefaultPoolId, *segment, nullptr);
  SndPlaybackInstanceUserParams user;
  user.playingID = 7;
  ASSERT_EQ(context->Init(nullptr, user), SND_Success);
  EXPECT_EQ(context->Prepare(0, false), 0) << "no clip needs its look-ahead before the start";
  context->HoldUntilEnd();
  ASSERT_EQ(context->_Play(SndMusicCtxFade{}, 0), SND_Success);

  context->ProcessFrame(1024);
  EXPECT_TRUE(ClipOffsets().empty());
  context->ProcessFrame(1024);
  EXPECT_EQ(ClipOffsets(), std::vector<uint32_t>{480}) << "1504 from the frame at 1024";
  context->ProcessFrame(1024);
  EXPECT_EQ(ClipOffsets().size(), 2u);
  EXPECT_EQ(ClipOffsets().back(), 480u) << "2528 from the frame at 2048";
  // Each clip ends inside the frame it starts in, 480 after its start, and is stopped on
  // that sample of the frame: 1984 is 960 into the second frame, 3008 into the third.
  EXPECT_EQ(context->GetNumStops(), 0u);
  EXPECT_EQ(ClipStops(), (std::vector<int32_t>{960, 960}));
}

TEST_F(SegmentScheduleTest, ThePlaceAskedForIsReachedTheLookAheadLater) {
  CSndMusicSegment* const segment = StreamedSegment({1000});
  ASSERT_NE(segment, nullptr);
  CSndSegmentCtx* const context = SndNew<CSndSegmentCtx>(g_DefaultPoolId, *segment, nullptr);
  SndPlaybackInstanceUserParams user;
  user.playingID = 7;
  ASSERT_EQ(context->Init(nullptr, user), SND_Success);
  // At 800 the clip at 1000 still needs 280 of its 480 of look-ahead.
  EXPECT_EQ(context->Prepare(800, false), 280);
  EXPECT_EQ(context->GetPosition(), 520);
  context->HoldUntilEnd();
  ASSERT_EQ(context->_Play(SndMusicCtxFade{}, 0), SND_Success);
  context->ProcessFrame(1024);
  EXPECT_EQ(ClipOffsets(), std::vector<uint32_t>{480}) << "1000 from 520";
}

} // namespace
} // namespace quill::test
