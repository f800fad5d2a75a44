/*
 * Runs the platform window layer through its public calls: first the choice of video backend and
 * display, then a window's life on the headless backend. The fixture-based tests usually get a
 * window from Open(), act on it, and compare what Drain() takes from the message queue with an
 * exact list; Received() instead holds what the window procedure was handed. Opening a window
 * queues messages of its own, so a test drains those before the step it measures. Some tests
 * change state of the whole process, such as an environment variable or a signal action, and put
 * it back before they end.
 */
#include "platform/window/Window.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/RemoteWindow.h"
#include "platform/window/VideoBackend.h"
#include "support/platform/WindowFixture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <csignal>

namespace {

using plat::WindowMessageType;
using quill::test::Drain;
using quill::test::HeadlessWindowTest;
using quill::test::Received;

// Keeps order and duplicates, so comparing the result with a list checks the sequence and the
// number of messages as well as their kinds.
std::vector<WindowMessageType> Types(const std::vector<plat::WindowMessage>& messages) {
  std::vector<WindowMessageType> types;
  for (const auto& m : messages) {
    types.push_back(m.type);
  }
  return types;
}

// A null variable, an empty one and an unknown word all leave the choice to the display. Names
// match by exact case: "SDL" without a display gives Headless, where "sdl" gives Sdl.
TEST(VideoBackendChoice, FollowsTheVariableThenTheDisplay) {
  struct Case {
    const char* variable;
    bool display;
    plat::VideoBackend expected;
  };
  const Case cases[] = {
      {nullptr, false, plat::VideoBackend::Headless},
      {nullptr, true, plat::VideoBackend::Sdl},
      {"", true, plat::VideoBackend::Sdl},
      {"sdl", false, plat::VideoBackend::Sdl},
      {"headless", true, plat::VideoBackend::Headless},
      {"opengl", true, plat::VideoBackend::Sdl},
      {"SDL", false, plat::VideoBackend::Headless},
  };
  for (const Case& c : cases) {
    // Null is printed as "(unset)" so that a failure tells it apart from the empty string, which
    // is a separate case.
    EXPECT_EQ(plat::PickVideoBackend(c.variable, c.display), c.expected)
        << (c.variable ? c.variable : "(unset)") << " display=" << c.display;
  }
}

// SDL's offscreen and dummy drivers draw nowhere: with only those, there is no display
// to show the game on, whatever DISPLAY says.
struct DisplayCase {
  // Also becomes the last part of the test's name, so it has to be unique in the list and made of
  // characters GoogleTest accepts there, without blanks or dashes.
  const char* name;
  const char* display;
  const char* wayland;
  const char* sdlDriver;
  bool expected;
};

// The case's name stands for it in test names and failure messages.
void PrintTo(const DisplayCase& c, std::ostream* os) {
  *os << c.name;
}

class DisplayChoice : public ::testing::TestWithParam<DisplayCase> {};

// Two conditions have to hold: a display or Wayland name that is not empty, and a driver list that
// does not consist of offscreen and dummy alone. So "x11,offscreen" on :0 counts as a display
// because x11 is in the list, while "offscreen,dummy" does not. A list of just "," names no driver
// and is treated like an unset one, leaving the answer to :0.
TEST_P(DisplayChoice, CountsOnlyDriversThatShowSomething) {
  const DisplayCase& c = GetParam();
  EXPECT_EQ(plat::HasDisplay(c.display, c.wayland, c.sdlDriver), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayChoice,
    ::testing::Values(DisplayCase{"Nothing", nullptr, nullptr, nullptr, false},
                      DisplayCase{"EmptyDisplay", "", nullptr, nullptr, false},
                      DisplayCase{"X", ":0", nullptr, nullptr, true},
                      DisplayCase{"Wayland", nullptr, "wayland-0", nullptr, true},
                      DisplayCase{"XWithX11Driver", ":0", nullptr, "x11", true},
                      DisplayCase{"XWithOffscreen", ":0", nullptr, "offscreen", false},
                      DisplayCase{"WaylandWithDummy", nullptr, "wayland-0", "dummy", false},
                      DisplayCase{"OffscreenListedLast", ":0", nullptr, "x11,offscreen", true},
                      DisplayCase{"OnlyOffscreenListed", ":0", nullptr, "offscreen,dummy", false},
                      DisplayCase{"EmptyDriverList", ":0", nullptr, ",", true},
                      DisplayCase{"OffscreenWithoutDisplay", nullptr, nullptr, "offscreen", false}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

TEST(VideoBackendChoice, OffscreenIsADesktopOfItsOwn) {
  // Otherwise a test run on the offscreen driver would find the user's game on :0.
  const std::string old = std::getenv("SDL_VIDEODRIVER") != nullptr ? std::getenv("SDL_VIDEODRIVER") : "";
  // The earlier value was copied into a string beforehand because setenv may invalidate the
  // pointer that getenv returned. The variable belongs to the whole process, so it is put back at
  // the end for the tests that follow.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  EXPECT_EQ(plat::DesktopName(plat::VideoBackend::Sdl), "offscreen");
  EXPECT_EQ(plat::DesktopName(plat::VideoBackend::Headless), "headless");
  if (old.empty()) {
    unsetenv("SDL_VIDEODRIVER");
  } else {
    setenv("SDL_VIDEODRIVER", old.c_str(), 1);
  }
}

// The error text is checked after a success as well as after each failure: a window that opened
// leaves it empty, and each refusal replaces it with its own reason.
TEST_F(HeadlessWindowTest, SaysWhatShowsItAndWhyAWindowDidNotOpen) {
  plat::Window* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Describe(), "headless (QUILL_VIDEO=headless)");
  EXPECT_EQ(plat::WindowOpenError(), "");

  EXPECT_EQ(plat::OpenWindow("NoSuchClass", "t", plat::WindowFrame::Framed, true, 0, 0, 100, 100), nullptr);
  EXPECT_EQ(plat::WindowOpenError(), "no window class \"NoSuchClass\" is registered");
  EXPECT_EQ(plat::OpenWindow(className_, "t", plat::WindowFrame::Framed, true, 0, 0, 0, 100), nullptr);
  EXPECT_EQ(plat::WindowOpenError(), "a window of 0 x 100 pixels has no client area");
  // Wider than the frame but not tall enough to leave a client area inside it.
  EXPECT_EQ(plat::OpenWindow(className_, "t", plat::WindowFrame::Framed, true, 0, 0, 100, 39), nullptr);
  // The frame takes 31 pixels above the client area and 8 below it, 39 together, so an outer
  // height of 39 leaves 0 rows inside.
  EXPECT_EQ(plat::WindowOpenError(), "a window of 100 x 39 pixels has no client area");
}

TEST_F(HeadlessWindowTest, CentredWindowHasTheAskedClientArea) {
  // What the game does: widen the client rectangle, centre the outer one on the screen.
  plat::WindowRect rect{0, 0, 1024, 768};
  ASSERT_TRUE(plat::AdjustWindowRect(&rect, plat::WindowFrame::Framed));
  // The client origin stays at 0,0, so the frame reaches into negative coordinates: 8 pixels on
  // the left, right and bottom, and 31 on top. The outer size is then 1040 x 807.
  EXPECT_EQ(rect, (plat::WindowRect{-8, -31, 1032, 776}));
  const plat::ScreenSize screen = plat::GetScreenSize();
  const int w = rect.Width();
  const int h = rect.Height();
  // Each half is rounded down separately. On a 1920 x 1080 screen this gives x = 960 - 520 = 440
  // and y = 540 - 403 = 137, and adding 1040 and 807 gives the right and bottom edges 1480 and 944
  // expected below.
  const int x = screen.width / 2 - w / 2;
  const int y = screen.height / 2 - h / 2;
  plat::Window* window =
      plat::OpenWindow(className_, "Quillmere!", plat::WindowFrame::Framed, true, x, y, w, h);
  ASSERT_NE(window, nullptr);
  // This test opens its window directly instead of through Open(), so it enters the window in the
  // fixture's list itself.
  opened_.push_back(window);
  EXPECT_EQ(window->ClientRect(), (plat::WindowRect{0, 0, 1024, 768}));
  EXPECT_EQ(window->Rect(), (plat::WindowRect{440, 137, 1480, 944}));
  ASSERT_FALSE(Received().empty());
  EXPECT_EQ(Received().front().type, WindowMessageType::Create) << "Create reaches the procedure first";
  EXPECT_TRUE(window->IsVisible());
  EXPECT_TRUE(window->IsActive());
  EXPECT_EQ(plat::ActiveWindow(), window);
}

// The paint is requested and the quit posted before the two keys, yet both come out after them.
// The order of the queue therefore depends on the kind of message and not just on the order of the
// calls.
TEST_F(HeadlessWindowTest, QueueGivesPostedMessagesThenQuitThenPaint) {
  plat::Window* window = Open();
  ASSERT_NE(window, nullptr);
  // These three come from opening the window. Taking them out here also uses up the first paint,
  // so the one seen at the end stems from InvalidatePaint().
  EXPECT_EQ(Types(Drain()), (std::vector{WindowMessageType::ActivateApp, WindowMessageType::Activate,
                                         WindowMessageType::Paint}));
  window->InvalidatePaint();
  plat::PostQuit(3);
  ASSERT_TRUE(window->Post(WindowMessageType::KeyDown, plat::keys::A));
  ASSERT_TRUE(window->Post(WindowMessageType::SystemKeyUp, plat::keys::B));

  plat::WindowMessage m;
  ASSERT_TRUE(plat::PeekWindowMessage(m));
  EXPECT_EQ(m.type, WindowMessageType::KeyDown);
  EXPECT_EQ(m.value, plat::keys::A);
  EXPECT_EQ(m.window, window);
  ASSERT_TRUE(plat::PeekWindowMessage(m));
  EXPECT_EQ(m.type, WindowMessageType::SystemKeyUp);
  ASSERT_TRUE(plat::PeekWindowMessage(m));
  EXPECT_EQ(m.type, WindowMessageType::Quit);
  // The quit carries the code given to PostQuit in its value. It belongs to the thread's loop and
  // not to a window, hence the null window below.
  EXPECT_EQ(m.value, 3u);
  EXPECT_EQ(m.window, nullptr);
  ASSERT_TRUE(plat::PeekWindowMessage(m));
  EXPECT_EQ(m.type, WindowMessageType::Paint);
  EXPECT_FALSE(plat::PeekWindowMessage(m)) << "a removed paint is validated, the quit is taken";
}

TEST_F(HeadlessWindowTest, CloseEndsTheLoopOneMessagePerTurn) {
  plat::Window* window = Open();
  ASSERT_NE(window, nullptr);
  Drain();
  window->Post(WindowMessageType::KeyDown, plat::keys::Space);
  window->Post(WindowMessageType::Close);
  // The game's loop: one message per turn, an update every turn, until the quit.
  plat::WindowMessage m{};
  int turns = 0;
  // The check on turns makes the loop run at least once, whatever type an empty message starts
  // with.
  while (m.type != WindowMessageType::Quit || turns == 0) {
    if (plat::PeekWindowMessage(m)) {
      plat::TranslateWindowMessage(m);
      plat::DispatchWindowMessage(m);
    }
    // Bounds the loop, so a quit that never arrives fails the test after ten turns instead of
    // hanging it.
    ASSERT_LT(++turns, 10);
  }
  EXPECT_EQ(turns, 3) << "key down, close (destroy + quit request), quit";
  EXPECT_EQ(m.value, 0u);
  EXPECT_TRUE(window->IsDestroyed());
  // The pointer is still used after the window has gone: the object has to outlive its
  // destruction, with Post and Show reporting false from then on.
  EXPECT_FALSE(window->Post(WindowMessageType::Paint));
  EXPECT_FALSE(window->Show(plat::ShowCommand::Normal));
  EXPECT_EQ(plat::ActiveWindow(), nullptr);
}

// The key is queued before the window is destroyed and must not be delivered afterwards. The quit
// survives because it is not tied to a window.
TEST_F(HeadlessWindowTest, MessagesLeftForADestroyedWindowAreDropped) {
  plat::Window* window = Open();
  ASSERT_NE(window, nullptr);
  Drain();
  window->Post(WindowMessageType::KeyDown, plat::keys::A);
  window->Destroy();
  EXPECT_EQ(Types(Drain()), std::vector{WindowMessageType::Quit});
}

TEST_F(HeadlessWindowTest, AltF4AsksToClose) {
  plat::Window* window = Open();
  ASSERT_NE(window, nullptr);
  Drain();
  // Alt is read from the detail bits of the message and not from the keyboard state, so the same
  // key with a detail of 0 does nothing.
  EXPECT_EQ(plat::DefaultWindowProc(window, WindowMessageType::SystemKeyDown, plat::keys::F4, 0), 0);
  EXPECT_TRUE(Drain().empty()) << "F4 without Alt";
  plat::DefaultWindowProc(window, WindowMessageType::SystemKeyDown, plat::keys::F4, plat::kKeyDetailAlt);
  const auto messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  // Alt+F4 only queues a Close. The window stays open until that message is dispatched, which
  // leaves its procedure the chance to handle it differently.
  EXPECT_EQ(messages[0].type, WindowMessageType::Close);
  // A result of 1 tells the caller that the background has been dealt with; the key messages above
  // return 0.
  EXPECT_EQ(plat::DefaultWindowProc(window, WindowMessageType::EraseBackground, 0, 0), 1);
}

TEST_F(HeadlessWindowTest, TranslatedSystemKeyQueuesItsCharacter) {
  plat::Window* window = Open();
  ASSERT_NE(window, nullptr);
  Drain();
  // The character depends on the keys held in the window's input state, while the message only
  // says that Alt is down. The same altA therefore gives 'a' now and 'A' once Shift is held as
  // well.
  window->Input().Key(plat::keys::LeftAlt, true);
  const plat::WindowMessage altA{window, WindowMessageType::SystemKeyDown, plat::keys::A,
                                 plat::kKeyDetailAlt};
  EXPECT_TRUE(plat::TranslateWindowMessage(altA));
  window->Input().Key(plat::keys::LeftShift, true);
  EXPECT_TRUE(plat::TranslateWindowMessage(altA));
  const plat::WindowMessage altF4{window, WindowMessageType::SystemKeyDown, plat::keys::F4,
                                  plat::kKeyDetailAlt};
  EXPECT_FALSE(plat::TranslateWindowMessage(altF4)) << "F4 types nothing";
  const plat::WindowMessage plainKey{window, WindowMessageType::KeyDown, plat::keys::A, 0};
  EXPECT_FALSE(plat::TranslateWindowMessage(plainKey)) << "only system keys are translated";
  const auto messages = Drain();
  // Four translations leave two messages: F4 and the plain key return false and queue nothing.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].type, WindowMessageType::SystemChar);
  EXPECT_EQ(messages[0].value, static_cast<std::uintptr_t>('a'));
  EXPECT_EQ(messages[1].value, static_cast<std::uintptr_t>('A'));
}

TEST_F(HeadlessWindowTest, MinimiseAndRestoreChangeActivation) {
  plat::Window* window = Open();
  ASSERT_NE(window, nullptr);
  Drain();
  EXPECT_TRUE(window->Show(plat::ShowCommand::Minimize));
  EXPECT_TRUE(window->IsMinimized());
  EXPECT_FALSE(window->IsActive());
  auto messages = Drain();
  ASSERT_EQ(Types(messages), (std::vector{WindowMessageType::ActivateApp, WindowMessageType::Activate}));
  // The value of Activate tells the direction: 0 when the window loses activation, 1 when it gains
  // it, as after the restore below.
  EXPECT_EQ(messages[1].value, 0u);

  window->Show(plat::ShowCommand::Restore);
  EXPECT_FALSE(window->IsMinimized());
  EXPECT_TRUE(window->IsActive());
  messages = Drain();
  // Restoring brings a Paint that minimising did not, since the window has to be drawn again.
  ASSERT_EQ(Types(messages), (std::vector{WindowMessageType::ActivateApp, WindowMessageType::Activate,
                                          WindowMessageType::Paint}));
  EXPECT_EQ(messages[1].value, 1u);

  window->Show(plat::ShowCommand::Minimize);
  Drain();
  window->InvalidatePaint();
  EXPECT_TRUE(Drain().empty()) << "a minimised window is not painted";
}

TEST_F(HeadlessWindowTest, UpdateSendsThePendingPaintAtOnce) {
  plat::Window* window = Open(/*visible=*/false);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->IsActive());
  // Show returns whether the window was visible before the call, not whether the call worked, so
  // false is the right answer for a hidden window.
  EXPECT_FALSE(window->Show(plat::ShowCommand::Normal)) << "was hidden";
  // Drops what opening and showing sent to the procedure, so that the single entry expected next
  // can only come from Update().
  Received().clear();
  // Update hands the paint straight to the procedure without going through the queue, and returns
  // whether there was one to send. The second call finds the window already painted.
  EXPECT_TRUE(window->Update());
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0].type, WindowMessageType::Paint);
  EXPECT_FALSE(window->Update()) << "nothing left to paint";
}

