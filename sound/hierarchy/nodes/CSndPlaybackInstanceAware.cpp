/*
 * Passes a node's request for a playback instance to the upper renderer, with the node itself as
 * owner; without a renderer the result is null.
 */
#include "sound/core/engine/CSndPlaybackInstanceAware.h"

#include "sound/core/engine/ISndUpperRenderer.h"

CSndPlaybackInstance* CSndPlaybackInstanceAware::CreatePlaybackInstance(CSndSource* source,
                                                                        SndPlaybackParams& params,
                                                                        const SndPriorityRecord& priority) {
  if (g_pUpperRenderer == nullptr) {
    return nullptr;
  }
  return g_pUpperRenderer->NewPlaybackInstance(*this, source, params, priority);
}
