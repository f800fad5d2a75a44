#pragma once

#include "platform/input/InputRecord.h"

#include <cstdint>
#include <deque>

namespace plat {

class InputFeed;
class InputWindow;

enum class InputDeviceKind { Keyboard, Mouse };

enum class InputResult {
  Ok,
  BufferOverflow, // a success: the records came, but some events were lost before them
  NotAcquired,
  InputLost,     // the device was taken away (its window went to the back) since it was acquired
  NotForeground, // a foreground device cannot be acquired while its window is in the back
  NotBuffered,   // buffered data was asked of a device whose buffer size is 0
  InvalidParam,
};

inline constexpr bool Succeeded(InputResult r) {
  return r == InputResult::Ok || r == InputResult::BufferOverflow;
}

// Cooperation flags: exactly one of exclusive / non-exclusive and one of foreground /
// background.
inline constexpr std::uint32_t kInputExclusive = 0x01;
inline constexpr std::uint32_t kInputNonExclusive = 0x02;
inline constexpr std::uint32_t kInputForeground = 0x04;
inline constexpr std::uint32_t kInputBackground = 0x08;
inline constexpr std::uint32_t kInputNoSystemKey = 0x10; // accepted; the system keys are not ours to disable

// A count that takes every buffered record.
inline constexpr std::uint32_t kInputAllRecords = 0xFFFFFFFF;

// A keyboard or a mouse. Set up in this order: data format, cooperation (which binds it
// to a window and its input), buffer size; then Acquire. While acquired it keeps the
// events of its window in a buffer of the set size (a full buffer drops further events
// and reports the overflow on the next read) and answers its immediate state. The
// mouse's movements between two of its button events are kept as one record per axis
// (their sum, with the first one's sequence and the last one's time).
//
// A foreground device loses its acquisition when its window goes to the back; reads then
// fail with InputLost until it is acquired again, which works once the window is in front.
//
// Main thread only. The window must outlive the device, or the device must be destroyed
// first.
class InputDevice {
public:
  explicit InputDevice(InputDeviceKind kind) : kind_(kind) {}
  ~InputDevice();
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  InputDeviceKind Kind() const { return kind_; }
  // The input of the window it cooperates with; null before SetCooperativeLevel and
  // once the window is gone.
  const InputFeed* Feed() const { return feed_; }

  // InvalidParam when the format is not the device's own kind.
  InputResult SetDataFormat(InputDeviceKind format);
  // InvalidParam for a null window or a contradictory or incomplete set of flags, and
  // while acquired. Exclusive use of the mouse captures the pointer while acquired.
  InputResult SetCooperativeLevel(InputWindow* window, std::uint32_t flags);
  // Records kept between reads; 0 (the default) keeps none. InvalidParam while acquired.
  InputResult SetBufferSize(std::uint32_t records);

  // InvalidParam before the format and the window are set. Acquiring an acquired device
  // is Ok and changes nothing.
  InputResult Acquire();
  // NotAcquired when it was not (after a loss too: the loss already released it).
  InputResult Unacquire();
  bool Acquired() const { return acquired_; }

  // The immediate state: for the keyboard 256 bytes (kKeyboardStateSize), for the mouse
  // a MouseState (20 bytes), whose axes are the movement since the previous call.
  // InvalidParam for any other size or a null buffer.
  InputResult GetState(std::uint32_t size, void* data);

  // Takes up to `count` records, oldest first, and sets `count` to the number taken.
  // With a null `records` they are taken without being copied: a count of
  // kInputAllRecords empties the buffer. `peek` leaves them in the buffer.
  // BufferOverflow once, on the first read after events were dropped.
  InputResult GetData(InputRecord* records, std::uint32_t& count, bool peek = false);

  // For InputFeed: an event of the device's kind.
  void Receive(const InputRecord& record);
  void AddMotion(std::uint32_t offset, std::int32_t delta);
  // The window went to the back (a foreground device is lost) or away altogether.
  void OnDeactivate();
  void OnFeedGone();

private:
  InputResult ReadyToRead() const;
  void SetCapture(bool on);

  const InputDeviceKind kind_;
  bool formatSet_ = false;
  InputWindow* window_ = nullptr;
  InputFeed* feed_ = nullptr;
  std::uint32_t flags_ = 0;
  std::uint32_t bufferSize_ = 0;
  bool acquired_ = false;
  bool lost_ = false;
  bool overflowed_ = false;
  std::deque<InputRecord> buffer_;
  MouseState motion_; // axes summed since the last GetState
};

} // namespace plat