TEST_F(HeadlessWindowTest, FullScreenAndBack) {
  plat::Window* window = Open();
  ASSERT_NE(window, nullptr);
  // Full screen the way the game switches: popup style, placed at the origin.
  ASSERT_TRUE(window->SetFrame(plat::WindowFrame::Popup));
  ASSERT_TRUE(
      window->SetPlacement(plat::ZOrder::Topmost, 0, 0, 800, 600, plat::kPlaceNoZOrder | plat::kPlaceShow));
  // A popup of 800 x 600 at the origin counts as full screen. With no frame, its client area
  // equals its outer size.
  EXPECT_TRUE(window->IsFullScreen());
  EXPECT_FALSE(window->IsTopmost()) << "the z-order was to be ignored";
  EXPECT_EQ(window->ClientRect(), (plat::WindowRect{0, 0, 800, 600}));

  ASSERT_TRUE(window->SetFrame(plat::WindowFrame::Framed));
  plat::WindowRect rect{0, 0, 800, 600};
  plat::AdjustWindowRect(&rect, plat::WindowFrame::Framed);
  ASSERT_TRUE(
      window->SetPlacement(plat::ZOrder::Top, 100, 50, rect.Width(), rect.Height(), plat::kPlaceShow));
  EXPECT_FALSE(window->IsFullScreen());
  EXPECT_EQ(window->ClientRect(), (plat::WindowRect{0, 0, 800, 600}));
  // The frame adds 16 to the width and 39 to the height: 100 + 816 = 916 and 50 + 639 = 689.
  EXPECT_EQ(window->Rect(), (plat::WindowRect{100, 50, 916, 689}));
  EXPECT_FALSE(window->SetPlacement(plat::ZOrder::Top, 0, 0, 0, 600, 0)) << "no empty window";
}

