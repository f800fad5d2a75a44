#pragma once
// Splits an Ogg stream (one logical Vorbis stream) into its packets.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

struct OggPacket {
  std::vector<uint8_t> bytes;
  int64_t granule = -1;
  int64_t number = 0; // the reference decoder tracks granules only across consecutive numbers
  bool beginOfStream = false;
  bool endOfStream = false;
};

// False with a message when the input is not an Ogg stream ("not an Ogg stream", also
// for an empty input), holds no complete packet, is malformed, or is cut short: bytes
// after the last whole page, or no end-of-stream page ("the stream is cut short: ...").
bool ReadOggPackets(std::span<const uint8_t> ogg, std::vector<OggPacket>& packets, std::string& error);

// Writes packets back into one logical stream, a page per packet, with their granule
// positions and stream flags as given (for fixtures that alter an encoded stream).
std::vector<uint8_t> WriteOggPackets(const std::vector<OggPacket>& packets);

} // namespace tools
