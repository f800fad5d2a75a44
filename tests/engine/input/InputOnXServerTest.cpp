// The keyboard and mouse as a player meets them on a real X display: an X server of the
// test's own, the game's SDL window on it, and the player's keys and focus changes made
// by xdotool through the server, as a desktop makes them.

// GoogleTest comes before Xlib, whose macros (Bool among them) would rewrite its names.
#include <gtest/gtest.h>

#include "engine/input/CInputManager.h"
#include "platform/window/Window.h"
#include "support/platform/XwdScreenshot.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kXdotool = "/usr/bin/xdotool";

std::intptr_t PlainProc(plat::Window* window, plat::WindowMessageType type, std::uintptr_t value,
                        std::intptr_t detail) {
  return plat::DefaultWindowProc(window, type, value, detail);
}

// The game's window on a private X server, with the input manager over it.
class InputOnXServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A CI machine has what scripts/setup installs: there a missing tool fails.
    const char* const ci = std::getenv("CI");
    const bool inCi = ci != nullptr && ci[0] != '\0';
    if (!std::filesystem::exists(kXdotool)) {
      if (inCi) {
        FAIL() << kXdotool << " is missing (scripts/setup installs it)";
      }
      GTEST_SKIP() << kXdotool << " is missing (scripts/setup installs it)";
    }
    server_ = std::make_unique<quill::test::PrivateXServer>();
    if (!server_->Ready()) {
      if (inCi) {
        FAIL() << server_->Why();
      }
      GTEST_SKIP() << server_->Why();
    }
    video_ = std::make_unique<quill::test::ScopedEnv>("QUILL_VIDEO", "sdl");
    driver_ = std::make_unique<quill::test::ScopedEnv>("SDL_VIDEODRIVER", "x11");
    className_ = "QuillXInput-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_NE(plat::RegisterWindowClass(className_, PlainProc), 0);
    window_ = plat::OpenWindow(className_, "Quillmere!", plat::WindowFrame::Framed, true, 0, 0, 320, 240);
    ASSERT_NE(window_, nullptr) << plat::WindowOpenError();
    const std::optional<unsigned long> x11 = quill::test::X11WindowOf(*window_);
    ASSERT_TRUE(x11.has_value()) << window_->Describe();
    windowId_ = std::to_string(*x11);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    rootId_ = std::to_string(DefaultRootWindow(display));
    XCloseDisplay(display);
    ASSERT_TRUE(FocusGame());
    ASSERT_TRUE(input_.Create(window_));
  }

  void TearDown() override {
    input_.Shutdown();
    if (window_ != nullptr) {
      window_->Destroy();
    }
    Pump();
    if (!className_.empty()) {
      EXPECT_TRUE(plat::UnregisterWindowClass(className_));
    }
    driver_.reset();
    video_.reset();
    server_.reset();
  }

  // Gathers what the server sent the window, as each turn of the game's loop does.
  static void Pump() {
    plat::WindowMessage m;
    while (plat::PeekWindowMessage(m)) {
      plat::DispatchWindowMessage(m);
    }
  }

  static bool XDo(const std::vector<std::string>& args) {
    quill::test::ChildProcess xdo(kXdotool, args, std::filesystem::temp_directory_path());
    return xdo.Started() && xdo.Wait().exitCode == 0;
  }

  // The server has told the window by the time xdotool returns from a --sync focus; the
  // window hears of it once SDL has read it, which the bound only keeps from hanging.
  bool PumpUntilActive(bool active) {
    for (int turn = 0; turn < 500; ++turn) {
      Pump();
      if (window_->IsActive() == active) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool FocusGame() { return XDo({"windowfocus", "--sync", windowId_}) && PumpUntilActive(true); }
  bool FocusElsewhere() { return XDo({"windowfocus", "--sync", rootId_}) && PumpUntilActive(false); }

  // Runs frames until one holds keyboard records; false when none came.
  bool FrameWithKeyRecords() {
    for (int turn = 0; turn < 500; ++turn) {
      Pump();
      input_.Update();
      if (!input_.Keyboard()->Records().empty()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::unique_ptr<quill::test::PrivateXServer> server_;
  std::unique_ptr<quill::test::ScopedEnv> video_;
  std::unique_ptr<quill::test::ScopedEnv> driver_;
  std::string className_;
  plat::Window* window_ = nullptr;
  std::string windowId_;
  std::string rootId_;
  CInputManager input_;
};

// A lock key turned while the game's window is in the back: the system's lock is what
// the player sees on the keyboard's light, and what the typed characters must follow.
struct LockElsewhere {
  const char* name;
  std::vector<std::string> inGameBefore; // keys pressed in the game before it goes to the back
  const char* elsewhere;                 // the lock key pressed while another window has the focus
  const char* typed;                     // the key typed back in the game
  char expected;
};

void PrintTo(const LockElsewhere& c, std::ostream* out) {
  *out << c.name;
}

class InputLockElsewhereTest : public InputOnXServerTest,
                               public ::testing::WithParamInterface<LockElsewhere> {};

// The high-score name entry types with these characters: a stale lock typed every
// letter of the name in the wrong case, or no digit at all from the number pad.
TEST_P(InputLockElsewhereTest, TypedCharactersFollowTheSystemsLock) {
  const LockElsewhere& c = GetParam();
  for (const std::string& key : c.inGameBefore) {
    ASSERT_TRUE(XDo({"key", key}));
    ASSERT_TRUE(FrameWithKeyRecords());
  }
  ASSERT_TRUE(FocusElsewhere());
  ASSERT_TRUE(XDo({"key", c.elsewhere}));
  ASSERT_TRUE(FocusGame());
  input_.Update();
  ASSERT_TRUE(XDo({"key", c.typed}));
  ASSERT_TRUE(FrameWithKeyRecords());
  EXPECT_EQ(input_.Keyboard()->GetTypedChar(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputLockElsewhereTest,
    ::testing::Values(LockElsewhere{"caps_lock_turned_on", {}, "Caps_Lock", "a", 'A'},
                      LockElsewhere{"caps_lock_turned_off", {"Caps_Lock"}, "Caps_Lock", "a", 'a'},
                      LockElsewhere{"num_lock_turned_on", {}, "Num_Lock", "KP_Home", '7'}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
