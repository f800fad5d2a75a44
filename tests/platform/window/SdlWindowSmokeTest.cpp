/*
 * Pushes hand-made SDL events at real windows on the offscreen driver and checks what the platform
 * layer makes of them. Both tests choose the driver through the environment, register a window
 * class and open a window, then find its SDL id by title, since a pushed event reaches a window by
 * that id. They drain the message queue before pushing, to drop what opening left there, and again
 * before reading messages, key state or mouse data. The environment is shared by the whole
 * process, so QUILL_VIDEO is unset again at the end.
 */
#include "platform/input/InputSystem.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/Window.h"
#include "support/platform/WindowFixture.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

namespace {

using plat::WindowMessageType;

// The SDL window of this process titled `title`, found among SDL's windows.
Uint32 SdlWindowId(const char* title) {
  // SDL numbers windows from 1 and never uses 0, so 0 can stand for not found. Ids without a
  // window give null and are passed over.
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w != nullptr && std::strcmp(SDL_GetWindowTitle(w), title) == 0) {
      return id;
    }
  }
  return 0;
}

// SDL_PushEvent copies the event into SDL's queue, so the local one may go out of scope.
void PushWindowEvent(Uint32 id, Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = what;
  SDL_PushEvent(&e);
}

// Only the scancode is filled in. The modifier bits stay 0, so a held Alt shows only through the
// Alt press pushed before.
void PushKey(Uint32 id, SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = id;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  SDL_PushEvent(&e);
}

// A real SDL window on the offscreen driver: it opens, its events become messages and
// input, full screen switches, and closing it ends the loop.
TEST(SdlWindowSmoke, EventsBecomeMessagesAndInput) {
  // SDL reads the driver's name when its video starts, so this has to come before the window is
  // opened.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("QUILL_VIDEO", "sdl", 1);
  // The process id keeps the name apart from that of the same test running in another process.
  const std::string className = "QuillSdlSmoke-" + std::to_string(getpid());
  ASSERT_NE(plat::RegisterWindowClass(className, quill::test::RecordingProc), 0);
  plat::Window* window =
      plat::OpenWindow(className, "Quillmere! smoke", plat::WindowFrame::Framed, true, 50, 50, 640, 480);
  // There is no fixture to tidy up here, so the skip has to undo the registration and the
  // environment itself.
  if (window == nullptr) {
    plat::UnregisterWindowClass(className);
    unsetenv("QUILL_VIDEO");
    GTEST_SKIP() << "SDL cannot open a window here";
  }
  EXPECT_EQ(window->ClientRect(), (plat::WindowRect{0, 0, 640, 480})) << "SDL sizes the client area";
  EXPECT_EQ(window->Describe(), "sdl (driver offscreen, no display)");
  const Uint32 id = SdlWindowId("Quillmere! smoke");
  ASSERT_NE(id, 0u);
  quill::test::Drain();

  PushKey(id, SDL_SCANCODE_LALT, true);
  PushKey(id, SDL_SCANCODE_RETURN, true);
  PushKey(id, SDL_SCANCODE_RETURN, false);
  PushKey(id, SDL_SCANCODE_LALT, false);
  PushKey(id, SDL_SCANCODE_UP, true);
  std::vector<plat::WindowMessage> keysSeen;
  for (const plat::WindowMessage& m : quill::test::Drain()) {
    // Relies on the key messages standing together in the enum, from KeyDown to SystemKeyUp.
    if (m.type >= WindowMessageType::KeyDown && m.type <= WindowMessageType::SystemKeyUp) {
      keysSeen.push_back(m);
    }
  }
  ASSERT_EQ(keysSeen.size(), 5u);
  // Five events give five messages in order. Enter is a system key because Alt is held; Up,
  // pressed after Alt's release, is a plain KeyDown.
  EXPECT_EQ(keysSeen[0].type, WindowMessageType::SystemKeyDown);
  EXPECT_EQ(keysSeen[0].value, plat::keys::LeftAlt);
  EXPECT_EQ(keysSeen[1].type, WindowMessageType::SystemKeyDown);
  EXPECT_EQ(keysSeen[1].value, plat::keys::Enter);
  EXPECT_EQ(keysSeen[3].type, WindowMessageType::SystemKeyUp) << "Alt's own release";
  EXPECT_EQ(keysSeen[4].type, WindowMessageType::KeyDown);
  EXPECT_EQ(keysSeen[4].value, plat::keys::Up);
  EXPECT_TRUE(window->Input().IsKeyDown(plat::keys::Up));

  ASSERT_TRUE(window->SetFrame(plat::WindowFrame::Popup));
  ASSERT_TRUE(
      window->SetPlacement(plat::ZOrder::Topmost, 0, 0, 640, 480, plat::kPlaceNoZOrder | plat::kPlaceShow));
  EXPECT_TRUE(window->IsFullScreen());
  // SDL's desktop full screen contains this bit too, so either kind of full screen passes.
  EXPECT_NE(SDL_GetWindowFlags(SDL_GetWindowFromID(id)) & SDL_WINDOW_FULLSCREEN, 0u);
  window->SetFrame(plat::WindowFrame::Framed);
  window->SetPlacement(plat::ZOrder::Top, 50, 50, 640, 480, plat::kPlaceShow);
  EXPECT_EQ(SDL_GetWindowFlags(SDL_GetWindowFromID(id)) & SDL_WINDOW_FULLSCREEN, 0u);

  PushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
  // Starts as Paint so that the loop is entered. An empty queue also uses up a turn, so a missing
  // Quit ends the loop after 19 looks instead of hanging.
  plat::WindowMessage m{window, WindowMessageType::Paint, 0, 0};
  int turns = 0;
  while (m.type != WindowMessageType::Quit && ++turns < 20) {
    if (plat::PeekWindowMessage(m)) {
      plat::DispatchWindowMessage(m);
    }
  }
  EXPECT_EQ(m.type, WindowMessageType::Quit) << "close, destroy, quit";
  // The Window object is still read here, so destroying the window must not free it at once.
  EXPECT_TRUE(window->IsDestroyed());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the last window stops SDL's video";
  EXPECT_TRUE(plat::UnregisterWindowClass(className));
  unsetenv("QUILL_VIDEO");
}

