// Reads the input as the engine's Vorbis media, as the decode tool does, and plays
// what the reader accepts through the engine's decoder. Every packet the reader keeps
// must fit within the header's largest packet, and the decode must end by itself.
#include "tools/vorbis/VorbisMediaDecode.h"
#include "tools/vorbis/VorbisMediaReader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tools::VorbisMedia media;
  std::string error;
  if (!tools::ReadVorbisMedia(std::span(data, size), media, error)) {
    if (error.empty()) {
      __builtin_trap(); // a refusal always says why
    }
    return 0;
  }
  for (const auto& packet : media.packets) {
    if (packet.size() > media.vorb.largestPacket) {
      __builtin_trap();
    }
  }
  // A small input can still describe a long decode: a few seconds are enough to reach
  // every path.
  constexpr std::size_t kEnough = 48000 * 4;
  std::size_t samples = 0;
  std::uint64_t frames = 0;
  tools::DecodeVorbisMedia(
      media,
      [&](std::span<const std::int16_t> buffer) {
        samples += buffer.size();
        return samples < kEnough;
      },
      frames, error);
  return 0;
}
