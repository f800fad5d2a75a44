/*
 * Tests the main loop from start-up to shutdown by running GameMain. The recording state calls
 * onTurn from its update, so a test acts inside the running loop and checks the shared log and the
 * turn count once GameMain has returned. A test whose loop starts has to end it from within, by a
 * posted Close or an interrupt, or GameMain would not return.
 */
#include "engine/core/ApplicationShell.h"
#include "engine/core/CGame.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/system/MessageBox.h"
#include "platform/window/Window.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/RecordingState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using quill::test::RecordingState;

// Runs the whole program headless, with a window class of its own so that test
// processes running side by side do not find each other's window.
class ApplicationShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QUILL_VIDEO", "headless", 1);
    config.className = className;
    plat::ClearRecordedMessageBoxes();
    GameServices services;
    services.renderer = &renderer;
    services.input = &input;
    CGame::GetInstance()->SetServices(services);
    // The count goes up before the hook is called, so the first update is turn 1.
    state.onUpdate = [this] {
      ++turns;
      if (onTurn) {
        onTurn(turns);
      }
    };
  }
  // The services point at members of this fixture, so they are taken out before those members are
  // destroyed.
  void TearDown() override { CGame::GetInstance()->SetServices({}); }

  plat::Window* Window() { return CGame::GetInstance()->GetWindow(); }
  std::size_t Count(const std::string& entry) const { return std::count(log.begin(), log.end(), entry); }

  // The process id keeps parallel processes apart, and the test name keeps tests within one
  // process apart.
  std::string className = "QuillShellTest-" + std::to_string(getpid()) + "-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
  GameShellConfig config;
  // Declared ahead of the renderer, input and state, which are built from it, since members are
  // initialised in order of declaration.
  std::vector<std::string> log;
  quill::test::RecordingRenderer renderer{log};
  quill::test::FakeInput input{log};
  RecordingState state{"S", log};
  int turns = 0;
  std::function<void(int)> onTurn;
};

TEST_F(ApplicationShellTest, OneMessageATurnAndTheQuitTurnStillRuns) {
  // By turn 10 the start-up messages are long gone; then three wait at once.
  onTurn = [this](int turn) {
    if (turn == 10) {
      Window()->Post(plat::WindowMessageType::KeyDown, 0x1E);
      Window()->Post(plat::WindowMessageType::KeyDown, 0x1F);
      Window()->Post(plat::WindowMessageType::Close);
    }
  };
  EXPECT_EQ(GameMain(&state, config), 0);
  // Turns 11 and 12 take the keys, 13 the close, 14 the quit: each still updates and
  // renders once.
  EXPECT_EQ(turns, 14);
  EXPECT_EQ(Count("S.Render"), 14u);
  EXPECT_EQ(Count("renderer.Frame"), 14u);
  // Input is shut down last, after the state's exit and the final frame have been logged.
  EXPECT_EQ(log.back(), "input.Shutdown");
  EXPECT_EQ(Count("S.Exit"), 1u);
  EXPECT_TRUE(CGame::GetInstance()->IsQuitting());
  // The class is gone with the window: it registers again.
  EXPECT_NE(plat::RegisterWindowClass(className, GameWindowProc), 0);
  EXPECT_TRUE(plat::UnregisterWindowClass(className));
}

TEST_F(ApplicationShellTest, WindowIsCentredWithTheGameClientArea) {
  plat::WindowRect client, outer;
  // The rectangles are copied while the state is being entered, because the window is gone by the
  // time GameMain returns.
  state.onEnter = [&] {
    client = Window()->ClientRect();
    outer = Window()->Rect();
    Window()->Post(plat::WindowMessageType::Close);
  };
  EXPECT_EQ(GameMain(&state, config), 0);
  EXPECT_EQ(client.Width(), 1024);
  EXPECT_EQ(client.Height(), 768);
  const plat::ScreenSize screen = plat::GetScreenSize();
  // Each half is rounded down by itself: a screen 1366 wide and a window 1031 wide give 683 - 515
  // = 168, where halving the difference would give 167.
  EXPECT_EQ(outer.left, screen.width / 2 - outer.Width() / 2);
  EXPECT_EQ(outer.top, screen.height / 2 - outer.Height() / 2);
}

