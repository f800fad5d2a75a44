#pragma once
// The voice pipeline's keeper of the motion devices, as the sound hierarchy's motion
// nodes ask it. The pipeline makes it when the first device is added and sets
// g_pFeedbackDeviceMgr; until then the pointer stays null and motion nodes play nothing.

#include <cstdint>

class ISndFeedbackDeviceMgr {
public:
  // A player slot holds the device and the device says it is active.
  virtual bool IsDeviceActive(uint16_t companyID, uint16_t deviceID) = 0;

protected:
  ~ISndFeedbackDeviceMgr() = default;
};

inline ISndFeedbackDeviceMgr* g_pFeedbackDeviceMgr = nullptr;