// Registering returns 0 on failure. A taken name, an empty name and a null procedure are each
// refused.
TEST_F(HeadlessWindowTest, ClassRulesAndRefusedCreation) {
  EXPECT_EQ(plat::RegisterWindowClass(className_, quill::test::RecordingProc), 0) << "name taken";
  EXPECT_EQ(plat::RegisterWindowClass("", quill::test::RecordingProc), 0);
  EXPECT_EQ(plat::RegisterWindowClass(className_ + "-null", nullptr), 0);
  EXPECT_EQ(plat::OpenWindow(className_ + "-unknown", "x", plat::WindowFrame::Framed, true, 0, 0, 100, 100),
            nullptr);
  EXPECT_EQ(plat::OpenWindow(className_, "x", plat::WindowFrame::Framed, true, 0, 0, 10, 10), nullptr)
      << "smaller than its frame";

  plat::Window* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(plat::UnregisterWindowClass(className_)) << "a window of the class is open";

  const std::string refusing = className_ + "-refuses";
  ASSERT_NE(
      plat::RegisterWindowClass(refusing,
                                [](plat::Window*, WindowMessageType type, std::uintptr_t, std::intptr_t) {
                                  // Only Create is answered with -1, the value that refuses a
                                  // window; every other message gets 0.
                                  return type == WindowMessageType::Create ? std::intptr_t{-1} : 0;
                                }),
      0);
  EXPECT_EQ(plat::OpenWindow(refusing, "x", plat::WindowFrame::Framed, true, 0, 0, 100, 100), nullptr);
  EXPECT_EQ(plat::WindowOpenError(), "the window's procedure refused to create it");
  // Unregistering succeeds only if the refused window no longer counts as an open window of its
  // class.
  EXPECT_TRUE(plat::UnregisterWindowClass(refusing));
}

