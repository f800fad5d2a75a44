#include "support/game/PlayTestSupport.h"

#include "engine/core/LuaHost.h"
#include "engine/sound/SoundEventIds.h"
#include "platform/input/KeyCodes.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace quill::test {
namespace {

std::uint32_t EventId(std::int32_t index) {
  return kSoundEventIds[static_cast<std::size_t>(index)];
}

class PlayStateTest : public PlayTest {};

TEST_F(PlayStateTest, EnterBuildsTheHeroAndStartsTheFirstWave) {
  WriteWaves({{WaveSpec{2, OnPoints(3), 45.0f}}});
  WriteLevel(0, Room(4));
  Start();
  CRur* const hero = play.Hero();
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->GetType(), GameObjectType::Rur);
  EXPECT_EQ(hero->GetActionState(), CRur::kWaiting);
  EXPECT_EQ(std::count(registry.Objects().begin(), registry.Objects().end(), hero), 1);
  // Turned about at the end line.
  EXPECT_EQ(hero->World().m[0][0], -1.0f);
  EXPECT_EQ(hero->World().m[2][2], -1.0f);
  EXPECT_EQ(hero->World().m[3][2], 50.0f);
  for (std::size_t i = 0; i < 3; ++i) {
    const CRetiree* preview = play.PreviewRetirees()[i];
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Kind(), static_cast<std::int32_t>(i) + 1);
    EXPECT_TRUE(preview->IsPreview());
    EXPECT_EQ(std::count(registry.Objects().begin(), registry.Objects().end(), preview), 0);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(video.GetResource(play.ScreenTextures()[i])->FileName(), CTestingState::kScreenTextures[i]);
  }
  EXPECT_EQ(Retirees().size(), 3u);
  EXPECT_EQ(play.LiveCount(), 3u);
  EXPECT_EQ(play.RequiredCount(), 2u);
  EXPECT_EQ(play.Remaining(), 45.0f);
  EXPECT_EQ(play.WaveTime(), 45.0f);
  EXPECT_EQ(play.Countdown(), CTestingState::kCountdown);
  EXPECT_EQ(play.CurrentLevel(), 0);
  EXPECT_EQ(play.CurrentWave(), 0);
  EXPECT_FALSE(game.ControlsEnabled()) << "the HUD's countdown turns them on";
  EXPECT_EQ(CCamera::GetInstance().GetMode(), CCamera::kFollow);
  EXPECT_EQ(CCamera::GetInstance().Target(), &hero->World());
  EXPECT_EQ(game.MusicCode(), CTestingState::kWaveMusicCode);
  EXPECT_EQ(Posted(EventId(CTestingState::kWaveMusicEvent)), 1u);
  lua_getfield(GetLuaState(), LUA_GLOBALSINDEX, "CSwitchLevel");
  EXPECT_TRUE(lua_isfunction(GetLuaState(), -1));
  lua_pop(GetLuaState(), 1);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

TEST_F(PlayStateTest, EnterBringsTheHudUpAndShowsTheWaveBanner) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  std::vector<std::string> calls;
  std::copy_if(startLog.begin(), startLog.end(), std::back_inserter(calls),
               [](const std::string& e) { return e.rfind("flow.", 0) == 0; });
  // The level's load shows the banner, and so does the wave's.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"flow.InitHud", "flow.ShowWaveIntro 1 1", "flow.ShowWaveIntro 1 1"}));
}

// The wave-end test, by what is saved and what is left.
struct WaveEndCase {
  const char* name;
  std::int32_t min;
  std::size_t retirees;
  std::size_t waves;
  std::size_t boarded;
  // Retirees taken out of the world, those boarded first.
  std::size_t removed;
  const char* followUp; // "" for none yet
};

void PrintTo(const WaveEndCase& c, std::ostream* os) {
  *os << c.name;
}

class WaveEndTest : public PlayTest, public ::testing::WithParamInterface<WaveEndCase> {};

