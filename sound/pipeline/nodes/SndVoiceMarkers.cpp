/*
 * Moves a buffer's marker list to the playing manager and clears the buffer's fields, so a second
 * call finds nothing to send.
 */
#include "sound/pipeline/nodes/SndVoiceMarkers.h"

#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/nodes/CSndVPLNode.h"

void SndHandOverMarkers(SndAudioBuffer& buffer) {
  if (buffer.markerCount == 0 && buffer.markers == nullptr) {
    return;
  }
  if (g_pPlayingMgr == nullptr) {
    CSndVPLNode::FreeOwnBuffer(buffer);
    return;
  }
  SndBufferMarkerList list{buffer.markers, buffer.markerCount};
  g_pPlayingMgr->NotifyMarkers(list);
  buffer.markers = nullptr;
  buffer.markerCount = 0;
}
