#pragma once
// The engine's Vorbis media container as its sources read it: the "vorb" record, where
// it puts the packets in the "data" payload (the seek table, the set-up packet, the
// audio packets) and the seek table's look-up.

#include <cstdint>

#include "sound/core/SndTypes.h"

namespace SND {

inline constexpr uint16_t kVorbisFormatTag = 0xFFFF;
inline constexpr uint32_t kVorbisSeekEntryBytes = 4;

struct VorbisContainerInfo {
  uint32_t totalFrames = 0;
  // From the end of the seek table: the loop's first packet, and the end of its last.
  uint32_t loopStartPacketOffset = 0;
  uint32_t loopEndPacketOffset = 0;
  uint16_t loopBeginExtra = 0; // frames dropped after jumping to the loop start
  uint16_t loopEndExtra = 0;   // frames dropped at the loop's end when it goes on
  uint32_t seekTableSize = 0;
  uint32_t firstAudioPacketOffset = 0; // from the data start
  uint16_t largestPacket = 0;
  uint16_t lastGranuleExtra = 0; // frames dropped at the end of the media's last packet
  uint32_t arenaSize = 0;
  uint32_t setupKey = 0;
  uint8_t log2Short = 0;
  uint8_t log2Long = 0;

  static VorbisContainerInfo Read(const uint8_t* vorb);

  // From the data start.
  uint64_t LoopStartOffset() const { return uint64_t{seekTableSize} + loopStartPacketOffset; }
  uint64_t LoopEndOffset() const { return uint64_t{seekTableSize} + loopEndPacketOffset; }
  // SND_BadMediaHeader unless the seek table, the first audio packet and the loop's
  // packets lie in a payload of `dataSize` bytes, in that order.
  [[nodiscard]] SNDRESULT Check(uint32_t dataSize) const;
  // SND_BadMediaHeader unless a set-up packet of `size` bytes after its u16 size ends by
  // the first audio packet.
  [[nodiscard]] SNDRESULT CheckSetupPacket(uint32_t size) const;
};

// The packet to start decoding from for `frame`: `realFrame` is the first frame it
// yields (the one before it primes the decoder), `offset` its place from the data start.
// Frame 0 needs no table. SND_Fail without a table, or for an entry that leads outside
// the packets of a payload of `dataSize` bytes.
[[nodiscard]] SNDRESULT VorbisSeekTableLookup(const uint8_t* table, const VorbisContainerInfo& info,
                                              uint32_t dataSize, uint32_t frame, uint32_t& realFrame,
                                              uint32_t& offset);

} // namespace SND
