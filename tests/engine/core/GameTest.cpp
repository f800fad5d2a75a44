#include "engine/base/FileNotice.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/core/LuaHost.h"
#include "engine/core/OptionsRecord.h"
#include "engine/render/CVideoManager.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/input/KeyCodes.h"
#include "platform/system/ByteWriter.h"
#include "platform/system/Clock.h"
#include "platform/system/MessageBox.h"
#include "support/TempDir.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/RecordingState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

using quill::test::RecordingState;

class GameTest : public ::testing::Test {
protected:
  void SetUp() override {
    plat::SetClockSource(&clock);
    clock.SetCounter(1'000'000'000'000'000); // a machine up for eleven days
    savedDir = std::filesystem::current_path();
    std::filesystem::create_directories(dir / "Bin");
    std::filesystem::current_path(dir / "Bin");
    plat::ClearRecordedMessageBoxes();
    services.input = &input;
    services.renderer = &renderer;
    services.sound = &sound;
    services.soundEngine = &soundEngine;
    services.camera = &camera;
    services.flow = &flow;
    services.video = &video;
    game.SetServices(services);
  }
  void TearDown() override {
    std::filesystem::current_path(savedDir);
    plat::SetClockSource(nullptr);
  }

  void Start(IGameState* first = nullptr) {
    ASSERT_TRUE(game.Initialize(nullptr, first != nullptr ? first : &a));
    log.clear();
  }
  // The log entries that start with `prefix`.
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : log) {
      if (e.rfind(prefix, 0) == 0) {
        out.push_back(e);
      }
    }
    return out;
  }
  plat::gfx::HeadlessDevice* Device() { return dynamic_cast<plat::gfx::HeadlessDevice*>(game.Device()); }

  void WriteOptions(std::int32_t width, std::int32_t height, std::uint8_t windowed, std::size_t keep = 42,
                    std::size_t trailing = 0) {
    plat::ByteWriter w;
    for (std::int32_t v : {80, 60, 40, 20, 150, width, height}) {
      w.I32(v);
    }
    w.U8(windowed);
    w.U8(1);
    for (std::int32_t v : {2, 3, 0x104}) {
      w.I32(v);
    }
    std::string bytes(reinterpret_cast<const char*>(w.Data().data()), w.Data().size());
    dir.Write("Resources/Saves/OptionsSave.bin", bytes.substr(0, keep) + std::string(trailing, '\x7F'));
  }

  plat::ManualClock clock;
  quill::test::TempDir dir;
  std::filesystem::path savedDir;
  std::vector<std::string> log;
  quill::test::FakeInput input{log};
  quill::test::RecordingRenderer renderer{log};
  quill::test::RecordingSound sound{log};
  quill::test::RecordingSoundEngine soundEngine;
  quill::test::FakeCamera camera;
  quill::test::FakeFlow flow{log};
  GameServices services;
  // The game's video manager, the test's own; it outlives the game object.
  CVideoManager video;
  CGame game;
  RecordingState a{"A", log}, b{"B", log}, c{"C", log}, d{"D", log};
};

TEST_F(GameTest, InitializeBringsTheEngineUpInOrder) {
  ASSERT_TRUE(game.Initialize(nullptr, &a));
  EXPECT_EQ(log, (std::vector<std::string>{"renderer.Init", "sound.Start", "renderer.Loading", "A.Enter",
                                           "input.Flush"}));
  EXPECT_EQ(game.States().size(), 1u);
  EXPECT_EQ(game.Width(), 1024);
  EXPECT_EQ(game.Height(), 768);
  EXPECT_FLOAT_EQ(game.Scale2DX(), 1.0f);
  EXPECT_TRUE(game.ControlsEnabled());
  EXPECT_EQ(renderer.initParams.backBufferWidth, 1024u);
  EXPECT_EQ(renderer.initParams.autoDepthStencilFormat, plat::gfx::Format::D24S8);
  EXPECT_TRUE(renderer.initParams.windowed);
  EXPECT_FLOAT_EQ(camera.fieldOfView, 0.7853982f);
  EXPECT_FLOAT_EQ(camera.aspect, 1024.0f / 768.0f);
  EXPECT_EQ(camera.inits, 1);
  lua_getfield(GetLuaState(), LUA_GLOBALSINDEX, "CAdjustCameraY");
  EXPECT_TRUE(lua_isfunction(GetLuaState(), -1));
  lua_pop(GetLuaState(), 1);
  EXPECT_EQ(input.bindings.size(), 5u);
  EXPECT_EQ(input.bindings.at(plat::keys::L).first, IGameInput::BindMode::Pressed);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

TEST_F(GameTest, StateStackRunsEnterAndExitInOrder) {
  Start();
  game.PushState(&b);
  game.PushState(nullptr);
  game.PopState(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"B.Enter", "input.Flush"}));
  EXPECT_EQ(game.TopState(), &b);
  log.clear();
  game.PopState(&b);
  EXPECT_EQ(log, (std::vector<std::string>{"B.Exit", "input.Flush"}));
  // Exit runs after the removal.
  b.onExit = [&] { EXPECT_EQ(game.TopState(), &a); };
  game.PushState(&b);
  game.PopState(&b);
  b.onExit = nullptr;
  log.clear();
  game.PushState(&b);
  log.clear();
  game.ChangeState(&c);
  EXPECT_EQ(log,
            (std::vector<std::string>{"A.Exit", "B.Exit", "renderer.Loading", "C.Enter", "input.Flush"}));
  EXPECT_EQ(game.States().size(), 1u);
  EXPECT_EQ(game.TopState(), &c);
  log.clear();
  game.Shutdown();
  EXPECT_EQ(log, (std::vector<std::string>{"C.Exit", "sound.Stop", "renderer.Shutdown", "input.Shutdown"}));
  EXPECT_TRUE(game.IsQuitting());
}

