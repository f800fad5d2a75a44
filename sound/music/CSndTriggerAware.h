#pragma once
// Whoever plays on triggers: music contexts registered with the state manager.

#include <cstdint>

class CSndTriggerAware {
public:
  virtual void Trigger(uint32_t triggerID) = 0;

protected:
  ~CSndTriggerAware() = default;
};
