/*
 * Turns size-prefixed packets into interleaved 16-bit frames, handing out what the synthesiser
 * still holds before reading another packet. Frames left over stay in `dsp` for the next call.
 * Each call reads from the start of `data`, so the caller must advance by bytesConsumed.
 */
#include "sound/sources/vorbis/VorbisDecoder.h"

#include "platform/system/ByteReader.h"

namespace SND {

void VorbisResetDecoder(VorbisDecoder& decoder, uint32_t skip, uint16_t drop) {
  VorbisDspReset(decoder.dsp, skip, drop);
  // Leaves LastPacketRead, in which no further packet is read.
  decoder.readerState = VorbisReaderState::Audio;
}

void VorbisDecode(VorbisDecoder& decoder, uint32_t largestPacket, const uint8_t* data, int16_t* output) {
  VorbisDsp& dsp = decoder.dsp;
  plat::ByteReader bytes(data, data != nullptr ? decoder.bytesAvailable : 0);
  uint32_t left = decoder.framesWanted;
  int16_t* out = output;
  while (left > 0) {
    // Drained first, because the next packet overwrites the blocks these frames are computed from.
    if (VorbisPendingFrames(dsp) > 0) {
      const uint32_t n = VorbisHandOut(dsp, out, left);
      out += static_cast<size_t>(n) * static_cast<size_t>(dsp.channels);
      left -= n;
      continue;
    }
    uint16_t size = 0;
    if (bytes.Remaining() < 2) {
      break;
    }
    const size_t at = bytes.Position();
    bytes.U16(size);
    if (size > largestPacket) {
      decoder.framesProduced = 0;
      decoder.status = SND_Fail;
      decoder.bytesConsumed = static_cast<uint32_t>(at);
      return;
    }
    std::span<const uint8_t> packet;
    if (decoder.readerState == VorbisReaderState::LastPacketRead || !bytes.View(size, packet)) {
      // Back to the size field: if 100 bytes follow a size of 300, neither counts as consumed.
      bytes.Seek(at);
      break;
    }
    // Settled before the empty-packet test, so an empty final packet still ends the region.
    const bool last = bytes.AtEnd() && decoder.allDataPresent;
    if (last) {
      decoder.readerState = VorbisReaderState::LastPacketRead;
    }
    if (size == 0) {
      // A packet of no bytes carries no audio, not even a mode: passed over, as the
      // reference decoder passes over it, it leaves the overlap to the packets around it.
      continue;
    }
    if (!VorbisSynthesizePacket(dsp, packet.data(), size, last)) {
      decoder.framesProduced = 0;
      decoder.status = SND_Fail;
      decoder.bytesConsumed = static_cast<uint32_t>(bytes.Position());
      return;
    }
  }
  decoder.framesProduced = decoder.framesWanted - left;
  decoder.bytesConsumed = static_cast<uint32_t>(bytes.Position());
  // Frames still pending after the last packet put off SND_NoMoreData to a later call.
  if (decoder.readerState == VorbisReaderState::LastPacketRead && VorbisPendingFrames(dsp) == 0) {
    decoder.status = SND_NoMoreData;
  } else {
    decoder.status = decoder.framesProduced > 0 ? SND_DataReady : SND_NoDataReady;
  }
}

} // namespace SND
