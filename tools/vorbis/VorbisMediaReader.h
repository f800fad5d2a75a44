#pragma once
// Reads the engine's Vorbis media container (VorbisContainerWriter.h) back into its
// records: the "fmt ", "vorb" and "data" chunks, the seek table, the set-up packet and
// the audio packets. Outside data: every size is checked against what is there.

#include <cstdint>
#include <span>
#include <string>

#include "tools/vorbis/VorbisContainerWriter.h"

namespace tools {

// The largest decoder arena a media may ask for: far above any set-up the repack tool
// writes, and a bound on what a damaged header can make a reader allocate.
inline constexpr uint32_t kMaxVorbisArena = 8u << 20;
inline constexpr uint16_t kMaxVorbisMediaChannels = 8;

// False with a message for anything the engine's decoder could not be handed safely: a
// file that is not the engine's Vorbis media, a missing or short chunk, a file cut
// short, sizes that disagree with each other, a packet larger than the header's
// largest.
bool ReadVorbisMedia(std::span<const uint8_t> image, VorbisMedia& media, std::string& error);

} // namespace tools
