#pragma once
// The callbacks a game asks for when it posts an event, and what each one is given.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndEngineTypes.h"

// Unscoped on purpose: the game passes these as a set of bits in one word.
enum SndCallbackType : uint32_t {
  SndCallback_EndOfEvent = 0x1,
  SndCallback_EndOfDynamicSequenceItem = 0x2,
  SndCallback_Marker = 0x4,
  SndCallback_Duration = 0x8,
  SndCallback_SpeakerVolumeMatrix = 0x10,
  SndCallback_MusicPlayStarted = 0x80,               // every bit from here up is the music engine's
  SndCallback_EnableGetSourcePlayPosition = 0x10000, // keeps the play position, no callback
};
inline constexpr uint32_t kSndCallbackMusicBits = 0xFF80;    // 0x80 up to the position flag
inline constexpr uint32_t kSndCallbackCallbackBits = 0xFFFF; // below the position flag

// Every callback's information starts with these two.
struct SndCallbackInfo {
  void* pCookie = nullptr;
  SndGameObjectID gameObjID = 0;
};

// End of event, music play started.
struct SndEventCallbackInfo : SndCallbackInfo {
  SndPlayingID playingID = 0;
  SndUniqueID eventID = 0;
};

struct SndDynamicSequenceItemCallbackInfo : SndCallbackInfo {
  SndPlayingID playingID = 0;
  SndUniqueID audioNodeID = 0;
  void* pCustomInfo = nullptr;
};

// A marker of the media, as its source reads it.
struct SndMarker {
  uint32_t identifier = 0;
  uint32_t position = 0; // sample frames
  const char* label = nullptr;
};

struct SndMarkerCallbackInfo : SndEventCallbackInfo {
  uint32_t identifier = 0;
  uint32_t position = 0;
  const char* label = nullptr;
};

struct SndDurationCallbackInfo : SndEventCallbackInfo {
  float duration = 0.0f;          // ms
  float estimatedDuration = 0.0f; // ms
  SndUniqueID audioNodeID = 0;
};

// The voice fills in everything after the header and reads the volumes back once the
// callback returns; the game may change them in place.
struct SndSpeakerVolumeMatrixCallbackInfo : SndEventCallbackInfo {
  SndGameSpeakerVolumes* pVolumesDry = nullptr; // six records, or null
  SndGameSpeakerVolumes* pVolumesWet = nullptr; // six records, or null
  uint32_t channelMask = 0;
  bool hasSends = false;
};

// The music callbacks past "play started": the four meter durations of the segment, in seconds.
struct SndMusicCallbackInfo : SndCallbackInfo {
  SndPlayingID playingID = 0;
  SndCallbackType musicType = SndCallback_MusicPlayStarted;
  float durations[4] = {};
};

using SndCallbackFunc = void (*)(SndCallbackType type, SndCallbackInfo* info);