TEST_P(WaveEndTest, PushesTheStateThatFollows) {
  const WaveEndCase& c = GetParam();
  std::vector<WaveSpec> waves(c.waves, WaveSpec{c.min, OnPoints(c.retirees)});
  WriteWaves({waves});
  WriteLevel(0, Room(c.retirees));
  Start();
  std::vector<CRetiree*> retirees = Retirees();
  ASSERT_EQ(retirees.size(), c.retirees);
  Frame();
  if (c.boarded > 0) {
    Board(
        std::vector<CRetiree*>(retirees.begin(), retirees.begin() + static_cast<std::ptrdiff_t>(c.boarded)));
    Frame();
    EXPECT_EQ(play.SavedCount(), c.boarded);
  }
  for (std::size_t i = 0; i < c.removed; ++i) {
    retirees[i]->Remove();
  }
  Frame();
  const std::vector<std::string> expected =
      *c.followUp != '\0' ? std::vector<std::string>{c.followUp} : std::vector<std::string>{};
  EXPECT_EQ(FollowUps(), expected);
  EXPECT_EQ(Count("flow.HideWaveElements"), expected.size());
  if (!expected.empty()) {
    EXPECT_NE(game.TopState(), &play);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaveEndTest,
    ::testing::Values(WaveEndCase{"TwoOfThreeSavedNoneLeftFails", 3, 3, 2, 2, 3, "Fail"},
                      WaveEndCase{"ThreeOfThreeSavedPasses", 3, 3, 2, 3, 3, "Pass"},
                      WaveEndCase{"ThreeSavedOnTheLastWaveWins", 3, 3, 1, 3, 3, "Win"},
                      WaveEndCase{"TwoSavedTwoLeftOfFourGoesOn", 4, 4, 2, 2, 2, ""},
                      WaveEndCase{"TwoSavedOneLeftOfFourFailsAtOnce", 4, 4, 2, 2, 3, "Fail"},
                      WaveEndCase{"NoRetireesPassesDuringTheCountdown", 0, 0, 2, 0, 0, "Pass"}),
    [](const ::testing::TestParamInfo<WaveEndCase>& info) { return std::string(info.param.name); });

// Without a front end there is no HUD and no state to follow a wave or pause it: the
// play state runs on and pushes nothing.
TEST_F(PlayStateTest, WithoutAFlowTheWaveEndsWithNothingPushed) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  GameServices services = game.Services();
  services.flow = nullptr;
  game.SetServices(services);
  Retirees()[0]->Remove();
  input.pressed = {plat::keys::P};
  Frames(3);
  EXPECT_EQ(game.TopState(), &play);
  EXPECT_TRUE(FollowUps().empty());
  EXPECT_TRUE(Only("flow.").empty());
  play.AddScore(100, 0, 0, 1, false);
  EXPECT_EQ(play.Score(), 100u);
  play.LoadWave(0, false, true);
  EXPECT_EQ(play.LiveCount(), 1u);
  EXPECT_TRUE(Only("flow.").empty());
}

TEST_F(PlayStateTest, TheCountdownRunsFourSecondsAndOneFrame) {
  WriteWaves({{WaveSpec{0, OnPoints(1), 10.0f}}});
  WriteLevel(0, Room(1));
  Start();
  Frames(128);
  EXPECT_EQ(play.Countdown(), 0.0f);
  EXPECT_EQ(play.Remaining(), 10.0f);
  Frame();
  EXPECT_EQ(play.Countdown(), -kFrame);
  EXPECT_EQ(play.Remaining(), 10.0f) << "the countdown still ran this frame";
  Frame();
  EXPECT_EQ(play.Remaining(), 10.0f - kFrame);
  EXPECT_TRUE(FollowUps().empty());
}

TEST_F(PlayStateTest, AWaveWhoseTimeRunsOutFails) {
  WriteWaves({{WaveSpec{1, OnPoints(1), 1.0f}, WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  RunCountdown();
  Frames(32);
  EXPECT_TRUE(FollowUps().empty()) << "1 s left at the start of this frame";
  Frame();
  EXPECT_EQ(FollowUps(), std::vector<std::string>{"Fail"});
}

TEST_F(PlayStateTest, ScoreAndMoneyStopAtTheirCap) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  play.AddScore(1'000'000, 4, 1, 8, true);
  EXPECT_EQ(play.Score(), 8'000'000u);
  EXPECT_EQ(play.Money(), 8'000'000u);
  play.AddScore(1'000'000, 4, 1, 8, true);
  EXPECT_EQ(play.Score(), CTestingState::kMaxScore);
  EXPECT_EQ(play.Money(), CTestingState::kMaxScore);
  play.AddScore(std::numeric_limits<std::uint32_t>::max(), 0, 0, 10, false);
  EXPECT_EQ(play.Score(), CTestingState::kMaxScore) << "no wrap past 32 bits";
  EXPECT_EQ(Only("flow.ShowScore"),
            (std::vector<std::string>{"flow.ShowScore 8000000 4 1 8 1", "flow.ShowScore 8000000 4 1 8 1",
                                      "flow.ShowScore 4294967295 0 0 10 0"}));
}

TEST_F(PlayStateTest, ARetriedWaveGivesBackWhatWasEarnedInItTheShopKeepsIt) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}, WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  play.AddScore(1000, 0, 0, 1, false);
  play.LoadWave(0, false, true); // the wave-fail state's retry
  EXPECT_EQ(play.Score(), 0u);
  EXPECT_EQ(play.Money(), 0u);
  play.AddScore(1000, 0, 0, 2, false);
  play.LoadWave(1, true, true); // on from the item shop
  EXPECT_EQ(play.Score(), 2000u);
  EXPECT_EQ(play.ScoreSnapshot(), 2000u);
  EXPECT_EQ(play.CurrentWave(), 1);
  play.AddScore(500, 0, 0, 1, false);
  play.LoadWave(1, false, true);
  EXPECT_EQ(play.Score(), 2000u);
  EXPECT_EQ(play.Money(), 2000u);
  EXPECT_EQ(Retirees().size(), 1u) << "the retry's retirees only";
  EXPECT_EQ(play.LiveCount(), 1u);
}

