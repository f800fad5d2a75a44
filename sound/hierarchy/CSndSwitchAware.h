#pragma once
// Whoever plays by a switch: switch containers and music switch containers. Told of
// every switch set for their group, changed or not.

#include <cstdint>

class CSndRegisteredObj;

class CSndSwitchAware {
public:
  // `gameObj` is null for a state group used as a switch.
  virtual void SetSwitch(uint32_t switchID, CSndRegisteredObj* gameObj) = 0;

protected:
  ~CSndSwitchAware() = default;
};
