#pragma once
// The interactive music engine's public operations: its start and end, which plug it
// into the sound engine, and the position of the segment a music posting plays.

#include <cstdint>

#include "sound/core/SndTypes.h"

struct SndMusicSettings {
  float streamingLookAheadRatio = 1.0f; // scales every music track's look-ahead time
};

// The playing segment of a music posting, in milliseconds.
struct SndSegmentInfo {
  int32_t currentPosition = 0;        // from the entry cue; negative before it
  int32_t preEntryDuration = 0;       // the entry cue's position
  int32_t activeDuration = 0;         // exit cue minus entry cue
  int32_t postExitDuration = 0;       // segment duration minus exit cue
  int32_t remainingLookAheadTime = 0; // of the tracks' streams
};

namespace SND::MusicEngine {

// Writes the defaults.
void GetDefaultInitSettings(SndMusicSettings& settings);
// Makes the music renderer and installs its hooks into the running sound engine; a null
// record means the defaults. 2 when the renderer cannot be made, and while the sound
// engine's Term runs. Once it exists, another call returns 1 and changes nothing. The renderer lives in the
// sound engine's memory: SND::SoundEngine::Term ends the music engine first when it still runs.
SNDRESULT Init(const SndMusicSettings* settings);
// Stops every music posting, waits a bounded time for the audio thread to end them (or,
// with no audio thread running, runs the frames that end them itself), takes the hooks
// out and frees the renderer. Nothing when there is no renderer, on the sound engine's
// own threads (from a callback there), or inside a running Term (from a callback that it
// fires).
void Term();
// 1 with the values of a posting that asked for them (callback flag 0x20000) and still
// plays, else 2. With `extrapolate` the position moves on by the time since the audio
// thread last refreshed it, unless the segment has no duration of 1 ms or more.
SNDRESULT GetPlayingSegmentInfo(SndPlayingID playingID, SndSegmentInfo& info, bool extrapolate = true);

} // namespace SND::MusicEngine