// The sound objects the play state's world holds with the engine, from the engine's calls:
// a level loaded again gives back as many as it makes, and the world left for the menu
// gives back every one.
TEST_F(PlayStateTest, LevelRetriesAndLeavingLeaveNoSoundObjectBehind) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}, WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1, 1));
  Start();
  Frame();
  const auto held = [&] {
    std::set<std::string> ids;
    for (const std::string& call : soundEngine.calls) {
      if (call.rfind("RegisterGameObj ", 0) == 0) {
        ids.insert(call.substr(16));
      } else if (call.rfind("UnregisterGameObj ", 0) == 0) {
        ids.erase(call.substr(18));
      }
    }
    return ids.size();
  };
  const std::size_t first = held();
  for (int i = 0; i < 3; ++i) {
    play.LoadLevel(0, true); // the wave-fail state's level retry
    Frame();
  }
  EXPECT_EQ(held(), first) << "after three level retries";
  // Left for the menu, which shuts the line down: only the sound manager's own object.
  game.ChangeState(&other);
  play.Endline().Shutdown();
  EXPECT_EQ(held(), 1u);
}

TEST_F(PlayStateTest, TabTwiceMutesForTheOverviewAndGivesTheVolumesBack) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  CSoundManager& sound = CSoundManager::GetInstance();
  sound.SetVolume(IGameSound::Volume::Effects, 73);
  sound.SetVolume(IGameSound::Volume::Voices, 41);
  CCamera& camera = CCamera::GetInstance();
  input.pressed = {plat::keys::Tab};
  Frame();
  EXPECT_EQ(camera.GetMode(), CCamera::kTopDown);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Effects), 0);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Voices), 0);
  EXPECT_EQ(Posted(EventId(CTestingState::kOverviewOnEvent)), 1u);
  EXPECT_EQ(Posted(EventId(CTestingState::kOverviewOffEvent)), 0u);
  Frame();
  EXPECT_EQ(camera.GetMode(), CCamera::kFollow);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Effects), 73);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Voices), 41);
  EXPECT_EQ(Posted(EventId(CTestingState::kOverviewOffEvent)), 1u);
  // With an Alt key down the game keeps the key for itself.
  input.down = {plat::keys::LeftAlt};
  Frame();
  EXPECT_EQ(camera.GetMode(), CCamera::kFollow);
  EXPECT_EQ(Posted(EventId(CTestingState::kOverviewOnEvent)), 1u);
}

// How the overview ends other than by Tab: the play state left for another, or a load
// that moves the camera.
struct OverviewEndCase {
  const char* name;
  void (*end)(PlayTest& test);
  bool stillPlaying;
};

class OverviewEndTest : public PlayTest, public ::testing::WithParamInterface<OverviewEndCase> {
public:
  void Leave() { game.ChangeState(&other); }
  void RetryLevel() { play.LoadLevel(0, true); }
};

