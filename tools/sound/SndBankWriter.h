#pragma once
// Writes sound banks for fixtures, the sample tree, benchmarks and fuzz seeds: every
// chunk the bank reader parses, in any order and as often as asked, in memory or to a
// file, and damaged on request (a cut at any byte, a wrong size in any chunk or item
// header, counts larger than their data).
//
// Items are a type and a body composed by the caller, the object's ID first. Each item
// layout has a body writer of its own beside this one (see SndBankItems.h), so a new
// layout is a new function there and nothing here changes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sound/core/banks/SndBankFormat.h"
#include "tools/sound/SndEnvironmentCurvesWriter.h"

namespace quill::tools {

struct SndBankHeaderDesc {
  uint32_t version = kSndBankVersion;
  uint32_t bankID = 0;
  uint32_t carried = 0; // the third word, which the reader only carries
  uint32_t feedback = 0;
  std::vector<uint8_t> extra; // after the 16 header bytes
};

struct SndStateTransitionDesc {
  uint32_t fromState = 0;
  uint32_t toState = 0;
  uint32_t timeMs = 0;
};

struct SndStateGroupDesc {
  uint32_t groupID = 0;
  uint32_t defaultTimeMs = 0;
  std::vector<SndStateTransitionDesc> transitions;
  uint32_t extraTransitions = 0; // damage: written into the count, not into the data
};

struct SndSwitchPointDesc {
  float x = 0.0f;
  uint32_t switchID = 0; // the y word, read as an integer
  uint32_t shape = 4;
};

struct SndSwitchGroupDesc {
  uint32_t groupID = 0;
  uint32_t rtpcID = 0;
  std::vector<SndSwitchPointDesc> points;
  uint32_t extraPoints = 0;
};

struct SndParamDefaultDesc {
  uint32_t rtpcID = 0;
  float value = 0.0f;
};

struct SndGlobalSettingsDesc {
  float volumeThreshold = -96.3f;
  std::vector<SndStateGroupDesc> stateGroups;
  std::vector<SndSwitchGroupDesc> switchGroups;
  std::vector<SndParamDefaultDesc> paramDefaults;
  uint32_t extraStateGroups = 0;
  uint32_t extraSwitchGroups = 0;
  uint32_t extraParamDefaults = 0;
};

struct SndMediaDesc {
  uint32_t mediaID = 0; // 0 marks an empty index entry
  std::vector<uint8_t> bytes;
  uint32_t gapBefore = 0; // bytes left unused in front of the medium
};

// Where each medium lands in the data chunk.
struct SndMediaLayout {
  struct Entry {
    uint32_t mediaID;
    uint32_t offset;
    uint32_t size;
  };
  std::vector<Entry> index;
  std::vector<uint8_t> data;
};

// Media placed one after another, each at a multiple of `alignment` after its gap.
SndMediaLayout LayOutMedia(const std::vector<SndMediaDesc>& media, uint32_t alignment = 1);

struct SndBankNameDesc {
  uint32_t bankID = 0;
  std::string name; // without ".bnk"; at most 255 bytes
};

struct SndBankNameGroupDesc {
  uint32_t kind = 1;
  std::vector<SndBankNameDesc> names;
  uint32_t extraNames = 0;
};

struct SndBankItemDesc {
  SndBankItemType type = SndBankItemType::State;
  std::vector<uint8_t> body;            // the ID first
  std::optional<uint32_t> declaredSize; // damage: a size other than the body's
  uint8_t rawType = 0;                  // when non-zero, written in place of `type`
};

class SndBankWriter {
public:
  // Each appends one chunk and returns its index among the chunks.
  size_t Header(const SndBankHeaderDesc& header);
  size_t GlobalSettings(const SndGlobalSettingsDesc& settings);
  size_t MediaIndex(const SndMediaLayout& layout);
  size_t MediaData(const SndMediaLayout& layout);
  size_t Hierarchy(const std::vector<SndBankItemDesc>& items, uint32_t extraItems = 0);
  size_t BankNames(const std::vector<SndBankNameGroupDesc>& groups);
  size_t EnvironmentCurves(const std::array<SndEnvCurveDesc, kSndNumEnvironmentCurves>& curves);
  // Any tag, with any body.
  size_t Chunk(uint32_t tag, std::vector<uint8_t> body);

  // Damage: the chunk's header declares `size` in place of its body's size.
  void DeclareChunkSize(size_t chunk, uint32_t size);

  // The whole bank.
  std::vector<uint8_t> Bytes() const;
  // Where the chunk's header starts in Bytes().
  size_t ChunkOffset(size_t chunk) const;
  size_t ChunkCount() const { return m_chunks.size(); }
  // False when the file cannot be written.
  bool WriteFile(const std::filesystem::path& path) const;

private:
  struct ChunkRecord {
    uint32_t tag;
    std::vector<uint8_t> body;
    std::optional<uint32_t> declaredSize;
  };
  std::vector<ChunkRecord> m_chunks;
};

// The first `size` bytes of a bank: a cut at any byte.
std::vector<uint8_t> CutBank(const std::vector<uint8_t>& bank, size_t size);

} // namespace quill::tools
