/*
 * Serialises a filled VorbisMedia: WriteVorbisData lays out the payload, and WriteVorbisMedia
 * wraps it in RIFF chunks after working out the two header fields that depend on that layout.
 */
#include "tools/vorbis/VorbisContainerWriter.h"

#include "platform/system/ByteWriter.h"
#include "tools/media/RiffWriter.h"

namespace tools {

std::vector<uint8_t> WriteVorbisData(const VorbisMedia& media) {
  plat::ByteWriter w;
  for (const VorbisSeekEntry& e : media.seekTable) {
    w.U16(e.frames).U16(e.bytes);
  }
  w.U16(static_cast<uint16_t>(media.setupPacket.size()))
      .Bytes(media.setupPacket.data(), media.setupPacket.size());
  for (const auto& packet : media.packets) {
    w.U16(static_cast<uint16_t>(packet.size())).Bytes(packet.data(), packet.size());
  }
  return w.Take();
}

std::vector<uint8_t> WriteVorbisMedia(const VorbisMedia& media) {
  const std::vector<uint8_t> data = WriteVorbisData(media);
  VorbisMediaFields v = media.vorb;
  v.seekTableSize = static_cast<uint32_t>(media.seekTable.size() * 4);
  // The extra 2 bytes are the set-up packet's size field. Ten seek entries and a 300-byte set-up
  // give a table of 40 bytes and an offset of 342, where the first audio packet's own size field
  // begins.
  v.firstAudioPacketOffset = v.seekTableSize + 2 + static_cast<uint32_t>(media.setupPacket.size());

  RiffWriter riff;
  WriteFmtChunk(riff, {kVorbisFormatTag, media.channels, media.rate, media.averageBytesPerSecond,
                       static_cast<uint16_t>(2 * media.channels), 16, media.channelMask});
  WriteCueChunks(riff, media.cues, media.rate);
  plat::ByteWriter w;
  // Written field by field, so no struct padding gets in; the order and widths here are the
  // chunk's layout, 42 bytes in all.
  w.U32(v.totalFrames).U32(v.loopStartPacketOffset).U32(v.loopEndPacketOffset);
  w.U16(v.loopBeginExtra).U16(v.loopEndExtra).U32(v.seekTableSize).U32(v.firstAudioPacketOffset);
  w.U16(v.largestPacket).U16(v.lastGranuleExtra).U32(v.arenaSize).U32(v.reserved).U32(v.setupKey);
  w.U8(v.log2Short).U8(v.log2Long);
  riff.Chunk("vorb", w);
  riff.Chunk("data", data);
  return riff.Finish();
}

} // namespace tools
