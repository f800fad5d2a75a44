/*
 * Feeds key, button and movement events into a headless window and checks what the devices
 * attached to it report. Events go in through the window's Input() feed and come out in two ways:
 * as buffered records from GetData(), which Read() wraps, and as a snapshot from GetState(). The
 * tests cover order, overflow, peeking and flushing, the summing of mouse movement, and loss of
 * the device when its window is deactivated or destroyed. A device must be given a format and a
 * window before it can be acquired.
 */
#include "platform/input/InputSystem.h"
#include "platform/input/KeyCodes.h"
#include "support/platform/WindowFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using plat::InputDevice;
using plat::InputDeviceKind;
using plat::InputRecord;
using plat::InputResult;

// A window with a keyboard and a mouse set up the way the game sets them up: exclusive,
// foreground, 10 buffered records, acquired.
class InputDeviceTest : public quill::test::HeadlessWindowTest {
protected:
  // The window has to exist before Make() runs, since each device is tied to it. A failed ASSERT
  // here keeps the test body from running.
  void SetUp() override {
    HeadlessWindowTest::SetUp();
    window_ = Open();
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(plat::CreateInputSystem(&input_), InputResult::Ok);
    keyboard_ = Make(InputDeviceKind::Keyboard);
    mouse_ = Make(InputDeviceKind::Mouse);
  }
  // The devices go before the base class takes down its part of the fixture, so none of them is
  // left attached to a window at that point.
  void TearDown() override {
    keyboard_.reset();
    mouse_.reset();
    HeadlessWindowTest::TearDown();
  }

  // The order matters: Acquire() is refused without a format and a window, and SetBufferSize() is
  // refused once the device is acquired.
  std::unique_ptr<InputDevice> Make(InputDeviceKind kind) {
    std::unique_ptr<InputDevice> device;
    EXPECT_EQ(input_->CreateDevice(kind, &device), InputResult::Ok);
    EXPECT_EQ(device->SetDataFormat(kind), InputResult::Ok);
    EXPECT_EQ(device->SetCooperativeLevel(window_, plat::kInputExclusive | plat::kInputForeground),
              InputResult::Ok);
    EXPECT_EQ(device->SetBufferSize(10), InputResult::Ok);
    EXPECT_EQ(device->Acquire(), InputResult::Ok);
    return device;
  }

  // GetData() takes the capacity in `count` and gives back the number of records, so the vector is
  // cut to what arrived. The default of 10 equals the buffer size, and one read empties a full
  // buffer.
  static std::vector<InputRecord> Read(InputDevice& device, InputResult* result = nullptr,
                                       std::uint32_t max = 10) {
    std::vector<InputRecord> records(max);
    std::uint32_t count = max;
    const InputResult r = device.GetData(records.data(), count);
    if (result != nullptr) {
      *result = r;
    }
    records.resize(count);
    return records;
  }

  plat::Window* window_ = nullptr;
  std::unique_ptr<plat::InputSystem> input_;
  std::unique_ptr<InputDevice> keyboard_;
  std::unique_ptr<InputDevice> mouse_;
};

TEST_F(InputDeviceTest, KeyboardBuffersEventsInOrderAndKnowsWhatIsHeld) {
  plat::InputFeed& feed = window_->Input();
  feed.Key(plat::keys::A, true);
  feed.Key(plat::keys::A, true); // the system's key repeat: not an event
  feed.Key(plat::keys::Up, true);
  feed.Key(plat::keys::A, false);

  InputResult result{};
  const auto records = Read(*keyboard_, &result);
  EXPECT_EQ(result, InputResult::Ok);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].offset, plat::keys::A);
  EXPECT_TRUE(plat::IsPressData(records[0].data));
  // Up is compared as a plain number, which ties the constant to the value that records carry.
  EXPECT_EQ(records[1].offset, 0xC8u);
  EXPECT_EQ(records[2].offset, plat::keys::A);
  EXPECT_FALSE(plat::IsPressData(records[2].data));
  EXPECT_LT(records[0].sequence, records[1].sequence);
  EXPECT_LT(records[1].sequence, records[2].sequence);

  std::uint8_t keys[256];
  // The snapshot does not depend on the buffer: the records were already taken, yet Up still reads
  // as held and A as released.
  ASSERT_EQ(keyboard_->GetState(sizeof keys, keys), InputResult::Ok);
  EXPECT_EQ(keys[plat::keys::Up], 0x80);
  EXPECT_EQ(keys[plat::keys::A], 0);
  EXPECT_TRUE(Read(*keyboard_).empty()) << "a read takes what it returns";
}

