// The music engine over the running sound engine and its audio thread: the game thread
// reads a segment's position while the audio thread refreshes it every frame, and Term
// ends the music through the audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "FakeMusicCtx.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "support/sound/SoundEngineFixture.h"

namespace quill::test {
namespace {

constexpr SndPlayingID kPosting = 90;

class MusicThreadTest : public SoundEngineFixture {};

TEST_F(MusicThreadTest, TheGameReadsSegmentPositionsWhileTheAudioThreadRefreshesThem) {
  NeighbourFakes::Install(); // a pipeline that asks for one buffer a frame
  StartOrFail();
  ASSERT_EQ(SND::MusicEngine::Init(nullptr), SND_Success);
  FakeMusicCtxLog log;
  {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    SndPlayingItemParams item;
    item.playingID = kPosting;
    ASSERT_EQ(g_pPlayingMgr->AddItem(item, nullptr, nullptr, kSndCallbackSegmentInfo, 1), SND_Success);
    FakeMusicCtx* const context = FakeMusicCtx::Start(log, nullptr, kPosting);
    ASSERT_NE(context, nullptr);
    context->segment = SndSegmentInfo{0, 0, 60000, 0, 0};
  }
  int32_t last = 0;
  int reads = 0;
  for (int spins = 0; log.frames.load() < 40 && spins < 5000; ++spins) {
    SndSegmentInfo info;
    ASSERT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(kPosting, info, false), SND_Success);
    EXPECT_GE(info.currentPosition, last) << "positions only move on";
    last = info.currentPosition;
    SndSegmentInfo moved;
    ASSERT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(kPosting, moved, true), SND_Success);
    EXPECT_GE(moved.currentPosition, info.currentPosition);
    ++reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(log.frames.load(), 40);
  EXPECT_GT(last, 0) << "refreshed by the audio thread";
  EXPECT_GT(reads, 0);

  // The game may still be reading while the music engine goes.
  std::atomic<bool> reading{true};
  std::atomic<int> answered{0};
  std::thread reader([&] {
    while (reading.load()) {
      SndSegmentInfo info;
      if (SND::MusicEngine::GetPlayingSegmentInfo(kPosting, info, true) == SND_Success) {
        answered.fetch_add(1);
      }
    }
  });
  SND::MusicEngine::Term();
  reading = false;
  reader.join();
  EXPECT_TRUE(log.destroyed.load()) << "ended at Term";
  EXPECT_EQ(CSndMusicRenderer::Get(), nullptr);
  SndSegmentInfo info;
  EXPECT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(kPosting, info, false), SND_Fail);
  SND::SoundEngine::Term();
  ExpectNothingLeft();
}

} // namespace
} // namespace quill::test
