// Reads an Ogg Vorbis stream (VorbisRepackFuzzInput.h) as the repack tool does, and
// checks what it makes of a stream it takes: the media's frames are what the packets give less an end
// trim no longer than the last packet, no packet is larger than the largest the header
// names, and a refusal says why.
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "fuzz/tools/VorbisRepackFuzzInput.h"
#include "tools/vorbis/VorbisRepacker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tools::VorbisRepacked repacked;
  std::string error;
  const std::vector<std::uint8_t> ogg = quill::fuzz::VorbisRepackStream(std::span(data, size));
  if (!tools::RepackOggVorbis(ogg, repacked, error)) {
    if (error.empty()) {
      __builtin_trap();
    }
    return 0;
  }
  const tools::VorbisMedia& media = repacked.media;
  const std::uint64_t frames =
      std::accumulate(repacked.packetFrames.begin(), repacked.packetFrames.end(), std::uint64_t{0});
  if (media.packets.empty() || media.vorb.lastGranuleExtra > repacked.packetFrames.back() ||
      media.vorb.totalFrames != frames - media.vorb.lastGranuleExtra) {
    __builtin_trap();
  }
  for (const auto& packet : media.packets) {
    if (packet.size() > media.vorb.largestPacket) {
      __builtin_trap();
    }
  }
  return 0;
}
