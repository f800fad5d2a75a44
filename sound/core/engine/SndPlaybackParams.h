#pragma once
// The play request that the core hands to a node (a dynamic-sequence item, a source
// plug-in). The sound hierarchy's play actions fill the rest of it.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndDynamicSequence;
class CSndRegisteredObj;
class SndExternalSourceArray;
struct SndContinuousContext;

struct SndPlaybackParams {
  CSndRegisteredObj* gameObj = nullptr; // the caller keeps its reference
  SndPlayingID playingID = 0;
  SndExternalSourceArray* pExternalSources = nullptr;
  uint32_t transitionMs = 0;
  uint32_t curve = 4; // linear
  uint32_t delayFrames = 0;
  // A dynamic-sequence item: its sequence, the continuous-play context made for it
  // (handed over to the node's Play), and the continuation ID of a sample-accurate run.
  CSndDynamicSequence* pSequence = nullptr;
  SndContinuousContext* pContinuousContext = nullptr;
  uint32_t continuationID = 0;
};
