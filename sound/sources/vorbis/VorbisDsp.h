#pragma once
// The synthesis state of one voice: it turns audio packets into blocks with the
// shared set-up and hands their frames out as interleaved 16-bit samples, a few at a
// time if the caller asks for fewer than a packet holds.

#include <cstdint>

#include "sound/sources/vorbis/VorbisBitReader.h"
#include "sound/sources/vorbis/VorbisSetup.h"

namespace SND {

struct VorbisDsp {
  VorbisBitReader reader;
  int32_t channels = 0;
  const VorbisCodecSetup* setup = nullptr;
  float* spectrum[kVorbisMaxChannels] = {}; // long block / 2 each: the current block's transform
  float* overlap[kVorbisMaxChannels] = {};  // long block / 4 each: the previous block's kept half
  int32_t start = -1;                       // frames of the current packet still to hand out
  int32_t end = -1;
  uint8_t previousFlag = 0;
  uint8_t currentFlag = 0;
  uint32_t framesToSkip = 0; // a seek may land far before its frame when the seek table is sparse
  uint16_t framesToDrop = 0;
};

// Bytes of the one block VorbisDspInit needs for `channels` channels (0 when the
// channel count or block size is not supported).
uint32_t VorbisDspBufferSize(int32_t channels, int32_t longBlock);

// Points the state at the set-up and at `memory` (VorbisDspBufferSize bytes, 16-byte
// aligned, owned by the caller), zeroed. False for an unsupported channel count, a
// count other than the one the set-up was unpacked for, or a block that is too small.
[[nodiscard]] bool VorbisDspInit(VorbisDsp& dsp, const VorbisCodecSetup& setup, int32_t channels,
                                 void* memory, uint32_t size);

// Forgets the current packet: the next one only primes the overlap.
void VorbisDspReset(VorbisDsp& dsp, uint32_t skip, uint16_t drop);

// Decodes one audio packet. False for a packet that cannot be decoded at all (no
// mode bit, or a mode the set-up does not have).
[[nodiscard]] bool VorbisSynthesizePacket(VorbisDsp& dsp, const uint8_t* packet, uint32_t size,
                                          bool lastPacket);

// Frames of the current packet not yet handed out.
inline int32_t VorbisPendingFrames(const VorbisDsp& dsp) {
  return dsp.end > dsp.start ? dsp.end - dsp.start : 0;
}

// Hands out up to `frames` frames into `out` (interleaved); returns the count.
uint32_t VorbisHandOut(VorbisDsp& dsp, int16_t* out, uint32_t frames);

} // namespace SND
