#pragma once

#include "platform/input/InputDevice.h"
#include "platform/input/InputRecord.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace plat {
class InputSystem;
class InputWindow;
} // namespace plat

// A keyboard or a mouse of the input manager: the platform device (null when it could
// not be set up) and the buffered records of the current frame.
class CDIDevice {
public:
  // The device keeps at most this many events between two reads; one read takes them all.
  static constexpr std::uint32_t kBufferedRecords = 10;

  // Unacquires and releases the device.
  virtual ~CDIDevice();
  CDIDevice(const CDIDevice&) = delete;
  CDIDevice& operator=(const CDIDevice&) = delete;

  // Reads the immediate state; a failed read re-acquires once and reads again.
  virtual bool Poll() = 0;
  // Takes the frame's records from the device's buffer; a failed read re-acquires once
  // and reads again. False without a device or when the frame got no records.
  virtual bool ReadBuffered();
  // False without a device, else whether the device took (or gave up) the input.
  virtual bool Acquire();
  virtual bool Unacquire();

  // Drops the frame's records and empties the device's buffer.
  void Flush();
  // Whether one of the frame's records has this offset (a key code, or a mouse field)
  // and went down / went up.
  bool WasPressed(std::uint32_t offset) const;
  bool WasReleased(std::uint32_t offset) const;

  bool HasDevice() const { return device_ != nullptr; }
  std::span<const plat::InputRecord> Records() const { return {records_.data(), count_}; }

protected:
  CDIDevice() = default;

  // The set-up of a new device: created, its data format, cooperation with the window
  // and buffer size set, then acquired. A device whose set-up fails is released (false).
  // One that cannot be acquired yet (its window in the back) is kept: the reads
  // acquire it.
  bool Create(plat::InputSystem* system, plat::InputDeviceKind kind, plat::InputWindow* window,
              std::uint32_t cooperation);
  // One read of the device's buffer into the records; a failed read leaves none.
  plat::InputResult ReadRecords();
  // The rest of a frame's read after its first attempt.
  bool FinishRead(plat::InputResult first);

  std::unique_ptr<plat::InputDevice> device_;

private:
  std::array<plat::InputRecord, kBufferedRecords> records_{};
  // A frame without records holds none: a count of zeroed records would read as
  // releases of code 0.
  std::uint32_t count_ = 0;
};
