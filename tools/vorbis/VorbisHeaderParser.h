#pragma once
// Reads the identification and set-up headers of a reference Vorbis stream into plain
// records, so that the tools can re-pack them in the engine's compact form.

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct VorbisIdHeader {
  int32_t channels = 0;
  uint32_t rate = 0;
  int32_t bitrateNominal = 0;
  uint8_t log2Short = 0;
  uint8_t log2Long = 0;
};

struct VorbisBookRecord {
  uint32_t dimensions = 0;
  uint32_t entries = 0;
  std::vector<uint8_t> lengths; // 0 = unused entry
  uint32_t lookupType = 0;
  uint32_t minimum = 0; // raw float32 form
  uint32_t delta = 0;
  uint32_t valueBits = 0;
  bool sequence = false;
  std::vector<uint32_t> multiplicands;
};

struct VorbisFloorRecord {
  struct Class {
    uint32_t dimensions = 0;
    uint32_t subclassBits = 0;
    uint32_t masterBook = 0;
    int32_t subclassBooks[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  };
  std::vector<uint32_t> partitionClass;
  std::vector<Class> classes;
  uint32_t multiplier = 1;
  uint32_t rangeBits = 0;
  std::vector<uint32_t> x; // the posts after the two implied ones
};

struct VorbisResidueRecord {
  uint32_t type = 0;
  uint32_t begin = 0;
  uint32_t end = 0;
  uint32_t partitionSize = 1;
  uint32_t classifications = 1;
  uint32_t classBook = 0;
  std::vector<uint32_t> cascade;
  std::vector<int32_t> books; // 8 per classification, -1 for none
};

struct VorbisMappingRecord {
  uint32_t submaps = 1;
  std::vector<std::pair<uint32_t, uint32_t>> coupling; // magnitude, angle
  std::vector<uint32_t> mux;
  std::vector<uint32_t> submapFloor;
  std::vector<uint32_t> submapResidue;
};

struct VorbisModeRecord {
  uint32_t blockFlag = 0;
  uint32_t mapping = 0;
};

struct VorbisSetupHeader {
  std::vector<VorbisBookRecord> books;
  std::vector<VorbisFloorRecord> floors;
  std::vector<VorbisResidueRecord> residues;
  std::vector<VorbisMappingRecord> mappings;
  std::vector<VorbisModeRecord> modes;
};

bool ParseVorbisIdHeader(const std::vector<uint8_t>& packet, VorbisIdHeader& id, std::string& error);

// Refuses, with a message, what the engine's container cannot carry: floor type 0.
bool ParseVorbisSetupHeader(const std::vector<uint8_t>& packet, int32_t channels, VorbisSetupHeader& setup,
                            std::string& error);

} // namespace tools
