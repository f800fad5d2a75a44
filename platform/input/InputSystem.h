#pragma once

#include "platform/input/InputDevice.h"

#include <memory>

namespace plat {

// The input service the game creates once and asks for its keyboard and mouse.
class InputSystem {
public:
  // The one keyboard or the one mouse of the machine, as a new device that is not set
  // up yet. InvalidParam for a null `out`.
  InputResult CreateDevice(InputDeviceKind kind, std::unique_ptr<InputDevice>* out);
};

// Ok, with the service in `out`; InvalidParam for a null `out`.
InputResult CreateInputSystem(std::unique_ptr<InputSystem>* out);

} // namespace plat
