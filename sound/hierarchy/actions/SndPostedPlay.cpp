/*
 * Fills a node's play request from a queued record, which is only read; the external sources stay
 * shared through a counted reference.
 */
#include "sound/hierarchy/actions/SndPostedPlay.h"

#include <cstdint>

#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndPlaybackParams.h"

SndExternalSourceArray* SndTakePostedPlay(const SndPendingAction& record, SndPlaybackParams& params) {
  params.gameObj = record.pGameObj;
  for (uint32_t i = 0; i < 3; ++i) {
    params.customParams[i] = record.customParams[i];
  }
  SndExternalSourceArray* const sources = record.pExternalSources;
  // A post without external sources returns null, so the caller must test before releasing.
  if (sources != nullptr) {
    sources->AddRef();
  }
  params.pExternalSources = sources;
  params.playingID = record.playingID;
  params.frameOffset = record.sampleOffset;
  return sources;
}