// A wheel turned by `notches` in SDL's event, as the system reports it.
struct WheelTurn {
  const char* name;
  Sint32 notches;
  bool flipped; // the system reports natural scrolling: the event's sign is reversed
  bool up;      // what the player did
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its bytes.
void PrintTo(const WheelTurn& c, std::ostream* out) {
  *out << c.name;
}

// A real SDL window on the offscreen driver with an exclusive mouse over it.
class SdlWheelTest : public ::testing::TestWithParam<WheelTurn> {
protected:
  // GoogleTest runs TearDown even when this skips or fails halfway, so the pointers start as null
  // and TearDown checks window_.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("QUILL_VIDEO", "sdl", 1);
    className_ = "QuillSdlWheel-" + std::to_string(getpid());
    ASSERT_NE(plat::RegisterWindowClass(className_, quill::test::RecordingProc), 0);
    window_ =
        plat::OpenWindow(className_, "Quillmere! wheel", plat::WindowFrame::Framed, true, 0, 0, 320, 240);
    if (window_ == nullptr) {
      GTEST_SKIP() << "SDL cannot open a window here";
    }
    ASSERT_EQ(plat::CreateInputSystem(&input_), plat::InputResult::Ok);
    ASSERT_EQ(input_->CreateDevice(plat::InputDeviceKind::Mouse, &mouse_), plat::InputResult::Ok);
    // The test reads the turn both as state and as a buffered record, so the mouse gets a buffer
    // besides its data format before it is acquired.
    mouse_->SetDataFormat(plat::InputDeviceKind::Mouse);
    mouse_->SetCooperativeLevel(window_, plat::kInputExclusive | plat::kInputForeground);
    mouse_->SetBufferSize(10);
    ASSERT_EQ(mouse_->Acquire(), plat::InputResult::Ok);
    quill::test::Drain();
  }
  void TearDown() override {
    // The mouse was tied to the window by SetCooperativeLevel, so it goes before the window does.
    mouse_.reset();
    if (window_ != nullptr) {
      window_->Destroy();
    }
    // Takes what the destroyed window left in the queue, so that the next case does not meet it.
    quill::test::Drain();
    if (!className_.empty()) {
      EXPECT_TRUE(plat::UnregisterWindowClass(className_));
    }
    unsetenv("QUILL_VIDEO");
  }

  std::string className_;
  plat::Window* window_ = nullptr;
  // Declared before mouse_, so the input system outlives the device it created.
  std::unique_ptr<plat::InputSystem> input_;
  std::unique_ptr<plat::InputDevice> mouse_;
};

// The menus step up on a positive wheel and down on a negative one, the hero's item
// selection too: a turn far beyond what a notch is must still go its own way.
TEST_P(SdlWheelTest, ATurnKeepsItsDirection) {
  const WheelTurn& c = GetParam();
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = SdlWindowId("Quillmere! wheel");
  e.wheel.y = c.notches;
  e.wheel.direction = c.flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
  quill::test::Drain();

  plat::MouseState state;
  ASSERT_EQ(mouse_->GetState(sizeof state, &state), plat::InputResult::Ok);
  if (c.up) {
    EXPECT_GT(state.wheel, 0);
  } else {
    EXPECT_LT(state.wheel, 0);
  }
  plat::InputRecord record;
  // Goes in as the room in record and comes back as the number of records read.
  std::uint32_t count = 1;
  ASSERT_EQ(mouse_->GetData(&record, count), plat::InputResult::Ok);
  ASSERT_EQ(count, 1u) << "the turn is a record";
  EXPECT_EQ(record.offset, plat::kMouseOffsetWheel);
  // The record holds the turn unsigned: -1 would be stored as 4294967295, and the cast brings the
  // sign back. It equals the state because only one turn was pushed.
  EXPECT_EQ(static_cast<std::int32_t>(record.data), state.wheel);
}

// The extremes catch arithmetic that overflows and flips the sign. INT_MIN flipped is the
// sharpest: its negation, 2147483648, is one more than a Sint32 holds, yet the turn must still
// read as up.
INSTANTIATE_TEST_SUITE_P(Turns, SdlWheelTest,
                         ::testing::Values(WheelTurn{"one_notch_up", 1, false, true},
                                           WheelTurn{"one_notch_down_flipped", 1, true, false},
                                           WheelTurn{"largest_up", INT_MAX, false, true},
                                           WheelTurn{"largest_down", INT_MIN, false, false},
                                           WheelTurn{"largest_up_flipped", INT_MIN, true, true},
                                           WheelTurn{"largest_down_flipped", INT_MAX, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
