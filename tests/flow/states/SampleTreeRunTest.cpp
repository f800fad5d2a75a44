// The game as a player meets it, in this process: the sample tree that the tools write,
// the program's own renderer, effects and camera world, the front end's flow, and the
// player's keys and mouse through the headless window. Every file name the game asks
// for is recorded and looked up in the tree. The sound engine is the program's own, with
// no audio device, its banks read from the tree; the events the game posts to it are
// noted, and the sample bank must hold every one.
#include "engine/core/LuaHost.h"
#include "engine/core/OptionsRecord.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/input/CInputManager.h"
#include "engine/render/CGPUMesh.h"
#include "engine/render/CRenderer.h"
#include "engine/render/IVideoResource.h"
#include "engine/sound/CSoundEngineApi.h"
#include "engine/sound/SoundEventIds.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/hud/CHudTransitions.h"
#include "flow/states/BetweenWaves.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CItemShopState.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CMenuBackdrop.h"
#include "flow/states/CPlayStates.h"
#include "flow/states/CShopHero.h"
#include "flow/states/CSpawnManagerTable.h"
#include "flow/states/CWaveFailState.h"
#include "flow/states/CWinState.h"
#include "game/level/CGameCameraWorld.h"
#include "game/level/CLevelCollision.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/input/KeyCodes.h"
#include "platform/system/File.h"
#include "platform/system/Path.h"
#include "platform/system/Random.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "support/ScopedEnv.h"
#include "support/WrittenOnce.h"
#include "support/engine/FrameModel.h"
#include "support/engine/PostNotingSoundEngine.h"
#include "support/engine/SceneSupport.h"
#include "support/flow/MenuArtLayout.h"
#include "support/flow/SystemAllocations.h"
#include "support/game/PlayTestSupport.h"
#include "tools/sample/SampleTree.h"
#include "tools/sound/SampleBanks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace quill::test {
namespace {

// Every file name the game asks for, from any thread, as it spelled it.
class FileRequests {
public:
  static void Start() {
    const std::lock_guard hold(Lock());
    Names().clear();
    plat::SetFileRequestObserver(&Record);
  }
  static std::set<std::string> Stop() {
    plat::SetFileRequestObserver(nullptr);
    const std::lock_guard hold(Lock());
    return Names();
  }

private:
  static void Record(std::string_view path) {
    const std::lock_guard hold(Lock());
    Names().emplace(path);
  }
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::set<std::string>& Names() {
    static std::set<std::string> names;
    return names;
  }
};

class SampleTreeRunTest : public PlayTest {
protected:
  SampleTreeRunTest() {
    flowService = &CFrontEndFlow::GetInstance();
    inputService = &CInputManager::GetInstance();
  }

  std::filesystem::path WriteResources() override {
    std::string error;
    EXPECT_TRUE(WriteOnceAndCopy(::tools::WriteSampleTree, dir.Path(), error)) << error;
    return dir.Path() / "Bin";
  }

  void SetUp() override {
    PlayTest::SetUp();
    GameServices services = game.Services();
    services.renderer = &CRenderer::GetInstance();
    services.soundEngine = notePosts ? static_cast<ISoundEngineApi*>(&soundEngine_) : &soundEngineApi;
    services.effects = &CEffectLibrary::GetInstance();
    game.SetServices(services);
    installed_.emplace(services);
    CCamera::GetInstance().SetWorld(&CGameCameraWorld::GetInstance());
    FrontEndWorld world;
    world.spawnTable = &table;
    world.play = &states;
    CFrontEndFlow::GetInstance().SetWorld(world);
    CItemShopState::SetHero(&shopHero);
    CWinState::SetHudTransitions(&hudTransitions);
    FileRequests::Start();
  }
  void TearDown() override {
    ShutDown();
    FileRequests::Stop();
    CItemShopState::SetHero(nullptr);
    CWinState::SetHudTransitions(nullptr);
    CFrontEndFlow::GetInstance().SetWorld({});
    CCamera::GetInstance().SetWorld(nullptr);
    installed_.reset();
    PlayTest::TearDown();
  }

