#pragma once
// Records that the game hands to the engine's API and that the engine's managers keep.
// Their layout is the API's: positions and environment values are copied from the
// caller's records word for word.

#include <cstdint>

#include "sound/core/SndVector.h"

#include "sound/core/SndTypes.h"

// The game's own 32-bit name for a thing that emits sound.
using SndGameObjectID = uint32_t;
inline constexpr SndGameObjectID kSndAllGameObjects = 0xFFFFFFFF;

// Where an emitter is and where it faces.
struct SndSoundPosition {
  SndVector position;
  SndVector orientation;
};

// How the several positions of one game object combine.
enum MultiPositionType : uint32_t {
  MultiPositionType_SingleSource = 0,
  MultiPositionType_MultiSources = 1,    // the levels of every position add up
  MultiPositionType_MultiDirections = 2, // the loudest position counts
};

// One environment send of a game object; environment ID 0 marks an empty slot.
struct SndEnvironmentValue {
  SndUniqueID environmentID = 0;
  float controlValue = 0.0f;
};

// Six speaker volumes as the game hands them and reads them: of one input channel, or of
// an environment, front left, front right, centre, rear left, rear right, LFE. The voice
// pipeline keeps its own eight-float record (SndSpeakerVolumes) and copies between the two.
struct SndGameSpeakerVolumes {
  float volumes[6] = {};
};

// The engine knows eight listeners, one bit each in a listener mask.
inline constexpr uint32_t kSndMaxListeners = 8;
