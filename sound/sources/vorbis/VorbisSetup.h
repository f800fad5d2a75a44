#pragma once
// The decoded set-up shared by every voice of media with the same set-up key: block
// sizes, modes, mappings, floors, residues and codebooks, all carved from one arena.

#include <cstdint>

#include "sound/sources/vorbis/VorbisArena.h"
#include "sound/sources/vorbis/VorbisCodebook.h"

namespace SND {

// Every refusal of a set-up.
inline constexpr int32_t kVorbisSetupRefused = -133;

// The most posts a floor may have; the synthesis keeps its per-post tables on the stack.
inline constexpr int32_t kVorbisMaxFloorPosts = 65;
inline constexpr int32_t kVorbisMaxChannels = 8;
inline constexpr uint8_t kVorbisNoBook = 255;

struct VorbisMode {
  uint8_t blockFlag;
  uint8_t mapping;
};

struct VorbisSubmap {
  uint8_t floor;
  uint8_t residue;
};

struct VorbisCouplingStep {
  uint8_t magnitude;
  uint8_t angle;
};

struct VorbisMapping {
  int32_t submapCount;
  const uint8_t* channelMux; // submap of each channel; null with one submap
  const VorbisSubmap* submaps;
  int32_t couplingSteps;
  const VorbisCouplingStep* coupling;
};

struct VorbisFloorClass {
  uint8_t dimensions;
  uint8_t subclassBits;
  uint8_t masterBook;
  uint8_t subclassBooks[8]; // kVorbisNoBook for none
};

struct VorbisFloor {
  const VorbisFloorClass* classes;
  const uint8_t* partitionClass;
  const uint16_t* x;
  const uint8_t* xOrder;       // post indices sorted by x
  const uint8_t* lowNeighbour; // indexed by post; posts 0 and 1 unused
  const uint8_t* highNeighbour;
  int32_t partitions;
  int32_t posts;
  int32_t multiplier;
};

struct VorbisResidue {
  uint32_t type;
  const uint8_t* cascade; // one per classification
  const uint8_t* books;   // 8 per classification, kVorbisNoBook for none
  uint32_t begin;
  uint32_t end;
  uint32_t partitionSize;
  uint8_t classifications;
  uint8_t classBook;
  uint8_t stages;
};

struct VorbisCodecSetup {
  int32_t shortBlock;
  int32_t longBlock;
  // The channel count the set-up was unpacked for: its channel multiplex and coupling
  // steps name channels below it, so a voice of any other count must not use it.
  int32_t channels;
  int32_t modeCount;
  int32_t mappingCount;
  int32_t floorCount;
  int32_t residueCount;
  int32_t codebookCount;
  const VorbisMode* modes;
  const VorbisMapping* mappings;
  const VorbisFloor* floors;
  const VorbisResidue* residues;
  const VorbisCodebook* codebooks;
};

// Carves the set-up record from the arena and sets the block sizes from their log2
// values; refuses (kVorbisSetupRefused) sizes the synthesis has no window for.
[[nodiscard]] int32_t VorbisSetupInit(VorbisCodecSetup*& setup, VorbisArena& arena, uint8_t log2Short,
                                      uint8_t log2Long);

// Unpacks the compact set-up packet into the arena. 0, or kVorbisSetupRefused.
[[nodiscard]] int32_t VorbisUnpackSetup(VorbisCodecSetup& setup, int32_t channels, const uint8_t* packet,
                                        uint32_t size, VorbisArena& arena);

// The bytes the set-up's books need for their wider quick tables (VorbisWideTableBytes):
// decoding goes faster with them, and they are not counted in the arena size.
[[nodiscard]] uint32_t VorbisWideTablesBytes(const VorbisCodecSetup& setup);
// Builds them into `memory` (4-byte aligned, VorbisWideTablesBytes of it, to outlive the
// set-up) and points the books at them.
void VorbisWidenQuickTables(VorbisCodecSetup& setup, void* memory);

} // namespace SND
