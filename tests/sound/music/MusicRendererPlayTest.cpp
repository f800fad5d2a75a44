// Clips of music tracks started by the music renderer over the real upper renderer and
// the recording lower engine: the refusals (a null node, the memory threshold, the
// instance limit, an instance whose Init fails) with the play count given back, and an
// admitted clip that is a child of its segment context until the upper renderer ends it.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>

#include "../pipeline/instances/InstanceTestSupport.h"
#include "FakeMusicCtx.h"
#include "sound/music/engine/CSndMusicPBI.h"
#include "sound/music/engine/CSndMusicRenderer.h"

namespace quill::test {
namespace {

// Starts clips through CSndMusicRenderer::Play on a fake segment context and checks what is left
// behind on the node, the upper renderer and the segment. The fixture sets up the renderer and one
// segment, and PlayClip wraps the call. The refusal cases demand that play count, reserved
// commands and references are back where they were. The other tests follow an admitted clip
// through its stop, which is only a request until the upper renderer processes its commands.
constexpr SndUniqueID kTrack = 0x410;

class MusicRendererPlayTest : public InstanceTest {
protected:
  // The base fixture comes first, and the music renderer must be registered as the instance before
  // a context is started.
  void SetUp() override {
    InstanceTest::SetUp();
    music.emplace(1.0f);
    CSndMusicRenderer::SetInstance(&*music);
    segment = FakeMusicCtx::Start(logs.emplace_back());
    ASSERT_NE(segment, nullptr);
  }

  // The reverse of SetUp: the registered pointer is cleared before the renderer it points to is
  // destroyed, and the base goes last.
  void TearDown() override {
    // Every clip ends through the upper renderer first, then the segment goes.
    for (CSndPlaybackInstance* instance : Active()) {
      if (auto* const clip = dynamic_cast<CSndMusicPBI*>(instance)) {
        clip->OnStopped(-1);
      }
    }
    upper->ProcessCommands();
    music->StopAllContexts();
    CSndMusicRenderer::SetInstance(nullptr);
    music.reset();
    InstanceTest::TearDown();
  }

  // The defaults make a clip that is admitted; a playingID of 0 is how the InitFails case makes
  // Init fail.
  SNDRESULT PlayClip(CSndParameterNodeBase* node, SndPlayingID playingID = 7, uint32_t startDelay = 0,
                     CSndMusicPBI** made = nullptr, uint32_t sourceOffset = 0) {
    SndPlaybackInstanceUserParams params;
    params.playingID = playingID;
    CSndMusicPBI* instance = nullptr;
    const SNDRESULT result = music->Play(*segment, node, nullptr, nullptr, SndMusicCtxFade{}, params, nullptr,
                                         sourceOffset, startDelay, instance);
    // Success and a returned instance must go together: a refusal leaves the pointer null.
    EXPECT_EQ(result == SND_Success, instance != nullptr);
    if (made != nullptr) {
      *made = instance;
    }
    return result;
  }

