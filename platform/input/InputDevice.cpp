#include "platform/input/InputDevice.h"

#include "platform/input/InputFeed.h"
#include "platform/input/InputWindow.h"

#include <algorithm>
#include <cstring>

namespace plat {

InputDevice::~InputDevice() {
  if (acquired_) {
    Unacquire();
  }
  if (feed_ != nullptr) {
    feed_->Detach(this);
  }
}

InputResult InputDevice::SetDataFormat(InputDeviceKind format) {
  if (format != kind_ || acquired_) {
    return InputResult::InvalidParam;
  }
  formatSet_ = true;
  return InputResult::Ok;
}

InputResult InputDevice::SetCooperativeLevel(InputWindow* window, std::uint32_t flags) {
  const bool exclusive = (flags & kInputExclusive) != 0;
  const bool nonExclusive = (flags & kInputNonExclusive) != 0;
  const bool foreground = (flags & kInputForeground) != 0;
  const bool background = (flags & kInputBackground) != 0;
  if (window == nullptr || window->IsDestroyed() || acquired_ || exclusive == nonExclusive ||
      foreground == background) {
    return InputResult::InvalidParam;
  }
  if (feed_ != nullptr) {
    feed_->Detach(this);
  }
  window_ = window;
  feed_ = &window->Input();
  feed_->Attach(this);
  flags_ = flags;
  return InputResult::Ok;
}

InputResult InputDevice::SetBufferSize(std::uint32_t records) {
  if (acquired_) {
    return InputResult::InvalidParam;
  }
  bufferSize_ = records;
  buffer_.clear();
  overflowed_ = false;
  return InputResult::Ok;
}

InputResult InputDevice::Acquire() {
  if (!formatSet_ || feed_ == nullptr) {
    return InputResult::InvalidParam;
  }
  if (acquired_) {
    return InputResult::Ok;
  }
  if ((flags_ & kInputForeground) != 0 && !feed_->Active()) {
    return InputResult::NotForeground;
  }
  acquired_ = true;
  lost_ = false;
  buffer_.clear();
  overflowed_ = false;
  motion_ = MouseState{};
  SetCapture(true);
  return InputResult::Ok;
}

InputResult InputDevice::Unacquire() {
  lost_ = false;
  if (!acquired_) {
    return InputResult::NotAcquired;
  }
  acquired_ = false;
  SetCapture(false);
  return InputResult::Ok;
}

InputResult InputDevice::ReadyToRead() const {
  if (acquired_) {
    return InputResult::Ok;
  }
  return lost_ ? InputResult::InputLost : InputResult::NotAcquired;
}

InputResult InputDevice::GetState(std::uint32_t size, void* data) {
  const std::uint32_t expected = kind_ == InputDeviceKind::Keyboard ? kKeyboardStateSize : sizeof(MouseState);
  if (data == nullptr || size != expected) {
    return InputResult::InvalidParam;
  }
  if (const InputResult ready = ReadyToRead(); ready != InputResult::Ok) {
    return ready;
  }
  if (kind_ == InputDeviceKind::Keyboard) {
    std::memcpy(data, feed_->Keys().data(), kKeyboardStateSize);
    return InputResult::Ok;
  }
  MouseState state = motion_;
  for (std::uint32_t b = 0; b < kMouseButtonCount; ++b) {
    state.buttons[b] = feed_->Button(b);
  }
  std::memcpy(data, &state, sizeof state);
  motion_ = MouseState{};
  return InputResult::Ok;
}

InputResult InputDevice::GetData(InputRecord* records, std::uint32_t& count, bool peek) {
  const std::uint32_t wanted = count;
  count = 0;
  if (const InputResult ready = ReadyToRead(); ready != InputResult::Ok) {
    return ready;
  }
  if (bufferSize_ == 0) {
    return InputResult::NotBuffered;
  }
  const std::uint32_t taken = static_cast<std::uint32_t>(std::min<std::size_t>(wanted, buffer_.size()));
  if (records != nullptr) {
    std::copy_n(buffer_.begin(), taken, records);
  }
  if (!peek) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + taken);
  }
  count = taken;
  const InputResult result = overflowed_ ? InputResult::BufferOverflow : InputResult::Ok;
  if (!peek) {
    overflowed_ = false; // reported once, to the read that takes the records
  }
  return result;
}

namespace {

bool IsMotion(std::uint32_t offset) {
  return offset == kMouseOffsetX || offset == kMouseOffsetY || offset == kMouseOffsetWheel;
}

} // namespace

void InputDevice::Receive(const InputRecord& record) {
  if (!acquired_ || bufferSize_ == 0) {
    return;
  }
  // The system reports a moving mouse many times a frame, more the slower the frame:
  // one record per report would fill the buffer within a frame and drop the button
  // events that follow. Movements since the last button event are one record per axis,
  // the sum of them, so that the buffer loses only button events beyond its size.
  if (kind_ == InputDeviceKind::Mouse && IsMotion(record.offset)) {
    for (auto it = buffer_.rbegin(); it != buffer_.rend() && IsMotion(it->offset); ++it) {
      if (it->offset == record.offset) {
        it->data += record.data; // wrapping, as the state's sums
        it->timeStamp = record.timeStamp;
        return;
      }
    }
  }
  // A full buffer keeps what it holds: the reader learns of the loss from the result.
  if (buffer_.size() >= bufferSize_) {
    overflowed_ = true;
    return;
  }
  buffer_.push_back(record);
}

void InputDevice::AddMotion(std::uint32_t offset, std::int32_t delta) {
  if (!acquired_) {
    return;
  }
  // Wrapping sums: a reader gets the low 32 bits of the movement, never a trap.
  auto add = [delta](std::int32_t& axis) {
    axis = static_cast<std::int32_t>(static_cast<std::uint32_t>(axis) + static_cast<std::uint32_t>(delta));
  };
  if (offset == kMouseOffsetX) {
    add(motion_.x);
  } else if (offset == kMouseOffsetY) {
    add(motion_.y);
  } else if (offset == kMouseOffsetWheel) {
    add(motion_.wheel);
  }
}

void InputDevice::OnDeactivate() {
  if (acquired_ && (flags_ & kInputForeground) != 0) {
    SetCapture(false);
    acquired_ = false;
    lost_ = true;
  }
}

void InputDevice::OnFeedGone() {
  acquired_ = false;
  lost_ = true;
  feed_ = nullptr;
  window_ = nullptr;
}

void InputDevice::SetCapture(bool on) {
  if (kind_ == InputDeviceKind::Mouse && (flags_ & kInputExclusive) != 0 && window_ != nullptr) {
    window_->CaptureMouse(on);
  }
}

} // namespace plat
