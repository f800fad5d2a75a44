#pragma once
// The ADPCM media the engine plays: tag 2, blocks of 64 frames of at least one 36-byte
// channel block a channel, decoded to 16-bit frames.

#include <cstdint>

struct SndMediaHeader;

inline constexpr uint16_t kSndAdpcmFormatTag = 2;

[[nodiscard]] bool IsPlayableAdpcm(const SndMediaHeader& header);

// The whole blocks a source hands out when asked for `frames` frames: as many as fit, at
// most a buffer's worth, and one at least. A motion voice asks for fewer frames than a
// block (8 a buffer at 48 kHz), and a buffer of no frames that says more are ready is
// asked for again at once, for ever; the pitch stage takes a block over as many
// buffers as it lasts.
[[nodiscard]] uint32_t AdpcmBlocksFor(uint32_t frames);
