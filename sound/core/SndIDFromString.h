#pragma once
// The ID of a name: the 32-bit FNV-1 hash (multiply, then exclusive-or, per byte) of its
// bytes with A to Z lower-cased and every other byte as it is. Events, banks, game
// parameters, switches and states are all found by the ID of their name.

#include <string_view>

#include "sound/core/SndTypes.h"

namespace SND::SoundEngine {

// A null name gives 0; an empty one the hash's offset basis, 0x811C9DC5.
SndUniqueID GetIDFromString(const char* name);
// The name in the game's ANSI code page first, one byte per character.
SndUniqueID GetIDFromString(const char16_t* name);

// The same for names that are part of a longer text (a bank name without its extension):
// no terminator is needed, and no copy of the name is made, whatever its length.
SndUniqueID GetIDFromString(std::string_view name);
SndUniqueID GetIDFromString(std::u16string_view name);

} // namespace SND::SoundEngine