// A procedure may act on its window while handling Create and still refuse it (or
// destroy it there): nothing of the window may be left behind once OpenWindow fails.
enum class CreateEnding { Refuses, DestroysItself };

// Serves both the failure messages and the test names, so the two agree.
const char* CreateEndingName(CreateEnding ending) {
  return ending == CreateEnding::Refuses ? "Refuses" : "DestroysItself";
}

void PrintTo(CreateEnding ending, std::ostream* os) {
  *os << CreateEndingName(ending);
}

// The fixture is not parameterised itself, so the parameter interface is added as a second base.
class RefusedCreationTest : public HeadlessWindowTest, public ::testing::WithParamInterface<CreateEnding> {};

// Set by the test before it opens the window, because the procedure is given no argument through
// which a test could pass its choice.
CreateEnding g_createEnding = CreateEnding::Refuses;

// Shows the window and queues a message for it before refusing, so that there is an activation and
// a queue entry to undo. In the DestroysItself case it returns 0, the answer that accepts the
// window, so OpenWindow has to notice the destruction by itself.
std::intptr_t BusyCreateProc(plat::Window* window, WindowMessageType type, std::uintptr_t, std::intptr_t) {
  if (type != WindowMessageType::Create) {
    return 0;
  }
  window->Show(plat::ShowCommand::Normal);
  window->Post(WindowMessageType::Paint);
  if (g_createEnding == CreateEnding::DestroysItself) {
    window->Destroy();
    return 0;
  }
  return -1;
}

