#pragma once
// What both Vorbis sources read from their media's header beyond what every source reads.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/sources/vorbis/VorbisContainer.h"

class CSndPlaybackInstance;
struct SndMediaHeader;

// The "vorb" record of Vorbis media: SND_BadMediaHeader for media without one, of another
// tag, of a layout no voice plays, or whose packets do not lie in its "data" payload.
[[nodiscard]] SNDRESULT ReadVorbisHeader(const SndMediaHeader& header, SND::VorbisContainerInfo& info);

// The loop in frames, the whole media when the header gives none: SND_BadMediaHeader
// when a voice that loops has a loop that ends before it starts or past the media's
// frames, or holds no packet.
[[nodiscard]] SNDRESULT SetVorbisLoopFrames(const SND::VorbisContainerInfo& info, bool looping,
                                            uint32_t& loopStart, uint32_t& loopEnd);

// A voice that comes back from virtual at its elapsed time seeks, and needs a seek table.
bool NeedsVorbisSeekTable(const CSndPlaybackInstance& instance);
