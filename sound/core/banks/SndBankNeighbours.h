#pragma once
// STAND-IN until the engine's start-up and its bank manager land: the three services
// of theirs that the chunk loop calls. Dropped when they land; the loop then calls
// theirs in the same places.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndBankObjectList;

// The music engine's reader of the items the core does not read itself: 1 when read,
// 3 when the type is not its own.
using SndExternalBankHandler = SNDRESULT (*)(uint8_t type, uint32_t size, const uint8_t* body,
                                             CSndBankObjectList& objects, SndUniqueID bankID);

// The engine's volume threshold, set when `priority` is not above the one stored.
SNDRESULT SndBankSetVolumeThreshold(float dB, uint32_t priority);
// The bank-name map: the name gets ".bnk"; the first name of an ID stays.
SNDRESULT SndBankSetBankName(SndUniqueID bankID, const char* name);
SndExternalBankHandler SndBankGetExternalBankHandler();

// What tests read and set of the stand-in.
namespace SndBankNeighbours {
void SetExternalBankHandler(SndExternalBankHandler handler);
float GetVolumeThreshold();
uint32_t GetVolumeThresholdPriority();
void SetVolumeThresholdPriority(uint32_t priority);
// The stored name with ".bnk", or null.
const char* GetBankName(SndUniqueID bankID);
void Reset();
} // namespace SndBankNeighbours
