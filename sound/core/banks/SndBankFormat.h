#pragma once
// The layout of a sound bank on disk, shared by the bank reader and the tools that
// write banks: chunk tags, the fixed sizes of headers and records, item types.

#include <cstdint>

#include "sound/core/SndSourceStreamType.h"

// A chunk tag is its four ASCII bytes in file order, read as a little-endian word.
constexpr uint32_t SndBankTag(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

inline constexpr uint32_t kSndTagBankHeader = SndBankTag('B', 'K', 'H', 'D');
inline constexpr uint32_t kSndTagGlobalSettings = SndBankTag('S', 'T', 'M', 'G');
inline constexpr uint32_t kSndTagMediaIndex = SndBankTag('D', 'I', 'D', 'X');
inline constexpr uint32_t kSndTagData = SndBankTag('D', 'A', 'T', 'A');
inline constexpr uint32_t kSndTagHierarchy = SndBankTag('H', 'I', 'R', 'C');
inline constexpr uint32_t kSndTagBankNames = SndBankTag('S', 'T', 'I', 'D');
inline constexpr uint32_t kSndTagEnvironments = SndBankTag('E', 'N', 'V', 'S');

// The only bank version the reader takes.
inline constexpr uint32_t kSndBankVersion = 53;

// Tag and body size in front of every chunk.
inline constexpr uint32_t kSndChunkHeaderSize = 8;
// Version, bank ID, a carried word and the feedback flag; a longer body is skipped.
inline constexpr uint32_t kSndBankHeaderSize = 16;
// Media ID, offset in the data chunk, size.
inline constexpr uint32_t kSndMediaIndexEntrySize = 12;
// Type byte and body size in front of every item of the hierarchy chunk.
inline constexpr uint32_t kSndItemHeaderSize = 5;
// {x, y, shape} of a curve in a bank.
inline constexpr uint32_t kSndCurvePointSize = 12;
// Environment curves: obstruction and occlusion, each for volume and low-pass.
inline constexpr uint32_t kSndNumEnvironmentCurves = 4;

// Items of the hierarchy chunk.
enum class SndBankItemType : uint8_t {
  State = 1,
  Sound = 2,
  Action = 3,
  Event = 4,
  RandomSequenceContainer = 5,
  SwitchContainer = 6,
  ActorMixer = 7,
  Bus = 8,
  LayerContainer = 9,
  MusicSegment = 10,
  MusicTrack = 11,
  MusicSwitchContainer = 12,
  MusicRandomSequenceContainer = 13,
  Attenuation = 14,
  DialogueEvent = 15,
  FeedbackBus = 16,
  FeedbackNode = 17,
  FxShareSet = 18,
  FxCustom = 19,
};
inline constexpr uint32_t kSndNumBankItemTypes = 20; // type bytes 0 to 19

// What a load does with the bank's content.
enum class SndBankLoadKind : uint32_t {
  Load = 0,             // the media become the bank's data block
  PrepareAll = 1,       // structure, and the media prepared one by one
  PrepareStructure = 2, // structure only
  PrepareMedia = 3,     // media prepared one by one
};

// Source records: the low 4 bits of the plug-in ID.
inline constexpr uint32_t kSndPluginTypeMask = 0xF;
inline constexpr uint32_t kSndPluginTypeNone = 0;
inline constexpr uint32_t kSndPluginTypeCodec = 1;
inline constexpr uint32_t kSndPluginTypeSource = 2;
inline constexpr uint32_t kSndPluginTypeMotionSource = 5;

// The source record's flags byte.
inline constexpr uint8_t kSndSourceRecordLanguage = 0x1;
inline constexpr uint8_t kSndSourceRecordCarried = 0x2;
