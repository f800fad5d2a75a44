#include "tools/vorbis/VorbisContainerWriter.h"

#include "platform/system/ByteWriter.h"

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
  v.firstAudioPacketOffset = v.seekTableSize + 2 + static_cast<uint32_t>(media.setupPacket.size());

  plat::ByteWriter w;
  w.FixedString("RIFF", 4).U32(0).FixedString("WAVE", 4);
  w.FixedString("fmt ", 4).U32(24);
  w.U16(0xFFFF).U16(media.channels).U32(media.rate).U32(media.averageBytesPerSecond);
  w.U16(static_cast<uint16_t>(2 * media.channels)).U16(16).U16(6).U16(16).U32(media.channelMask);
  w.FixedString("vorb", 4).U32(42);
  w.U32(v.totalFrames).U32(v.loopStartPacketOffset).U32(v.loopEndPacketOffset);
  w.U16(v.loopBeginExtra).U16(v.loopEndExtra).U32(v.seekTableSize).U32(v.firstAudioPacketOffset);
  w.U16(v.largestPacket).U16(v.lastGranuleExtra).U32(v.arenaSize).U32(v.reserved).U32(v.setupKey);
  w.U8(v.log2Short).U8(v.log2Long);
  w.FixedString("data", 4).U32(static_cast<uint32_t>(data.size())).Bytes(data.data(), data.size());
  if (data.size() % 2 != 0) {
    w.U8(0);
  }
  w.PatchU32(4, static_cast<uint32_t>(w.Size() - 8));
  return w.Take();
}

} // namespace tools
