#pragma once

// A holder of device objects that a device reset destroys (the screen passes' quads),
// told by the video manager around the reset: before it the holder gives them up,
// after it the holder makes them anew for the new back buffer.
class IDeviceResetListener {
public:
  virtual void OnLostDevice() = 0;
  virtual void OnResetDevice() = 0;

protected:
  ~IDeviceResetListener() = default;
};
