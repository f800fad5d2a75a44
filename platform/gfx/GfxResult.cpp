/*
 * Turns a result code into a fixed English sentence; the views point at string literals, so they
 * stay valid for the whole run and nobody frees them.
 */
#include "platform/gfx/GfxResult.h"

namespace plat::gfx {

std::string_view GfxResultText(GfxResult result) {
  // Has no default label, so a compiler that warns about unhandled enumerators can point out a new
  // code that lacks a sentence.
  switch (result) {
  case GfxResult::Ok:
    return "The call succeeded.";
  case GfxResult::DeviceLost:
    return "The graphics device was lost and cannot be reset yet.";
  case GfxResult::DeviceNotReset:
    return "The graphics device was lost and can be reset now.";
  case GfxResult::InvalidCall:
    return "Invalid call: an argument is wrong or the device cannot accept this call in its current state.";
  case GfxResult::OutOfVideoMemory:
    return "There is not enough graphics memory for this resource.";
  case GfxResult::OutOfMemory:
    return "There is not enough memory to complete the call.";
  case GfxResult::NotAvailable:
    return "The requested format, mode or adapter is not available on this device.";
  case GfxResult::NotFound:
    return "The named item was not found.";
  case GfxResult::FileNotFound:
    return "The file was not found.";
  case GfxResult::InvalidData:
    return "The file's data is malformed or of an unsupported kind.";
  case GfxResult::DriverError:
    return "The graphics driver reported an internal error.";
  }
  // Reached by a value outside the enum, such as a cast from 99; without it the function would end
  // without returning a value.
  return "Unknown graphics error.";
}

} // namespace plat::gfx
