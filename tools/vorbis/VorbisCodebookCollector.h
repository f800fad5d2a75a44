#pragma once
// Collects every distinct codebook of the reference encoder's set-ups across its
// quality range, in packed form, and writes them as the engine's static table.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools {

struct VorbisCodebookCollection {
  std::vector<std::vector<uint8_t>> books;           // by ID
  std::map<std::vector<uint8_t>, uint32_t> idOfBook; // packed bytes -> ID
  uint32_t setupsSeen = 0;
};

// What media the table serves, for the tools' messages: the encoder shares the books of
// the set-ups collected below with every rate from 26000 Hz up, not with lower ones.
inline constexpr char kVorbisTableCoverage[] =
    "mono or stereo, 26000 Hz or more, quality -0.1 to 1.0, made by the reference Vorbis encoder";

// Mono and stereo, 44.1 and 48 kHz, qualities -0.1 to 1.0 in steps of 0.1.
bool CollectVorbisCodebooks(VorbisCodebookCollection& collection, std::string& error);

// The C++ source of the table (the .inc the decoder includes).
std::string FormatVorbisCodebookTable(const VorbisCodebookCollection& collection);

} // namespace tools