  // What the level select does for the first level's first wave, then the game started
  // on the state it changes to.
  void StartFirstWave() {
    table.Init();
    IGameState* const state = states.PlayStateAt(0, 0);
    ASSERT_EQ(state, &play);
    window_ = Open();
    ASSERT_TRUE(game.Initialize(window_, state));
    started_ = true;
    // The window in front: its keyboard and mouse are the game's.
    Input().SetActive(true);
  }
  // The game started on `first`, as the program starts it after the intro.
  void StartOn(IGameState* first) {
    window_ = Open();
    ASSERT_TRUE(game.Initialize(window_, first));
    started_ = true;
    Input().SetActive(true);
  }
  // The game shut down as the program ends it. The sound engine's silent output
  // renders by the clock, and the banks are unloaded only once their sounds have
  // stopped: the clock runs on meanwhile, as it does for a player.
  void ShutDown() {
    if (!started_) {
      return;
    }
    std::atomic<bool> done{false};
    std::thread ticking([&] {
      while (!done.load()) {
        clock.AdvanceMs(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    game.Shutdown();
    done.store(true);
    ticking.join();
    started_ = false;
  }
  IGameFlow::Role TopRole() const { return CFrontEndFlow::GetInstance().RoleOf(game.TopState()); }

  CRur* Hero() const { return play.Hero(); }
  plat::InputFeed& Input() { return window_->Input(); }

  // One frame, after which every mesh a shown object draws with is loaded.
  void Step(std::int64_t ns = kFrameNs) {
    Frame(ns);
    for (IGameObject* object : registry.Objects()) {
      const CRenderInstance* const instance = object->GetRenderInstance();
      if (instance == nullptr || !instance->visible || instance->meshIndex < 0) {
        continue;
      }
      const IVideoResource* const mesh = video.GetResource(instance->meshIndex);
      // The effects' quads are made in memory and kept through every load and release.
      if (mesh != nullptr && mesh->Kind() == VideoResourceKind::Mesh &&
          !static_cast<const CGPUMesh*>(mesh)->fileBacked) {
        continue;
      }
      if (mesh == nullptr || !mesh->loaded || mesh->useCount <= 0) {
        unloadedInUse.insert(mesh != nullptr ? mesh->FileName()
                                             : "index " + std::to_string(instance->meshIndex));
      }
    }
  }
  // The longest frame the game takes, for the waits.
  static constexpr std::int64_t kLongFrameNs = 50'000'000;
  void Steps(int count, std::int64_t ns = kFrameNs) {
    for (int i = 0; i < count; ++i) {
      Step(ns);
    }
  }
  // Frames until `done` holds, at most `limit`; whether it came.
  template <class Done> bool StepUntil(Done done, int limit, std::int64_t ns = kFrameNs) {
    for (int i = 0; i < limit && !done(); ++i) {
      Step(ns);
    }
    return done();
  }
  void Press(std::uint8_t key) {
    Input().Key(key, true);
    Step();
    Input().Key(key, false);
  }
  void Click(std::uint32_t button) {
    Input().MouseButton(button, true);
    Step();
    Input().MouseButton(button, false);
  }
  // The mouse wheel turned one notch down: the next item.
  void NextItem() {
    Input().MouseWheel(-120);
    Step();
  }
  void RunScript(const std::string& line) {
    lua_State* const L = GetLuaState();
    ASSERT_EQ(luaL_dostring(L, line.c_str()), 0) << lua_tostring(L, -1);
  }
  // The hero placed by script `distance` from `retiree` on the side it stands, then
  // turned to it with the mouse.
  void StandBefore(const CRetiree& retiree, float distance) {
    const CVector3 at = retiree.GetPosition();
    CVector3 from = Hero()->GetPosition() - at;
    from.y = 0.0f;
    if (from.Length() < 1e-3f) {
      from = CVector3(0.0f, 0.0f, 1.0f);
    }
    from.Normalize();
    const float x = at.x + from.x * distance;
    const float z = at.z + from.z * distance;
    RunScript("CSetRurPosition(" + std::to_string(x) + ", 0, " + std::to_string(z) + ")");
    // Facing f looks along (sin f, 0, cos f); the mouse turns by 1/500 radian a count.
    float turn = std::atan2(at.x - x, at.z - z) - Hero()->Facing();
    turn = std::remainder(turn, 2.0f * 3.14159265f);
    Input().MouseMove(static_cast<std::int32_t>(std::lround(turn * 500.0f)), 0);
    Step();
  }
  CRetiree* Nearest() const {
    CRetiree* best = nullptr;
    float bestDistance = 1e9f;
    for (CRetiree* retiree : Retirees()) {
      const float d = (retiree->GetPosition() - Hero()->GetPosition()).Length();
      if (d < bestDistance && retiree->GetState() != CRetiree::kWaitingAtLine) {
        best = retiree;
        bestDistance = d;
      }
    }
    return best;
  }
  // The clip the hero plays now, played through.
  void PlayOut() {
    const std::int32_t clip = Hero()->CurrentClip();
    StepUntil([&] { return Hero()->CurrentClip() != clip; }, 200);
  }
  std::size_t CountOf(GameObjectType type) const {
    std::size_t n = 0;
    for (IGameObject* object : registry.Objects()) {
      n += object->GetType() == type ? 1 : 0;
    }
    return n;
  }

  std::set<std::string> unloadedInUse;
  void ExpectNoMessageBoxNorUnloadedMesh() {
    for (const plat::MessageBoxRecord& box : plat::RecordedMessageBoxes()) {
      ADD_FAILURE() << "message box " << box.caption << ": " << box.text;
    }
    EXPECT_TRUE(unloadedInUse.empty()) << ::testing::PrintToString(unloadedInUse);
  }
  // The game shut down; of the files it asked for (kept in `asked`), those that the
  // platform's path rules do not find in the tree.
  std::set<std::string> ShutDownAndFindAskedFiles() {
    ShutDown();
    asked = FileRequests::Stop();
    std::set<std::string> missing;
    for (const std::string& name : asked) {
      if (!std::filesystem::is_regular_file(plat::ResolvePath(name))) {
        missing.insert(name);
      }
    }
    return missing;
  }

  std::set<std::string> asked;
  // Whether the game's posts go through the noting engine (set before SetUp).
  bool notePosts = true;
  ScopedEnv noAudio_{"QUILL_AUDIO", "null"};
  // The program's own sound engine rather than the recording one, the events posted
  // to it noted.
  CSoundEngineApi soundEngineApi;
  PostNotingSoundEngine soundEngine_{soundEngineApi};
  CSpawnManagerTable table;
  CPlayStates states;
  CShopHero shopHero;
  CHudTransitions hudTransitions;
  plat::Window* window_ = nullptr;

private:
  std::optional<ScopedGameServices> installed_;
  bool started_ = false;
};

// Started on the program's own sound engine: both banks are read (an event of the
// game's table plays), and every file asked for at start and in the first seconds of
// play is in the tree.
class SampleTreeStartTest : public SampleTreeRunTest {};

TEST_F(SampleTreeStartTest, TheBanksAndEveryFileOfTheStartAreFound) {
  StartFirstWave();
  EXPECT_NE(soundEngineApi.PostEvent(kSoundEventIds[0], CSoundManager::kDefaultGameObject), 0u);
  RunCountdown();
  Steps(32);
  ExpectNoMessageBoxNorUnloadedMesh();
  EXPECT_EQ(ShutDownAndFindAskedFiles(), std::set<std::string>{"../Resources/Saves/OptionsSave.bin"});
  EXPECT_TRUE(asked.contains(quill::tools::kSampleInitBankPath));
  EXPECT_TRUE(asked.contains(quill::tools::kSampleMainBankPath));
}

TEST_F(SampleTreeRunTest, AWaveIsPlayedToItsEndAndTheNextFailedAndRetried) {
  StartFirstWave();

  // The countdown: the spawn points' retirees stand there at once, the controls are off.
  Step();
  EXPECT_FALSE(game.ControlsEnabled());
  EXPECT_EQ(Retirees().size(), 2u) << "the two spawn points' entries";
  RunCountdown();
  EXPECT_TRUE(game.ControlsEnabled()) << "the HUD's go";
  CRur* const hero = Hero();
  ASSERT_NE(hero, nullptr);
  Step();
  ASSERT_EQ(hero->GetActionState(), CRur::kFree);

  // Walk ahead, then turn with the mouse.
  const CVector3 start = hero->GetPosition();
  Input().Key(plat::keys::W, true);
  Steps(16);
  Input().Key(plat::keys::W, false);
  Step();
  EXPECT_GT((hero->GetPosition() - start).Length(), 30.0f);
  const float facing = hero->Facing();
  Input().MouseMove(250, 0);
  Step();
  EXPECT_NEAR(std::fabs(hero->Facing() - facing), 0.5f, 1e-4f);

  // The doors let the other three in, one every three seconds.
  ASSERT_TRUE(StepUntil([&] { return Retirees().size() == 5u; }, 400, kLongFrameNs)) << Retirees().size();
  EXPECT_EQ(play.LiveCount(), 5u);

  // What the item shop will have sold.
  for (std::int32_t item = CRur::kWhistleItem; item <= CRur::kSombreroItem; ++item) {
    hero->SetItemCount(item, 1);
  }

  // Grab the nearest, carry it, put the laser and the sombrero on it, nudge it away.
  CRetiree* const target = Nearest();
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(StepUntil(
      [&] {
        StandBefore(*target, 20.0f);
        return hero->GrabCandidate() != nullptr;
      },
      20));
  CRetiree* const grabbed = hero->GrabCandidate();
  Click(0);
  ASSERT_EQ(hero->GetActionState(), CRur::kHolding);
  ASSERT_TRUE(StepUntil([&] { return grabbed->GetState() == 1; }, 150)) << "carried";
  Input().MouseMove(-100, 0);
  Steps(4);
  EXPECT_EQ(hero->HeldRetiree(), grabbed);
  for (int i = 0; i < 3; ++i) {
    NextItem();
  }
  ASSERT_EQ(hero->SelectedItem(), CRur::kLaserItem);
  Click(1);
  EXPECT_TRUE(hero->LaserPlaced());
  PlayOut();
  EXPECT_EQ(hero->ItemCount(CRur::kLaserItem), 0);
  NextItem();
  NextItem();
  ASSERT_EQ(hero->SelectedItem(), CRur::kSombreroItem);
  Click(1);
  EXPECT_TRUE(hero->SombreroPlaced());
  PlayOut();
  EXPECT_EQ(hero->ItemCount(CRur::kSombreroItem), 0);
  Click(0);
  ASSERT_TRUE(StepUntil([&] { return hero->GetActionState() == CRur::kFree; }, 100)) << "nudged";
  EXPECT_EQ(hero->HeldRetiree(), nullptr);

  // The items used free-handed: the whistle, the drink and the slot machine.
  NextItem();
  NextItem();
  ASSERT_EQ(hero->SelectedItem(), CRur::kWhistleItem);
  Click(1);
  EXPECT_EQ(hero->CurrentClip(), CRur::kWhistleClip);
  PlayOut();
  NextItem();
  ASSERT_EQ(hero->SelectedItem(), CRur::kDrinkItem);
  Click(1);
  EXPECT_EQ(hero->CurrentClip(), CRur::kDrinkClip);
  PlayOut();
  NextItem();
  NextItem();
  ASSERT_EQ(hero->SelectedItem(), CRur::kSlotMachineItem);
  Click(1);
  PlayOut();
  for (std::int32_t item = CRur::kWhistleItem; item <= CRur::kSombreroItem; ++item) {
    EXPECT_EQ(hero->ItemCount(item), 0) << "item " << item;
  }
  EXPECT_EQ(CountOf(GameObjectType::Distraction) >= 1, true) << "the slot machine stands";

  // Shoot: draw, fire, and the cup flies.
  NextItem();
  NextItem();
  ASSERT_EQ(hero->SelectedItem(), 0);
  Click(1);
  ASSERT_TRUE(hero->GunDrawn());
  Steps(9);
  Click(1);
  EXPECT_TRUE(StepUntil([&] { return CountOf(GameObjectType::TapiocaBullet) == 1u; }, 60));
  Steps(60);

  // The five at the front of the line, boarded with Space and scored.
  const std::vector<CRetiree*> group = Retirees();
  ASSERT_EQ(group.size(), 5u);
  for (CRetiree* retiree : group) {
    retiree->SetState(CRetiree::kWaitingAtLine);
    CEventSystem::GetInstance()->PostEvent(CEndline::kArrivedEvent,
                                           reinterpret_cast<std::uintptr_t>(retiree));
  }
  Step();
  Press(plat::keys::Space);
  Steps(2);
  EXPECT_GT(play.Score(), 0u);
  EXPECT_EQ(play.SavedCount(), 5u);

  // They leave; the wave is passed, its interlude and the shop lead on to the next.
  ASSERT_TRUE(StepUntil([&] { return TopRole() == IGameFlow::Role::WavePass; }, 1200, kLongFrameNs));
  ASSERT_TRUE(StepUntil([&] { return TopRole() != IGameFlow::Role::WavePass; }, 400));
  ASSERT_EQ(TopRole(), IGameFlow::Role::ItemShop);
  const std::uint32_t passedScore = play.Score();
  // Up from no selection is the checkout.
  Press(plat::keys::Up);
  Press(plat::keys::Enter);
  ASSERT_EQ(game.TopState(), &play);
  EXPECT_EQ(play.CurrentWave(), 1);

  // The second wave's time runs out with no one saved.
  RunCountdown();
  ASSERT_TRUE(StepUntil([&] { return TopRole() == IGameFlow::Role::WaveFail; }, 2000, kLongFrameNs));
  EXPECT_EQ(play.SavedCount(), 0u);
  ASSERT_TRUE(StepUntil(
      [&] { return CWaveFailState::Current() == nullptr || CWaveFailState::Current()->Timer() <= 0.0f; },
      400));
  // Retry.
  Press(plat::keys::Down);
  Press(plat::keys::Enter);
  ASSERT_EQ(game.TopState(), &play);
  EXPECT_EQ(play.CurrentWave(), 1);
  RunCountdown();
  EXPECT_EQ(play.Score(), passedScore);
  EXPECT_TRUE(StepUntil([&] { return Retirees().size() == 8u; }, 600, kLongFrameNs)) << Retirees().size();
  EXPECT_EQ(play.LiveCount(), 8u);

  ExpectNoMessageBoxNorUnloadedMesh();
  // Every event the run posted is in the sample's main bank.
  std::set<std::uint32_t> inBank;
  for (const quill::tools::SampleEvent& event : quill::tools::SampleBankEvents()) {
    inBank.insert(event.eventID);
  }
  const auto posts = soundEngine_.Posts();
  for (const auto& [id, object] : posts) {
    EXPECT_TRUE(inBank.contains(id)) << std::hex << id << " on object " << std::dec << object;
  }
  EXPECT_GT(posts.size(), 50u);

  // Every file the run asked for is in the tree but the options file, whose defaults
  // stand.
  EXPECT_EQ(ShutDownAndFindAskedFiles(), std::set<std::string>{"../Resources/Saves/OptionsSave.bin"});
}

// The frame as the program runs it: the game's posts go straight to its sound engine,
// and the headless device writes nothing down.
class SampleTreeFrameTest : public SampleTreeRunTest {
protected:
  SampleTreeFrameTest() { notePosts = false; }
};

// Once the first wave is under way, a frame takes what it needs from the game's pools
// and the storage it kept from the frames before: over 100 frames of play (the hero
// about, the retirees walking in through the doors) the system allocator hands the
// game's thread nothing in a frame that makes no new object. A retiree coming in
// through a door is built (its clips named, its lock made) and is not the steady state.
TEST_F(SampleTreeFrameTest, FramesOfTheFirstWaveAllocateNothingFromTheSystem) {
#if QUILL_POOL_PASSTHROUGH
  GTEST_SKIP() << "the pools hand every block to the system allocator in this build";
#endif
  if (!SystemAllocations::Counting()) {
    GTEST_SKIP() << "the sanitizer's allocator stands in for the system's here";
  }
  StartFirstWave();
  auto* const device = dynamic_cast<plat::gfx::HeadlessDevice*>(CRenderer::GetInstance().Device());
  ASSERT_NE(device, nullptr);
  device->SetRecording(false);
  RunCountdown();
  CRur* const hero = Hero();
  ASSERT_NE(hero, nullptr);
  // A few seconds of play first: the lists and tables a frame fills reach their size.
  Input().Key(plat::keys::W, true);
  Frames(32);
  Input().Key(plat::keys::W, false);
  Frames(96);
  const std::size_t before = registry.Objects().size();

  int steadyFrames = 0;
  std::uint64_t steadyBlocks = 0;
  for (int frame = 0; frame < 100; ++frame) {
    if (frame == 50) {
      Input().MouseMove(120, 0);
    }
    const std::size_t objects = registry.Objects().size();
    SystemAllocations::Start();
    Frame();
    const std::uint64_t blocks = SystemAllocations::Stop();
    if (registry.Objects().size() <= objects) {
      ++steadyFrames;
      steadyBlocks += blocks;
      EXPECT_EQ(blocks, 0u) << "frame " << frame;
    }
  }
  EXPECT_GE(steadyFrames, 50) << "most frames make nothing new";
  EXPECT_EQ(steadyBlocks, 0u);
  EXPECT_GE(registry.Objects().size(), before) << "the wave went on";
  ExpectNoMessageBoxNorUnloadedMesh();
}

// At the lowest gamma the game allows, even from a file that says 0, the options screen
// over the sample art reads: its picture is drawn far enough above black that the black
// labels on it stand out at 3 to 1 at least, the least contrast large text reads at, and
// the player can find the way to turn the gamma up.
TEST_F(SampleTreeRunTest, TheOptionsScreenReadsAtTheLowestGamma) {
  OptionsRecord dark;
  dark.gamma = 0;
  const auto bytes = SerializeOptionsRecord(dark);
  dir.Write("Resources/Saves/OptionsSave.bin", std::string(bytes.begin(), bytes.end()));
  StartOn(&CMainMenuState::GetInstance());
  Steps(2);
  CMainMenuState::GetInstance().SetSelectedRow(CMainMenuState::kOptions);
  Press(plat::keys::Enter);
  ASSERT_EQ(TopRole(), IGameFlow::Role::Options);
  Steps(2);
  auto* const device = dynamic_cast<plat::gfx::HeadlessDevice*>(game.Device());
  ASSERT_NE(device, nullptr);
  device->SetRecording(true);
  device->ClearRecords();
  Step();
  const std::uint32_t w = game.PresentParams().backBufferWidth;
  const std::uint32_t h = game.PresentParams().backBufferHeight;
  const FrameModel frame(*device,
                         std::vector<plat::gfx::DrawRecord>(device->Draws().begin(), device->Draws().end()),
                         RendererTargetNames(CRenderer::GetInstance().Targets()), w, h);
  // Inside the background's frame, a pixel every 16 each way.
  std::vector<float> light;
  for (std::uint32_t y = h / 8; y < h * 7 / 8; y += 16) {
    for (std::uint32_t x = w / 8; x < w * 7 / 8; x += 16) {
      if (const std::optional<Rgba> c = frame.Overlay(x, y, 1.0f)) {
        light.push_back(0.2126f * c->r + 0.7152f * c->g + 0.0722f * c->b);
      }
    }
  }
  ASSERT_GT(light.size(), 100u);
  std::sort(light.begin(), light.end());
  // Against black, the contrast of a ground of luminance L is (L + 0.05) / 0.05.
  const auto contrast = [](float l) { return (l + 0.05f) / 0.05f; };
  EXPECT_GE(contrast(light[light.size() / 2]), 3.0f) << "the ground the labels stand on";
  EXPECT_GE(contrast(light[light.size() / 10]), 3.0f) << "nine tenths of the screen";
}

// The main menu over the sample tree, with the program's own backdrop: the first level,
// the retirees that wander in it and the game's camera.
class SampleTreeMenuTest : public SampleTreeRunTest {
protected:
  void SetUp() override {
    SampleTreeRunTest::SetUp();
    FrontEndWorld world = CFrontEndFlow::GetInstance().World();
    world.backdrop = &backdrop_;
    CFrontEndFlow::GetInstance().SetWorld(world);
  }
  void TearDown() override {
    ShutDown(); // the menu leaves through the backdrop
    SampleTreeRunTest::TearDown();
  }

  // Where the camera's eye stands: the view matrix's translation turned back.
  static CVector3 Eye() {
    const CMatrix& v = CCamera::GetInstance().View();
    CVector3 eye;
    for (int axis = 0; axis < 3; ++axis) {
      (&eye.x)[axis] = -(v.m[3][0] * v.m[axis][0] + v.m[3][1] * v.m[axis][1] + v.m[3][2] * v.m[axis][2]);
    }
    return eye;
  }
  // Where a point lands on the w x h screen; false behind the eye.
  static bool OnScreen(const CVector3& p, float w, float h, float& x, float& y) {
    const CMatrix viewProjection = CCamera::GetInstance().View().Times(CCamera::GetInstance().Projection());
    const float in[4] = {p.x, p.y, p.z, 1.0f};
    float clip[4] = {};
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) {
        clip[c] += in[r] * viewProjection.m[r][c];
      }
    }
    if (clip[3] <= 0.0f) {
      return false;
    }
    x = (clip[0] / clip[3] * 0.5f + 0.5f) * w;
    y = (0.5f - clip[1] / clip[3] * 0.5f) * h;
    return true;
  }
  // Whether the segment from `a` to `b` passes through the box.
  static bool Crosses(const CVector3& a, const CVector3& b, const CollisionBox& box) {
    float enter = 0.0f;
    float leave = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
      const float from = (&a.x)[axis];
      const float step = (&b.x)[axis] - from;
      const float low = (&box.minimum.x)[axis];
      const float high = (&box.maximum.x)[axis];
      if (std::fabs(step) < 1e-6f) {
        if (from < low || from > high) {
          return false;
        }
        continue;
      }
      float t0 = (low - from) / step;
      float t1 = (high - from) / step;
      if (t0 > t1) {
        std::swap(t0, t1);
      }
      enter = std::max(enter, t0);
      leave = std::min(leave, t1);
    }
    return enter < leave;
  }

  CMenuBackdrop backdrop_;
};

// The menu's Wheeler wanders about the sample room: drawn with the tree's own mesh all
// through the first minute, it walks away from where it came; then a second retiree
// comes.
TEST_F(SampleTreeMenuTest, TheBackdropsRetireesWanderInTheRoom) {
  StartOn(&CMainMenuState::GetInstance());
  Step();
  ASSERT_EQ(Retirees().size(), 1u);
  CRetiree& wheeler = *Retirees()[0];
  EXPECT_EQ(wheeler.Kind(), CRetiree::kWheeler);
  const CRenderInstance* const drawn = wheeler.GetRenderInstance();
  ASSERT_NE(drawn, nullptr);
  const IVideoResource* const mesh = video.GetResource(drawn->meshIndex);
  ASSERT_NE(mesh, nullptr) << "the sample tree's Wheeler";
  EXPECT_TRUE(mesh->loaded);

  float farthest = 0.0f;
  const int frames = static_cast<int>(59.0 * 1e9 / static_cast<double>(kLongFrameNs));
  for (int i = 0; i < frames; ++i) {
    Step(kLongFrameNs);
    ASSERT_TRUE(drawn->visible);
    const CVector3 at = wheeler.GetPosition();
    farthest = std::max(farthest, std::sqrt(at.x * at.x + at.z * at.z));
  }
  EXPECT_GT(farthest, 20.0f) << "the Wheeler stood still";
  EXPECT_EQ(Retirees().size(), 1u);
  ASSERT_TRUE(StepUntil([&] { return Retirees().size() == 2u; }, 100, kLongFrameNs));
  ExpectNoMessageBoxNorUnloadedMesh();
}

// What a player sees of the menu's retirees through the first minute, while the camera
// sways about its first corner.
class SampleTreeMenuWatchTest : public SampleTreeMenuTest {
protected:
  struct Sight {
    int frames = 0;
    int inSight = 0;     // a retiree's middle on the screen with no wall before it
    int unhidden = 0;    // ... and under neither the logo nor the board
    int behindAWall = 0; // a retiree's middle on the screen behind a wall
    int empty = 0;       // frames with no retiree in the room at all
    std::string firstBehind;
  };

