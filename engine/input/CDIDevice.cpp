/*
 * Sets up one input device and reads its buffered events into a fixed array, once per frame.
 * Create must succeed before reads can deliver anything; ReadBuffered then replaces the previous
 * frame's records, and WasPressed and WasReleased search them. A failed read goes through Acquire
 * and one more attempt.
 */
#include "engine/input/CDIDevice.h"

#include "platform/input/InputSystem.h"

#include <algorithm>

CDIDevice::~CDIDevice() {
  // Derived parts are already gone here, so an override of Unacquire cannot run; the unique_ptr
  // releases the device afterwards.
  CDIDevice::Unacquire();
}

bool CDIDevice::Create(plat::InputSystem* system, plat::InputDeviceKind kind, plat::InputWindow* window,
                       std::uint32_t cooperation) {
  if (system == nullptr || !plat::Succeeded(system->CreateDevice(kind, &device_)) || device_ == nullptr) {
    device_.reset();
    return false;
  }
  if (device_->SetDataFormat(kind) != plat::InputResult::Ok ||
      device_->SetCooperativeLevel(window, cooperation) != plat::InputResult::Ok ||
      device_->SetBufferSize(kBufferedRecords) != plat::InputResult::Ok) {
    device_.reset();
    return false;
  }
  device_->Acquire();
  return true;
}

plat::InputResult CDIDevice::ReadRecords() {
  records_.fill({});
  // Goes in as the room in the array and comes back as the number of records read.
  count_ = kBufferedRecords;
  const plat::InputResult result = device_->GetData(records_.data(), count_);
  if (!plat::Succeeded(result)) {
    count_ = 0;
  }
  return result;
}

bool CDIDevice::FinishRead(plat::InputResult first) {
  if (plat::Succeeded(first)) {
    return true;
  }
  // A virtual call: for a keyboard it also clears the key state.
  if (!Acquire()) {
    return false;
  }
  return plat::Succeeded(ReadRecords());
}

bool CDIDevice::ReadBuffered() {
  return device_ != nullptr && FinishRead(ReadRecords());
}

bool CDIDevice::Acquire() {
  return device_ != nullptr && device_->Acquire() == plat::InputResult::Ok;
}

bool CDIDevice::Unacquire() {
  return device_ != nullptr && device_->Unacquire() == plat::InputResult::Ok;
}

void CDIDevice::Flush() {
  records_.fill({});
  count_ = 0;
  if (device_ != nullptr) {
    std::uint32_t all = plat::kInputAllRecords;
    device_->GetData(nullptr, all);
  }
}

// A key tapped within one frame leaves two records, so this and WasReleased can both be true.
bool CDIDevice::WasPressed(std::uint32_t offset) const {
  const auto records = Records();
  return std::any_of(records.begin(), records.end(), [offset](const plat::InputRecord& r) {
    return r.offset == offset && plat::IsPressData(r.data);
  });
}

bool CDIDevice::WasReleased(std::uint32_t offset) const {
  const auto records = Records();
  return std::any_of(records.begin(), records.end(), [offset](const plat::InputRecord& r) {
    return r.offset == offset && !plat::IsPressData(r.data);
  });
}