// A stack call made from an Exit that ChangeState or Shutdown runs.
struct ExitCallCase {
  const char* name;
  bool shutdown;   // else ChangeState to C
  bool fromBottom; // the Exit of A (bottom) makes the call, else B's (top)
  char call;       // 'C' ChangeState to D, 'U' PushState D, 'O' PopState of the caller
};

class GameExitCallTest : public GameTest, public ::testing::WithParamInterface<ExitCallCase> {};

TEST_P(GameExitCallTest, IsNotCarriedOut) {
  const ExitCallCase& k = GetParam();
  Start();
  game.PushState(&b);
  RecordingState& caller = k.fromBottom ? a : b;
  caller.onExit = [&] {
    switch (k.call) {
    case 'C':
      game.ChangeState(&d);
      break;
    case 'U':
      game.PushState(&d);
      break;
    default:
      game.PopState(&caller);
      break;
    }
  };
  log.clear();
  if (k.shutdown) {
    game.Shutdown();
    EXPECT_EQ(log, (std::vector<std::string>{"A.Exit", "B.Exit", "sound.Stop", "renderer.Shutdown",
                                             "input.Shutdown"}));
    EXPECT_TRUE(game.States().empty());
  } else {
    game.ChangeState(&c);
    EXPECT_EQ(log,
              (std::vector<std::string>{"A.Exit", "B.Exit", "renderer.Loading", "C.Enter", "input.Flush"}));
    EXPECT_EQ(game.States(), (PoolVector<IGameState*>{&c}));
  }
  caller.onExit = nullptr;
}

