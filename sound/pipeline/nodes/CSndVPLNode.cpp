/*
 * Frees only a buffer's marker list, leaving its samples alone; once cleared, a repeated call
 * frees nothing.
 */
#include "sound/pipeline/nodes/CSndVPLNode.h"

#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/SndAudioBuffer.h"

void CSndVPLNode::FreeOwnBuffer(SndAudioBuffer& buffer) {
  if (buffer.markers != nullptr) {
    SND::MemoryMgr::Free(g_LEngineDefaultPoolId, buffer.markers);
  }
  buffer.markers = nullptr;
  buffer.markerCount = 0;
}
