// A state change the playing segment's track waits for is held until the segment's next
// sync point of that kind and applied in the frame that plays it; one that no node waits
// for applies at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MusicHeardSupport.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "tools/sound/SndNodeStateGroupsWriter.h"

namespace quill::test {
namespace {

constexpr SndUniqueID kSegment = 6500;
constexpr SndUniqueID kTrack = 65;
constexpr uint32_t kGroup = 0x6510;

struct HeldCase {
  const char* name;
  uint8_t syncType;    // of the track for the group
  uint32_t heardAfter; // buffers run after the change was asked for
};

// Beats of 2000 samples, bars of 4000, the exit cue at 4320; the change is asked for
// after the first buffer. The state manager carries it out with the next buffer, so that
// a held change is in force from the first buffer starting after its point.
const HeldCase kHeld[] = {
    {"NotWaitedFor", 0, 1},
    {"NextBar", 2, 4},
    {"NextBeatWithinAFrameAppliesAtOnce", 3, 1},
    {"ExitCue", 7, 5},
};

class MusicHeldState : public MusicHeardTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(MusicHeldState, TheChangeIsAppliedInTheFrameOfItsSyncPoint) {
  ASSERT_EQ(g_pStateMgr->AddStateGroup(kGroup), SND_Success);
  const std::vector<uint8_t> groups = tools::StateGroupsPart({{kGroup, GetParam().syncType, {}}});
  CSndMusicSegment* const segment =
      Segment(kSegment, kTrack, {{0.0, 100.0, 0.25f}}, 0.0, 90.0, 100.0, 0, {}, groups);
  ASSERT_NE(segment, nullptr);
  ASSERT_EQ(segment->SetMeter(1000.0, 0.0, 1440.0f, 2, 4), SND_Success);
  ASSERT_EQ(PlayNode(*segment), SND_Success);
  Run(1);
  ASSERT_EQ(SND::SoundEngine::SetStateInternal(kGroup, 5, false, false), SND_Success);
  uint32_t frame = 1;
  for (; frame < 6 && g_pStateMgr->GetState(kGroup) != 5; ++frame) {
    Run(1);
  }
  EXPECT_EQ(frame - 1, GetParam().heardAfter);
}

INSTANTIATE_TEST_SUITE_P(States, MusicHeldState, ::testing::ValuesIn(kHeld),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