TEST_F(InputDeviceTest, OverflowIsReportedOnceAndKeepsTheOldestEvents) {
  struct Case {
    int presses;
    InputResult first;
    std::size_t records;
  };
  // Ten events just fill the buffer, and the eleventh is the first to be lost.
  for (const Case c :
       {Case{9, InputResult::Ok, 9}, Case{10, InputResult::Ok, 10}, Case{11, InputResult::BufferOverflow, 10},
        Case{30, InputResult::BufferOverflow, 10}}) {
    for (int i = 0; i < c.presses; ++i) {
      // Even steps press a key and odd steps release it, moving to the next code every two steps
      // and back to Q after ten keys. Each event thus changes a key's state, and none is dropped
      // as a repeat.
      window_->Input().Key(static_cast<std::uint8_t>(plat::keys::Q + (i / 2) % 10), i % 2 == 0);
    }
    InputResult result{};
    const auto records = Read(*keyboard_, &result);
    EXPECT_EQ(result, c.first) << c.presses << " events";
    ASSERT_EQ(records.size(), c.records) << c.presses << " events";
    // With 11 events, dropping the oldest would leave the release of Q at the front, so this press
    // shows that the newest was lost.
    EXPECT_EQ(records[0].offset, plat::keys::Q);
    EXPECT_TRUE(plat::IsPressData(records[0].data));
    Read(*keyboard_, &result);
    EXPECT_EQ(result, InputResult::Ok) << "the overflow is told once";
    // An odd count leaves its last key down: nine events end with Q + 4 pressed. Without this
    // release the next case's press of that key would be a repeat, and it would see 9 records
    // instead of 10.
    for (int k = 0; k < 10; ++k) {
      window_->Input().Key(static_cast<std::uint8_t>(plat::keys::Q + k), false);
    }
    // Empties the buffer of any releases recorded just above, so that the next case starts from
    // nothing.
    Read(*keyboard_);
  }
}

TEST_F(InputDeviceTest, PartialReadsPeekAndFlush) {
  for (int i = 0; i < 6; ++i) {
    window_->Input().MouseButton(0, i % 2 == 0);
  }
  std::vector<InputRecord> records(4);
  // Room for four on the way in, the number delivered on the way out.
  std::uint32_t count = 4;
  ASSERT_EQ(mouse_->GetData(records.data(), count, /*peek=*/true), InputResult::Ok);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(Read(*mouse_, nullptr, 4).size(), 4u) << "the peek left them";
  EXPECT_EQ(Read(*mouse_).size(), 2u);

  for (int i = 0; i < 7; ++i) {
    window_->Input().MouseButton(1, i % 2 == 0);
  }
  // `count` was overwritten by the earlier call and must be set again. A null buffer together with
  // this value discards the records without copying them.
  count = plat::kInputAllRecords;
  ASSERT_EQ(mouse_->GetData(nullptr, count), InputResult::Ok);
  EXPECT_EQ(count, 7u) << "the flush reports what it threw away";
  EXPECT_TRUE(Read(*mouse_).empty());
}

TEST_F(InputDeviceTest, MouseRecordsUseTheStateOffsetsAndTheStateSumsMovement) {
  plat::InputFeed& feed = window_->Input();
  // The two moves merge into x = 5 - 8 = -3 and y = 3. The button press closes that sum, so the
  // last move becomes a record of its own, and its zero y gives none.
  feed.MouseMove(5, 0);
  feed.MouseMove(-8, 3);
  feed.MouseWheel(plat::kWheelNotch);
  feed.MouseButton(1, true);
  feed.MouseButton(9, true); // no such button
  feed.MouseMove(2, 0);

  // Movements between button events are one record per axis, their sum.
  const auto records = Read(*mouse_);
  ASSERT_EQ(records.size(), 5u);
  // Offsets into MouseState: x at 0, y at 4, wheel at 8 and the buttons, one byte each, from 12,
  // so button 1 is at 13.
  const std::uint32_t offsets[] = {0, 4, 8, 13, 0};
  const std::int32_t data[] = {-3, 3, 120, 0x80, 2};
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].offset, offsets[i]) << i;
    EXPECT_EQ(static_cast<std::int32_t>(records[i].data), data[i]) << i;
  }

  plat::MouseState state;
  ASSERT_EQ(mouse_->GetState(sizeof state, &state), InputResult::Ok);
  // 5 - 8 + 2 = -1: the snapshot sums all movement, although Read() has already taken the records.
  EXPECT_EQ(state.x, -1);
  EXPECT_EQ(state.y, 3);
  EXPECT_EQ(state.wheel, 120);
  EXPECT_EQ(state.buttons[1], 0x80);
  EXPECT_EQ(state.buttons[0], 0);
  ASSERT_EQ(mouse_->GetState(sizeof state, &state), InputResult::Ok);
  EXPECT_EQ(state.x, 0) << "movement is counted from the previous read";
  EXPECT_EQ(state.buttons[1], 0x80) << "buttons stay as they are";
}