// A global because a signal handler is a plain function pointer: the lambda that counts here
// cannot capture anything.
int g_outerTermCalls = 0;

TEST_P(RefusedCreationTest, LeavesNothingOfTheWindowBehind) {
  g_createEnding = GetParam();
  struct sigaction outer {};
  struct sigaction saved {};
  outer.sa_handler = [](int) { ++g_outerTermCalls; };
  sigemptyset(&outer.sa_mask);
  // Installed before the first window opens, so the window's own handling takes over from this
  // one. A call counted here later would mean that the failed second window had taken that
  // handling away.
  ASSERT_EQ(sigaction(SIGTERM, &outer, &saved), 0);
  g_outerTermCalls = 0;

  plat::Window* first = Open();
  ASSERT_NE(first, nullptr);
  Drain();

  const std::string busy = className_ + "-busy";
  ASSERT_NE(plat::RegisterWindowClass(busy, BusyCreateProc), 0);
  EXPECT_EQ(plat::OpenWindow(busy, "busy", plat::WindowFrame::Framed, true, 0, 0, 100, 100), nullptr);
  const plat::Window* active = plat::ActiveWindow();
  // Only pointer values are compared. An active window that is neither null nor the first could be
  // the refused one, which must not be dereferenced.
  EXPECT_TRUE(active == nullptr || active == first) << "no active window that is gone";
  for (const plat::WindowMessage& m : Drain()) {
    EXPECT_EQ(m.window, first) << "no message for the refused window";
  }
  EXPECT_EQ(plat::FindWindowInstance(busy, "busy"), nullptr) << "the refused window cannot be found";
  EXPECT_TRUE(plat::UnregisterWindowClass(busy));

  // The first window still turns signals into Close.
  ASSERT_EQ(raise(SIGTERM), 0);
  const auto messages = Drain();
  EXPECT_EQ(g_outerTermCalls, 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, WindowMessageType::Close);
  EXPECT_EQ(messages[0].window, first);
  // Destroyed before the saved action is restored: closing the last window brings back the handler
  // found when it opened, which would otherwise overwrite the restored one.
  first->Destroy();
  sigaction(SIGTERM, &saved, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Endings, RefusedCreationTest,
                         ::testing::Values(CreateEnding::Refuses, CreateEnding::DestroysItself),
                         [](const ::testing::TestParamInfo<CreateEnding>& info) {
                           return std::string(CreateEndingName(info.param));
                         });

// The count starts at 0, and each call returns it after its change of one. Hiding twice needs
// showing twice, and the balanced calls leave the count at 0 for later tests.
TEST_F(HeadlessWindowTest, CursorShowsWhileTheCountIsNotNegative) {
  EXPECT_EQ(plat::ShowMouseCursor(false), -1);
  EXPECT_EQ(plat::ShowMouseCursor(false), -2);
  EXPECT_EQ(plat::ShowMouseCursor(true), -1);
  EXPECT_EQ(plat::ShowMouseCursor(true), 0);
}

class CloseSignalTest : public HeadlessWindowTest, public ::testing::WithParamInterface<int> {};

int g_previousHandlerCalls = 0;

// Follows one signal through both states: with a window open it becomes a Close message and the
// earlier handler is not called; after the window is destroyed the same signal reaches that
// handler again.
TEST_P(CloseSignalTest, SignalArrivesAsCloseAndTheOldHandlerReturns) {
  const int sig = GetParam();
  struct sigaction mine {};
  struct sigaction saved {};
  mine.sa_handler = [](int) { ++g_previousHandlerCalls; };
  sigemptyset(&mine.sa_mask);
  // Has to precede Open(), since the action in place at that time is the one expected back at the
  // end.
  ASSERT_EQ(sigaction(sig, &mine, &saved), 0);
  g_previousHandlerCalls = 0;

  plat::Window* window = Open();
  ASSERT_NE(window, nullptr);
  Drain();
  // raise returns only after the handler has run in this thread, so the Close can be looked for
  // immediately.
  ASSERT_EQ(raise(sig), 0);
  const auto messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, WindowMessageType::Close);
  EXPECT_EQ(messages[0].window, window);
  EXPECT_EQ(g_previousHandlerCalls, 0);

  window->Destroy();
  Drain();
  ASSERT_EQ(raise(sig), 0);
  EXPECT_EQ(g_previousHandlerCalls, 1) << "with no window left the earlier handler is back";
  sigaction(sig, &saved, nullptr);
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, CloseSignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

} // namespace
