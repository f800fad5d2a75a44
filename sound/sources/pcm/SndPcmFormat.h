#pragma once
// The PCM media the engine plays: tag 0xFFFE, 16-bit integer samples, a frame of two
// bytes a channel.

#include <cstdint>

struct SndMediaHeader;

inline constexpr uint16_t kSndPcmFormatTag = 0xFFFE;

[[nodiscard]] bool IsPlayablePcm(const SndMediaHeader& header);