TEST_F(InputDeviceTest, GoingToTheBackLosesForegroundDevicesUntilReacquired) {
  // This press is still unread when the window loses activation; the read below reports the loss.
  window_->Input().Key(plat::keys::W, true);
  window_->SetActivation(false);
  InputResult result{};
  Read(*keyboard_, &result);
  EXPECT_EQ(result, InputResult::InputLost);
  std::uint8_t keys[256];
  EXPECT_EQ(keyboard_->GetState(sizeof keys, keys), InputResult::InputLost);
  // Acquiring again has to wait until the window is back in front.
  EXPECT_EQ(keyboard_->Acquire(), InputResult::NotForeground);

  window_->Input().Key(plat::keys::E, true); // while away: nobody hears it
  window_->SetActivation(true);
  ASSERT_EQ(keyboard_->Acquire(), InputResult::Ok);
  ASSERT_EQ(keyboard_->GetState(sizeof keys, keys), InputResult::Ok);
  EXPECT_EQ(keys[plat::keys::W], 0) << "keys held when the window went away are let go";
  // Neither the W press from before the loss nor the E press made while away turns up after
  // reacquiring.
  EXPECT_TRUE(Read(*keyboard_).empty());

  // A background device keeps reading.
  std::unique_ptr<InputDevice> background;
  // The fixture's own devices are foreground ones, so this needs a second keyboard on the same
  // window.
  ASSERT_EQ(input_->CreateDevice(InputDeviceKind::Keyboard, &background), InputResult::Ok);
  background->SetDataFormat(InputDeviceKind::Keyboard);
  background->SetCooperativeLevel(window_, plat::kInputNonExclusive | plat::kInputBackground);
  background->SetBufferSize(10);
  ASSERT_EQ(background->Acquire(), InputResult::Ok);
  window_->SetActivation(false);
  window_->Input().Key(plat::keys::R, true);
  EXPECT_EQ(Read(*background).size(), 1u);
}

TEST_F(InputDeviceTest, RefusesWhatItIsNotSetUpFor) {
  // Made by hand instead of with Make(), so that each missing step can be met in turn.
  std::unique_ptr<InputDevice> device;
  ASSERT_EQ(input_->CreateDevice(InputDeviceKind::Mouse, &device), InputResult::Ok);
  EXPECT_EQ(device->Acquire(), InputResult::InvalidParam) << "no format, no window";
  // The format has to match the kind the device was created as.
  EXPECT_EQ(device->SetDataFormat(InputDeviceKind::Keyboard), InputResult::InvalidParam);
  ASSERT_EQ(device->SetDataFormat(InputDeviceKind::Mouse), InputResult::Ok);
  // Valid flags name one of exclusive and non-exclusive, and one of foreground and background.
  // These have neither, no foreground or background, both kinds of access, and both foreground and
  // background.
  const std::uint32_t badFlags[] = {0, plat::kInputExclusive,
                                    plat::kInputExclusive | plat::kInputNonExclusive | plat::kInputForeground,
                                    plat::kInputForeground | plat::kInputBackground | plat::kInputExclusive};
  for (const std::uint32_t flags : badFlags) {
    EXPECT_EQ(device->SetCooperativeLevel(window_, flags), InputResult::InvalidParam) << flags;
  }
  EXPECT_EQ(device->SetCooperativeLevel(nullptr, plat::kInputExclusive | plat::kInputForeground),
            InputResult::InvalidParam);
  ASSERT_EQ(device->SetCooperativeLevel(window_, plat::kInputNonExclusive | plat::kInputForeground),
            InputResult::Ok);

  plat::MouseState state;
  EXPECT_EQ(device->GetState(sizeof state, &state), InputResult::NotAcquired);
  window_->Input().MouseButton(0, true);
  ASSERT_EQ(device->Acquire(), InputResult::Ok);
  // The size must match the state's layout; one byte short is refused.
  EXPECT_EQ(device->GetState(sizeof state - 1, &state), InputResult::InvalidParam);
  EXPECT_EQ(device->GetState(sizeof state, nullptr), InputResult::InvalidParam);
  std::uint32_t count = 10;
  EXPECT_EQ(device->GetData(nullptr, count), InputResult::NotBuffered) << "buffer size still 0";
  // The size can change while the device is not acquired, which is why Make() sets it before
  // Acquire().
  EXPECT_EQ(device->SetBufferSize(10), InputResult::InvalidParam) << "while acquired";
  EXPECT_EQ(device->Unacquire(), InputResult::Ok);
  EXPECT_EQ(device->Unacquire(), InputResult::NotAcquired);
}

// The devices are still held by the fixture here, and their calls must return an error after the
// window has gone.
TEST_F(InputDeviceTest, DevicesOutlivingTheirWindowReportItLost) {
  window_->Destroy();
  InputResult result{};
  Read(*keyboard_, &result);
  EXPECT_EQ(result, InputResult::InputLost);
  EXPECT_EQ(keyboard_->Acquire(), InputResult::NotForeground);
}

} // namespace
