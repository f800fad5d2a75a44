#pragma once
// The input of fuzz_vorbis_repack. Every Ogg page carries a checksum, which a mutation
// almost always breaks: most inputs are packets that the target lays into pages with
// good checksums, so that the fuzzing reaches the Vorbis headers, the audio packets and
// their granule positions.
//
// The first byte: 1 takes the rest as an Ogg stream as it is; anything else takes it as
// packets, each {u16 size, u32 granule position (0xFFFFFFFF: none), the bytes}, the last
// one ending the stream. All numbers little-endian.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/vorbis/OggPackets.h"

namespace quill::fuzz {

inline constexpr uint8_t kVorbisRepackRawOgg = 1;
inline constexpr uint8_t kVorbisRepackPackets = 0;
inline constexpr uint32_t kVorbisRepackNoGranule = 0xFFFFFFFFu;

inline std::vector<uint8_t> FrameVorbisRepackPackets(const std::vector<tools::OggPacket>& packets) {
  std::vector<uint8_t> out = {kVorbisRepackPackets};
  for (const tools::OggPacket& p : packets) {
    const auto size = static_cast<uint16_t>(p.bytes.size());
    const uint32_t granule = p.granule < 0 ? kVorbisRepackNoGranule : static_cast<uint32_t>(p.granule);
    out.push_back(static_cast<uint8_t>(size));
    out.push_back(static_cast<uint8_t>(size >> 8));
    for (int i = 0; i < 4; ++i) {
      out.push_back(static_cast<uint8_t>(granule >> (8 * i)));
    }
    out.insert(out.end(), p.bytes.begin(), p.bytes.begin() + size);
  }
  return out;
}

// The Ogg stream an input stands for.
inline std::vector<uint8_t> VorbisRepackStream(std::span<const uint8_t> input) {
  if (input.empty()) {
    return {};
  }
  if (input[0] == kVorbisRepackRawOgg) {
    return std::vector<uint8_t>(input.begin() + 1, input.end());
  }
  std::vector<tools::OggPacket> packets;
  for (size_t at = 1; at + 6 <= input.size();) {
    const size_t size = input[at] | input[at + 1] << 8;
    const uint32_t granule =
        static_cast<uint32_t>(input[at + 2]) | static_cast<uint32_t>(input[at + 3]) << 8 |
        static_cast<uint32_t>(input[at + 4]) << 16 | static_cast<uint32_t>(input[at + 5]) << 24;
    at += 6;
    const size_t taken = size < input.size() - at ? size : input.size() - at;
    tools::OggPacket p;
    p.bytes.assign(input.begin() + static_cast<std::ptrdiff_t>(at),
                   input.begin() + static_cast<std::ptrdiff_t>(at + taken));
    p.granule = granule == kVorbisRepackNoGranule ? -1 : int64_t{granule};
    p.number = static_cast<int64_t>(packets.size());
    p.beginOfStream = packets.empty();
    packets.push_back(std::move(p));
    at += taken;
  }
  if (packets.empty()) {
    return {};
  }
  packets.back().endOfStream = true;
  return tools::WriteOggPackets(packets);
}

} // namespace quill::fuzz
