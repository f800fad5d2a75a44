#include "engine/render/C2DRenderInstance.h"
#include "engine/sound/SoundEventIds.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/states/BetweenWaves.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CWavePassState.h"
#include "support/game/PlayTestSupport.h"

namespace quill::test {
namespace {

constexpr std::int64_t kStepNs = 50'000'000; // 0.05 s

std::uint32_t EventId(std::int32_t index) {
  return kSoundEventIds[static_cast<std::size_t>(index)];
}

// The interlude after a won wave, pushed by the play state through the front end's flow
// over a level of two waves.
class WavePassStateTest : public PlayTest {
protected:
  WavePassStateTest() { flowService = &CFrontEndFlow::GetInstance(); }

  IGameFlow::Role TopRole() const { return CFrontEndFlow::GetInstance().RoleOf(game.TopState()); }
  // The first wave's one retiree boards and leaves: the wave is passed.
  void PassTheFirstWave() {
    WriteWaves({{WaveSpec{1, OnPoints(1)}, WaveSpec{1, OnPoints(1)}}});
    WriteLevel(0, Room(1));
    Start();
    RunCountdown();
    Board(Retirees());
    Frame();
    Retirees()[0]->Remove();
    soundEngine.calls.clear();
    Frame(kStepNs);
    ASSERT_EQ(TopRole(), IGameFlow::Role::WavePass);
  }
};

TEST_F(WavePassStateTest, ShowsItsPictureAndTheHeroCelebratesToItsMusic) {
  game.SetMusicCode(CWavePassState::kWaveMusicCode);
  PassTheFirstWave();
  const CWavePassState* const pass = CWavePassState::Current();
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->Timer(), CWavePassState::kTime);
  ASSERT_NE(pass->Picture(), nullptr);
  const C2DRenderInstance* const picture = pass->Picture()->record;
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->x, 0.65f);
  EXPECT_EQ(picture->y, -0.5f);
  EXPECT_EQ(picture->width, 0.75f * static_cast<float>(game.Width()));
  EXPECT_EQ(picture->height, 0.75f * static_cast<float>(game.Height()));
  EXPECT_EQ(picture->layer, 1);
  EXPECT_EQ(picture->visible, 1);
  EXPECT_STREQ(video.GetResource(picture->texture)->FileName(),
               "../resources/textures/#ZV_2D_WavePassScreen_PH.png");
  EXPECT_EQ(registry.Sprites().count(pass->Picture()->id), 1u);
  EXPECT_EQ(play.Hero()->GetActionState(), CRur::kCelebrating);
  EXPECT_TRUE(play.Hero()->CelebrationStart());
  EXPECT_EQ(game.MusicCode(), CWavePassState::kMusicCode);
  // The wave's music ends by its cue (none for code 2), then the interlude's comes in.
  EXPECT_EQ(Posted(kScreenMusicInEventId), 1u);
  EXPECT_EQ(Posted(EventId(CWavePassState::kMusicIndex)), 1u);
}

// At 0.05 s a frame, the timer held as a float: the jingle on the 32nd update, the pop
// on the 100th, when the state in the item shop's place takes over.
TEST_F(WavePassStateTest, TheJingleComesOnUpdate32AndThePopOn100) {
  PassTheFirstWave();
  const std::uint32_t picture = CWavePassState::Current()->Picture()->id;
  int jingleAt = 0;
  int poppedAt = 0;
  for (int update = 1; update <= 200 && poppedAt == 0; ++update) {
    Frame(kStepNs);
    if (jingleAt == 0 && Posted(EventId(CWavePassState::kJingleIndex)) > 0) {
      jingleAt = update;
    }
    if (CWavePassState::Current() == nullptr) {
      poppedAt = update;
    }
  }
  EXPECT_EQ(jingleAt, 32);
  EXPECT_EQ(poppedAt, 100);
  EXPECT_EQ(Posted(EventId(CWavePassState::kJingleIndex)), 1u);
  EXPECT_EQ(Posted(kScreenLeaveEventId), 1u);
  EXPECT_EQ(TopRole(), IGameFlow::Role::ItemShop);
  EXPECT_EQ(game.MusicCode(), CWavePassState::kWaveMusicCode);
  EXPECT_EQ(registry.Sprites().count(picture), 0u) << "the picture went with the state";
  EXPECT_EQ(play.CurrentWave(), 1) << "the shop set the next wave up";
  EXPECT_EQ(Posted(EventId(CTestingState::kWaveMusicEvent)), 0u) << "the wave's music is taken as playing";
}

// An update that takes the timer past 3.4 and 0 at once (longer than the game's clamp
// lets a frame be): the jingle once, and the pop in the same update.
TEST_F(WavePassStateTest, OneUpdatePastTheEndPostsTheJingleOnceAndPops) {
  PassTheFirstWave();
  CWavePassState::Current()->Update(6.0f);
  EXPECT_EQ(Posted(EventId(CWavePassState::kJingleIndex)), 1u);
  EXPECT_EQ(CWavePassState::Current(), nullptr);
  EXPECT_EQ(TopRole(), IGameFlow::Role::ItemShop);
}

TEST_F(WavePassStateTest, EnteringWithItsMusicOnPostsNoMusic) {
  game.SetMusicCode(CWavePassState::kMusicCode);
  WriteWaves({{WaveSpec{1, OnPoints(1)}, WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  game.SetMusicCode(CWavePassState::kMusicCode);
  RunCountdown();
  Board(Retirees());
  Frame();
  Retirees()[0]->Remove();
  soundEngine.calls.clear();
  Frame();
  ASSERT_EQ(TopRole(), IGameFlow::Role::WavePass);
  EXPECT_EQ(Posted(kScreenMusicInEventId), 0u);
  EXPECT_EQ(Posted(EventId(CWavePassState::kMusicIndex)), 0u);
}

// Taken down by a change of state or the game's shutdown, the interlude lets go of its
// picture and leads nowhere: nothing else is entered, its Exit runs once.
TEST_F(WavePassStateTest, AChangeOfStateTakesItDownWithoutLeadingOn) {
  PassTheFirstWave();
  const std::uint32_t picture = CWavePassState::Current()->Picture()->id;
  log.clear();
  game.ChangeState(&other);
  EXPECT_EQ(CWavePassState::Current(), nullptr);
  EXPECT_EQ(game.TopState(), &other);
  EXPECT_EQ(Only("Other."), (std::vector<std::string>{"Other.Enter"}));
  EXPECT_EQ(log.size(), 3u) << "the loading frame, the change and the input's flush only";
  EXPECT_EQ(registry.Sprites().count(picture), 0u);
  EXPECT_EQ(Posted(kScreenLeaveEventId), 1u);
  // The next won wave gets a fresh interlude.
  EXPECT_NE(CWavePassState::GetInstance(), nullptr);
  EXPECT_EQ(CWavePassState::Current(), CWavePassState::GetInstance());
  CWavePassState::GetInstance()->Exit();
  EXPECT_EQ(CWavePassState::Current(), nullptr);
}

TEST_F(WavePassStateTest, TheShutdownTakesItDownWithoutLeadingOn) {
  PassTheFirstWave();
  game.Shutdown();
  EXPECT_EQ(CWavePassState::Current(), nullptr);
  EXPECT_EQ(game.TopState(), nullptr);
  EXPECT_EQ(Posted(kScreenLeaveEventId), 1u);
}

} // namespace
} // namespace quill::test
