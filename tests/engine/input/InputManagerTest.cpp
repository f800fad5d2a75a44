#include "engine/input/CInputManager.h"
#include "platform/input/KeyCodes.h"
#include "support/platform/WindowFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Mode = CInputManager::BindingMode;

// What the bindings' functions saw: runs per mode in the current frame, and the order
// of the keys whose functions ran.
std::array<int, 4> g_runs{};
std::vector<std::uint8_t> g_order;

template <int ModeNumber> void CountRun() {
  ++g_runs[ModeNumber];
}
template <std::uint8_t Key> void RecordKey() {
  g_order.push_back(Key);
}

// A keyboard and a mouse on a headless window, created the way the game creates them.
class InputManagerTest : public quill::test::HeadlessWindowTest {
protected:
  void SetUp() override {
    HeadlessWindowTest::SetUp();
    window_ = Open();
    ASSERT_NE(window_, nullptr);
    g_runs = {};
    g_order.clear();
  }
  void TearDown() override {
    input_.Shutdown();
    HeadlessWindowTest::TearDown();
  }

  void Create() { ASSERT_TRUE(input_.Create(window_)); }
  plat::InputFeed& Feed() { return window_->Input(); }
  // Runs one frame and answers which modes' functions ran in it.
  std::array<bool, 4> Frame() {
    g_runs = {};
    input_.Update();
    return {g_runs[0] > 0, g_runs[1] > 0, g_runs[2] > 0, g_runs[3] > 0};
  }

  plat::Window* window_ = nullptr;
  CInputManager input_;
};

// One key of each binding mode (A held, S went down, D not held, F went up), and frames
// whose events happen to all four at once.
enum class Step { Down, Up, Reset };

struct ScriptedFrame {
  std::vector<Step> steps;
  std::array<bool, 4> ran; // by mode: held, went down, not held, went up
};

struct KeyScript {
  const char* name;
  std::vector<ScriptedFrame> frames;
};

void PrintTo(const KeyScript& script, std::ostream* out) {
  *out << script.name;
}

class InputBindingScriptTest : public InputManagerTest, public ::testing::WithParamInterface<KeyScript> {};

constexpr std::array<std::uint8_t, 4> kModeKeys = {plat::keys::A, plat::keys::S, plat::keys::D,
                                                   plat::keys::F};