std::vector<ExitCallCase> ExitCallCases() {
  std::vector<ExitCallCase> cases;
  const char* const names[2][2][3] = {
      {{"change_top_changes", "change_top_pushes", "change_top_pops"},
       {"change_bottom_changes", "change_bottom_pushes", "change_bottom_pops"}},
      {{"shutdown_top_changes", "shutdown_top_pushes", "shutdown_top_pops"},
       {"shutdown_bottom_changes", "shutdown_bottom_pushes", "shutdown_bottom_pops"}}};
  for (int shutdown = 0; shutdown < 2; ++shutdown) {
    for (int bottom = 0; bottom < 2; ++bottom) {
      for (int call = 0; call < 3; ++call) {
        cases.push_back({names[shutdown][bottom][call], shutdown == 1, bottom == 1, "CUO"[call]});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(StackCalls, GameExitCallTest, ::testing::ValuesIn(ExitCallCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The screens that leave by pushing the next one do it from their Exit, inside their
// own PopState: those calls are carried out.
TEST_F(GameTest, AnExitRunByPopStateMayPushOrChange) {
  Start();
  // The wave pass: its Exit pushes the item shop over the play state.
  game.PushState(&b);
  b.onExit = [&] { game.PushState(&c); };
  log.clear();
  game.PopState(&b);
  EXPECT_EQ(log, (std::vector<std::string>{"B.Exit", "C.Enter", "input.Flush", "input.Flush"}));
  EXPECT_EQ(game.States(), (PoolVector<IGameState*>{&a, &c}));
  game.PopState(&c);

  // The win screen: its Exit changes to the menu and pushes the name entry over it.
  game.PushState(&b);
  b.onExit = [&] {
    game.ChangeState(&c);
    game.PushState(&d);
  };
  log.clear();
  game.PopState(&b);
  b.onExit = nullptr;
  EXPECT_EQ(log, (std::vector<std::string>{"B.Exit", "A.Exit", "renderer.Loading", "C.Enter", "input.Flush",
                                           "D.Enter", "input.Flush", "input.Flush"}));
  EXPECT_EQ(game.States(), (PoolVector<IGameState*>{&c, &d}));
}

// The intro video changes to the splash screen from its Enter.
TEST_F(GameTest, ChangeStateFromAnEnterIsCarriedOut) {
  Start();
  b.onEnter = [&] {
    b.onEnter = nullptr;
    game.ChangeState(&c);
  };
  game.ChangeState(&b);
  EXPECT_EQ(log, (std::vector<std::string>{"A.Exit", "renderer.Loading", "B.Enter", "B.Exit",
                                           "renderer.Loading", "C.Enter", "input.Flush", "input.Flush"}));
  EXPECT_EQ(game.States(), (PoolVector<IGameState*>{&c}));
}

// A state already on the stack is not entered again: a second entry would let one
// PopState run its Exit while the other entry stays on top and keeps being updated.
TEST_F(GameTest, AStateAlreadyStackedIsNotPushedAgain) {
  struct Case {
    const char* name;
    bool onTop; // the state pushed again is the top one, else one below it
  };
  for (const Case& k : {Case{"on_top", true}, Case{"below_the_top", false}}) {
    SCOPED_TRACE(k.name);
    Start();
    game.PushState(&b);
    if (!k.onTop) {
      game.PushState(&c);
    }
    const PoolVector<IGameState*> before = game.States();
    log.clear();
    testing::internal::CaptureStderr();
    game.PushState(&b);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_EQ(game.States(), before);
    EXPECT_NE(said.find("already on the stack"), std::string::npos) << said;
    if (k.onTop) {
      game.PopState(&b);
      EXPECT_EQ(game.TopState(), &a);
      log.clear();
      game.Update();
      EXPECT_EQ(Only("B."), std::vector<std::string>{});
    }
  }
}

// A state pushed again from inside the Enter of its own push (directly, or through the
// Enter of another state it pushes) is on its way onto the stack: it is neither entered
// again nor stacked twice, where one pop would have left it entered and on the stack.
TEST_F(GameTest, AStateBeingEnteredIsNotPushedAgain) {
  struct Case {
    const char* name;
    bool throughAnother;              // B's Enter pushes C, whose Enter pushes B
    std::vector<std::string> entered; // the Enters, in order
    PoolVector<IGameState*> stackAfter;
  };
  const Case cases[] = {
      {"from_its_own_enter", false, {"B.Enter"}, {&a, &b}},
      {"from_the_enter_of_a_state_it_pushes", true, {"B.Enter", "C.Enter"}, {&a, &c, &b}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Start();
    int pushes = 0; // a stop, so that a push that enters again cannot recurse for ever
    const auto pushB = [&] {
      if (++pushes < 5) {
        game.PushState(&b);
      }
    };
    if (k.throughAnother) {
      b.onEnter = [&] { game.PushState(&c); };
      c.onEnter = pushB;
    } else {
      b.onEnter = pushB;
    }
    testing::internal::CaptureStderr();
    game.PushState(&b);
    const std::string said = testing::internal::GetCapturedStderr();
    b.onEnter = nullptr;
    c.onEnter = nullptr;
    EXPECT_EQ(Only("B.Enter").size() + Only("C.Enter").size(), k.entered.size());
    EXPECT_EQ(game.States(), k.stackAfter);
    EXPECT_NE(said.find("already on the stack"), std::string::npos) << said;
    // One pop takes B off the stack for good.
    game.PopState(&b);
    EXPECT_EQ(std::count(game.States().begin(), game.States().end(), &b), 0);
    game.Shutdown();
  }
}

// A pop takes out the given state's own entry, wherever it stands; a state that is not
// on the stack (one still inside its own Enter, before its push) is not popped. The frame
// after the pop runs and draws exactly the states left on the stack, each entered and
// not exited.
struct PopCase {
  const char* name;
  const char* pushed;     // pushed over A, in order
  char popped;            // the state given to PopState
  char popsFrom;          // 0: the test pops; '!': so does the popped state's Exit, again;
                          // else the state whose Enter pops, pushed last
  const char* stackAfter; // bottom to top
  const char* exited;     // the Exits the pop runs
  bool said;              // a line on standard error
};

void PrintTo(const PopCase& k, std::ostream* out) {
  *out << k.name;
}

class GamePopTest : public GameTest, public ::testing::WithParamInterface<PopCase> {
protected:
  RecordingState& State(char name) { return name == 'A' ? a : name == 'B' ? b : name == 'C' ? c : d; }
};

TEST_P(GamePopTest, TakesTheGivenStatesOwnEntry) {
  const PopCase& k = GetParam();
  Start();
  RecordingState& popped = State(k.popped);
  for (const char* p = k.pushed; *p != '\0'; ++p) {
    RecordingState& pushed = State(*p);
    if (*p == k.popsFrom) {
      pushed.onEnter = [&] { game.PopState(&popped); };
    }
  }
  if (k.popsFrom == '!') {
    popped.onExit = [&] {
      popped.onExit = nullptr;
      game.PopState(&popped);
    };
  }
  log.clear();
  testing::internal::CaptureStderr();
  for (const char* p = k.pushed; *p != '\0'; ++p) {
    game.PushState(&State(*p));
  }
  if (k.popsFrom == 0 || k.popsFrom == '!') {
    game.PopState(&popped);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  for (RecordingState* s : {&a, &b, &c, &d}) {
    s->onEnter = nullptr;
    s->onExit = nullptr;
  }

  std::string exits;
  for (const std::string& e : log) {
    if (e.size() == 6 && e.substr(1) == ".Exit") {
      exits += e[0];
    }
  }
  EXPECT_EQ(exits, k.exited);
  std::string stack;
  for (IGameState* s : game.States()) {
    for (char name : std::string("ABCD")) {
      if (s == &State(name)) {
        stack += name;
      }
    }
  }
  EXPECT_EQ(stack, k.stackAfter);
  EXPECT_EQ(said.find("not on the stack") != std::string::npos, k.said) << said;

  log.clear();
  game.Update();
  game.Render();
  const char top = k.stackAfter[std::string(k.stackAfter).size() - 1];
  std::vector<std::string> frame;
  for (const std::string& e : log) {
    if (e.rfind("renderer.", 0) != 0 && e.rfind("input.", 0) != 0) {
      frame.push_back(e);
    }
  }
  std::vector<std::string> expected;
  expected.push_back(std::string(1, top) + ".Input");
  expected.push_back(std::string(1, top) + ".Update");
  for (const char* s = k.stackAfter; *s != '\0'; ++s) {
    expected.push_back(std::string(1, *s) + ".Render");
  }
  EXPECT_EQ(frame, expected);
  game.Shutdown();
}

INSTANTIATE_TEST_SUITE_P(
    Pops, GamePopTest,
    ::testing::Values(PopCase{"the_top", "BC", 'C', 0, "AB", "C", false},
                      PopCase{"below_the_top", "BC", 'B', 0, "AC", "B", false},
                      PopCase{"the_bottom", "BC", 'A', 0, "BC", "A", false},
                      PopCase{"not_on_the_stack", "B", 'D', 0, "AB", "", true},
                      PopCase{"the_top_from_the_enter_of_the_next", "BC", 'B', 'C', "AC", "B", false},
                      PopCase{"itself_from_its_own_enter", "B", 'B', 'B', "AB", "", true},
                      PopCase{"itself_again_from_its_own_exit", "BC", 'C', '!', "AB", "C", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameTest, ChangeStateDropsQueuedEvents) {
  Start();
  struct Counter : IListener {
    int seen = 0;
    void HandleEvent(const GameEvent&) override { ++seen; }
  } counter;
  CEventSystem* events = CEventSystem::GetInstance();
  events->RegisterListener(19, &counter);
  events->PostEvent(19, 0);
  game.ChangeState(&b);
  game.Update();
  EXPECT_EQ(counter.seen, 0);
  events->UnregisterListener(19, &counter);
}

TEST_F(GameTest, EventsPostedDuringAFrameArriveBeforeTheNextInput) {
  Start();
  struct Recorder : IListener {
    std::vector<std::string>* log;
    void HandleEvent(const GameEvent&) override { log->push_back("event"); }
  } recorder;
  recorder.log = &log;
  CEventSystem::GetInstance()->RegisterListener(20, &recorder);
  a.onUpdate = [] { CEventSystem::GetInstance()->PostEvent(20, 0); };
  game.Update();
  a.onUpdate = nullptr;
  game.Update();
  CEventSystem::GetInstance()->UnregisterListener(20, &recorder);
  EXPECT_EQ(Only("A.I").size(), 2u);
  const std::vector<std::string> expected = {"input.Poll", "A.Input", "A.Update", "input.Poll",
                                             "event",      "A.Input", "A.Update"};
  std::vector<std::string> seen;
  std::copy_if(log.begin(), log.end(), std::back_inserter(seen),
               [](const std::string& e) { return e == "event" || e[0] == 'A' || e == "input.Poll"; });
  EXPECT_EQ(seen, expected);
}

TEST_F(GameTest, FrameTimeIsClamped) {
  Start();
  struct Case {
    const char* name;
    std::int64_t advanceNs;
    float expected;
  };
  const Case cases[] = {
      {"long_frame", 200'000'000, 0.05f},
      {"no_time", 0, 0.00001f},
      {"ordinary_frame", 16'000'000, 0.016f},
      {"upper_bound", 50'000'000, 0.05f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    clock.AdvanceNs(k.advanceNs);
    game.Update();
    ASSERT_FALSE(a.frameTimes.empty());
    EXPECT_NEAR(a.frameTimes.back(), k.expected, 1e-6);
  }
  EXPECT_EQ(soundEngine.calls.size(), std::size(cases));
  EXPECT_EQ(soundEngine.calls.back(), "RenderAudio");
}

TEST_F(GameTest, AltSkipsInputAndAltEnterTogglesFullScreen) {
  Start();
  input.down = {plat::keys::LeftAlt};
  game.Update();
  EXPECT_TRUE(Only("A.Input").empty());
  EXPECT_FALSE(game.IsFullScreen());
  input.pressed = {plat::keys::Enter};
  game.Update();
  EXPECT_TRUE(game.IsFullScreen());
  EXPECT_FALSE(Device()->Params().windowed);
  EXPECT_EQ(Device()->Params().backBufferFormat, plat::gfx::Format::X8R8G8B8);
  input.down = {plat::keys::RightAlt};
  game.Update();
  EXPECT_FALSE(game.IsFullScreen());
  EXPECT_TRUE(Only("A.Input").empty());
  EXPECT_EQ(Only("renderer.Release").size(), 2u);
  EXPECT_EQ(Only("renderer.Restore").size(), 2u);
  input.down.clear();
  game.Update();
  EXPECT_EQ(Only("A.Input").size(), 1u);
}

// A display that cannot take the window's size full screen refuses the switch: the game
// says so and goes on drawing in the window, at its size.
TEST_F(GameTest, AltEnterToAModeTheDeviceRefusesKeepsTheWindowDrawn) {
  Start();
  plat::ClearRecordedMessageBoxes();
  Device()->FailNext(plat::gfx::GfxCall::Reset, plat::gfx::GfxResult::InvalidCall);
  input.down = {plat::keys::LeftAlt};
  input.pressed = {plat::keys::Enter};
  game.Update();
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "D3D Error");
  EXPECT_TRUE(game.IsDeviceReady());
  EXPECT_FALSE(game.IsFullScreen());
  EXPECT_TRUE(Device()->Params().windowed);
  EXPECT_EQ(game.Width(), 1024);
  EXPECT_EQ(game.Height(), 768);
  log.clear();
  game.Render();
  EXPECT_EQ(Only("renderer.Frame").size(), 1u);
}

TEST_F(GameTest, CameraFollowsOnlyWithATarget) {
  Start();
  game.Update();
  EXPECT_EQ(camera.updates, 0);
  camera.hasTarget = true;
  game.Update();
  EXPECT_EQ(camera.updates, 1);
}

TEST_F(GameTest, RenderDrawsTheStackBottomToTopOrOnlyAnOverlay) {
  Start();
  game.PushState(&b);
  log.clear();
  game.Render();
  EXPECT_EQ(log, (std::vector<std::string>{"A.Render", "B.Render", "renderer.Frame"}));
  for (const auto role : {IGameFlow::Role::ItemShop, IGameFlow::Role::Options}) {
    flow.roles[&c] = role;
    game.PushState(&c);
    log.clear();
    game.Render();
    EXPECT_EQ(Only("A.R").size() + Only("B.R").size(), 0u);
    EXPECT_EQ(Only("C.Render").size(), 1u);
    game.PopState(&c);
  }
  flow.videoPlaying = true;
  log.clear();
  game.Render();
  EXPECT_TRUE(Only("renderer.").empty());
}

TEST_F(GameTest, OverlaysHideAndRestoreTheMenusAndHud) {
  RecordingState pause{"Pause", log}, options{"Options", log}, tutorial{"Tutorial", log}, menu{"Menu", log};
  flow.roles = {{&pause, IGameFlow::Role::Pause},
                {&options, IGameFlow::Role::Options},
                {&tutorial, IGameFlow::Role::Tutorial},
                {&menu, IGameFlow::Role::MainMenu}};
  struct Case {
    const char* name;
    IGameState* below; // what lies under the pause menu
    std::vector<std::string> popCalls;
  };
  const Case cases[] = {
      {"over_play", &a, {"flow.RestoreHud", "flow.RestorePauseMenu"}},
      {"over_tutorial", &tutorial, {"flow.RestorePauseMenu"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Start(k.below);
    game.PushState(&pause);
    log.clear();
    game.PushState(&options);
    EXPECT_EQ(Only("flow."), (std::vector<std::string>{"flow.HideHud2", "flow.HidePauseMenu"}));
    log.clear();
    game.PopState(&options);
    EXPECT_EQ(Only("flow."), k.popCalls);
  }
  Start(&menu);
  game.PushState(&options);
  game.PopState(&options);
  EXPECT_EQ(Only("flow."), (std::vector<std::string>{"flow.HideMainMenu", "flow.ShowMainMenu"}));
}

TEST_F(GameTest, OptionsFileAtStartUp) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    std::uint8_t windowed;
    std::int32_t expectWidth, expectHeight;
    std::uint32_t expectBackBuffer;
    std::size_t trailing = 0;
  };
  const Case cases[] = {
      {"windowed_800x600", 800, 600, 1, 800, 600, 800},
      // A full-screen choice is the intro video's to apply: the device stays as it is.
      {"full_screen_choice", 1280, 720, 0, 1280, 720, 1024},
      // The record is the first 42 bytes, however long the file.
      {"long_file", 800, 600, 1, 800, 600, 800, 8192},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WriteOptions(k.width, k.height, k.windowed, 42, k.trailing);
    log.clear();
    ASSERT_TRUE(game.Initialize(nullptr, &a));
    EXPECT_EQ(game.Width(), k.expectWidth);
    EXPECT_EQ(game.Height(), k.expectHeight);
    EXPECT_FALSE(game.IsFullScreen());
    EXPECT_EQ(Device()->Params().backBufferWidth, k.expectBackBuffer);
    EXPECT_FLOAT_EQ(game.Scale2DX(), k.expectWidth / 1024.0f);
    // The file's gamma of 150 is held to the highest the game applies.
    EXPECT_FLOAT_EQ(renderer.brightness, kHighestGamma / 100.0f);
    EXPECT_EQ(renderer.options, (std::vector<std::uint8_t>{2, 3, 4}));
    EXPECT_EQ(Only("sound.V").size(), 4u);
    EXPECT_EQ(Only("sound.Volume0=80").size(), 1u);
    EXPECT_EQ(Only("sound.Apply").size(), 4u);
  }
}

TEST_F(GameTest, ShortOptionsFileKeepsTheDefaults) {
  WriteOptions(800, 600, 1, 30);
  ASSERT_TRUE(game.Initialize(nullptr, &a));
  EXPECT_EQ(game.Width(), 1024);
  EXPECT_TRUE(Only("sound.Volume").empty());
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
}

// An options file that a damage has given a volume out of range, or a shadow blur past
// the options screen's choices: the game must not drive the sound engine's volume
// parameters with the former, nor blur every frame over and over with the latter, until
// the options screen is opened; it says the file is damaged, and the file's other
// settings stay in use.
struct DamagedOptionsCase {
  const char* name;
  std::size_t offset; // of the spoilt field in the file
  std::uint32_t stored;
  std::int32_t applied; // what the sound manager or the renderer must get instead
  const char* said;     // what the note says was found
};

void PrintTo(const DamagedOptionsCase& c, std::ostream* os) {
  *os << c.name;
}

class DamagedOptionsTest : public GameTest, public ::testing::WithParamInterface<DamagedOptionsCase> {
protected:
  void TearDown() override {
    ClearNotedUnusableFiles();
    GameTest::TearDown();
  }
};

TEST_P(DamagedOptionsTest, AreHeldToTheScreensChoicesAndTheFileNamedAsDamaged) {
  const DamagedOptionsCase& k = GetParam();
  OptionsRecord saved;
  saved.masterVolume = 90;
  saved.musicVolume = 70;
  saved.effectsVolume = 40;
  saved.voicesVolume = 30;
  saved.gamma = 60;
  saved.width = 800;
  saved.height = 600;
  saved.shadowQuality = 1;
  saved.shadowBlur = 2;
  saved.screenFilter = 3;
  std::vector<std::uint8_t> bytes = SerializeOptionsRecord(saved);
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[k.offset + i] = static_cast<std::uint8_t>(k.stored >> (8 * i));
  }
  dir.Write("Resources/Saves/OptionsSave.bin", std::string(bytes.begin(), bytes.end()));
  ClearNotedUnusableFiles();

  ASSERT_TRUE(game.Initialize(nullptr, &a));
  const std::int32_t kept[4] = {90, 70, 40, 30};
  std::vector<std::string> volumes;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::int32_t v = i * 4 == k.offset ? k.applied : kept[i];
    volumes.push_back("sound.Volume" + std::to_string(i) + "=" + std::to_string(v));
  }
  EXPECT_EQ(Only("sound.Volume"), volumes);
  const std::uint8_t blur = k.offset == 34 ? static_cast<std::uint8_t>(k.applied) : 2;
  EXPECT_EQ(renderer.options, (std::vector<std::uint8_t>{1, blur, 3}));
  EXPECT_EQ(game.Width(), 800) << "the file's screen size stays in use";
  EXPECT_FLOAT_EQ(renderer.brightness, 0.6f) << "the file's gamma stays in use";
  const std::vector<std::string> notes = NotedUnusableFiles();
  ASSERT_EQ(notes.size(), 1u) << ::testing::PrintToString(notes);
  EXPECT_EQ(notes[0].rfind("quillmere: ../Resources/Saves/OptionsSave.bin: damaged", 0), 0u) << notes[0];
  EXPECT_NE(notes[0].find(k.said), std::string::npos) << notes[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedOptionsTest,
    ::testing::Values(
        DamagedOptionsCase{"MasterAbove100", 0, 101, 100, "master volume 101 taken as 100"},
        DamagedOptionsCase{"MusicNegative", 4, 0xFFFFFFFBu, 0, "music volume -5 taken as 0"},
        DamagedOptionsCase{"EffectsLargestSigned", 8, 0x7FFFFFFFu, 100, "2147483647 taken as 100"},
        DamagedOptionsCase{"VoicesSmallestSigned", 12, 0x80000000u, 0, "-2147483648 taken as 0"},
        DamagedOptionsCase{"ShadowBlurOf127", 34, 127, 4, "shadow blur 127 taken as 4"},
        // Only the low byte reaches the renderer, and it is what counts.
        DamagedOptionsCase{"ShadowBlurLowByte5", 34, 0x0105, 4, "shadow blur 5 taken as 4"}),
    [](const ::testing::TestParamInfo<DamagedOptionsCase>& info) { return std::string(info.param.name); });

TEST_F(GameTest, FailedResetLeavesTheFrameUndrawn) {
  Start();
  Device()->FailNext(plat::gfx::GfxCall::Reset, plat::gfx::GfxResult::InvalidCall);
  game.SetDisplayMode(1280, 720, true);
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "D3D Error");
  EXPECT_FALSE(game.IsFullScreen());
  EXPECT_EQ(game.Width(), 1280);
  EXPECT_FALSE(game.IsDeviceReady());
  log.clear();
  game.Render();
  game.ChangeState(&b);
  EXPECT_TRUE(Only("renderer.Frame").empty());
  EXPECT_TRUE(Only("renderer.Loading").empty());
  // A later mode change that works brings the frame back.
  game.SetDisplayMode(1024, 768, false);
  EXPECT_TRUE(game.IsDeviceReady());
  game.Render();
  EXPECT_EQ(Only("renderer.Frame").size(), 1u);
}

TEST_F(GameTest, LostDeviceRecovery) {
  Start();
  game.RecoverLostDevice(); // a working device: nothing
  Device()->LoseDevice();
  game.RecoverLostDevice(); // lost, not resettable yet: nothing
  EXPECT_TRUE(log.empty());
  Device()->AllowReset();
  game.RecoverLostDevice();
  EXPECT_EQ(log, (std::vector<std::string>{"renderer.Release", "renderer.Restore"}));
  EXPECT_EQ(Device()->ResetCount(), 1u);
  EXPECT_TRUE(game.IsDeviceReady());
}

TEST_F(GameTest, FailedRecoveryIsRetriedOnTheNextActivation) {
  Start();
  Device()->LoseDevice();
  Device()->AllowReset();
  Device()->FailNext(plat::gfx::GfxCall::Reset, plat::gfx::GfxResult::DeviceLost);
  game.RecoverLostDevice();
  EXPECT_FALSE(game.IsDeviceReady());
  EXPECT_TRUE(Only("renderer.Restore").empty());
  log.clear();
  game.Render();
  EXPECT_TRUE(Only("renderer.Frame").empty());
  game.RecoverLostDevice();
  EXPECT_TRUE(game.IsDeviceReady());
}

// The mode a player asks for while the device is lost and the game already without a
// frame: the lost device refuses it, as it refused the switch before.
struct RefusedWhileLostCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;
  bool fullScreen;
};

class GameRefusedWhileLostTest : public GameTest,
                                 public ::testing::WithParamInterface<RefusedWhileLostCase> {};

// The refusal is reported as one, and the game keeps the size the device is at: once
// the device is back, the frame and the menus fitted to the game's size are the ones on
// screen.
TEST_P(GameRefusedWhileLostTest, IsReportedAndKeepsTheSizeInUse) {
  const RefusedWhileLostCase& c = GetParam();
  Start();
  Device()->LoseDevice();
  EXPECT_FALSE(game.SwitchDisplayModeOrKeep(1024, 768, true));
  EXPECT_FALSE(game.IsDeviceReady());

  EXPECT_FALSE(game.SwitchDisplayModeOrKeep(c.width, c.height, c.fullScreen));
  EXPECT_FALSE(game.IsFullScreen());
  EXPECT_EQ(game.Width(), 1024);
  EXPECT_EQ(game.Height(), 768);

  Device()->AllowReset();
  game.RecoverLostDevice();
  ASSERT_TRUE(game.IsDeviceReady());
  log.clear();
  game.Render();
  ASSERT_EQ(Only("renderer.Frame").size(), 1u);
  EXPECT_EQ(static_cast<std::uint32_t>(renderer.lastSource.width), Device()->Params().backBufferWidth);
  EXPECT_EQ(static_cast<std::uint32_t>(renderer.lastSource.height), Device()->Params().backBufferHeight);
  EXPECT_EQ(renderer.lastSource.fullScreen, !Device()->Params().windowed);
}

// The device was lost after the last frame it drew, and the game has not yet met the
// loss when the player asks for a mode: the lost device refuses it, and would refuse the
// mode in use as well. The player is told once, and the game keeps the size the device
// comes back at.
TEST_P(GameRefusedWhileLostTest, AfterTheLastFrameDrewIsReportedOnceAndKeepsTheSizeInUse) {
  const RefusedWhileLostCase& c = GetParam();
  Start();
  ASSERT_TRUE(game.IsDeviceReady());
  Device()->LoseDevice();
  plat::ClearRecordedMessageBoxes();
  EXPECT_FALSE(game.SwitchDisplayModeOrKeep(c.width, c.height, c.fullScreen));
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "D3D Error");
  EXPECT_FALSE(game.IsFullScreen());
  EXPECT_EQ(game.Width(), 1024);
  EXPECT_EQ(game.Height(), 768);

  Device()->AllowReset();
  game.RecoverLostDevice();
  ASSERT_TRUE(game.IsDeviceReady());
  EXPECT_EQ(Device()->Params().backBufferWidth, 1024u);
  EXPECT_EQ(Device()->Params().backBufferHeight, 768u);
  EXPECT_TRUE(Device()->Params().windowed);
  log.clear();
  game.Render();
  EXPECT_EQ(Only("renderer.Frame").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Modes, GameRefusedWhileLostTest,
                         ::testing::Values(RefusedWhileLostCase{"WindowedLarger", 1280, 720, false},
                                           RefusedWhileLostCase{"FullScreenSameSize", 1024, 768, true},
                                           RefusedWhileLostCase{"FullScreenLarger", 1600, 1200, true},
                                           RefusedWhileLostCase{"WindowedSmaller", 800, 600, false}),
                         [](const ::testing::TestParamInfo<RefusedWhileLostCase>& info) {
                           return std::string(info.param.name);
                         });

// A device whose driver takes its time: after a reset that goes through it stays lost
// for a given number of polls before it reports itself ready. Nothing else is used.
class SlowDevice final : public plat::gfx::GfxDevice {
public:
  using R = plat::gfx::GfxResult;
  R TestCooperativeLevel() override {
    ++polls;
    if (pollsBeforeReady > 0 && reset) {
      --pollsBeforeReady;
      return R::DeviceLost;
    }
    return reset ? R::Ok : R::DeviceNotReset;
  }
  R Reset(const plat::gfx::PresentParams& params) override {
    if (params.backBufferWidth == refusedWidth) {
      return R::InvalidCall; // refused as it stands, without a reset to wait for
    }
    reset = true;
    return R::Ok;
  }
  R Present() override { return R::Ok; }
  R BeginScene() override { return R::Ok; }
  R EndScene() override { return R::Ok; }
  R Clear(std::uint32_t, std::uint32_t, float, std::uint32_t) override { return R::Ok; }
  R SetRenderState(plat::gfx::RenderState, std::uint32_t) override { return R::Ok; }
  R GetRenderState(plat::gfx::RenderState, std::uint32_t*) const override { return R::InvalidCall; }
  R SetViewport(const plat::gfx::Viewport&) override { return R::Ok; }
  R GetViewport(plat::gfx::Viewport*) const override { return R::InvalidCall; }
  R CreateVertexBuffer(std::uint32_t, std::uint32_t, plat::gfx::Pool, plat::gfx::GfxVertexBuffer**) override {
    return R::InvalidCall;
  }
  R CreateIndexBuffer(std::uint32_t, std::uint32_t, plat::gfx::Format, plat::gfx::Pool,
                      plat::gfx::GfxIndexBuffer**) override {
    return R::InvalidCall;
  }
  R CreateVertexDeclaration(std::span<const plat::gfx::VertexElement>,
                            plat::gfx::GfxVertexDeclaration**) override {
    return R::InvalidCall;
  }
  R SetVertexDeclaration(plat::gfx::GfxVertexDeclaration*) override { return R::InvalidCall; }
  R SetStreamSource(std::uint32_t, plat::gfx::GfxVertexBuffer*, std::uint32_t, std::uint32_t) override {
    return R::InvalidCall;
  }
  R SetIndices(plat::gfx::GfxIndexBuffer*) override { return R::InvalidCall; }
  R DrawIndexedPrimitive(plat::gfx::PrimitiveType, std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                         std::uint32_t) override {
    return R::InvalidCall;
  }
  R CreateTexture(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, plat::gfx::Format,
                  plat::gfx::Pool, plat::gfx::GfxTexture**) override {
    return R::InvalidCall;
  }
  R CreateTextureWithData(std::uint32_t, std::uint32_t, plat::gfx::Format, plat::gfx::Pool,
                          std::span<const std::uint32_t>, std::string_view,
                          plat::gfx::GfxTexture**) override {
    return R::InvalidCall;
  }
  R CreateDepthStencilSurface(std::uint32_t, std::uint32_t, plat::gfx::Format, bool,
                              plat::gfx::GfxSurface**) override {
    return R::InvalidCall;
  }
  R SetRenderTarget(std::uint32_t, plat::gfx::GfxSurface*) override { return R::InvalidCall; }
  R GetRenderTarget(std::uint32_t, plat::gfx::GfxSurface**) override { return R::InvalidCall; }
  R SetDepthStencilSurface(plat::gfx::GfxSurface*) override { return R::InvalidCall; }
  R GetDepthStencilSurface(plat::gfx::GfxSurface**) override { return R::InvalidCall; }
  R CreateEffect(const plat::gfx::EffectDesc&, plat::gfx::GfxEffect**, std::string*) override {
    return R::InvalidCall;
  }

  bool reset = true; // made ready; a test loses it by clearing this
  int pollsBeforeReady = 0;
  int polls = 0;
  std::uint32_t refusedWidth = 0; // a back-buffer width the device will not take
};

class SlowDeviceSystem final : public plat::gfx::GfxSystem {
public:
  plat::gfx::GfxResult CreateDevice(std::uint32_t, const plat::gfx::PresentParams&,
                                    plat::gfx::GfxDevice** device) override {
    last = new SlowDevice;
    *device = last;
    return plat::gfx::GfxResult::Ok;
  }
  SlowDevice* last = nullptr;
};

TEST_F(GameTest, ADeviceThatComesBackLateIsRestoredOnTheNextActivation) {
  auto* system = new SlowDeviceSystem;
  services.graphics = system;
  game.SetServices(services);
  Start();
  SlowDevice* const device = system->last;
  ASSERT_NE(device, nullptr);
  device->reset = false; // lost, and may be reset now
  device->pollsBeforeReady = 1000;
  game.RecoverLostDevice();
  // The wait is bounded: it gave up with the targets released and draws nothing.
  EXPECT_LE(device->polls, CGame::kDeviceReadyPolls + 2);
  EXPECT_FALSE(game.IsDeviceReady());
  EXPECT_EQ(Only("renderer."), (std::vector<std::string>{"renderer.Release"}));
  log.clear();
  game.Render();
  EXPECT_TRUE(Only("renderer.").empty());
  // The device is ready by the next activation: what was released comes back.
  device->pollsBeforeReady = 0;
  game.RecoverLostDevice();
  EXPECT_TRUE(game.IsDeviceReady());
  EXPECT_EQ(Only("renderer."), (std::vector<std::string>{"renderer.Restore"}));
  log.clear();
  game.RecoverLostDevice(); // a working device again: nothing
  game.Render();
  EXPECT_EQ(Only("renderer."), (std::vector<std::string>{"renderer.Frame"}));
  game.Shutdown();
  system->Release();
}

// The device comes back after the wait gave up, and the player, without a frame, asks
// for a mode it refuses as it stands: the device still works at the mode it has, so the
// frame comes back at it.
TEST_F(GameTest, AModeRefusedAfterTheDeviceCameBackLateLeavesTheFrameToComeBack) {
  auto* system = new SlowDeviceSystem;
  services.graphics = system;
  game.SetServices(services);
  Start();
  SlowDevice* const device = system->last;
  ASSERT_NE(device, nullptr);
  device->reset = false;
  device->pollsBeforeReady = 1000;
  game.RecoverLostDevice();
  ASSERT_FALSE(game.IsDeviceReady());
  device->pollsBeforeReady = 0;
  device->refusedWidth = 1280;
  EXPECT_FALSE(game.SwitchDisplayModeOrKeep(1280, 720, false));
  game.RecoverLostDevice();
  EXPECT_TRUE(game.IsDeviceReady());
  EXPECT_EQ(game.Width(), 1024);
  log.clear();
  game.Render();
  EXPECT_EQ(Only("renderer.Frame").size(), 1u);
  game.Shutdown();
  system->Release();
}

// A graphics system without a device to give.
class NoDeviceSystem final : public plat::gfx::GfxSystem {
public:
  plat::gfx::GfxResult CreateDevice(std::uint32_t, const plat::gfx::PresentParams&,
                                    plat::gfx::GfxDevice**) override {
    return plat::gfx::GfxResult::NotAvailable;
  }
};

TEST_F(GameTest, NoDeviceMeansNoStart) {
  auto* system = new NoDeviceSystem;
  services.graphics = system;
  game.SetServices(services);
  EXPECT_FALSE(game.Initialize(nullptr, &a));
  system->Release();
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "D3D Error");
  EXPECT_TRUE(game.States().empty());
  EXPECT_TRUE(Only("A.").empty());
  game.Update(); // nothing to update, and nothing breaks
  game.Render();
  EXPECT_TRUE(Only("A.").empty());
}

} // namespace
