#pragma once
// The ADPCM media the engine plays: tag 2, blocks of 64 frames of at least one 36-byte
// channel block a channel, decoded to 16-bit frames.

#include <cstdint>

struct SndMediaHeader;

inline constexpr uint16_t kSndAdpcmFormatTag = 2;

[[nodiscard]] bool IsPlayableAdpcm(const SndMediaHeader& header);
