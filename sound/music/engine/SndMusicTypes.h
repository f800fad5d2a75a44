#pragma once
// The records that pass between the music renderer, its contexts and the music nodes.

#include <cstdint>

#include "sound/core/SndTypes.h"

class SndExternalSourceArray;

// Music runs in frames of this many samples, one per audio buffer.
inline constexpr uint32_t kSndMusicFrameSamples = 1024;

// What a music context answers when none of the music it plays follows a state group:
// it has no say in when a change of the group is applied.
inline constexpr int32_t kSndNoStateWait = INT32_MIN;

// The callback flag of a posting that asks for its music segment's position.
inline constexpr uint32_t kSndCallbackSegmentInfo = 0x20000;

// The user parameters of a posting, as a playback instance or a music tree keeps them.
struct SndPlaybackInstanceUserParams {
  uint32_t customParams[3] = {};
  SndExternalSourceArray* pExternalSources = nullptr; // referenced by whoever keeps the record
  SndPlayingID playingID = 0;
  uint32_t callbackFlags = 0; // those the posting asked for, once known
};

// A context's fade: its time, its curve, and the samples by which its start is delayed.
struct SndMusicCtxFade {
  int32_t timeMs = 0; // 0: none
  uint32_t curve = 4; // linear
  int32_t offset = 0;
};

// The music sync callbacks a posting may ask for.
inline constexpr uint32_t kSndMusicSyncBeat = 0x100;
inline constexpr uint32_t kSndMusicSyncBar = 0x200;
inline constexpr uint32_t kSndMusicSyncEntry = 0x400;
inline constexpr uint32_t kSndMusicSyncExit = 0x800;
inline constexpr uint32_t kSndMusicSyncGrid = 0x1000;
inline constexpr uint32_t kSndMusicSyncUserCue = 0x2000;
inline constexpr uint32_t kSndMusicSyncPoint = 0x4000;
inline constexpr uint32_t kSndMusicSyncBits = 0xFF00;
