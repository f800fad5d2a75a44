// Random set-up packets and audio packets through the Vorbis decoder.
// Input: 1 byte of stream shape (channels, block sizes), u16 set-up size, the set-up
// packet, then framed audio packets. Bits 0 and 6-7 of the shape byte give 1 to 8
// channels, so that coupling and channel multiplexes beyond stereo are reached.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/sources/vorbis/VorbisDecoder.h"
#include "sound/sources/vorbis/VorbisSetup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) {
    return 0;
  }
  const int32_t channels = 1 + (data[0] & 1) + 2 * ((data[0] >> 6) & 3);
  const uint8_t log2Short = static_cast<uint8_t>(6 + ((data[0] >> 1) & 7));
  const uint8_t log2Long = static_cast<uint8_t>(log2Short + ((data[0] >> 4) & 3));
  const size_t setupSize = data[1] | (static_cast<size_t>(data[2]) << 8);
  if (setupSize > size - 3) {
    return 0;
  }
  const uint8_t* setupPacket = data + 3;
  std::vector<uint64_t> arenaMemory(1u << 15); // 256 KiB: small enough that some set-ups overflow it
  SND::VorbisArena arena;
  arena.Init(arenaMemory.data(), static_cast<uint32_t>(arenaMemory.size() * 8));
  SND::VorbisCodecSetup* setup = nullptr;
  if (SND::VorbisSetupInit(setup, arena, log2Short, log2Long) != 0 ||
      SND::VorbisUnpackSetup(*setup, channels, setupPacket, static_cast<uint32_t>(setupSize), arena) != 0) {
    return 0;
  }
  const uint32_t dspSize = SND::VorbisDspBufferSize(channels, setup->longBlock);
  std::vector<uint64_t> dspMemory(dspSize / 8 + 2);
  SND::VorbisDecoder decoder;
  if (!SND::VorbisDspInit(decoder.dsp, *setup, channels, dspMemory.data(), dspSize)) {
    return 0;
  }
  SND::VorbisResetDecoder(decoder, 0, 0);
  const uint8_t* audio = setupPacket + setupSize;
  std::vector<uint8_t> rest(audio, data + size); // exactly sized, so an overrun is seen
  std::vector<int16_t> out(1024 * 8);
  size_t at = 0;
  for (int i = 0; i < 64; ++i) {
    decoder.framesWanted = 1024;
    decoder.bytesAvailable = static_cast<uint32_t>(rest.size() - at);
    decoder.allDataPresent = true;
    SND::VorbisDecode(decoder, 0xFFFF, rest.data() + at, out.data());
    at += decoder.bytesConsumed;
    if (decoder.status != SND_DataReady) {
      break;
    }
  }
  return 0;
}
