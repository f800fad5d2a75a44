#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"

#include "sound/core/memory/MemoryMgr.h"
#include "sound/plugins/CSndPluginMemAlloc.h"

namespace {

SND::ISndPluginMemAlloc* s_override = nullptr;

} // namespace

SND::ISndPluginMemAlloc* SndLEnginePluginAlloc() {
  if (s_override != nullptr) {
    return s_override;
  }
  // The pool is the lower engine's of the moment: it is made again at each start-up.
  static CSndPluginMemAlloc s_allocator;
  s_allocator.SetPoolId(g_LEngineDefaultPoolId);
  return &s_allocator;
}

void SndSetLEnginePluginAlloc(SND::ISndPluginMemAlloc* allocator) {
  s_override = allocator;
}
