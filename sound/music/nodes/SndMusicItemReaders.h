#pragma once
// The music engine's reader of the bank's music items: segments (type 10), tracks (11),
// music switch containers (12) and music random/sequence containers (13). The music
// engine hands it to the sound engine as its external bank handler.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndUsageSlot;

struct SndMusicItemReaders {
  // The item whole, its 5-byte header (type, size) in front of the body, under the main
  // lock. SND_NotHandled for a type that is not music; else the read's result, the node
  // listed in the bank's objects on success.
  static SNDRESULT ReadItem(const uint8_t* item, CSndUsageSlot* bank, uint32_t size);
};
