#pragma once
// The commands of the bank thread's queue, as the API writes them and the bank thread
// carries them out one at a time.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/syncs/CSndStateMgr.h"

// How a command's end is told: the bank (or the event, or 0), the command's result, the
// pool the bank's memory came from (-1 when it means nothing) and the caller's cookie.
// Runs on the bank thread, or on the thread that stops the engine for a command that
// never ran.
using SndBankCallbackFunc = void (*)(SndUniqueID bankID, SNDRESULT result, SndMemPoolId poolId, void* cookie);

enum class SndBankCommand : uint32_t {
  LoadBank = 0,
  UnloadBank = 1,
  PrepareEvents = 2,
  UnprepareEvents = 3,
  PrepareGameSyncs = 4, // prepares or unprepares, as its flag says
  ClearPreparedEvents = 5,
  PrepareBank = 6,
  UnprepareBank = 7,
  UnloadAll = 8,
  Nothing9 = 9,
  ReleaseMedia = 10,
  Nothing11 = 11,
};

// Where a load finds its bank.
enum class SndBankSource : uint32_t {
  ByIdOrName = 0, // by the name the bank-name map holds for the ID, else by ID
  InMemory = 1,
  ById = 2,
};

// A bank's content that a preparation takes.
inline constexpr uint32_t kSndBankContentAll = 1; // any other value: the structure only

// A list of IDs: one travels by value, more in an array of the default pool that the
// command owns and the bank thread frees after use.
struct SndBankIdList {
  uint32_t count;
  SndUniqueID single;
  SndUniqueID* pArray;

  const SndUniqueID* Ids() const { return count == 1 ? &single : pArray; }
};

// The words of each command after the three common ones.
struct SndBankLoadArgs {
  SndBankSource source;
  SndUniqueID bankID;
  SndMemPoolId poolId; // -1: a pool of the bank's own
  const void* memory;
  uint32_t memorySize;
};
struct SndBankUnloadArgs {
  SndUniqueID bankID;
  SndMemPoolId poolId; // the callback of a bank not loaded gets it; a loaded bank's, its own pool
};
struct SndBankGameSyncArgs {
  SndGroupType groupType;
  uint32_t groupID;
  uint8_t prepare; // 0: unprepare
  SndBankIdList values;
};
struct SndBankPrepareArgs {
  SndUniqueID bankID;
  uint32_t content; // PrepareBank
};
struct SndBankMediaArgs {
  SndUniqueID mediaID;
};

struct SndBankQueueItem {
  SndBankCommand command;
  SndBankCallbackFunc callback; // may be null
  void* cookie;
  union {
    SndBankLoadArgs load;          // LoadBank
    SndBankUnloadArgs unload;      // UnloadBank
    SndBankIdList events;          // PrepareEvents, UnprepareEvents
    SndBankGameSyncArgs gameSyncs; // PrepareGameSyncs
    SndBankPrepareArgs bank;       // PrepareBank, UnprepareBank
    SndBankMediaArgs media;        // ReleaseMedia
  };
};
