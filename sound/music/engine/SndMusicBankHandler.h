#pragma once
// The bank reader's way to the music items (hierarchy item types 10 to 13): the music
// renderer's bank handler hands each item to the reader the music nodes install.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndUsageSlot;

// Reads one item whole (its type byte and size in front of the body); 3 for a type it
// does not read.
using SndMusicItemReader = SNDRESULT (*)(const uint8_t* item, CSndUsageSlot* bank, uint32_t size);

// Null takes the reader out: every item is then left to the bank reader (3).
void SndSetMusicItemReader(SndMusicItemReader reader);
SNDRESULT SndReadMusicBankItem(const uint8_t* item, CSndUsageSlot* bank, uint32_t size);