// The silence the overview put on the sound effects and voices ends with it: kept, it
// stayed over the menus (where the options screen saved it as the player's volumes), or,
// after a load, the next overview took it for the volumes to give back.
TEST_P(OverviewEndTest, GivesTheKeptVolumesBack) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  CSoundManager& sound = CSoundManager::GetInstance();
  sound.SetVolume(IGameSound::Volume::Effects, 73);
  sound.SetVolume(IGameSound::Volume::Voices, 41);
  Frame();
  input.pressed = {plat::keys::Tab};
  Frame();
  input.pressed = {};
  ASSERT_EQ(sound.GetVolume(IGameSound::Volume::Effects), 0);
  std::int32_t effects = 0;
  std::int32_t voices = 0;
  ASSERT_TRUE(play.OverviewVolumes(effects, voices));
  EXPECT_EQ(effects, 73);
  EXPECT_EQ(voices, 41);
  GetParam().end(*this);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Effects), 73);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Voices), 41);
  EXPECT_FALSE(play.OverviewVolumes(effects, voices));
  EXPECT_EQ(Posted(EventId(CTestingState::kOverviewOffEvent)), 0u);
  if (!GetParam().stillPlaying) {
    return;
  }
  // The next overview silences the player's volumes and gives them back.
  Frame();
  input.pressed = {plat::keys::Tab};
  Frame();
  Frame();
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Effects), 73);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Voices), 41);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, OverviewEndTest,
    ::testing::Values(OverviewEndCase{"left_for_another_state",
                                      [](PlayTest& t) { static_cast<OverviewEndTest&>(t).Leave(); }, false},
                      OverviewEndCase{"level_retried",
                                      [](PlayTest& t) { static_cast<OverviewEndTest&>(t).RetryLevel(); },
                                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// The Part leaves open what the second Tab does when the overview was called from
// another view than the follow view: the volumes come back, the overview stays.
TEST_F(PlayStateTest, TabBackFromAnOverviewCalledFromTheSceneViewKeepsTheOverview) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  CSoundManager& sound = CSoundManager::GetInstance();
  sound.SetVolume(IGameSound::Volume::Effects, 55);
  sound.SetVolume(IGameSound::Volume::Voices, 66);
  CCamera& camera = CCamera::GetInstance();
  // The load's event reaches the hero in the first frame, which puts the camera behind it.
  Frame();
  camera.SetMode(CCamera::kSceneView);
  input.pressed = {plat::keys::Tab};
  Frame();
  EXPECT_EQ(camera.GetMode(), CCamera::kTopDown);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Effects), 0);
  Frame();
  EXPECT_EQ(camera.GetMode(), CCamera::kTopDown);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Effects), 55);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Voices), 66);
  EXPECT_EQ(Posted(EventId(CTestingState::kOverviewOnEvent)), 1u);
  EXPECT_EQ(Posted(EventId(CTestingState::kOverviewOffEvent)), 1u);
}

// Numpad 1 lets the player hear from the camera's eye, Numpad 2 from the hero again.
TEST_F(PlayStateTest, NumpadOneAndTwoMoveTheListenerToTheEyeAndBack) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  const CCamera& camera = CCamera::GetInstance();
  const auto atHero = [&] {
    const CMatrix& hero = play.Hero()->World();
    const auto& p = camera.Listener().position;
    return p.x == hero.m[3][0] && p.y == hero.m[3][1] && p.z == hero.m[3][2];
  };
  Frame();
  EXPECT_TRUE(atHero());
  input.pressed = {plat::keys::Numpad1};
  Frames(2);
  EXPECT_FALSE(atHero());
  input.pressed = {plat::keys::Numpad2};
  Frames(2);
  EXPECT_TRUE(atHero());
}

// Every wave plays the wave music: another piece playing is stopped by playing its
// code, and the wave's is started once.
TEST_F(PlayStateTest, AWaveStopsOtherMusicAndStartsItsOwnOnce) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}, WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  soundEngine.calls.clear();
  play.LoadWave(1, true, true);
  EXPECT_EQ(Posted(EventId(CTestingState::kWaveMusicEvent)), 0u) << "it plays already";
  game.SetMusicCode(3);
  play.LoadWave(0, false, true);
  EXPECT_EQ(Posted(SoundCueEventId(3)), 1u) << "the old music's code stops it";
  EXPECT_EQ(Posted(EventId(CTestingState::kWaveMusicEvent)), 1u);
  EXPECT_EQ(game.MusicCode(), CTestingState::kWaveMusicCode);
}

