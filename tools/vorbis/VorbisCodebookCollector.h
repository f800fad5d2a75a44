#pragma once
// Collects every distinct codebook of the reference encoder's set-ups across its
// quality range, in packed form, and writes them as the engine's static table.

#include <cstddef>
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

// What media the table serves, for the tools' messages. The encoder picks its set-up by
// a band of rates; the rates collected below fall in every band from 8 to 192 kHz, and
// every rate of a band shares the band's books.
inline constexpr char kVorbisTableCoverage[] =
    "mono or stereo, 8000 to 192000 Hz, quality -0.1 to 1.0, made by the reference Vorbis encoder";

// A set-up names its books by a 10-bit ID.
inline constexpr size_t kVorbisMaxCodebooks = 1024;

// Mono and stereo, qualities -0.1 to 1.0 in steps of 0.1: 44.1 and 48 kHz first (their
// IDs are fixed), then 8, 11.025, 16, 22.05, 32, 96 and 192 kHz.
bool CollectVorbisCodebooks(VorbisCodebookCollection& collection, std::string& error);

// The C++ source of the table (the .inc the decoder includes).
std::string FormatVorbisCodebookTable(const VorbisCodebookCollection& collection);

} // namespace tools