TEST_P(InputBindingScriptTest, EachModeRunsInTheFramesItNames) {
  Create();
  ASSERT_TRUE(input_.AddKeyBinding(kModeKeys[0], Mode::Held, CountRun<0>));
  ASSERT_TRUE(input_.AddKeyBinding(kModeKeys[1], Mode::WentDown, CountRun<1>));
  ASSERT_TRUE(input_.AddKeyBinding(kModeKeys[2], Mode::NotHeld, CountRun<2>));
  ASSERT_TRUE(input_.AddKeyBinding(kModeKeys[3], Mode::WentUp, CountRun<3>));
  int number = 0;
  for (const ScriptedFrame& frame : GetParam().frames) {
    for (const Step step : frame.steps) {
      if (step == Step::Reset) {
        input_.Reset();
        continue;
      }
      for (const std::uint8_t key : kModeKeys) {
        Feed().Key(key, step == Step::Down);
      }
    }
    const std::array<bool, 4> ran = Frame();
    EXPECT_EQ(ran, frame.ran) << "frame " << number;
    ++number;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, InputBindingScriptTest,
    ::testing::Values(KeyScript{"press_and_release_in_one_frame",
                                {{{Step::Down, Step::Up}, {false, true, true, true}}}},
                      KeyScript{"held_across_frames",
                                {{{Step::Down}, {true, true, false, false}},
                                 {{}, {true, false, false, false}},
                                 {{}, {true, false, false, false}},
                                 {{Step::Up}, {false, false, true, true}}}},
                      KeyScript{"untouched", {{{}, {false, false, true, false}}}},
                      KeyScript{"press_before_reset_unseen_after_it",
                                {{{Step::Down, Step::Reset}, {true, false, false, false}}}},
                      KeyScript{"release_before_reset_unseen_after_it",
                                {{{Step::Down}, {true, true, false, false}},
                                 {{Step::Up, Step::Reset}, {false, false, true, false}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputManagerTest, BindingsRunInAscendingKeyOrder) {
  Create();
  ASSERT_TRUE(input_.AddKeyBinding(plat::keys::Z, Mode::NotHeld, RecordKey<plat::keys::Z>));
  ASSERT_TRUE(input_.AddKeyBinding(plat::keys::Up, Mode::NotHeld, RecordKey<plat::keys::Up>));
  ASSERT_TRUE(input_.AddKeyBinding(plat::keys::Escape, Mode::NotHeld, RecordKey<plat::keys::Escape>));
  ASSERT_TRUE(input_.AddKeyBinding(plat::keys::Q, Mode::NotHeld, RecordKey<plat::keys::Q>));
  input_.Update();
  EXPECT_EQ(g_order,
            (std::vector<std::uint8_t>{plat::keys::Escape, plat::keys::Q, plat::keys::Z, plat::keys::Up}));
}

TEST_F(InputManagerTest, AKeyBoundTwiceKeepsItsFirstBinding) {
  Create();
  ASSERT_TRUE(input_.AddKeyBinding(plat::keys::A, Mode::Held, CountRun<0>));
  EXPECT_FALSE(input_.AddKeyBinding(plat::keys::A, Mode::WentDown, CountRun<1>));
  // A binding without a function would only fail when its key is used.
  EXPECT_FALSE(input_.AddKeyBinding(plat::keys::B, Mode::Held, nullptr));
  Feed().Key(plat::keys::A, true);
  Feed().Key(plat::keys::B, true);
  EXPECT_EQ(Frame(), (std::array<bool, 4>{true, false, false, false}));
}

TEST_F(InputManagerTest, ElevenEventsOverflowTheBufferAndCountAsNoPressOrRelease) {
  Create();
  ASSERT_TRUE(input_.AddKeyBinding(plat::keys::S, Mode::Held, CountRun<0>));
  ASSERT_TRUE(input_.AddKeyBinding(plat::keys::A, Mode::WentDown, CountRun<1>));
  ASSERT_TRUE(input_.AddKeyBinding(plat::keys::D, Mode::WentUp, CountRun<3>));
  for (int i = 0; i < 5; ++i) {
    Feed().Key(plat::keys::A, true);
    Feed().Key(plat::keys::A, false);
  }
  Feed().Key(plat::keys::S, true); // the eleventh event
  EXPECT_EQ(Frame(), (std::array<bool, 4>{true, false, false, false}));
  EXPECT_TRUE(input_.Keyboard()->Records().empty());
  EXPECT_FALSE(input_.KeyWentDown(plat::keys::A));
  EXPECT_FALSE(input_.Keyboard()->WasReleased(plat::keys::A));
  EXPECT_FALSE(input_.KeyWentDown(plat::keys::S));
  EXPECT_TRUE(input_.IsKeyDown(plat::keys::S));
  EXPECT_FALSE(input_.IsKeyDown(plat::keys::A));
  // Read once, then clear.
  EXPECT_TRUE(input_.TakeBufferOverflow());
  EXPECT_FALSE(input_.TakeBufferOverflow());

  // The next frame reads normally again.
  Feed().Key(plat::keys::A, true);
  input_.Update();
  EXPECT_TRUE(input_.KeyWentDown(plat::keys::A));
  EXPECT_FALSE(input_.TakeBufferOverflow());
}

TEST_F(InputManagerTest, TheCursorSumsTheMovesUnclampedAndTheDeltaIsTheLastOne) {
  Create();
  Feed().MouseMove(5, 2);
  input_.Update();
  EXPECT_EQ(input_.GetMouseX(), 5);
  EXPECT_EQ(input_.GetMouseDeltaX(), 5);
  Feed().MouseMove(-8, -7);
  input_.Update();
  EXPECT_EQ(input_.GetMouseX(), -3);
  EXPECT_EQ(input_.GetMouseY(), -5);
  EXPECT_EQ(input_.GetMouseDeltaX(), -8);
  input_.Update();
  EXPECT_EQ(input_.GetMouseDeltaX(), 0);
  EXPECT_EQ(input_.GetMouseX(), -3);
}

TEST_F(InputManagerTest, MouseButtonsAreSeenThroughTheirRecordOffsets) {
  Create();
  ASSERT_TRUE(input_.AddMouseButtonBinding(1, Mode::WentDown, CountRun<1>));
  ASSERT_TRUE(input_.AddMouseButtonBinding(0, Mode::NotHeld, CountRun<2>));
  ASSERT_TRUE(input_.AddMouseButtonBinding(2, Mode::Held, CountRun<0>));
  EXPECT_FALSE(input_.AddMouseButtonBinding(8, Mode::Held, CountRun<0>));
  Feed().MouseButton(1, true);
  EXPECT_EQ(Frame(), (std::array<bool, 4>{false, true, true, false}));
  EXPECT_TRUE(input_.MouseButtonPressed(1));
  EXPECT_FALSE(input_.MouseButtonPressed(0));
  ASSERT_EQ(input_.Mouse()->Records().size(), 1u);
  EXPECT_EQ(input_.Mouse()->Records()[0].offset, 13u);
  EXPECT_TRUE(input_.Mouse()->IsButtonDown(1));
  // Held across the next frame: no second press.
  EXPECT_EQ(Frame(), (std::array<bool, 4>{false, false, true, false}));
  EXPECT_FALSE(input_.MouseButtonPressed(1));
  input_.ClearState();
  EXPECT_FALSE(input_.Mouse()->IsButtonDown(1));
}

// Characters: the keys go down in order within one frame.
struct CharacterCase {
  const char* name;
  std::vector<std::uint8_t> keys;
  char held;
  char typed;
};

void PrintTo(const CharacterCase& c, std::ostream* out) {
  *out << c.name;
}

class InputCharacterTest : public InputManagerTest, public ::testing::WithParamInterface<CharacterCase> {};

TEST_P(InputCharacterTest, HeldAndTypedCharactersFollowTheKeysAndShift) {
  Create();
  for (const std::uint8_t key : GetParam().keys) {
    Feed().Key(key, true);
  }
  input_.Update();
  EXPECT_EQ(input_.Keyboard()->GetHeldChar(), GetParam().held);
  EXPECT_EQ(input_.Keyboard()->GetTypedChar(), GetParam().typed);
  // The next frame has no records: nothing typed, the keys still held.
  input_.Update();
  EXPECT_EQ(input_.Keyboard()->GetTypedChar(), 0);
  EXPECT_EQ(input_.Keyboard()->GetHeldChar(), GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputCharacterTest,
    ::testing::Values(CharacterCase{"nothing", {}, 0, 0}, CharacterCase{"a", {plat::keys::A}, 'a', 'a'},
                      CharacterCase{"shift_a", {plat::keys::LeftShift, plat::keys::A}, 'A', 'A'},
                      CharacterCase{"a_then_b_types_b", {plat::keys::A, plat::keys::B}, 'b', 'b'},
                      CharacterCase{"shift_a_then_b_types_b",
                                    {plat::keys::RightShift, plat::keys::A, plat::keys::B},
                                    'B',
                                    'B'},
                      CharacterCase{"shift_alone", {plat::keys::LeftShift}, 0, 0},
                      CharacterCase{"shift_1", {plat::keys::LeftShift, plat::keys::Digit1}, '!', '!'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputManagerTest, EveryQueryIsFalseOrZeroWithoutDevices) {
  ASSERT_TRUE(input_.AddKeyBinding(plat::keys::A, Mode::NotHeld, CountRun<2>));
  ASSERT_TRUE(input_.AddMouseButtonBinding(0, Mode::NotHeld, CountRun<2>));
  Feed().Key(plat::keys::A, true);
  Feed().MouseMove(4, 4);
  Feed().MouseButton(0, true);
  EXPECT_EQ(Frame(), (std::array<bool, 4>{}));
  input_.Reset();
  input_.ClearState();
  EXPECT_EQ(input_.Keyboard(), nullptr);
  EXPECT_EQ(input_.Mouse(), nullptr);
  EXPECT_FALSE(input_.HasKeyboard());
  EXPECT_FALSE(input_.IsKeyDown(plat::keys::A));
  EXPECT_FALSE(input_.KeyWentDown(plat::keys::A));
  EXPECT_FALSE(input_.MouseButtonPressed(0));
  EXPECT_EQ(input_.GetMouseDeltaX(), 0);
  EXPECT_EQ(input_.GetMouseX(), 0);
  EXPECT_EQ(input_.GetMouseY(), 0);
  EXPECT_FALSE(input_.TakeBufferOverflow());
}

TEST_F(InputManagerTest, AShutDownManagerHasNoDevicesAndAnswersNothing) {
  Create();
  Feed().Key(plat::keys::A, true);
  input_.Update();
  ASSERT_TRUE(input_.IsKeyDown(plat::keys::A));
  input_.Shutdown();
  EXPECT_EQ(input_.Keyboard(), nullptr);
  EXPECT_EQ(input_.Mouse(), nullptr);
  EXPECT_FALSE(input_.IsKeyDown(plat::keys::A));
  input_.Shutdown();
}

// Creating a device again keeps the one there is.
TEST_F(InputManagerTest, ASecondKeyboardOrMouseIsRefused) {
  Create();
  CDIKeyboard* const keyboard = input_.Keyboard();
  CDIMouse* const mouse = input_.Mouse();
  EXPECT_FALSE(input_.CreateKeyboard(window_, false));
  EXPECT_FALSE(input_.CreateMouse(window_, false));
  EXPECT_FALSE(input_.Init(window_));
  EXPECT_EQ(input_.Keyboard(), keyboard);
  EXPECT_EQ(input_.Mouse(), mouse);
}

// Devices whose set-up fails: none is kept, and every creation says so.
struct FailedSetUp {
  const char* name;
  bool inputSystem;
  bool nullWindow;
  bool destroyedWindow;
};

void PrintTo(const FailedSetUp& c, std::ostream* out) {
  *out << c.name;
}

class InputFailedSetUpTest : public InputManagerTest, public ::testing::WithParamInterface<FailedSetUp> {};

TEST_P(InputFailedSetUpTest, LeavesNoDevice) {
  const FailedSetUp& c = GetParam();
  if (c.inputSystem) {
    ASSERT_TRUE(input_.CreateInputSystem());
  }
  if (c.destroyedWindow) {
    window_->Destroy();
  }
  plat::InputWindow* const window = c.nullWindow ? nullptr : window_;
  EXPECT_FALSE(input_.Init(window));
  EXPECT_EQ(input_.Keyboard(), nullptr);
  EXPECT_EQ(input_.Mouse(), nullptr);
  EXPECT_FALSE(input_.CreateKeyboard(window, true));
  EXPECT_FALSE(input_.CreateMouse(window, true));
  EXPECT_EQ(input_.Keyboard(), nullptr);
  EXPECT_EQ(input_.Mouse(), nullptr);
  input_.Update();
  EXPECT_FALSE(input_.IsKeyDown(plat::keys::A));
}

INSTANTIATE_TEST_SUITE_P(Cases, InputFailedSetUpTest,
                         ::testing::Values(FailedSetUp{"null_window", true, true, false},
                                           FailedSetUp{"destroyed_window", true, false, true},
                                           FailedSetUp{"no_input_system", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window in the back refuses the acquisition of its foreground devices: they are
// kept, and the first read once it is in front acquires them.
TEST_F(InputManagerTest, ADeviceNotAcquiredAtCreationIsAcquiredByTheReads) {
  window_->SetActivation(false);
  Create();
  ASSERT_NE(input_.Keyboard(), nullptr);
  ASSERT_NE(input_.Mouse(), nullptr);
  window_->SetActivation(true);
  Feed().Key(plat::keys::A, true);
  Feed().MouseButton(0, true);
  input_.Update();
  EXPECT_TRUE(input_.IsKeyDown(plat::keys::A));
  EXPECT_TRUE(input_.Mouse()->IsButtonDown(0));
  Feed().Key(plat::keys::B, true);
  input_.Update();
  EXPECT_TRUE(input_.KeyWentDown(plat::keys::B));
}

// How a frame comes to hold no records: a reset, or a read that fails (the window went
// to the back, so the devices are lost and cannot be acquired again).
struct EmptyFrame {
  const char* name;
  void (*empty)(CInputManager& input, plat::Window& window);
};

void PrintTo(const EmptyFrame& c, std::ostream* out) {
  *out << c.name;
}

class InputEmptyFrameTest : public InputManagerTest, public ::testing::WithParamInterface<EmptyFrame> {};

// Code 0 is no key: a frame without records must not read as ten releases of it.
TEST_P(InputEmptyFrameTest, HoldsNoRecords) {
  Create();
  ASSERT_TRUE(input_.AddKeyBinding(0, Mode::WentUp, CountRun<3>));
  Feed().Key(plat::keys::A, true);
  input_.Update();
  ASSERT_TRUE(input_.KeyWentDown(plat::keys::A));
  g_runs = {};
  GetParam().empty(input_, *window_);
  EXPECT_EQ(g_runs[3], 0);
  EXPECT_TRUE(input_.Keyboard()->Records().empty());
  EXPECT_TRUE(input_.Mouse()->Records().empty());
  EXPECT_FALSE(input_.Keyboard()->WasReleased(0));
  EXPECT_FALSE(input_.Mouse()->WasReleased(0));
  EXPECT_FALSE(input_.KeyWentDown(plat::keys::A));
}

INSTANTIATE_TEST_SUITE_P(Cases, InputEmptyFrameTest,
                         ::testing::Values(EmptyFrame{"after_reset", [](CInputManager& input,
                                                                        plat::Window&) { input.Reset(); }},
                                           EmptyFrame{"after_a_failed_read",
                                                      [](CInputManager& input, plat::Window& window) {
                                                        window.SetActivation(false);
                                                        input.Update();
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the mouse last reported before its window went to the back: each stands in the
// state the frame reads while the window stays there.
struct MouseInTheBack {
  const char* name;
  void (*report)(plat::InputFeed& feed);
};

void PrintTo(const MouseInTheBack& c, std::ostream* out) {
  *out << c.name;
}

class InputMouseInTheBackTest : public InputManagerTest,
                                public ::testing::WithParamInterface<MouseInTheBack> {};

// The hero turns by the frame's movement, the gun aims by it and the wheel steps the
// items: a mouse that cannot be read reports nothing, frame after frame, rather than
// its last report again.
TEST_P(InputMouseInTheBackTest, ReportsNoMovementAndNoButtons) {
  Create();
  GetParam().report(Feed());
  input_.Update();
  const std::int32_t x = input_.GetMouseX();
  const std::int32_t y = input_.GetMouseY();
  window_->SetActivation(false);
  for (int frame = 0; frame < 3; ++frame) {
    input_.Update();
    const plat::MouseState& state = input_.Mouse()->Current();
    EXPECT_EQ(input_.GetMouseDeltaX(), 0) << "frame " << frame;
    EXPECT_EQ(state.y, 0) << "frame " << frame;
    EXPECT_EQ(state.wheel, 0) << "frame " << frame;
    for (std::uint32_t button = 0; button < plat::kMouseButtonCount; ++button) {
      EXPECT_FALSE(input_.Mouse()->IsButtonDown(button)) << "button " << button << ", frame " << frame;
    }
    EXPECT_EQ(input_.GetMouseX(), x) << "frame " << frame;
    EXPECT_EQ(input_.GetMouseY(), y) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputMouseInTheBackTest,
    ::testing::Values(MouseInTheBack{"moved", [](plat::InputFeed& feed) { feed.MouseMove(7, -4); }},
                      MouseInTheBack{"wheel_turned",
                                     [](plat::InputFeed& feed) { feed.MouseWheel(-plat::kWheelNotch); }},
                      MouseInTheBack{"button_held", [](plat::InputFeed& feed) { feed.MouseButton(0, true); }},
                      MouseInTheBack{"dragged",
                                     [](plat::InputFeed& feed) {
                                       feed.MouseButton(0, true);
                                       feed.MouseMove(-12, 3);
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame's button events among the movements a moving mouse reports: a system reports
// motion many times a frame (more, the slower the frame), far beyond the ten records a
// frame holds.
struct ButtonAmongMoves {
  const char* name;
  int movesBefore;
  int movesAfter;
  bool press; // else a release, with the button held from the frame before
  std::uint32_t button;
  bool wheel; // the wheel turns with every move as well
};

void PrintTo(const ButtonAmongMoves& c, std::ostream* out) {
  *out << c.name;
}

class InputButtonAmongMovesTest : public InputManagerTest,
                                  public ::testing::WithParamInterface<ButtonAmongMoves> {};

// A click or a release lost to the movements would leave the gun unfired or a dragged
// slider stuck to the pointer; the movement still sums to where the mouse went.
TEST_P(InputButtonAmongMovesTest, IsSeenAndTheMovementSumsAsBefore) {
  const ButtonAmongMoves& c = GetParam();
  Create();
  if (!c.press) {
    Feed().MouseButton(c.button, true);
    input_.Update();
    ASSERT_TRUE(input_.MouseButtonPressed(c.button));
  }
  const auto move = [&](int moves) {
    for (int i = 0; i < moves; ++i) {
      Feed().MouseMove(3, -1);
      if (c.wheel) {
        Feed().MouseWheel(plat::kWheelNotch);
      }
    }
  };
  move(c.movesBefore);
  Feed().MouseButton(c.button, c.press);
  move(c.movesAfter);
  input_.Update();

  const CDIMouse& mouse = *input_.Mouse();
  const std::uint32_t offset = CDIMouse::kButtonOffset + c.button;
  EXPECT_EQ(mouse.WasPressed(offset), c.press);
  EXPECT_EQ(mouse.WasReleased(offset), !c.press);
  EXPECT_EQ(mouse.IsButtonDown(c.button), c.press);
  const int moves = c.movesBefore + c.movesAfter;
  EXPECT_EQ(input_.GetMouseDeltaX(), 3 * moves);
  EXPECT_EQ(input_.GetMouseY(), -moves);
  EXPECT_EQ(mouse.Current().wheel, c.wheel ? moves * plat::kWheelNotch : 0);
  EXPECT_FALSE(input_.TakeBufferOverflow()) << "the keyboard lost nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputButtonAmongMovesTest,
    ::testing::Values(ButtonAmongMoves{"left_click_after_moves", 12, 0, true, 0, false},
                      ButtonAmongMoves{"right_click_amid_moves", 20, 20, true, 1, false},
                      ButtonAmongMoves{"release_ending_a_drag", 40, 3, false, 0, false},
                      ButtonAmongMoves{"click_amid_moves_and_wheel", 8, 30, true, 2, true},
                      ButtonAmongMoves{"release_after_moves_and_wheel", 200, 0, false, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The game object's view: Create is Init over a new input system, Poll is Update, Flush
// is Reset, Held and Pressed are modes 0 and 1.
TEST_F(InputManagerTest, TheGameDrivesItThroughItsInputService) {
  IGameInput& game = input_;
  ASSERT_TRUE(game.Create(window_));
  EXPECT_TRUE(game.HasKeyboard());
  game.BindKey(plat::keys::Up, IGameInput::BindMode::Held, CountRun<0>);
  game.BindKey(plat::keys::L, IGameInput::BindMode::Pressed, CountRun<1>);
  game.BindKey(plat::keys::L, IGameInput::BindMode::Held, CountRun<2>);
  Feed().Key(plat::keys::Up, true);
  Feed().Key(plat::keys::L, true);
  g_runs = {};
  game.Poll();
  EXPECT_EQ(g_runs, (std::array<int, 4>{1, 1, 0, 0}));
  EXPECT_TRUE(game.IsKeyDown(plat::keys::Up));
  EXPECT_TRUE(game.KeyWentDown(plat::keys::L));
  game.Flush();
  EXPECT_FALSE(game.KeyWentDown(plat::keys::L));
  game.Shutdown();
  EXPECT_FALSE(game.HasKeyboard());
}

} // namespace
