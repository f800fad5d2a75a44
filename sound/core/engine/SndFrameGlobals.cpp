/*
 * Holds the engine's shared globals and counts out continuation IDs.
 */
#include "sound/core/engine/SndFrameGlobals.h"

#include "sound/core/engine/ISndHierarchy.h"
#include "sound/core/engine/ISndPipeline.h"

plat::CriticalSection g_SndMainLock;
uint32_t g_SndSequenceNumber = 0;
ISndHierarchy* g_pHierarchy = nullptr;
ISndPipeline* g_pPipeline = nullptr;

uint32_t SndNewContinuationID() {
  static uint32_t s_last = 0;
  // 0xFFFFFFFF wraps to 0, which is skipped for 1.
  if (++s_last == 0) {
    ++s_last;
  }
  return s_last;
}
