#pragma once
// What one voice sends to the motion devices: the motion bus it goes through, its level
// for each player (with the last buffer's, which this one ramps from), the low-pass of
// the audio it sends, and which players' devices it reaches in this buffer. The voice
// keeps it while devices are present and refreshes it every buffer from its instance.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/listeners/SndSpatialVoice.h"

class CSndLPFilter;

struct SndMotionBlock {
  SndFeedbackVolumes volumes;
  // The motion bus of the voice's node; 0 when it names none (a motion voice then goes
  // through the bus set keyed 0).
  SndUniqueID busID = 0;
  // Above 0.1 the audio an ordinary voice sends to motion is low-pass filtered first.
  float lpf = 0.0f;
  uint32_t channelMask = 0;
  uint32_t positioningType = kSndPositioning2D;
  // Bit p: player p's devices get the voice in this buffer.
  uint8_t players = 0;
  // The filter of the audio sent to motion, made at its first need; when it cannot be
  // made the audio goes unfiltered.
  CSndLPFilter* filter = nullptr;
  uint32_t filterMask = 0; // the layout the filter was made for
  bool filterFailed = false;
};

// The filter freed with the block.
void SndDestroyMotionBlock(SndMotionBlock* block);
