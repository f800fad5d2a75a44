#pragma once
// The input of fuzz_vorbis, shared by the target and its seed writer:
//   u8   shape: bit 0 and bits 6-7 give the channels less one (1 to 8, so that coupling
//        and channel multiplexes beyond stereo are reached), bits 1-3 the short block's
//        log2 less 6, bits 4-5 how many doublings the long block is above it
//   u16  set-up packet size, then the compact set-up packet
//   the audio packets, each framed by its u16 size, as the media's data holds them
// The target decodes at most kVorbisFuzzCalls times kVorbisFuzzFramesPerCall frames.

#include <cstdint>
#include <optional>

namespace quill::fuzz {

struct VorbisFuzzShape {
  int32_t channels = 1;
  uint8_t log2Short = 8;
  uint8_t log2Long = 11;
};

inline constexpr uint32_t kVorbisFuzzHeaderSize = 3;
// Enough for the packets of a seed, where the block sizes change; few enough that an
// input of many packets stays cheap.
inline constexpr int kVorbisFuzzCalls = 8;
inline constexpr uint32_t kVorbisFuzzFramesPerCall = 1024;

inline VorbisFuzzShape UnpackVorbisFuzzShape(uint8_t shape) {
  VorbisFuzzShape out;
  out.channels = 1 + (shape & 1) + 2 * ((shape >> 6) & 3);
  out.log2Short = static_cast<uint8_t>(6 + ((shape >> 1) & 7));
  out.log2Long = static_cast<uint8_t>(out.log2Short + ((shape >> 4) & 3));
  return out;
}

// Nothing when the shape byte cannot say it.
inline std::optional<uint8_t> PackVorbisFuzzShape(const VorbisFuzzShape& shape) {
  const int32_t channels = shape.channels - 1;
  const int32_t shortBits = shape.log2Short - 6;
  const int32_t doublings = shape.log2Long - shape.log2Short;
  if (channels < 0 || channels > 7 || shortBits < 0 || shortBits > 7 || doublings < 0 || doublings > 3) {
    return std::nullopt;
  }
  return static_cast<uint8_t>((channels & 1) | shortBits << 1 | doublings << 4 | (channels >> 1) << 6);
}

} // namespace quill::fuzz
