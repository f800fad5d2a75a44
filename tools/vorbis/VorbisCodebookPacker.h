#pragma once
// Packs a reference codebook in the engine's packed codebook format.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vorbis/VorbisHeaderParser.h"

namespace tools {

// False with a message for a book the format cannot carry (lookup type 2, a sequence
// flag, more than 15 dimensions or 16383 entries, codewords over 32 bits).
bool PackVorbisCodebook(const VorbisBookRecord& book, std::vector<uint8_t>& packed, std::string& error);

} // namespace tools