  Sight WatchFirstMinute() {
    Sight sight;
    const float w = static_cast<float>(game.PresentParams().backBufferWidth);
    const float h = static_cast<float>(game.PresentParams().backBufferHeight);
    const PoolVector<CollisionBox>& walls = CLevelCollision::GetInstance()->CollisionBoxes();
    EXPECT_FALSE(walls.empty());
    const std::filesystem::path textures = dir.Path() / "Resources/Textures";
    const std::vector<C2DObject*>& sprites = CMainMenuState::GetInstance().Sprites();
    const PictureShown logo = ReadPictureShown(textures / "QMR_logo.png");
    const PictureShown board = ReadPictureShown(textures / "genericBoardPaper.png");
    const auto shown = [&](std::size_t sprite, const PictureShown& picture) {
      return sprite < sprites.size() ? picture.Over(DrawnSprite(*sprites[sprite]->record, w, h)) : ScreenBox{};
    };
    sight.frames = static_cast<int>(59.0 * 1e9 / static_cast<double>(kLongFrameNs));
    for (int i = 0; i < sight.frames; ++i) {
      Step(kLongFrameNs);
      // Read each frame: the menu's update sizes the logo to the screen.
      const ScreenBox covers[] = {shown(CMainMenuState::kLogo, logo), shown(CMainMenuState::kBoard, board)};
      const CVector3 eye = Eye();
      bool seen = false;
      bool clear = false;
      const std::vector<CRetiree*> retirees = Retirees();
      sight.empty += retirees.empty() ? 1 : 0;
      for (const CRetiree* retiree : retirees) {
        const CVector3 at = retiree->GetPosition();
        const CVector3 middle(at.x, at.y + 15.0f, at.z);
        float x = 0.0f;
        float y = 0.0f;
        if (!OnScreen(middle, w, h, x, y) || x < 0.0f || x > w || y < 0.0f || y > h) {
          continue;
        }
        if (std::any_of(walls.begin(), walls.end(),
                        [&](const CollisionBox& box) { return Crosses(eye, middle, box); })) {
          if (sight.behindAWall++ == 0) {
            std::ostringstream where;
            where << "frame " << i << ": eye (" << eye.x << ", " << eye.y << ", " << eye.z << "), retiree ("
                  << at.x << ", " << at.z << ")";
            sight.firstBehind = where.str();
          }
          continue;
        }
        seen = true;
        const ScreenBox point{x, y, x + 1.0f, y + 1.0f};
        clear = clear || std::none_of(std::begin(covers), std::end(covers),
                                      [&](const ScreenBox& cover) { return cover.Meets(point); });
      }
      sight.inSight += seen ? 1 : 0;
      sight.unhidden += clear ? 1 : 0;
    }
    return sight;
  }
};

// A player on the main menu sees its retirees: through the first minute no wall stands
// between the eye and the middle of a retiree on the screen, and one retiree at least
// is in sight for most of the minute (the Wheeler wanders, now and then past the edge
// of the picture). Each case starts the wander from another point of the random
// sequence.
struct MenuSightCase {
  const char* name;
  std::optional<std::uint32_t> seed; // none: as the game seeded it on start-up
};

class SampleTreeMenuSightTest : public SampleTreeMenuWatchTest,
                                public ::testing::WithParamInterface<MenuSightCase> {};

TEST_P(SampleTreeMenuSightTest, ARetireeIsInSightThroughTheFirstMinute) {
  StartOn(&CMainMenuState::GetInstance());
  Step();
  if (GetParam().seed) {
    plat::SRand(*GetParam().seed);
  }
  const Sight sight = WatchFirstMinute();
  EXPECT_EQ(sight.empty, 0) << "frames with no retiree in the room";
  EXPECT_EQ(sight.behindAWall, 0) << "retirees on the screen behind a wall, the first at "
                                  << sight.firstBehind;
  EXPECT_GE(sight.inSight * 2, sight.frames)
      << sight.inSight << " of " << sight.frames << " frames with a retiree in sight";
}

INSTANTIATE_TEST_SUITE_P(Wanders, SampleTreeMenuSightTest,
                         ::testing::Values(MenuSightCase{"AsTheGameSeedsIt", std::nullopt},
                                           MenuSightCase{"FromSeed7", 7u}, MenuSightCase{"FromSeed11", 11u}),
                         [](const auto& info) { return std::string(info.param.name); });

// In sight is not yet seen: the board covers the right half of the picture from its
// middle, where the Wheeler starts, and the logo stands left of the middle. A retiree
// whose middle lies under the part of either picture that shows is hidden from the
// player. With the Wheeler the only retiree of the first minute, and on the board's side
// of the picture about half of it, a player still sees it clear of both for a quarter
// of the minute at least, taken over four starts of the wander. (The sample logo drawn
// as a disc over the far floor left of the middle hid it there: a sixth of the minute.)
TEST_F(SampleTreeMenuWatchTest, ARetireeIsSeenClearOfTheLogoAndTheBoard) {
  StartOn(&CMainMenuState::GetInstance());
  int frames = 0;
  int unhidden = 0;
  std::string each;
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    game.ChangeState(&CMainMenuState::GetInstance()); // a fresh Wheeler at the middle
    Step();
    plat::SRand(seed);
    const Sight sight = WatchFirstMinute();
    frames += sight.frames;
    unhidden += sight.unhidden;
    each += " " + std::to_string(sight.unhidden * 100 / sight.frames) + "%";
  }
  EXPECT_GE(unhidden * 4, frames) << unhidden << " of " << frames
                                  << " frames with a retiree seen clear of the logo and the board; by start:"
                                  << each;
}

// The music the game's screens post, as the player hears it: the menus', a wave's, and
// each music cue that a screen plays with the code of the music before its own.
class SampleTreeMusicTest : public SampleTreeMenuTest {
protected:
  static bool IsMusic(std::uint32_t eventId) {
    for (const std::size_t index : {65u, 66u, 69u, 70u}) {
      if (kSoundEventIds[index] == eventId) {
        return true;
      }
    }
    for (const std::uint32_t code : {1u, 3u, 4u}) {
      if (SoundCueEventId(code) == eventId) {
        return true;
      }
    }
    return false;
  }
  // The posts of music whose playing has not ended, oldest first, once the engine has
  // heard every post: its silent output plays on by the clock until only one is left or
  // twenty seconds have passed.
  std::vector<std::uint32_t> MusicPlaying() {
    const auto posts = soundEngine_.Posts();
    const auto ids = soundEngine_.PlayingIds();
    std::vector<std::uint32_t> playing;
    for (int tick = 0; tick < 2000; ++tick) {
      playing.clear();
      for (std::size_t i = 0; i < posts.size(); ++i) {
        if (IsMusic(posts[i].first) && ids[i] != 0 && g_pPlayingMgr->Inspect(ids[i]).found) {
          playing.push_back(posts[i].first);
        }
      }
      if (playing.size() <= 1) {
        break;
      }
      clock.AdvanceMs(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return playing;
  }
  // The last music a screen posted.
  std::uint32_t LastMusicPosted() const {
    std::uint32_t last = 0;
    for (const auto& [id, object] : soundEngine_.Posts()) {
      last = IsMusic(id) ? id : last;
    }
    return last;
  }
  void ExpectOnlyTheLastMusic(const char* where) {
    const std::uint32_t last = LastMusicPosted();
    ASSERT_NE(last, 0u) << where;
    const std::vector<std::uint32_t> playing = MusicPlaying();
    std::ostringstream heard;
    for (const std::uint32_t id : playing) {
      heard << std::hex << " 0x" << id;
    }
    EXPECT_EQ(playing, std::vector<std::uint32_t>{last}) << where << ": music playing:" << heard.str();
  }
};

// A level loaded from the menus, paused, left for the menus and loaded again: each screen
// posts its music over the one before, and only the last one posted is heard. The music
// loops: one that the next did not replace would play on under every later screen.
TEST_F(SampleTreeMusicTest, OneMusicPlaysAcrossLevelLoadsPausesAndReturnsToTheMenu) {
  table.Init();
  StartOn(&CMainMenuState::GetInstance());
  Steps(3);
  ExpectOnlyTheLastMusic("the main menu");
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("level loaded the " + std::to_string(round) + ". time");
    game.ChangeState(states.PlayStateAt(0, 0));
    ASSERT_EQ(game.TopState(), &play);
    RunCountdown();
    Steps(3);
    ExpectOnlyTheLastMusic("the first wave");
    Press(plat::keys::Escape);
    Steps(3);
    ExpectOnlyTheLastMusic("paused");
    // "Exit", then "Yes".
    Press(plat::keys::Up);
    Press(plat::keys::Enter);
    Press(plat::keys::Left);
    Press(plat::keys::Enter);
    ASSERT_EQ(game.TopState(), &CMainMenuState::GetInstance());
    Steps(3);
    ExpectOnlyTheLastMusic("back at the main menu");
  }
}

// The program ended on the menu: what its backdrop put into the registry, the wandering
// retirees and the level's placed objects, goes with it, drawn instances and all, and a
// menu entered again starts from an empty room.
TEST_F(SampleTreeMenuTest, QuittingFromTheMenuLeavesNothingInTheRegistry) {
  StartOn(&CMainMenuState::GetInstance());
  Step();
  ASSERT_EQ(Retirees().size(), 1u);
  ASSERT_GT(registry.Objects().size(), 1u) << "the level's placed objects";
  ShutDown();
  EXPECT_TRUE(registry.Objects().empty()) << registry.Objects().size() << " objects left";
  EXPECT_TRUE(registry.StaticInstances().empty());
  EXPECT_TRUE(registry.AnimatedInstances().empty());
}

} // namespace
} // namespace quill::test
