#pragma once
// The play request that an action, a dynamic sequence or a container hands to a node,
// and that reaches the playback instance the upper renderer makes of it.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndDynamicSequence;
class CSndPlaybackInstanceAware;
class CSndRegisteredObj;
class SndExternalSourceArray;
struct SndContinuousContext;

// Which child each container level chose, top first.
struct SndPlayHistory {
  static constexpr uint32_t kMaxLevels = 32;
  uint32_t depth = 0; // may pass kMaxLevels; the levels beyond are not kept
  uint16_t positions[kMaxLevels] = {};
  uint32_t continuousBits = 0; // bit n: level n plays continuously
};

struct SndPlaybackParams {
  uint32_t continuousKind = 0; // 0 a single play, 1 an item of continuous playback
  // The object that makes the playback instance: the node for a single play.
  CSndPlaybackInstanceAware* pCreator = nullptr;
  CSndRegisteredObj* gameObj = nullptr; // the caller keeps its reference
  // The fade-in.
  uint32_t transitionMs = 0;
  uint32_t curve = 4; // linear
  // The user parameters: the post's custom words, its external sources (one reference
  // held by whoever fills the request, for the request's life) and its playing ID.
  uint32_t customParams[3] = {};
  SndExternalSourceArray* pExternalSources = nullptr;
  SndPlayingID playingID = 0;
  SndPlayHistory playHistory;
  uint32_t startPaused = 0; // 1: the instance starts paused
  uint32_t pauseCount = 0;  // with startPaused, the pauses that hold it (at least one)
  uint32_t frameOffset = 0; // the sample in the first buffer at which the voice starts
  uint32_t delayFrames = 0;
  // A dynamic-sequence item: its sequence, the continuous-play context made for it
  // (handed over to the node's Play), and the continuation ID of a sample-accurate run.
  CSndDynamicSequence* pSequence = nullptr;
  SndContinuousContext* pContinuousContext = nullptr;
  uint32_t continuationID = 0;
  bool motionInstance = false; // made for a motion device
  bool firstPlay = false;      // picks the notification of a refused play
};
