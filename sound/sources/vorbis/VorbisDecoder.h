#pragma once
// The decoder of one voice: reads the audio packets framed by 16-bit sizes from the
// bytes its source hands it and produces interleaved 16-bit frames on demand.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/sources/vorbis/VorbisDsp.h"

namespace SND {

enum class VorbisReaderState : uint8_t {
  SeekTable = 1,
  SetupPacket = 2,
  Audio = 3,
  LastPacketRead = 4,
};

struct VorbisDecoder {
  uint32_t framesProduced = 0;
  // After a decode: SND_DataReady, SND_NoDataReady, SND_NoMoreData or SND_Fail.
  SNDRESULT status = SND_NoDataReady;
  VorbisReaderState readerState = VorbisReaderState::SeekTable;
  uint32_t bytesConsumed = 0;
  VorbisDsp dsp;
  uint32_t framesWanted = 0;
  uint32_t bytesAvailable = 0;
  bool allDataPresent = false; // the bytes given hold the last packet of the region
};

// Starts over at a packet boundary: the next packet only primes the overlap; `skip`
// frames are dropped from the start and `drop` from the end of the last packet.
void VorbisResetDecoder(VorbisDecoder& decoder, uint32_t skip, uint16_t drop);

// Decodes from `data` (bytesAvailable bytes) into `output` (framesWanted frames) and
// sets framesProduced, bytesConsumed and status.
void VorbisDecode(VorbisDecoder& decoder, uint32_t largestPacket, const uint8_t* data, int16_t* output);

} // namespace SND
