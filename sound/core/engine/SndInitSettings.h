#pragma once
// The settings the game starts the sound engine with, and the engine's copy of them in
// force while it runs: the switch containers and the upper renderer read it.

#include <cstdint>

#include "sound/core/SndTypes.h"

struct SndInitSettings {
  uint32_t reserved = 0;                                // kept, read by nothing
  uint32_t maxNumPaths = 255;                           // of the path manager
  uint32_t maxNumTransitions = 255;                     // of the transition manager
  uint32_t defaultPoolSize = 0x1000000;                 // bytes; 64 or less means 16 MB
  float defaultMemoryThreshold = 1.0f;                  // ratio of the default pool in use
  uint32_t commandQueueSize = 0x40000;                  // bytes of the message queue
  SndMemPoolId preparedMediaPoolId = kSndInvalidPoolId; // -1: the default pool
  bool prepareSwitchChildrenOnlyWhenListed = false;     // read by switch containers
  uint32_t reservedSize1 = 0x40000;                     // kept, read by nothing
  uint32_t reservedSize2 = 0x10000;                     // kept, read by nothing
};

// A thread the engine starts: a priority as plat::ThreadPriority numbers it, an affinity
// mask (0: none set) and a stack size in bytes.
struct SndThreadProperties {
  int32_t priority = 0;
  uint64_t affinityMask = 0;
  uint32_t stackSize = 0x2000;
};

struct SndPlatformInitSettings {
  void* hWnd = nullptr; // the output device's window; null when the game has none
  SndThreadProperties threadLEngine{1, 0, 0x2000};
  SndThreadProperties threadBankManager{0, 0, 0x2000};
  uint32_t lEngineDefaultPoolSize = 0x1000000;
  float lEngineDefaultPoolRatioThreshold = 1.0f;
  uint16_t numRefillsInVoice = 4; // 1024-frame buffers in the output's ring; below 2 means 4
  uint32_t audioQuality = 0;      // 1: 24000 Hz output, else 48000 Hz
  bool globalFocus = true;        // the output plays on while the window is in the back
  SndThreadProperties threadReserved{1, 0, 0x2000}; // kept with the settings
};

// The copy of the settings in force; start-up writes it while the engine is down.
extern SndInitSettings g_SndInitSettings;
extern SndPlatformInitSettings g_SndPlatformInitSettings;
