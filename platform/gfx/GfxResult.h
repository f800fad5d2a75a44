#pragma once

#include <cstdint>
#include <string_view>

namespace plat::gfx {

// The result of every device, resource and effect call. A failed call carries one of
// these; GfxResultText gives the sentence the game shows in its "D3D Error" boxes.
enum class GfxResult : std::int32_t {
  Ok = 0,
  DeviceLost,       // the device is lost and cannot be reset yet
  DeviceNotReset,   // the device is lost and may be reset now
  InvalidCall,      // a bad argument, or a call the device's current state forbids
  OutOfVideoMemory, // a resource does not fit in graphics memory
  OutOfMemory,      // a system allocation failed
  NotAvailable,     // a format, mode or adapter this device cannot offer
  NotFound,         // a named item (an effect parameter or technique) does not exist
  FileNotFound,     // a file to load is missing
  InvalidData,      // a file's contents are malformed or unsupported
  DriverError,      // the backend failed for a reason of its own
};

constexpr bool Succeeded(GfxResult r) {
  return r == GfxResult::Ok;
}
constexpr bool Failed(GfxResult r) {
  return r != GfxResult::Ok;
}

// A one-sentence description; never empty, also for a value outside the enum.
std::string_view GfxResultText(GfxResult result);

} // namespace plat::gfx
