#pragma once
// The description of one playable source that sound, music-track and feedback-node
// items embed: where its media lie and, for plug-ins, their parameter block.

#include <cstdint>

#include "platform/system/ByteReader.h"
#include "sound/core/SndTypes.h"

// The parsed flag word.
inline constexpr uint32_t kSndSourceLanguageSpecific = 0x1;
inline constexpr uint32_t kSndSourcePrefetch = 0x2;
inline constexpr uint32_t kSndSourceCodec = 0x4;
inline constexpr uint32_t kSndSourceInMemory = 0x8;
inline constexpr uint32_t kSndSourceCarriedBit = 0x100; // the record's flags bit 1, carried only

struct SndSourceRecord {
  SndPluginID pluginID = 0;
  uint32_t streamType = 0;
  SndUniqueID sourceID = 0; // the media ID
  uint32_t fileID = 0;      // streamed: the file; in a bank: the bank that holds the media
  uint32_t offset = 0;      // in the bank's file; not for streamed files
  uint32_t size = 0;
  uint32_t flags = 0;
  // In place in the item body: valid only while the item is read. Readers copy what
  // they keep.
  const uint8_t* params = nullptr;
  uint32_t paramSize = 0;

  // Reads the record at the body's position. 56 when it runs past the item; 2 for a
  // plug-in type the engine does not know or a codec source of an unknown stream type.
  static SNDRESULT LoadSource(plat::ByteReader& body, SndSourceRecord& out);
};