// Event 19 tells the world of each load: a level's says whether it is a fresh start
// (0) or one reached by going on (1), a wave's whether it follows the shop (1).
TEST_F(PlayStateTest, EveryLoadPostsTheLoadEventWithWhatKindOfLoadItIs) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}, WaveSpec{0, OnPoints(1)}}, {WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  WriteLevel(1, Room(1));
  struct Loads final : IListener {
    void HandleEvent(const GameEvent& event) override { data.push_back(event.data); }
    std::vector<std::uintptr_t> data;
  } loads;
  CEventSystem* const events = CEventSystem::GetInstance();
  events->RegisterListener(CTestingState::kLoadEvent, &loads);
  Start();
  Frame();
  EXPECT_EQ(loads.data, (std::vector<std::uintptr_t>{0, 0}))
      << "Enter: a fresh level, a wave not after the shop";
  loads.data.clear();
  play.LoadWave(1, true, true);
  play.LoadWave(2, true, true); // past the level's last: the next level, then its first wave
  Frame();
  EXPECT_EQ(loads.data, (std::vector<std::uintptr_t>{1, 1, 1, 1}));
  EXPECT_EQ(play.CurrentLevel(), 1);
  events->UnregisterListener(CTestingState::kLoadEvent, &loads);
}

TEST_F(PlayStateTest, PAndEscapePushThePauseStateWhenTheFlowHasOne) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  input.pressed = {plat::keys::P};
  Frame();
  EXPECT_EQ(game.TopState(), &pause);
  game.PopState(&pause);
  input.pressed = {plat::keys::Escape};
  Frame();
  EXPECT_EQ(game.TopState(), &pause);
  game.PopState(&pause);
  flow.states.erase(Role::Pause);
  Frame();
  EXPECT_EQ(game.TopState(), &play) << "no pause state: nothing is pushed";
}

// "CSwitchLevel" as a script calls it.
struct SwitchCase {
  const char* name;
  double level;
  double wave;
  int result;
  std::int32_t levelAfter;
  std::int32_t waveAfter;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

class SwitchLevelTest : public PlayTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchLevelTest, StartsAWaveTheTableHoldsOrAnswersMinusOne) {
  const SwitchCase& c = GetParam();
  WriteWaves({{WaveSpec{0, OnPoints(1)}, WaveSpec{0, OnPoints(2)}}, {WaveSpec{0, OnPoints(3)}}});
  WriteLevel(0, Room(3));
  WriteLevel(1, Room(3));
  Start();
  int result = 0;
  ASSERT_TRUE(CallLuaFunction("CSwitchLevel", "DD-I", c.level, c.wave, &result));
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(play.CurrentLevel(), c.levelAfter);
  EXPECT_EQ(play.CurrentWave(), c.waveAfter);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Cases, SwitchLevelTest,
                         ::testing::Values(SwitchCase{"SameLevelOtherWave", 0, 1, 1, 0, 1},
                                           SwitchCase{"OtherLevel", 1, 0, 1, 1, 0},
                                           SwitchCase{"TruncatedTowardZero", 1.9, 0.7, 1, 1, 0},
                                           SwitchCase{"NegativeFractionIsZero", -0.5, 0, 1, 0, 0},
                                           SwitchCase{"LevelPastTheTable", 2, 0, -1, 0, 0},
                                           SwitchCase{"WavePastTheLevel", 1, 1, -1, 0, 0},
                                           SwitchCase{"NegativeLevel", -1, 0, -1, 0, 0},
                                           SwitchCase{"LevelNotANumber", kNaN, 0, -1, 0, 0},
                                           SwitchCase{"WaveInfinite", 0, kInf, -1, 0, 0},
                                           SwitchCase{"LevelPastAnIndex", 4294967296.0, 0, -1, 0, 0}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) {
                           return std::string(info.param.name);
                         });

// The end line outlives the levels and is dressed anew by each load: the mesh of the
// line it was dressed as before must not stay counted as in use.
TEST_F(PlayStateTest, LevelAfterLevelKeepsOneUseOfTheEndLinesMesh) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}}, {WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  WriteLevel(1, Room(1));
  Start();
  const std::int32_t mesh = play.Endline().LineObject().GetRenderInstance()->meshIndex;
  ASSERT_EQ(video.GetResource(mesh)->useCount, 1);
  for (const std::int32_t level : {1, 0, 1}) {
    ASSERT_EQ(play.SwitchLevel(level, 0), 1);
    Frame();
    EXPECT_EQ(play.Endline().LineObject().GetRenderInstance()->meshIndex, mesh);
    EXPECT_EQ(video.GetResource(mesh)->useCount, 1) << "after level " << level;
  }
}

