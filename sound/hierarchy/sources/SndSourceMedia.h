#pragma once
// The bank manager's media as sources reach them: a medium's bytes, taken and given
// back, and its preparation. The hierarchy binds the bank manager's calls when it
// registers its bank readers; tests bind stand-ins. Unbound, there are no media:
// nothing is found and nothing can be prepared.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndUsageSlot;

// A source's media as a preparation names them.
struct SndSourceMediaInfo {
  SndUniqueID mediaID = 0;
  uint32_t fileID = 0; // the bank whose file holds them
  uint32_t offset = 0; // in that file
  uint32_t size = 0;
  uint32_t flags = 0; // the source's flag word
};

struct SndSourceMediaCalls {
  // The bytes with one reference taken and, for the data of a loaded bank, the bank's
  // usage slot (null otherwise); null when there are none.
  const uint8_t* (*getMedia)(SndUniqueID mediaID, uint32_t& size, CSndUsageSlot*& slot) = nullptr;
  void (*releaseMedia)(SndUniqueID mediaID) = nullptr;
  // Counted: each preparation is undone by one unpreparation.
  SNDRESULT (*prepareMedia)(const SndSourceMediaInfo& media) = nullptr;
  void (*unprepareMedia)(SndUniqueID mediaID) = nullptr;
};

// Kept by pointer; null unbinds. Bound before banks load, on the thread that starts the
// engine.
void SndBindSourceMedia(const SndSourceMediaCalls* calls);
const SndSourceMediaCalls* SndGetSourceMedia();
