#pragma once
// Where a source finds the media of a bank or prepared media, by media ID: the bank
// manager's media table. Each media handed out holds a reference on its entry and, when
// it lies in a loaded bank, a load reference on that bank's usage slot, both given back
// by ReleaseMedia. Called on the audio thread.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndUsageSlot;

class ISndMediaAccess {
public:
  // The media and its size, or null; `slot` receives the bank that holds it, or null.
  virtual const uint8_t* GetMedia(SndUniqueID mediaID, uint32_t& size, CSndUsageSlot*& slot) = 0;
  virtual void ReleaseMedia(SndUniqueID mediaID, CSndUsageSlot* slot) = 0;

protected:
  ~ISndMediaAccess() = default;
};

// Set while the engine's media can be reached; null otherwise.
extern ISndMediaAccess* g_pSndMediaAccess;