  std::optional<CSndMusicRenderer> music;
  // A deque, as adding a log at the end leaves references to the earlier ones valid.
  std::deque<FakeMusicCtxLog> logs;
  FakeMusicCtx* segment = nullptr;
};

// Selects what the test sets up before the clip under test is played.
enum class Refusal { NullNode, MemoryThreshold, InstanceLimit, InitFails };

struct RefusalCase {
  const char* name;
  Refusal refusal;
  SNDRESULT result;
  uint32_t playCountAfter; // the clips admitted before stay counted
};

const RefusalCase kRefusals[] = {
    {"NullNode", Refusal::NullNode, SND_InvalidParameter, 0},
    {"MemoryThreshold", Refusal::MemoryThreshold, SND_NotHandled, 0},
    {"InstanceLimit", Refusal::InstanceLimit, SND_NotHandled, 1},
    {"InitFails", Refusal::InitFails, SND_Fail, 0},
};

class ClipRefusal : public MusicRendererPlayTest, public ::testing::WithParamInterface<RefusalCase> {};

// Runs the four refusals through one set of checks. Only the instance limit needs a clip admitted
// beforehand, so there one instance stays active and counted, and in the others nothing may
// remain.
TEST_P(ClipRefusal, RefusesWithItsResultStartingNothingAndGivingTheCountBack) {
  const RefusalCase& c = GetParam();
  tools::SndNodeBaseDesc desc;
  desc.priority = 50;
  if (c.refusal == Refusal::InstanceLimit) {
    desc.maxInstances = 1;
  }
  tools::SndTestSound* const track = Sound(kTrack, desc);
  size_t before = 0;
  if (c.refusal == Refusal::InstanceLimit) {
    ASSERT_EQ(PlayClip(track), SND_Success);
    // Puts the first clip's priority ahead of a newcomer at the node's 50, so the limit turns the
    // new clip away and the old one keeps its place.
    upper->GetLastActive()->ApplyParamDelta(SndParam_Priority, false, 60.0f);
    before = 1;
  }
  if (c.refusal == Refusal::MemoryThreshold) {
    settings.defaultMemoryThreshold = 1e-9f; // any use at all is over it, and nothing to kill
    upper->ApplyThresholds(settings, platformSettings);
  }
  // Taken after any earlier clip was admitted, as that clip holds a reference of its own; the
  // comparison below then concerns the refused clip alone.
  const uint32_t segmentRefs = segment->GetRefCount();

  EXPECT_EQ(
      PlayClip(c.refusal == Refusal::NullNode ? nullptr : track, c.refusal == Refusal::InitFails ? 0 : 7),
      c.result);
  EXPECT_EQ(upper->GetNumActive(), before);
  EXPECT_EQ(track->GetPlayCount(), c.playCountAfter);
  // Each active instance keeps its share of reserved commands, so a refused clip must have
  // returned its own: one share for the instance limit, none otherwise.
  EXPECT_EQ(upper->GetNumReservedCommands(), before * CSndUpperRenderer::kCommandsPerInstance);
  EXPECT_EQ(segment->GetRefCount(), segmentRefs) << "no child left on the segment";
}

INSTANTIATE_TEST_SUITE_P(Clips, ClipRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(MusicRendererPlayTest, AnAdmittedClipPlaysUnpitchedAsAChildOfItsSegmentUntilItEnds) {
  tools::SndNodeBaseDesc desc;
  // A pitch on the node that the clip must ignore; both ways of asking for it below have to give
  // 0.
  desc.pitch.value = 1200.0f;
  tools::SndTestSound* const track = Sound(kTrack, desc);
  CSndMusicPBI* clip = nullptr;
  ASSERT_EQ(PlayClip(track, 7, 300, &clip, 4800), SND_Success);
  EXPECT_EQ(Active(), std::vector<CSndPlaybackInstance*>{clip});
  EXPECT_EQ(track->GetPlayCount(), 1u);
  EXPECT_EQ(clip->GetFrameOffset(), 300u) << "starts on its sample of the frame";
  EXPECT_EQ(clip->GetSeekFlags(), kSndSeekPending) << "and that far into its source";
  EXPECT_EQ(clip->GetSeekPosition(), 4800u);
  // The clip is reached here through another base class than in the active list, so the cast picks
  // the matching address for the comparison.
  EXPECT_EQ(segment->GetFirstChild(), static_cast<CSndChildCtx*>(clip));
  EXPECT_EQ(segment->GetRefCount(), 2u) << "the clip holds its segment";
  SndEffectiveParams params;
  clip->GetEffectiveParams(params);
  EXPECT_EQ(params.pitch, 0.0f);
  EXPECT_EQ(clip->GetEffectivePitch(), 0.0f);

  clip->SetPBIFade(segment, 0.25f);
  clip->GetEffectiveParams(params);
  EXPECT_EQ(clip->GetMuteMap().Count(), 1u) << "the context's fade enters the mute map";

  // A stop of -1 means at once, but it only marks the clip. The commands processed below end it,
  // which gives back the play count and the segment's reference; the clip pointer is not used
  // after that.
  clip->OnStopped(-1);
  EXPECT_TRUE(clip->IsStoppedBySegment());
  upper->ProcessCommands();
  EXPECT_EQ(upper->GetNumActive(), 0u);
  EXPECT_EQ(track->GetPlayCount(), 0u);
  EXPECT_EQ(segment->GetFirstChild(), nullptr);
  EXPECT_EQ(segment->GetRefCount(), 1u);
}

// Offsets are kept as a minimum: 800 after 500 changes nothing, 200 replaces it, and -1 for now
// beats them all.
TEST_F(MusicRendererPlayTest, TheEarliestStopItsSegmentAsksForStands) {
  tools::SndTestSound* const track = Sound(kTrack);
  CSndMusicPBI* clip = nullptr;
  ASSERT_EQ(PlayClip(track, 7, 0, &clip), SND_Success);
  clip->OnStopped(500);
  clip->OnStopped(800);
  EXPECT_EQ(clip->GetStopOffset(), 500);
  clip->OnStopped(200);
  EXPECT_EQ(clip->GetStopOffset(), 200);
  clip->OnStopped(-1);
  EXPECT_EQ(clip->GetStopOffset(), -1) << "now is earliest";
  EXPECT_TRUE(clip->IsStopRequested());
  // Playing again withdraws the stop that the segment had asked for.
  clip->OnPlayed(0);
  EXPECT_FALSE(clip->IsStoppedBySegment());
}

} // namespace
} // namespace quill::test
