#pragma once
// The input of fuzz_syncs, shared by the target and its seed writer:
//   u8   reader: bit 0 clear for a dialogue event, set for the environment curves; for a
//        dialogue event bits 1-2 give the argument count it is resolved with, less one
//   the item's body as a bank carries it
// A dialogue event that loads is resolved with arguments taken from its own body: the
// low 16 bits of its first words (the event ID, the argument-group count, the groups).

#include <cstdint>
#include <cstdlib>

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/SndMathTables.h"

namespace quill::fuzz {

// The services a bank load finds running, set up once for the whole run.
struct SyncsFuzzServices {
  SyncsFuzzServices() {
    const SndMemSettings settings{4};
    g_DefaultPoolId = kSndInvalidPoolId;
    if (SND::MemoryMgr::Init(&settings) == SND_Success) {
      g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 8 << 20, 16, kSndPoolMallocMemory, 0);
    }
    // A run without the services would only find faults of its own set-up.
    if (g_DefaultPoolId == kSndInvalidPoolId || SndMathTables::Init(333, 333, 255) != SND_Success) {
      std::abort();
    }
    index.Init();
    g_pIndex = &index;
  }
  ~SyncsFuzzServices() {
    g_pIndex = nullptr;
    index.Term();
    SndMathTables::Term();
    SND::MemoryMgr::Term();
  }
  SyncsFuzzServices(const SyncsFuzzServices&) = delete;
  SyncsFuzzServices& operator=(const SyncsFuzzServices&) = delete;

  CSndIndex index;
};

inline constexpr uint32_t kSyncsFuzzMaxArguments = 4;

inline bool SyncsFuzzIsDialogueEvent(uint8_t reader) {
  return (reader & 1) == 0;
}

inline uint32_t SyncsFuzzArgumentCount(uint8_t reader) {
  return 1 + (reader >> 1) % kSyncsFuzzMaxArguments;
}

inline uint8_t SyncsFuzzDialogueEvent(uint32_t argumentCount) {
  return static_cast<uint8_t>(((argumentCount - 1) % kSyncsFuzzMaxArguments) << 1);
}

inline constexpr uint8_t kSyncsFuzzEnvironmentCurves = 1;

} // namespace quill::fuzz
