#pragma once
// Encodes test signals with the reference Vorbis encoder, for fixtures and for
// collecting the encoder's codebooks.

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// A deterministic test signal of `frames` interleaved float frames in [-1, 1]: a
// sweep, a chord and noise bursts, so that the encoder uses long and short blocks.
std::vector<float> MakeVorbisTestSignal(uint32_t frames, int32_t channels, uint32_t rate, uint32_t seed);

// Encodes interleaved float frames to an Ogg Vorbis stream at a VBR quality (-0.1 to
// 1.0). False with a message when the encoder refuses the settings.
bool EncodeOggVorbis(const std::vector<float>& interleaved, int32_t channels, uint32_t rate, float quality,
                     std::vector<uint8_t>& ogg, std::string& error);

// The encoder's three header packets (identification, comment, set-up) for the settings.
bool EncodeVorbisHeaders(int32_t channels, uint32_t rate, float quality,
                         std::vector<std::vector<uint8_t>>& headers, std::string& error);

} // namespace tools