TEST_F(ApplicationShellTest, TheDeviceDrawsIntoTheGameWindowBeforeAndAfterAReset) {
  std::vector<bool> intoWindow;
  onTurn = [&](int turn) {
    auto* device = dynamic_cast<plat::gfx::HeadlessDevice*>(CGame::GetInstance()->Device());
    // Recorded before the mode change below, so entry 0 shows the device as first created and
    // entry 1 the device after SetDisplayMode.
    intoWindow.push_back(device != nullptr && device->Params().deviceWindow == Window());
    if (turn == 1) {
      CGame::GetInstance()->SetDisplayMode(800, 600, false);
    } else if (turn == 2) {
      Window()->Post(plat::WindowMessageType::Close);
    }
  };
  EXPECT_EQ(GameMain(&state, config), 0);
  ASSERT_GE(intoWindow.size(), 2u);
  EXPECT_TRUE(intoWindow[0]);
  EXPECT_TRUE(intoWindow[1]);
}

TEST_F(ApplicationShellTest, InterruptClosesTheWindow) {
  onTurn = [](int turn) {
    if (turn == 3) {
      // The default action of SIGINT would end the test process, so getting past this line already
      // needs a handler in place.
      std::raise(SIGINT);
    }
  };
  EXPECT_EQ(GameMain(&state, config), 0);
  EXPECT_EQ(Count("S.Exit"), 1u);
  // The signal comes in turn 3 and at least one more turn has to follow; the exact number is left
  // open.
  EXPECT_GE(turns, 4);
}

TEST_F(ApplicationShellTest, ActivationRecoversALostDevice) {
  plat::gfx::HeadlessDevice* device = nullptr;
  onTurn = [&](int turn) {
    if (turn == 2) {
      device = dynamic_cast<plat::gfx::HeadlessDevice*>(CGame::GetInstance()->Device());
      device->LoseDevice();
      // The device is lost and made ready for a reset before the window is deactivated and
      // activated, so the activation finds a device it can recover.
      device->AllowReset();
      Window()->SetActivation(false);
      Window()->SetActivation(true);
    } else if (turn == 12) {
      EXPECT_EQ(device->ResetCount(), 1u);
      Window()->Post(plat::WindowMessageType::Close);
    }
  };
  EXPECT_EQ(GameMain(&state, config), 0);
  EXPECT_EQ(Count("renderer.Release"), 1u);
  EXPECT_EQ(Count("renderer.Restore"), 1u);
}

TEST_F(ApplicationShellTest, ASecondStartRestoresTheFirstWindowAndLeaves) {
  // The test plays the first start itself: it registers the class and opens a window under the
  // name GameMain is about to use.
  ASSERT_NE(plat::RegisterWindowClass(className, GameWindowProc), 0);
  plat::Window* first = CreateGameWindow(config);
  ASSERT_NE(first, nullptr);
  first->Show(plat::ShowCommand::Minimize);
  ASSERT_TRUE(first->IsMinimized());
  // The first window answers from its own process's server, so the second start can
  // run on this thread.
  EXPECT_EQ(GameMain(&state, config), 0);
  // An empty log shows that the second start never entered the state or used the renderer or
  // input.
  EXPECT_TRUE(log.empty());
  plat::WindowMessage m;
  // The queue is emptied before the check, so a restore that is still waiting as a message takes
  // effect.
  while (plat::PeekWindowMessage(m)) {
  }
  EXPECT_FALSE(first->IsMinimized());
  first->Destroy();
  while (plat::PeekWindowMessage(m)) {
  }
  EXPECT_TRUE(plat::UnregisterWindowClass(className));
}

// A graphics system without a device to give.
class NoDeviceSystem final : public plat::gfx::GfxSystem {
public:
  plat::gfx::GfxResult CreateDevice(std::uint32_t, const plat::gfx::PresentParams&,
                                    plat::gfx::GfxDevice**) override {
    // The out pointer is left unwritten, so the caller has only the result to go by.
    return plat::gfx::GfxResult::NotAvailable;
  }
};

TEST_F(ApplicationShellTest, NoDeviceEndsTheProgramWithItsMessage) {
  auto* system = new NoDeviceSystem;
  // Only the graphics entry of the fixture's set is replaced; the recording renderer and input
  // stay installed.
  GameServices services = CGame::GetInstance()->Services();
  services.graphics = system;
  CGame::GetInstance()->SetServices(services);
  EXPECT_EQ(GameMain(&state, config), 1);
  system->Release();
  EXPECT_EQ(turns, 0);
  EXPECT_TRUE(log.empty() || Count("S.Enter") == 0);
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "D3D Error");
  // The name can be registered again only if the failed start removed its own window class.
  EXPECT_NE(plat::RegisterWindowClass(className, GameWindowProc), 0);
  EXPECT_TRUE(plat::UnregisterWindowClass(className));
}

} // namespace
