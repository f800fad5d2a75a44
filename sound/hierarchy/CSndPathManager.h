#pragma once
// The owner of every running 3D path, advanced once per audio buffer.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndPathManager {
public:
  // Room for `maxPaths` running paths (the settings' 0 means 255).
  virtual SNDRESULT Init(uint32_t maxPaths) = 0;
  virtual void Term() = 0;
  // Moves every running path to the buffer tick; once per buffer.
  virtual void ProcessPathsList(uint32_t tick) = 0;

protected:
  ~CSndPathManager() = default;
};

// The engine's one path manager; null while the engine is down.
inline CSndPathManager* g_pPathManager = nullptr;
