#pragma once
// Writes the engine's Vorbis media container: a RIFF/WAVE image with "fmt ", the
// markers and loop of WaveMediaWriter.h, "vorb" and "data" chunks, the data holding
// the seek table, the compact set-up packet and the audio packets, each framed by a
// 16-bit size.

#include <cstdint>
#include <vector>

#include "tools/media/WaveMediaWriter.h"

namespace tools {

struct VorbisMediaFields {
  uint32_t totalFrames = 0;
  uint32_t loopStartPacketOffset = 0; // from the end of the seek table
  uint32_t loopEndPacketOffset = 0;
  uint16_t loopBeginExtra = 0;
  uint16_t loopEndExtra = 0;
  uint32_t seekTableSize = 0;
  uint32_t firstAudioPacketOffset = 0; // from the start of the data payload
  uint16_t largestPacket = 0;
  uint16_t lastGranuleExtra = 0;
  uint32_t arenaSize = 0;
  uint32_t reserved = 0;
  uint32_t setupKey = 0;
  uint8_t log2Short = 0;
  uint8_t log2Long = 0;
};

struct VorbisSeekEntry {
  uint16_t frames = 0;
  uint16_t bytes = 0;
};

struct VorbisMedia {
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t averageBytesPerSecond = 0;
  uint32_t channelMask = 0;
  MediaCues cues; // markers and the loop region, in frames
  VorbisMediaFields vorb;
  std::vector<VorbisSeekEntry> seekTable;
  std::vector<uint8_t> setupPacket;
  std::vector<std::vector<uint8_t>> packets;
};

// The data payload alone (seek table, set-up packet, audio packets).
std::vector<uint8_t> WriteVorbisData(const VorbisMedia& media);

// The whole RIFF/WAVE image. The seek table size and first audio packet offset are
// taken from the media's own lists.
std::vector<uint8_t> WriteVorbisMedia(const VorbisMedia& media);

} // namespace tools
