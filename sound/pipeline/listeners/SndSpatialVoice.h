#pragma once
// What the listeners need of one voice to place it: how it is positioned, where its
// emitter is, which listeners hear it, and its motion block. The voice context fills it
// from its playback instance before each buffer; the listeners read nothing else of the
// instance.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndEngineTypes.h"
#include "sound/pipeline/SndSpeakerVolumes.h"

class CSndAttenuation;
class CSndRegisteredObj;

// Positioning types as the voice reports them.
inline constexpr uint32_t kSndPositioning2D = 1;
inline constexpr uint32_t kSndPositioningUserDefined = 2;
inline constexpr uint32_t kSndPositioningGameDefined = 3;

// The positioning flags the listeners read.
inline constexpr uint8_t kSndSpatialPan = 0x01; // pan by position
inline constexpr uint8_t kSndSpatialListenerRelative =
    0x10; // a user-defined position relative to the listener

// A voice's motion block: per player, what reaches its motion devices.
struct SndFeedbackVolumes {
  static constexpr uint32_t kMaxPlayers = 4;
  static constexpr uint32_t kMaxChannels = 6;

  // Filled by the owner.
  uint8_t playerListener[kMaxPlayers] = {}; // the listener each player hears with
  uint8_t activePlayers = 0;                // bit p: player p has an active device for this voice
  float normalization[kMaxPlayers] = {1.0f, 1.0f, 1.0f, 1.0f};
  float volume = 0.0f;    // dB, the nodes' motion volume
  float busVolume = 0.0f; // dB, what the audio buses already apply
  bool keepPrevious = false;

  // Written by the listeners.
  float level[kMaxPlayers] = {}; // dB
  SndSpeakerVolumes current[kMaxPlayers][kMaxChannels];
  SndSpeakerVolumes previous[kMaxPlayers][kMaxChannels];
  bool belowThreshold = true;

  // Every player silent: levels at the silent level, records at 0.
  void ResetToSilence();
  // Current records into the previous ones, every player and channel.
  void StorePrevious();
};

struct SndSpatialVoice {
  uint32_t positioningType = kSndPositioning2D;
  uint8_t positioningFlags = 0;
  float centre = 0.0f; // the centre speaker's share, 0 to 1
  // Null: no attenuation, every curve reads 0.
  const CSndAttenuation* attenuation = nullptr;
  float coneOutsideVolume = 0.0f; // dB
  float coneLowPass = 0.0f;       // 0 to 100
  // User-defined: the first is the voice's own position and orientation (none: the
  // default one ahead of the listener). Game-defined: the game object's positions.
  const SndSoundPosition* positions = nullptr;
  uint16_t numPositions = 0;
  uint8_t listenerMask = 0;
  // Obstruction, occlusion, dry level, scaling and multi-position mode; null reads as an
  // object with the defaults.
  const CSndRegisteredObj* gameObj = nullptr;
  // A voice that plays a motion node feeds motion devices only.
  bool isFeedbackVoice = false;
  SndFeedbackVolumes* feedback = nullptr;
  float feedbackVolume = 0.0f; // dB, the instance's own motion volume
  // The speaker-volume callback goes to this post when its flags ask for it.
  SndPlayingID playingID = 0;
  uint32_t callbackFlags = 0;
};
