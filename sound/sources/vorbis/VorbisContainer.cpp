/*
 * Reads the 42-byte Vorbis header, checks that its offsets are in order and within the data, and
 * finds the packet to start decoding from for a wanted frame. Read itself judges no value; the two
 * checks do that separately. Offsets count from the start of the seek table.
 */
#include "sound/sources/vorbis/VorbisContainer.h"

#include "platform/system/ByteReader.h"

namespace SND {

VorbisContainerInfo VorbisContainerInfo::Read(const uint8_t* vorb) {
  constexpr uint32_t kVorbBytes = 42;
  plat::ByteReader r(vorb, kVorbBytes);
  VorbisContainerInfo info;
  uint32_t reserved = 0;
  r.U32(info.totalFrames);
  r.U32(info.loopStartPacketOffset);
  r.U32(info.loopEndPacketOffset);
  r.U16(info.loopBeginExtra);
  r.U16(info.loopEndExtra);
  r.U32(info.seekTableSize);
  r.U32(info.firstAudioPacketOffset);
  r.U16(info.largestPacket);
  r.U16(info.lastGranuleExtra);
  r.U32(info.arenaSize);
  r.U32(reserved); // carried, never read
  r.U32(info.setupKey);
  r.U8(info.log2Short);
  r.U8(info.log2Long);
  return info;
}

SNDRESULT VorbisContainerInfo::Check(uint32_t dataSize) const {
  // The set-up packet's size field follows the seek table.
  const uint64_t setupEnd = uint64_t{seekTableSize} + 2;
  const bool inOrder = setupEnd <= firstAudioPacketOffset && firstAudioPacketOffset <= dataSize &&
                       LoopStartOffset() >= firstAudioPacketOffset && LoopStartOffset() <= LoopEndOffset() &&
                       LoopEndOffset() <= dataSize;
  return inOrder ? SND_Success : SND_BadMediaHeader;
}

SNDRESULT VorbisContainerInfo::CheckSetupPacket(uint32_t size) const {
  return uint64_t{seekTableSize} + 2 + size <= firstAudioPacketOffset ? SND_Success : SND_BadMediaHeader;
}

SNDRESULT VorbisSeekTableLookup(const uint8_t* table, const VorbisContainerInfo& info, uint32_t dataSize,
                                uint32_t frame, uint32_t& realFrame, uint32_t& offset) {
  realFrame = 0;
  offset = info.firstAudioPacketOffset;
  if (frame == 0) {
    return SND_Success;
  }
  const uint32_t entries = info.seekTableSize / kVorbisSeekEntryBytes;
  if (entries == 0 || table == nullptr) {
    return SND_Fail;
  }
  plat::ByteReader r(table, info.seekTableSize);
  uint64_t frames = 0;
  uint64_t bytes = 0;
  uint32_t passed = 0;
  // Passes whole entries only, so the result is at or before the wanted frame: with entries of
  // 1000 frames each, frame 1500 passes one and gives realFrame 1000.
  for (; passed < entries; ++passed) {
    uint16_t entryFrames = 0;
    uint16_t entryBytes = 0;
    r.U16(entryFrames);
    r.U16(entryBytes);
    if (frames + entryFrames > frame) {
      break;
    }
    frames += entryFrames;
    bytes += entryBytes;
  }
  if (passed == 0) {
    return SND_Success;
  }
  // Entry bytes count from the end of the seek table, so the first entry's bytes also span the
  // set-up packet; a sum that falls short of the audio fails.
  const uint64_t at = uint64_t{info.seekTableSize} + bytes;
  if (at < info.firstAudioPacketOffset || at > dataSize) {
    return SND_Fail;
  }
  // Neither cast loses bits: frames never exceeds frame, and at is at most dataSize.
  realFrame = static_cast<uint32_t>(frames);
  offset = static_cast<uint32_t>(at);
  return SND_Success;
}

} // namespace SND
