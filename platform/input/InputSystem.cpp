/*
 * Creates the input service and its devices on the heap, owned by the caller; success replaces
 * whatever `out` held, and a null `out` allocates nothing.
 */
#include "platform/input/InputSystem.h"

namespace plat {

InputResult InputSystem::CreateDevice(InputDeviceKind kind, std::unique_ptr<InputDevice>* out) {
  if (out == nullptr) {
    return InputResult::InvalidParam;
  }
  *out = std::make_unique<InputDevice>(kind);
  return InputResult::Ok;
}

InputResult CreateInputSystem(std::unique_ptr<InputSystem>* out) {
  if (out == nullptr) {
    return InputResult::InvalidParam;
  }
  *out = std::make_unique<InputSystem>();
  return InputResult::Ok;
}

} // namespace plat
