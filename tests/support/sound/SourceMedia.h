#pragma once
// Media for the source tests, written by the project's writers: PCM and ADPCM from
// frames, Vorbis encoded by the reference encoder and repacked, and hand-made RIFF
// images for the faults a header can have.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/media/WaveMediaWriter.h"
#include "tools/vorbis/VorbisRepacker.h"

namespace quill::test {

// Frames whose samples tell where they are (CountingSamples), as PCM or ADPCM media.
::tools::SampleMedia CountingMedia(uint32_t frames, uint16_t channels, uint32_t rate = 48000);

// A RIFF/WAVE image of exactly these chunks, in this order.
using MediaChunk = std::pair<std::string, std::vector<uint8_t>>;
std::vector<uint8_t> RiffImage(const std::vector<MediaChunk>& chunks);

// The 24 bytes of a "fmt " chunk.
std::vector<uint8_t> FmtBytes(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                              uint16_t bitsPerSample, uint32_t channelMask);

// A "smpl" chunk with one loop, both ends inclusive.
std::vector<uint8_t> SmplBytes(uint32_t loopStart, uint32_t loopEnd);

// The reference encoder's stream of the test signal, repacked; kept for the whole run.
// Four and six channels are taken as quad and 5.1.
const ::tools::VorbisRepacked& EncodedVorbis(int32_t channels, uint32_t rate, uint32_t frames,
                                             float quality = 0.2f);

// The repacked media with a loop region (or none: the whole media).
::tools::VorbisRepacked WithLoop(const ::tools::VorbisRepacked& repacked,
                                 std::optional<::tools::MediaLoop> loop);

// Where the "vorb" chunk's payload starts in an image, or 0.
size_t VorbOffset(const std::vector<uint8_t>& image);
void PatchU32(std::vector<uint8_t>& image, size_t at, uint32_t value);
void PatchU16(std::vector<uint8_t>& image, size_t at, uint16_t value);

// The frames the engine's decoder makes of the whole media, straight through.
std::vector<int16_t> DecodedVorbis(const ::tools::VorbisMedia& media);

} // namespace quill::test