TEST_F(PlayStateTest, AnotherLevelIsLoadedWithItsOwnDoorsPointsAndSlots) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}}, {WaveSpec{0, OnPoints(2)}}});
  WriteLevel(0, Room(1, 1, 2));
  WriteLevel(1, Room(2, 2, 6));
  Start();
  // By ID: the new hero may well be placed where the old one was freed.
  const std::uint32_t first = play.Hero()->GetID();
  EXPECT_EQ(play.Endline().SlotPoints().size(), 2u);
  EXPECT_EQ(spawn.Entrances().size(), 1u);
  play.LoadWave(1, true, true); // past the level's last wave: on to the next level
  EXPECT_EQ(play.CurrentLevel(), 1);
  EXPECT_EQ(play.CurrentWave(), 0);
  ASSERT_NE(play.Hero(), nullptr);
  EXPECT_NE(play.Hero()->GetID(), first) << "a new level, a new hero";
  EXPECT_EQ(play.Endline().SlotPoints().size(), 6u) << "the slots of the level before are gone";
  EXPECT_EQ(spawn.Entrances().size(), 2u);
  EXPECT_EQ(spawn.SpawnPoints().size(), 2u);
  EXPECT_EQ(Retirees().size(), 2u);
  EXPECT_EQ(CCamera::GetInstance().GetMode(), CCamera::kSceneView);
  play.LoadWave(1, true, true); // past the last wave of the last level: nothing starts
  EXPECT_EQ(play.CurrentLevel(), 1);
  EXPECT_EQ(play.CurrentWave(), 0);
  EXPECT_TRUE(Retirees().empty());
}

TEST_F(PlayStateTest, AStartLevelTheTableLacksStartsNoWaveAndEveryQueryAnswersZero) {
  WriteWaves({{WaveSpec{2, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start(5, 3);
  EXPECT_EQ(play.CurrentLevel(), -1);
  EXPECT_TRUE(Retirees().empty());
  EXPECT_EQ(spawn.GetWaveRetireeCount(), 0u);
  EXPECT_EQ(spawn.GetRequiredCount(), 0u);
  EXPECT_EQ(spawn.GetWaveTime(), 0.0f);
  EXPECT_EQ(spawn.WaveCount(play.CurrentLevel()), 0);
  Frames(3);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

TEST_F(PlayStateTest, AStartWaveTheLevelLacksStartsNone) {
  WriteWaves({{WaveSpec{2, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start(0, 7);
  EXPECT_EQ(play.CurrentLevel(), 0);
  EXPECT_EQ(play.CurrentWave(), 0) << "the level's start, from its load";
}

TEST_F(PlayStateTest, ExitTakesTheWorldDown) {
  WriteWaves({{WaveSpec{0, OnPoints(2)}}});
  WriteLevel(0, Room(2, 1));
  Start();
  soundEngine.calls.clear();
  game.ChangeState(&other);
  EXPECT_TRUE(registry.Objects().empty());
  EXPECT_TRUE(registry.StaticInstances().empty());
  EXPECT_TRUE(registry.AnimatedInstances().empty());
  EXPECT_EQ(play.Hero(), nullptr);
  EXPECT_EQ(play.PreviewRetirees(), (std::array<CRetiree*, 3>{}));
  EXPECT_TRUE(play.Endline().Records().empty());
  EXPECT_TRUE(play.Level().MeshObjects().empty());
  EXPECT_EQ(spawn.LevelCount(), 0);
  EXPECT_TRUE(spawn.Entrances().empty());
  EXPECT_EQ(Count("flow.ShutdownHud"), 1u);
  EXPECT_EQ(Posted(kTutorialPromptEventId), 1u) << "the stop event on the default object";
  EXPECT_EQ(CCamera::GetInstance().Target(), nullptr);
}

TEST_F(PlayStateTest, TheWorldServiceShowsTheHeroWhileThePlayStateIsOnTop) {
  WriteWaves({{WaveSpec{0, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  const IGameWorld& world = CGameWorld::GetInstance();
  ASSERT_TRUE(world.PlayStateHero().has_value());
  EXPECT_EQ(world.PlayStateHero()->m[3][2], 50.0f);
  ASSERT_TRUE(world.CurrentHero().has_value());
  ASSERT_TRUE(world.CurrentHero()->gun.has_value());
  const CMatrix& gun = play.Hero()->Gun().World();
  EXPECT_EQ(world.CurrentHero()->gun->m[3][0], gun.m[3][0]);
  EXPECT_EQ(world.CurrentHero()->gun->m[3][2], gun.m[3][2]);
  game.PushState(&pause);
  EXPECT_FALSE(world.PlayStateHero().has_value());
  EXPECT_TRUE(world.CurrentHero().has_value());
}

} // namespace
} // namespace quill::test
